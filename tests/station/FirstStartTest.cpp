/*
 * Checks how FirstStart fills a working directory with the station's tables, indexes and settings,
 * using real files in temporary directories. Tables already there, even zero-length ones, are left
 * alone, and new ones are reopened through DBServer to see what was written. A failure reaches the
 * caller as a thrown DbError when no handler is given, or else through a handler whose answer
 * decides whether creation goes on. Character set, exclusive mode and current server are state of
 * the whole engine, so tests check or restore them.
 */
#include "station/FirstStart.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tables;

namespace {

// Sorting is by character code, capitals before small letters: FI5.NTX stands before Filiale.DBF,
// and KU1.NTX before Kunden.DBF.
QStringList filesIn(const TempDir& dir) { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

QVariant settingOf(const TempDir& dir, const QString& table)
{
    // Nothing moves the record pointer before CCC is read, so this counts on a freshly opened
    // table standing on its single record.
    DBServer s(dir.file(table));
    EXPECT_EQ(s.RecCount(), 1u);
    return s.FieldGet(QStringLiteral("CCC"));
}

} // namespace

TEST(FirstStart, EmptyDirectoryGetsAllTablesIndexesAndSettings)
{
    TempDir dir;
    // The returned names are upper-case table names in the order of creation; indexes are not
    // reported, and the files on disk are spelled differently, as Kunden.DBF is.
    const QStringList created = station::FirstStart(dir.path()).run();
    EXPECT_EQ(created, (QStringList{"KUNDEN", "FILIALE", "EINST", "EINST2", "EINST3"}));

    const QStringList expected = {"EINST.DBF", "EINST2.DBF", "EINST3.DBF",  "FI1.NTX", "FI2.NTX",   "FI3.NTX",
                                  "FI4.NTX",   "FI5.NTX",    "Filiale.DBF", "KU1.NTX", "Kunden.DBF"};
    EXPECT_EQ(filesIn(dir), expected);
    EXPECT_EQ(currentServer(), nullptr) << "no table stays open";

    EXPECT_EQ(settingOf(dir, "EINST").toString(), QStringLiteral(" "));
    EXPECT_EQ(settingOf(dir, "EINST2").toLongLong(), 2);
    EXPECT_EQ(settingOf(dir, "EINST3").toLongLong(), 2);

    // Layouts, the OEM mark, and the first-start index keys.
    DBServer kunden(dir.file("KUNDEN"));
    EXPECT_EQ(kunden.RecCount(), 0u);
    ASSERT_EQ(kunden.fields().size(), 7);
    EXPECT_EQ(kunden.fields().at(0), (FieldDef{"KUNR", 'N', 10, 0}));
    EXPECT_EQ(kunden.fields().at(6), (FieldDef{"KURZ", 'C', 15, 0}));
    EXPECT_EQ(static_cast<unsigned char>(dir.read("Kunden.DBF").at(29)), 0x02);
    DBServer filiale(dir.file("FILIALE"));
    ASSERT_EQ(filiale.fields().size(), 21);
    EXPECT_EQ(filiale.fields().at(0), (FieldDef{"DRU", 'L', 1, 0}));
    EXPECT_EQ(filiale.fields().at(7), (FieldDef{"MO", 'C', 40, 0}));
    EXPECT_EQ(filiale.fields().at(20), (FieldDef{"TSO", 'C', 4, 0}));

    const struct {
        const char* file;
        const char* key;
    } keys[] = {{"KU1.NTX", "KUNR"}, {"FI1.NTX", "KUNR+FINR"}, {"FI2.NTX", "NAME"},
                {"FI3.NTX", "PLZ"},  {"FI4.NTX", "ORT"},       {"FI5.NTX", "FINR"}};
    // The key expression is zero-terminated text starting at byte 22 of the index file, so the
    // slice is cut at its first zero byte before comparing.
    for (const auto& k : keys)
        EXPECT_EQ(dir.read(k.file).mid(22, 32).split('\0').at(0), QByteArray(k.key)) << k.file;

    // An empty index seeks to the end.
    filiale.SetIndex(dir.file("FI5"));
    EXPECT_FALSE(filiale.Seek(QStringLiteral("12        ")));
    EXPECT_TRUE(filiale.Eof());
}

TEST(FirstStart, CreatesOnlyWhatIsMissing)
{
    struct Case {
        const char* name;
        QStringList present; // files written before the start (zero length unless a real table)
        bool realTables; // present files are real tables from an earlier start
        QStringList created;
    };
    // Presence is decided by name in any mix of cases, not by content. An empty Kunden.dbf is
    // enough to keep KUNDEN out of the created list while the other four tables are made.
    const Case cases[] = {
        {"all present, indexes missing",
         {"KUNDEN.DBF", "FILIALE.DBF", "EINST.DBF", "EINST2.DBF", "EINST3.DBF"},
         false,
         {}},
        {"other case", {"kunden.DBF", "Filiale.Dbf", "einst.dbf", "EINST2.dbf", "Einst3.DBF"}, false, {}},
        {"zero-length Kunden counts as present", {"Kunden.dbf"}, false, {"FILIALE", "EINST", "EINST2", "EINST3"}},
        {"only EINST2 missing", {"KUNDEN.DBF", "FILIALE.DBF", "EINST.DBF", "EINST3.DBF"}, false, {"EINST2"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const QString& f : c.present)
            dir.write(f, QByteArray());
        EXPECT_EQ(station::FirstStart(dir.path()).run(), c.created) << c.name;
        for (const QString& f : c.present)
            EXPECT_EQ(QFileInfo(dir.file(f)).size(), 0) << c.name << ": " << f.toStdString() << " left as it was";
        if (c.present.size() == 5) {
            EXPECT_FALSE(QFileInfo::exists(dir.file("KU1.NTX"))) << c.name << ": no index is repaired";
        }
    }
}

TEST(FirstStart, RecreatedSettingLeavesTheOthers)
{
    TempDir dir;
    station::FirstStart(dir.path()).run();
    {
        DBServer s(dir.file("EINST3"));
        // The value has to differ from the initial 2; if the next start rewrote EINST3, the check
        // at the end would read 2 again.
        s.FieldPut("CCC", 1);
        s.Close();
    }
    ASSERT_TRUE(QFile::remove(dir.file("EINST2.DBF")));
    EXPECT_EQ(station::FirstStart(dir.path()).run(), QStringList{"EINST2"});
    EXPECT_EQ(settingOf(dir, "EINST2").toLongLong(), 2);
    EXPECT_EQ(settingOf(dir, "EINST3").toLongLong(), 1);
}

TEST(FirstStart, ZeroLengthTableFailsOnlyWhenOpened)
{
    TempDir dir;
    dir.write("Kunden.dbf", QByteArray());
    // The start passes over the empty file because its name is there; the error comes later, from
    // DBServer.
    station::FirstStart(dir.path()).run();
    try {
        DBServer k(dir.file("KUNDEN"));
        FAIL() << "a zero-length table must not open";
    } catch (const DbError& e) {
        // The table was asked for as KUNDEN, but the error must carry the name as spelled on disk.
        EXPECT_TRUE(e.file().endsWith("Kunden.dbf"));
        EXPECT_FALSE(e.description().isEmpty());
    }
}

TEST(FirstStart, UnwritableDirectoryRaisesTheEngineError)
{
    // A working "directory" that is a plain file cannot take tables, even for root.
    TempDir dir;
    dir.write("notadir", "x");
    try {
        // No handler is passed, so the first failure leaves run as a DbError. Kunden is the first
        // table made, hence its name in the error.
        station::FirstStart(dir.file("notadir")).run();
        FAIL() << "creating a table there must fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.operation(), QStringLiteral("Tabelle anlegen"));
        EXPECT_TRUE(e.file().contains("notadir/Kunden"));
    }
    EXPECT_EQ(charSet(), CharSet::Ansi) << "the character-set mode goes back to ANSI";
    EXPECT_EQ(currentServer(), nullptr);
}

// A failing step is reported by itself: "Ja" goes on with the next step,
// "Nein" ends the creation; either way no table stays open or locked.
TEST(FirstStart, EachStepIsGuardedByItselfAndNothingStaysOpen)
{
    struct Case {
        const char* name;
        const char* blocked; // a directory where this file goes
        bool goOn; // the operator's answer
        QStringList failures; // operation and file of each failure reported
        QStringList missing; // files not there afterwards
    };
    const QStringList all = {"Kunden.DBF", "KU1.NTX", "Filiale.DBF", "FI1.NTX",    "FI2.NTX",   "FI3.NTX",
                             "FI4.NTX",    "FI5.NTX", "EINST.DBF",   "EINST2.DBF", "EINST3.DBF"};
    // "Nein" at FI2 keeps what was made before it (Kunden, KU1, Filiale and FI1) and skips FI3 to
    // FI5 and the three setting tables.
    const Case cases[] = {
        {"KU1 fails, Ja", "KU1.NTX", true, {"Index anlegen KU1.NTX"}, {"KU1.NTX"}},
        {"FI2 fails, Ja", "FI2.NTX", true, {"Index anlegen FI2.NTX"}, {"FI2.NTX"}},
        {"FI2 fails, Nein",
         "FI2.NTX",
         false,
         {"Index anlegen FI2.NTX"},
         {"FI2.NTX", "FI3.NTX", "FI4.NTX", "FI5.NTX", "EINST.DBF", "EINST2.DBF", "EINST3.DBF"}},
        // No table can be made at all: each one reported once, nothing more
        // is tried on a table that is not there.
        {"nothing can be written, Ja",
         nullptr,
         true,
         {"Tabelle anlegen Kunden.DBF", "Tabelle anlegen Filiale.DBF", "Tabelle anlegen EINST.DBF",
          "Tabelle anlegen EINST2.DBF", "Tabelle anlegen EINST3.DBF"},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QString workDir = dir.path();
        // A directory bearing the index's name makes creating that file fail, while the rest of
        // the working directory stays writable.
        if (c.blocked) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(c.blocked));
        } else {
            dir.write("notadir", "x"); // a "directory" that is a plain file
            workDir = dir.file("notadir");
        }
        QStringList failures;
        // The handler records the failure and returns the operator's answer; run then does not
        // throw, and stopped tells afterwards whether a "Nein" ended it.
        station::FirstStart first(workDir, [&](const DbError& e) {
            failures << e.operation() + QStringLiteral(" ") + QFileInfo(e.file()).fileName();
            return c.goOn;
        });
        first.run();
        EXPECT_EQ(first.stopped(), !c.goOn);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(currentServer(), nullptr) << "no table stays open";
        EXPECT_EQ(charSet(), CharSet::Ansi);
        // isFile, not exists: the blocking directory has the name of the missing index and would
        // pass for it.
        for (const QString& f : all)
            EXPECT_EQ(QFileInfo(dir.file(f)).isFile(), !c.missing.contains(f)) << f.toStdString();

        // No lock is left behind: each table made opens exclusively.
        SetExclusive(true);
        for (const char* table : {"Kunden.DBF", "Filiale.DBF", "EINST.DBF", "EINST2.DBF", "EINST3.DBF"}) {
            if (!QFileInfo(dir.file(table)).isFile())
                continue;
            try {
                DBServer t(dir.file(table));
                if (QByteArray(table).startsWith("EINST")) {
                    EXPECT_EQ(t.RecCount(), 1u) << table;
                }
                t.Close();
            } catch (const DbError& e) {
                // Recording the failure without leaving the test lets the loop finish and the
                // exclusive mode be switched off below.
                ADD_FAILURE() << table << ": " << e.description().toStdString();
            }
        }
        // Left on, the mode would carry over into settingOf and the next round's start.
        SetExclusive(false);
        if (QFileInfo(dir.file("EINST3.DBF")).isFile()) {
            EXPECT_EQ(settingOf(dir, "EINST3").toLongLong(), 2);
        }
    }
}
