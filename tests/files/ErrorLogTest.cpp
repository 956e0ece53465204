// FEHLER.LOG: one line per failure, appended; a log that cannot be written
// says so to its caller.

#include "files/ErrorLog.h"

#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ErrorLog, EachFailureIsOneLineAppended)
{
    // The old line shows that append() adds to the file and does not start it anew.
    TempDir dir;
    dir.write(QStringLiteral("FEHLER.LOG"), "alte Zeile\n");
    ASSERT_TRUE(files::ErrorLog::append(dir.path(), QStringLiteral("Etikett drucken"), QStringLiteral("Label.RPT"),
                                        QStringLiteral("Bild fehlt")));
    ASSERT_TRUE(files::ErrorLog::append(dir.path(), QStringLiteral("Satz anhängen"), QStringLiteral("JOUR2026.DBF"),
                                        QStringLiteral("kein Platz mehr auf dem Datenträger")));
    const QStringList lines = QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG"))).split(u'\n');
    // The text ends with a newline, so split() gives an empty last entry: one old line, two new
    // ones and that make 4. The test stops here on another count, as the checks below index the
    // list.
    ASSERT_EQ(lines.size(), 4) << "two lines after the old one, each ended";
    EXPECT_EQ(lines[0], QStringLiteral("alte Zeile"));
    // Group 1 is the operation, group 2 the file and group 3 the reason, after a date and time of
    // fixed width.
    const QRegularExpression line(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\| Vorgang: (.*) "
                                                 "\\| Datei: (.*) \\| Fehler: (.*)$"));
    const auto first = line.match(lines[1]);
    ASSERT_TRUE(first.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(first.captured(3), QStringLiteral("Bild fehlt"));
    const auto second = line.match(lines[2]);
    ASSERT_TRUE(second.hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(second.captured(1), QStringLiteral("Satz anhängen"));
    EXPECT_EQ(second.captured(3), QStringLiteral("kein Platz mehr auf dem Datenträger"));
    EXPECT_EQ(lines[3], QString());
}

TEST(ErrorLog, ANewLogTakesTheUmask)
{
    TempDir dir;
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early. 0666 without the bits of 027 is 0640.
    const mode_t before = ::umask(027);
    const bool written =
        files::ErrorLog::append(dir.path(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    ::umask(before);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(files::ErrorLog::path(dir.path())).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ErrorLog, ALogThatCannotBeWrittenSaysSo)
{
    TempDir dir;
    // A folder of the log's name cannot be opened for writing, whatever rights the test runs with.
    // The second call fails for another reason: the folder meant to hold the log does not exist.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("FEHLER.LOG")));
    EXPECT_FALSE(files::ErrorLog::append(dir.path(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_FALSE(files::ErrorLog::append(dir.file(QStringLiteral("fehlt")), QStringLiteral("a"), QStringLiteral("b"),
                                         QStringLiteral("c")));
    EXPECT_EQ(files::ErrorLog::failureText(), QStringLiteral("FEHLER.LOG kann nicht geschrieben werden"));
}

} // namespace
