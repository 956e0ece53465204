#include "maintenance/IndexRebuild.h"

#include "maintenance/StagingArea.h"
#include "maintenance/TableLocks.h"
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
    AreaTwo area;

    // The station's indexes (station/TableLayouts.h), each key naming its
    // table; several from one read of the table.
    const auto indexTable = [&](const station::TableLayout& layout) {
        tables::DBUseArea(at + layout.fileName());
        if (withPack)
            tables::DBPack();
        QList<QPair<QString, QString>> indexes;
        for (const station::IndexLayout& index : layout.indexes)
            indexes.append({at + index.fileName(), index.keyIn(layout.name)});
        tables::DBCreateIndexes(indexes);
        tables::DBCloseArea();
    };
    tell(status, Step::Customers);
    indexTable(station::layouts::customers());
    tell(status, Step::Branches);
    indexTable(station::layouts::branches());
}

Outcome IndexRebuild::run(const Status& status)
{
    // Locked exclusively until the new files are in place, so that no other
    // program writes to a table while its successor is being built.
    const QString names[2] = {QStringLiteral("KUNDEN.DBF"), QStringLiteral("FILIALE.DBF")};
    const TableLocks locks = TableLocks::take(m_workDir, {names[0], names[1]});
    if (!locks.held())
        return {locks.busy()};
    StagingArea stage(m_workDir);
    try {
        for (const QString& name : names) {
            const QString original = tables::resolvePath(m_workDir + QLatin1Char('/') + name, QStringLiteral(".DBF"));
            if (!QFileInfo::exists(original))
                throw tables::DbError(QStringLiteral("Tabelle \u00F6ffnen"), original,
                                      QStringLiteral("Datei nicht gefunden"));
            // Packed straight into the staging folder, under the lock held above.
            tables::PackTableTo(original, stage.path(name));
        }
        build(stage.dir(), status, false);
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
