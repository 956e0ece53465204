// The station's tables have one layout wherever they are made or read: the
// first start creates them, the test fixtures build them, and the designer's
// preview lists the branch fields; all take the layout from station/.

#include "designer/StationPreview.h"
#include "station/FirstStart.h"
#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/report/ArtpFixture.h"
#include "tests/support/StationTables.h"
#include "tests/support/TempDir.h"
#include "tests/tables/TableData.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The field descriptors of a table file as they lie in its header (from the
// first descriptor to the terminator), and the fields as the engine reads
// them.
QByteArray descriptors(const QString& path)
{
    QFile file(tables::resolvePath(path, QStringLiteral(".DBF")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(32);
    const int length = quint8(header.at(8)) | quint8(header.at(9)) << 8;
    file.seek(32);
    return file.read(length - 32);
}

tables::FieldList fieldsOf(const QString& path)
{
    tables::DBServer table(path);
    const tables::FieldList fields = table.fields();
    table.Close();
    return fields;
}

QStringList namesOf(const tables::FieldList& fields)
{
    QStringList names;
    for (const tables::FieldDef& field : fields)
        names.append(field.name);
    return names;
}

} // namespace

TEST(LayoutAgreement, FixtureTablesHaveTheFirstStartHeaders)
{
    TempDir first;
    station::FirstStart(first.path()).run();
    TempDir built;
    fixture::writeCustomers(built.file(QStringLiteral("KUNDEN.DBF")), {{42, QStringLiteral("Kiosk")}});
    fixture::writeBranches(built.file(QStringLiteral("FILIALE.DBF")), {{"42", "4711", "Am Dom", "50667", "Köln"}});
    writeArtp(built.path(), {{QStringLiteral("FINR"), QStringLiteral("4711")}});
    testdata::kunden(3, 1, testdata::Cp::Cp850).write(built.file(QStringLiteral("RAWKUND.DBF")));
    testdata::filiale(3, 1, testdata::Cp::Cp850).write(built.file(QStringLiteral("RAWFIL.DBF")));

    const struct {
        const char* table; // made by the fixtures
        const char* firstStart; // its counterpart from the first start
        bool sameBytes; // written by the engine, so its header bytes match too
    } cases[] = {
        {"KUNDEN.DBF", "KUNDEN.DBF", true},   {"FILIALE.DBF", "FILIALE.DBF", true}, {"ARTP.DBF", "FILIALE.DBF", true},
        {"RAWKUND.DBF", "KUNDEN.DBF", false}, {"RAWFIL.DBF", "FILIALE.DBF", false},
    };
    for (const auto& c : cases) {
        const QString table = built.file(QString::fromLatin1(c.table));
        const QString reference = first.file(QString::fromLatin1(c.firstStart));
        ASSERT_FALSE(descriptors(reference).isEmpty()) << c.firstStart;
        EXPECT_EQ(fieldsOf(table), fieldsOf(reference)) << c.table;
        if (c.sameBytes) {
            EXPECT_EQ(descriptors(table), descriptors(reference)) << c.table;
        }
    }
    EXPECT_EQ(fieldsOf(first.file(QStringLiteral("KUNDEN.DBF"))), station::layouts::customers().fields);
    EXPECT_EQ(fieldsOf(first.file(QStringLiteral("FILIALE.DBF"))), station::layouts::branches().fields);
}

TEST(LayoutAgreement, FixtureIndexesHaveTheFirstStartKeys)
{
    TempDir first;
    station::FirstStart(first.path()).run();
    TempDir built;
    fixture::writeStation(built.path(), {{42, QStringLiteral("Kiosk")}}, {{"42", "4711", "Am Dom", "50667", "Köln"}});
    for (const station::TableLayout* table : {&station::layouts::customers(), &station::layouts::branches()})
        for (const station::IndexLayout& index : table->indexes)
            EXPECT_EQ(fixture::keyExpression(built.file(index.fileName())),
                      fixture::keyExpression(first.file(index.fileName())))
                << index.name.toStdString();
}

// The designer's preview offers the fields of the station's FILIALE.DBF;
// without one, the layout the first start would create. Both are the same
// list for a first-start station and for a fixture-built one.
TEST(LayoutAgreement, PreviewListsTheFirstStartBranchFields)
{
    TempDir first;
    station::FirstStart(first.path()).run();
    TempDir built;
    fixture::writeBranches(built.file(QStringLiteral("FILIALE.DBF")), {{"42", "4711", "Am Dom", "50667", "Köln"}});
    TempDir empty;

    const QStringList created = namesOf(fieldsOf(first.file(QStringLiteral("FILIALE.DBF"))));
    for (const TempDir* station : {&first, &built, &empty})
        EXPECT_EQ(designer::StationPreview(station->path()).branchFields(), created) << station->path().toStdString();
}
