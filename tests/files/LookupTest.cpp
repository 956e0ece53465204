// The lookup of a file without regard to case: the one the station's files
// from DOS are found by (tables, Label.RPT, pictures, the scale's port).

#include "files/Lookup.h"

#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class Lookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write(QStringLiteral("KUNDEN.DBF"), "k");
        dir.write(QStringLiteral("Label.rpt"), "l");
        dir.write(QStringLiteral(".versteckt"), "v");
        dir.write(QStringLiteral("Kopf.bmp"), "1");
        dir.write(QStringLiteral("KOPF.BMP"), "2");
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Bilder/Alt")));
        dir.write(QStringLiteral("Bilder/Alt/LOGO.BMP"), "b");
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("COM1")));
    }
    TempDir dir;
};

TEST_F(Lookup, FindsAnEntryInAnyCase)
{
    const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System;
    const struct {
        const char* name;
        QDir::Filters filters;
        const char* found; // "" for none
    } cases[] = {
        {"KUNDEN.DBF", all, "KUNDEN.DBF"},
        {"kunden.dbf", all, "KUNDEN.DBF"},
        {"Label.RPT", files, "Label.rpt"},
        {".VERSTECKT", files, ".versteckt"},
        {"Kopf.bmp", all, "Kopf.bmp"}, // the name as given comes first
        {"KOPF.BMP", all, "KOPF.BMP"},
        {"kopf.bmp", all, "KOPF.BMP"}, // else the first in name order
        {"com1", all, "COM1"}, // the scale's port may be any entry
        {"com1", files, ""}, // a folder is no file
        {"FILIALE.DBF", all, ""},
        {"", all, ""},
        {".", all, ""},
        {"..", all, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::findEntry(dir.path(), QString::fromUtf8(c.name), c.filters), QString::fromUtf8(c.found));
    }
    EXPECT_EQ(files::findEntry(dir.file(QStringLiteral("fehlt")), QStringLiteral("KUNDEN.DBF")), QString())
        << "a folder that is not there holds nothing";
}

TEST_F(Lookup, AFileInADirectoryIsItsPathOrThePathAsGiven)
{
    EXPECT_EQ(files::findInDirectory(dir.path(), QStringLiteral("LABEL.RPT")), dir.file(QStringLiteral("Label.rpt")));
    EXPECT_EQ(files::findInDirectory(dir.path(), QStringLiteral("TORVA2.BMP")), dir.file(QStringLiteral("TORVA2.BMP")))
        << "missing: as given, for the caller to make or to report";
    EXPECT_EQ(files::findInDirectory(dir.path(), QStringLiteral("Com1")), dir.file(QStringLiteral("Com1")))
        << "only files unless told otherwise";
    EXPECT_EQ(files::findInDirectory(dir.path(), QStringLiteral("Com1"), QDir::AllEntries | QDir::System),
              dir.file(QStringLiteral("COM1")));
}

TEST_F(Lookup, APathIsMatchedPartByPart)
{
    const struct {
        QString given;
        QString resolved;
    } cases[] = {
        {dir.file(QStringLiteral("kunden.dbf")), dir.file(QStringLiteral("KUNDEN.DBF"))},
        {dir.file(QStringLiteral("bilder/ALT/logo.bmp")), dir.file(QStringLiteral("Bilder/Alt/LOGO.BMP"))},
        {dir.file(QStringLiteral("BILDER/./alt/../Alt/Logo.Bmp")),
         dir.file(QStringLiteral("Bilder/./Alt/../Alt/LOGO.BMP"))},
        // From the first part found in no case the rest stays as given.
        {dir.file(QStringLiteral("bilder/Neu/logo.bmp")), dir.file(QStringLiteral("Bilder/Neu/logo.bmp"))},
        {dir.file(QStringLiteral("fehlt.dbf")), dir.file(QStringLiteral("fehlt.dbf"))},
        {dir.file(QStringLiteral("KUNDEN.DBF")), dir.file(QStringLiteral("KUNDEN.DBF"))},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(files::resolveCase(c.given), c.resolved);
    }
    // A relative path is looked up from the current folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(files::resolveCase(QStringLiteral("BILDER/alt/logo.bmp")), QStringLiteral("Bilder/Alt/LOGO.BMP"));
    EXPECT_EQ(files::resolveCase(QStringLiteral("neu/x.dbf")), QStringLiteral("neu/x.dbf"));
    QDir::setCurrent(before);
}

} // namespace
