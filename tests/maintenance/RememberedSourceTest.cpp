/*
 * Checks that a source path survives in a small table in the working directory. A first load
 * creates TEMPX.DBF, which describes the field, and SSICH.DBF, which holds the value, and answers
 * F: as the default. The second test then saves and loads in turn against one such pair of tables.
 */
#include "maintenance/RememberedSource.h"

#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using maintenance::RememberedSource;

namespace {

TEST(RememberedSource, FirstUseMakesTheStructureTableAndAnOemSsichHoldingF)
{
    TempDir work;
    EXPECT_EQ(RememberedSource(work.path()).load(), "F:");

    tables::DBServer structure(work.file("TEMPX.DBF"));
    EXPECT_EQ(structure.RecCount(), 1u);
    EXPECT_EQ(structure.FieldGet("FIELD_NAME").toString().trimmed(), "STICK");
    EXPECT_EQ(structure.FieldGet("FIELD_TYPE").toString(), "C");
    EXPECT_EQ(structure.FieldGet("FIELD_LEN").toLongLong(), 50);
    EXPECT_EQ(structure.FieldGet("FIELD_DEC").toLongLong(), 0);
    structure.Close();

    tables::DBServer ssich(work.file("SSICH.DBF"));
    EXPECT_EQ(ssich.fields(), (tables::FieldList{{"STICK", 'C', 50, 0}}));
    EXPECT_EQ(ssich.RecCount(), 1u);
    ssich.Close();
    // Byte 29 of a DBF header, counted from 0, marks its character set.
    EXPECT_EQ(int(work.read("SSICH.DBF")[29]), 0x02); // OEM
    EXPECT_EQ(int(work.read("TEMPX.DBF")[29]), 0x03); // made in ANSI
    EXPECT_EQ(tables::charSet(), tables::CharSet::Ansi);
    EXPECT_EQ(tables::currentArea(), "1");
}

TEST(RememberedSource, KeepsWhatWasSavedWithoutTrailingBlanks)
{
    TempDir work;
    RememberedSource source(work.path());
    source.load();
    // The load above has to come first: it creates the table whose bytes are kept here for the
    // comparison at the end.
    const QByteArray structure = work.read("TEMPX.DBF");
    struct Case {
        QString saved;
        QString loaded;
    } cases[] = {
        {"E:", "E:"},
        {"F:\\DATEN\\   ", "F:\\DATEN\\"},
        {"  G:", "  G:"}, // leading blanks stay
        {"/media/\u00C4rger/Stick", "/media/\u00C4rger/Stick"}, // through the OEM table and back
        {QString(60, 'x'), QString(50, 'x')}, // the field holds 50
    };
    for (const Case& c : cases) {
        source.save(c.saved);
        // A new object does the loading, so the value has to come from the table and not from the
        // memory of source.
        EXPECT_EQ(RememberedSource(work.path()).load(), c.loaded) << c.saved.toStdString();
    }
    EXPECT_EQ(work.read("TEMPX.DBF"), structure); // made once, never again
}

} // namespace
