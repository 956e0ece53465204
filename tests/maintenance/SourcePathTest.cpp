/*
 * Checks how SourcePath turns an entry in drive-letter or path form, plus a table name, into a
 * file on disk. Temporary folders play the working directory with its drive links, the stick's
 * contents and the root under which sticks are mounted. The mount table is a text file written by
 * the fixture and handed over by path, so the outcome doesn't depend on what the machine has
 * mounted. A link named like the drive comes first, then the one mounted stick; otherwise the
 * lookup throws a DbError.
 */
#include "maintenance/SourcePath.h"

#include "tables/DbError.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using maintenance::SourcePath;

namespace {

// A stick's contents in a folder of its own, and a working directory.
class SourcePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(stick.path()).mkpath("DATEN");
        stick.write("KUNDEN.DBF", "k");
        stick.write("filiale.dbf", "f");
        stick.write("DATEN/Kunden.Dbf", "k2");
    }
    // The link lies in the working directory and its target comes first in the call. A failed
    // assertion here leaves only this helper, not the test that called it.
    void link(const QString& name, const QString& target) { ASSERT_TRUE(QFile::link(target, work.file(name))); }
    // A mount table that lists the given mount points (and some others).
    QString mounts(const QStringList& points)
    {
        QByteArray text = "proc /proc proc rw 0 0\n/dev/vda / ext4 rw 0 0\n";
        // Taken by value because replace() changes the string in place. A blank separates the
        // columns of a mount table, so "MEIN STICK" has to be written as "MEIN\040STICK".
        for (QString p : points)
            text += "/dev/sdb1 " + p.replace(' ', "\\040").toUtf8() + " vfat rw 0 0\n";
        work.write("mounts", text);
        return work.file("mounts");
    }
    TempDir work;
    TempDir stick;
    TempDir media;
};

TEST_F(SourcePathTest, EntriesReadTheTablesTheOldProgramWouldHaveRead)
{
    link("F:", stick.path());
    link("g:", stick.path() + "/DATEN");
    QDir(work.path()).mkpath("Lokal");
    QFile::copy(stick.file("KUNDEN.DBF"), work.file("Lokal/KUNDEN.DBF"));
    const QString s = stick.path();
    struct Case {
        QString entry;
        QString table;
        QString expected;
    } cases[] = {
        {"F:", "KUNDEN", s + "/KUNDEN.DBF"},
        {"F:", "FILIALE", s + "/filiale.dbf"}, // any case on disk
        {"f:", "KUNDEN", s + "/KUNDEN.DBF"}, // drive letter in small
        {"F:   ", "KUNDEN", s + "/KUNDEN.DBF"}, // trailing blanks go
        {"F:\\", "KUNDEN", s + "/KUNDEN.DBF"}, // doubled backslash counts once
        {"F:\\DATEN", "KUNDEN", s + "/DATEN/Kunden.Dbf"},
        {"F:\\daten\\", "KUNDEN", s + "/DATEN/Kunden.Dbf"},
        {"G:", "KUNDEN", s + "/DATEN/Kunden.Dbf"}, // link named in small
        {s + "\\DATEN", "KUNDEN", s + "/DATEN/Kunden.Dbf"},
        {s + "/DATEN/", "KUNDEN", s + "/DATEN/Kunden.Dbf"},
        {"Lokal", "KUNDEN", work.path() + "/Lokal/KUNDEN.DBF"}, // relative: from the working directory
    };
    const SourcePath source(work.path(), mounts({}), {media.path()});
    for (const Case& c : cases) {
        // Through the link or not, the same file, in the case it has on disk.
        const QFileInfo found(source.table(c.entry, c.table));
        // The name is compared unresolved to see the case used on disk. It also backs up the next
        // check, since canonicalFilePath() is empty for a file that doesn't exist.
        EXPECT_EQ(found.fileName(), QFileInfo(c.expected).fileName()) << c.entry.toStdString();
        EXPECT_EQ(found.canonicalFilePath(), QFileInfo(c.expected).canonicalFilePath()) << c.entry.toStdString();
    }
}

TEST_F(SourcePathTest, WithoutALinkTheOneMountedStickStandsForEveryDrive)
{
    const QString point = media.path() + "/user/MEIN STICK";
    QDir().mkpath(point);
    QFile::copy(stick.file("KUNDEN.DBF"), point + "/KUNDEN.DBF");
    const SourcePath source(work.path(), mounts({point}), {media.path()});
    EXPECT_EQ(source.removableVolumes(), QStringList{point});
    EXPECT_EQ(source.table("E:", "KUNDEN"), point + "/KUNDEN.DBF");
    EXPECT_EQ(source.table("K:\\", "KUNDEN"), point + "/KUNDEN.DBF");
}

TEST_F(SourcePathTest, ALinkWinsOverTheMountedStick)
{
    // This mounted folder stays empty. Were it preferred to the link, no KUNDEN.DBF could be found
    // in it.
    const QString point = media.path() + "/STICK";
    QDir().mkpath(point);
    link("F:", stick.path());
    const SourcePath source(work.path(), mounts({point}), {media.path()});
    EXPECT_EQ(QFileInfo(source.table("F:", "KUNDEN")).canonicalFilePath(),
              QFileInfo(stick.file("KUNDEN.DBF")).canonicalFilePath());
}

TEST_F(SourcePathTest, NoStickOrSeveralSticksAreClearErrors)
{
    struct Case {
        QStringList mounted;
        QStringList mustName; // what the message has to mention
    } cases[] = {
        {{}, {"F:", "nicht gefunden", "/media"}},
        {{"/media/a", "/media/b"}, {"F:", "mehrere", "/media/a", "/media/b"}},
    };
    for (const Case& c : cases) {
        const SourcePath source(work.path(), mounts(c.mounted), {"/media", "/run/media"});
        try {
            source.table("F:", "KUNDEN");
            ADD_FAILURE() << "no error for " << c.mounted.join(',').toStdString();
        } catch (const tables::DbError& e) {
            // The error carries the entry as it was typed, not a path made from it.
            EXPECT_EQ(e.file(), "F:");
            for (const QString& part : c.mustName)
                EXPECT_TRUE(e.description().contains(part)) << e.description().toStdString();
        }
    }
}

TEST_F(SourcePathTest, OnlyVolumesUnderTheMediaFoldersCount)
{
    // Only the third point qualifies: "/mnt/backup" lies elsewhere, "/media" is the root itself,
    // and "/mediathek/x" merely begins with the same letters, so a bare prefix comparison without
    // the slash would let it in.
    const SourcePath source(work.path(), mounts({"/mnt/backup", "/media", "/run/media/anna/USB", "/mediathek/x"}),
                            {"/media", "/run/media"});
    EXPECT_EQ(source.removableVolumes(), QStringList{"/run/media/anna/USB"});
}

} // namespace
