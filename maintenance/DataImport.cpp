#include "maintenance/DataImport.h"

#include "maintenance/IndexRebuild.h"
#include "maintenance/StagingArea.h"
#include "maintenance/WriteThrough.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

namespace maintenance {

namespace {

void tell(const DataImport::Status& status, DataImport::Step step)
{
    if (status)
        status(step);
}

// The visible records of the source, in a table created anew at target.
void copyTable(const QString& source, const QString& target)
{
    tables::DBServer table(source);
    table.CopyDB(target);
    table.Close();
}

} // namespace

DataImport::DataImport(QString workDir, SourcePath source) : m_workDir(std::move(workDir)), m_source(std::move(source))
{}

DataImport::DataImport(const QString& workDir) : DataImport(workDir, SourcePath(workDir)) {}

Outcome DataImport::run(const QString& entry, const Status& status)
{
    ReleaseLater oldFiles;
    const TableLocks locks = TableLocks::take(m_workDir, {QStringLiteral("KUNDEN"), QStringLiteral("FILIALE")});
    if (!locks.held())
        return {locks.busy()};
    oldFiles.hold(m_workDir);
    const QString customers = m_source.table(entry, QStringLiteral("KUNDEN"));
    const QString branches = m_source.table(entry, QStringLiteral("FILIALE"));
    StagingArea stage(m_workDir);

    try {
        // Each copy on its way to the disk while the next file is made.
        WriteThrough disk;
        tell(status, Step::Customers);
        copyTable(customers, stage.path(QStringLiteral("KUNDEN.DBF")));
        disk.add(stage.path(QStringLiteral("KUNDEN.DBF")));
        tell(status, Step::Branches);
        copyTable(branches, stage.path(QStringLiteral("FILIALE.DBF")));
        disk.add(stage.path(QStringLiteral("FILIALE.DBF")));

        tell(status, Step::Rebuild);
        // The copies hold only the visible records: nothing to pack.
        IndexRebuild::build(stage.dir(), {}, false);
        IndexRebuild::writeIndexesThrough(stage.dir(), disk);
        disk.finish();
    } catch (const tables::DbError& e) {
        throw stage.asWorkDirError(e);
    }
    // A program that locks records, not files, may have come meanwhile.
    if (const QString table = locks.recordLockedTable(); !table.isEmpty())
        return {table};
    stage.commit();
    return {};
}

} // namespace maintenance
