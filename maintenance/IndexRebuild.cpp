#include "maintenance/IndexRebuild.h"

#include "maintenance/StagingArea.h"
#include "maintenance/TableLocks.h"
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

    tell(status, Step::Customers);
    tables::DBUseArea(at + QStringLiteral("KUNDEN.DBF"));
    if (withPack)
        tables::DBPack();
    tables::DBCreateIndex(at + QStringLiteral("KU1.NTX"), QStringLiteral("KUNDEN->KUNR"));
    tables::DBCloseArea();

    tell(status, Step::Branches);
    tables::DBUseArea(at + QStringLiteral("FILIALE.DBF"));
    if (withPack)
        tables::DBPack();
    // The five from one read of the table.
    tables::DBCreateIndexes({{at + QStringLiteral("FI1.NTX"), QStringLiteral("FILIALE->KUNR+FILIALE->FINR")},
                             {at + QStringLiteral("FI2.NTX"), QStringLiteral("FILIALE->NAME")},
                             {at + QStringLiteral("FI3.NTX"), QStringLiteral("FILIALE->PLZ")},
                             {at + QStringLiteral("FI4.NTX"), QStringLiteral("FILIALE->ORT")},
                             {at + QStringLiteral("FI5.NTX"), QStringLiteral("FILIALE->FINR")}});
    tables::DBCloseArea();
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
