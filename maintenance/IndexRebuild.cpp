#include "IndexRebuild.h"

#include "DBServer.h"
#include "DbError.h"
#include "DbfFile.h"
#include "Engine.h"
#include "StagingArea.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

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

void IndexRebuild::run(const Status& status)
{
    StagingArea stage(m_workDir);

    // Held open exclusively until the new files are in place, so that no
    // other program writes to a table while its successor is being built.
    std::unique_ptr<tables::DBServer> held[2];
    const QString names[2] = {QStringLiteral("KUNDEN.DBF"), QStringLiteral("FILIALE.DBF")};
    tables::SetExclusive(true);
    try {
        for (int i = 0; i < 2; ++i) {
            const QString original = tables::resolvePath(m_workDir + QLatin1Char('/') + names[i], QStringLiteral(".DBF"));
            held[i] = std::make_unique<tables::DBServer>(original);
            // Packed straight into the staging folder.
            held[i]->PackTo(stage.path(names[i]));
        }
    } catch (...) {
        tables::SetExclusive(false);
        throw;
    }
    tables::SetExclusive(false);

    build(stage.dir(), status, false);
    // An administrator's permissions on the old files survive.
    for (const QString& name : StagingArea::files())
        tables::takePermissions(stage.path(name), tables::resolvePath(m_workDir + QLatin1Char('/') + name, QString()));
    stage.commit();
    for (auto& table : held)
        table->Close();
}

} // namespace maintenance
