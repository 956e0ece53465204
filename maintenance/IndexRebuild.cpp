#include "maintenance/IndexRebuild.h"

#include "maintenance/StagingArea.h"
#include "maintenance/TableLocks.h"
#include "maintenance/WriteThrough.h"
#include "station/TableLayouts.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QFileInfo>

namespace maintenance {

namespace {

// Leaves the engine as the rest of the program expects it: nothing open in
// work area 2, shared opens, work area 1 current.
class AreaTwo {
public:
    AreaTwo()
    {
        tables::DBSelectArea(QStringLiteral("2"));
        tables::SetExclusive(true);
    }
    ~AreaTwo()
    {
        try {
            if (tables::currentArea() == QLatin1String("2") && tables::currentServer())
                tables::DBCloseArea();
        } catch (const tables::DbError&) {
            // The failure that brought us here is the one worth reporting.
        }
        tables::SetExclusive(false);
        tables::DBSelectArea(QStringLiteral("1"));
    }
    AreaTwo(const AreaTwo&) = delete;
    AreaTwo& operator=(const AreaTwo&) = delete;
};

void tell(const IndexRebuild::Status& status, IndexRebuild::Step step)
{
    if (status)
        status(step);
}

} // namespace

IndexRebuild::IndexRebuild(QString workDir) : m_workDir(std::move(workDir)) {}

void IndexRebuild::build(const QString& dir, const Status& status, bool withPack)
{
    const QString at = dir + QLatin1Char('/');
    // The station's indexes (station/TableLayouts.h), each key naming its
    // table; several from one read of the table. They are built without a
    // work area: in the reorganisation a table that had nothing to remove is
    // the old file itself under a second name, and its lock is already held.
    const auto indexTable = [&](const station::TableLayout& layout) {
        const QString table = at + layout.fileName();
        if (withPack) {
            AreaTwo area;
            tables::DBUseArea(table);
            tables::DBPack();
            tables::DBCloseArea();
        }
        QList<QPair<QString, QString>> indexes;
        for (const station::IndexLayout& index : layout.indexes)
            indexes.append({at + index.fileName(), index.keyIn(layout.name)});
        tables::CreateIndexesOf(table, indexes);
    };
    tell(status, Step::Customers);
    indexTable(station::layouts::customers());
    tell(status, Step::Branches);
    indexTable(station::layouts::branches());
}

void IndexRebuild::writeIndexesThrough(const QString& dir, WriteThrough& disk)
{
    for (const QString& name : StagingArea::files()) {
        if (name.endsWith(QStringLiteral(".NTX")))
            disk.add(dir + QLatin1Char('/') + name);
    }
}

Outcome IndexRebuild::run(const Status& status)
{
    // Locked exclusively until the new files are in place, so that no other
    // program writes to a table while its successor is being built.
    const QString names[2] = {QStringLiteral("KUNDEN.DBF"), QStringLiteral("FILIALE.DBF")};
    ReleaseLater oldFiles;
    const TableLocks locks = TableLocks::take(m_workDir, {names[0], names[1]});
    if (!locks.held())
        return {locks.busy()};
    oldFiles.hold(m_workDir);
    StagingArea stage(m_workDir);
    // Each packed table on its way to the disk while the next file is made.
    WriteThrough disk;
    try {
        for (const QString& name : names) {
            const QString original = tables::resolvePath(m_workDir + QLatin1Char('/') + name, QStringLiteral(".DBF"));
            if (!QFileInfo::exists(original))
                throw tables::DbError(QStringLiteral("Tabelle \u00F6ffnen"), original,
                                      QStringLiteral("Datei nicht gefunden"));
            // Packed straight into the staging folder, under the lock held above;
            // a table with nothing to remove is not written at all, only given
            // a second name there, so that it replaces itself.
            if (tables::PackTableTo(original, stage.path(name)))
                disk.add(stage.path(name));
        }
        build(stage.dir(), status, false);
        writeIndexesThrough(stage.dir(), disk);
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
