// The settings tables read and written through StationSettings: each code of
// EINST, EINST2 and EINST3 and what it stands for, every read taken from the
// table as it is at that moment.
#include "settings/StationSettings.h"
#include "station/FirstStart.h"
#include "station/TableLayouts.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using settings::StationSettings;

namespace {

class StationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { station::FirstStart(dir.path()).run(); }
    void TearDown() override { tables::DBCloseAll(); }

    void store(const QString& table, const QVariant& value) const
    {
        tables::DBServer s(dir.file(table));
        s.FieldPut(QStringLiteral("CCC"), value);
        s.Close();
    }
    QVariant stored(const QString& table) const
    {
        tables::DBServer s(dir.file(table));
        const QVariant v = s.FieldGet(QStringLiteral("CCC"));
        s.Close();
        return v;
    }

    TempDir dir;
};

TEST_F(StationSettingsTest, EachCodeOfTheThreeTablesAndWhatItMeans)
{
    struct Port {
        const char* ccc;
        const char* name;
        int port;
    };
    const Port ports[] = {{" ", "Com1", 0}, {"2", "Com2", 1}, {"7", "Com7", 6},
                          {"1", "", -1},    {"8", "", -1},    {"x", "", -1}};
    const StationSettings settings(dir.path());
    for (const Port& p : ports) {
        SCOPED_TRACE(p.ccc);
        store(QStringLiteral("EINST.DBF"), QString::fromLatin1(p.ccc));
        EXPECT_EQ(settings.portName(), QString::fromLatin1(p.name));
        EXPECT_EQ(settings.port(), p.port);
    }

    // The scale type is kept as the number stored; which numbers are scale
    // types is the scale registry's to say (tests/scale/ScaleTypesTest).
    struct Number {
        qint64 ccc;
        int wait;
        int type;
    };
    const Number numbers[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 0, 4}, {9, 0, 9}};
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.ccc);
        store(QStringLiteral("EINST2.DBF"), n.ccc);
        store(QStringLiteral("EINST3.DBF"), n.ccc);
        EXPECT_EQ(settings.waitSeconds(), n.wait);
        EXPECT_EQ(settings.scaleType(), n.type);
    }
}

TEST_F(StationSettingsTest, WritesEachChoiceAndAppendsTheRecordToAnEmptyTable)
{
    const StationSettings settings(dir.path());
    settings.setPort(0);
    settings.setWaitSeconds(3);
    settings.setScaleType(1);
    EXPECT_EQ(stored(QStringLiteral("EINST.DBF")).toString(), QStringLiteral(" "));
    EXPECT_EQ(stored(QStringLiteral("EINST2.DBF")).toLongLong(), 3);
    EXPECT_EQ(stored(QStringLiteral("EINST3.DBF")).toLongLong(), 1);

    // A table emptied by hand gets its record back.
    tables::DBCreate(dir.file(QStringLiteral("EINST2.DBF")), station::layouts::waitTime().fields);
    settings.setWaitSeconds(1);
    EXPECT_EQ(settings.waitSeconds(), 1);
    tables::DBServer einst2(dir.file(QStringLiteral("EINST2.DBF")));
    EXPECT_EQ(einst2.RecCount(), 1);
    einst2.Close();
}

TEST_F(StationSettingsTest, AMissingTableRaisesTheTableError)
{
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("EINST3.DBF"))));
    const StationSettings settings(dir.path());
    EXPECT_THROW(settings.scaleType(), tables::DbError);
    EXPECT_THROW(settings.setScaleType(2), tables::DbError);
    EXPECT_EQ(settings.portName(), QStringLiteral("Com1")); // the other tables still answer
}

} // namespace
