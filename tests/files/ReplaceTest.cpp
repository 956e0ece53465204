// The one replacement of a whole file: beside it under the part-written
// name, with the old file's permissions or the umask's, then renamed into
// place; synced before and after the rename where it must survive a power
// cut. A process killed at any moment leaves the old file or the new one.

#include "files/Replace.h"
#include "files/PartWritten.h"

#include "tests/files/DiskTrace.h"
#include "tests/files/KillAtRename.h"
#include "tests/files/KillAtWrite.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using files::Durability;
using files::Replacement;

const QByteArray kOld = QByteArray(5000, 'a');
// One letter for each write of writeNew(), 4096 + 4096 + 100 = 8292 bytes, so a piece lost or
// misplaced changes the contents. None is the 'a' of kOld, so a mixture of old and new shows too.
const QByteArray kNew = QByteArray(4096, 'b') + QByteArray(4096, 'c') + QByteArray(100, 'd');

// The new contents in three writes, the last one at an offset.
bool writeNew(Replacement& file)
{
    // The && ends the run at the first write that fails, so commit() is reached only with all the
    // contents written. Offset 8192 is just behind the first two pieces.
    return file.write(kNew.constData(), 4096) && file.write(kNew.constData() + 4096, 4096) &&
           file.pwrite(kNew.constData() + 8192, 100, 8192) && file.commit();
}

// The mask drops the file type: 0100644 becomes 0644. The result is also 0 when stat() fails.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Part-written names begin with a dot, so without QDir::Hidden a file left behind would go unseen.
// Folders are not listed.
QStringList hidden(const TempDir& dir) { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

TEST(PartWritten, TheNameSaysWhichFileItWasToBecome)
{
    EXPECT_EQ(files::partWrittenPattern(QStringLiteral("/station/KUNDEN.DBF")),
              QStringLiteral("/station/.KUNDEN.DBF.neu-XXXXXX"));
    const struct {
        const char* name;
        const char* becoming; // "" for a name that is not part-written
    } cases[] = {
        {".KUNDEN.DBF.neu-Qw3rTy", "KUNDEN.DBF"},
        {".REPORT.PRN.neu-0a1b2c", "REPORT.PRN"},
        {".Label.RPT.bak.neu-A_b-9z", "Label.RPT.bak"},
        {"..Neuaufbau.journal.neu-abcdef", ".Neuaufbau.journal"},
        {"KUNDEN.DBF.neu-Qw3rTy", ""}, // not hidden
        {".KUNDEN.DBF.neu-Qw3rT", ""}, // five letters
        {".KUNDEN.DBF.neu-Qw3rTyX", ""}, // seven
        {".KUNDEN.DBF.neu-Qw3r.y", ""},
        {".neu-Qw3rTy", ""},
        {".KUNDEN.DBF.alt", ""},
        {".Neuaufbau-a1B2c3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first character of "" is its ending zero, so an empty entry in the table expects
        // false here and an empty target below.
        EXPECT_EQ(files::isPartWritten(QString::fromUtf8(c.name)), *c.becoming != 0);
        EXPECT_EQ(files::partWrittenTarget(QString::fromUtf8(c.name)), QString::fromUtf8(c.becoming));
    }
}

TEST(Replace, EachDurabilityBringsWhatItPromisesToTheDisk)
{
    // The last six characters are not known beforehand, so the name is matched by its form.
    const QRegularExpression partWritten(QStringLiteral("^sync file \\.T\\.DBF\\.neu-[A-Za-z0-9_-]{6}$"));
    for (bool existing : {true, false}) {
        for (Durability durability : {Durability::ProcessDeath, Durability::PowerCut}) {
            SCOPED_TRACE(testing::Message() << (existing ? "replacing" : "new") << ", durability " << int(durability));
            TempDir dir;
            if (existing)
                dir.write(QStringLiteral("T.DBF"), kOld);
            // Started after the old file is written, so that writing it is not among the events.
            disktrace::start();
            Replacement file(dir.file(QStringLiteral("T.DBF")), durability);
            ASSERT_TRUE(writeNew(file));
            const QStringList events = disktrace::events();
            disktrace::stop();
            EXPECT_EQ(dir.read(QStringLiteral("T.DBF")), kNew);
            EXPECT_EQ(hidden(dir), QStringList{QStringLiteral("T.DBF")}) << "nothing left beside it";
            if (durability == Durability::ProcessDeath) {
                EXPECT_EQ(events, QStringList{QStringLiteral("rename T.DBF")}) << "no sync: the page cache keeps it";
            } else {
                ASSERT_EQ(events.size(), 3) << events.join(u',').toStdString();
                EXPECT_TRUE(partWritten.match(events[0]).hasMatch()) << "the new file's data first";
                EXPECT_EQ(events[1], QStringLiteral("rename T.DBF"));
                EXPECT_EQ(events[2], QStringLiteral("sync folder ") + QFileInfo(dir.path()).fileName())
                    << "then the rename itself";
            }
        }
    }
}

TEST(Replace, WrittenBehindTheFileIsTheSameAndNoSyncIsAdded)
{
    // Past several steps of the disk writes begun while writing, with a
    // positioned write back into what has already been started.
    QByteArray big(20 << 20, '\0');
    // The letters repeat every 23 bytes, which does not divide 1 MiB: as 1048576 % 23 is 6, the
    // second piece starts with 'G', not 'A', and swapped pieces would show. The patch's 'z' lies
    // outside 'A' to 'W'.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char('A' + i % 23);
    const QByteArray patch(4096, 'z');
    QByteArray expected = big;
    expected.replace(3 << 20, patch.size(), patch);
    for (Durability durability : {Durability::ProcessDeath, Durability::PowerCut}) {
        SCOPED_TRACE(testing::Message() << "durability " << int(durability));
        TempDir dir;
        dir.write(QStringLiteral("T.DBF"), kOld);
        disktrace::start();
        Replacement file(dir.file(QStringLiteral("T.DBF")), durability);
        file.setWriteBehind(true);
        bool ok = true;
        for (qsizetype at = 0; ok && at < big.size(); at += 1 << 20)
            ok = file.write(big.constData() + at, 1 << 20);
        // The patch goes in after all 20 pieces and replaces as many bytes as it has, so the
        // length stays 20 MiB. The result is kept in ok and asserted after disktrace::stop(),
        // since a failing ASSERT here would leave the test with tracing on.
        ok = ok && file.pwrite(patch.constData(), size_t(patch.size()), 3 << 20) && file.commit();
        const QStringList events = disktrace::events();
        disktrace::stop();
        ASSERT_TRUE(ok);
        EXPECT_TRUE(dir.read(QStringLiteral("T.DBF")) == expected);
        EXPECT_EQ(hidden(dir), QStringList{QStringLiteral("T.DBF")});
        // The same counts as without writing behind: the rename alone, or sync, rename and sync.
        EXPECT_EQ(events.size(), durability == Durability::ProcessDeath ? 1 : 3) << events.join(u',').toStdString();
    }
}

// The threads of the process, its own included.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(Replace, AFileWrittenBehindEndsItsDiskThreadHoweverItEnds)
{
    // Past the first step of the disk writes, so that the file's thread runs;
    // then committed, given up, or cut off by a write that fails.
    const QByteArray piece(1 << 20, 'w');
    // With both flags set, commit() is called after the failed write and has to refuse. Without
    // commit the destructor alone gives the file up.
    const struct {
        const char* what;
        bool commit;
        bool failingWrite;
    } cases[] = {
        {"committed", true, false},
        {"given up", false, false},
        {"a write that fails", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(QStringLiteral("T.DBF"), kOld);
        const int threadsBefore = threadCount();
        {
            // The block makes the destructor run before the checks below it, which look at threads
            // and files once the object is gone.
            Replacement file(dir.file(QStringLiteral("T.DBF")), Durability::ProcessDeath);
            file.setWriteBehind(true);
            // 12 MiB in all. The thread has to be running after them, or the later checks that it
            // has ended would show nothing.
            for (int i = 0; i < 12; ++i)
                ASSERT_TRUE(file.write(piece.constData(), size_t(piece.size())));
            EXPECT_GT(threadCount(), threadsBefore) << "the disk writes are begun in a thread of the file's own";
            if (c.failingWrite) {
                killatwrite::cut(file.fd(), {killatwrite::Cut::Fails});
                EXPECT_FALSE(file.write(piece.constData(), size_t(piece.size())));
                // Takes the plan off the descriptor, whose number a later file may get again.
                killatwrite::cut(-1, {});
            }
            if (c.commit) {
                EXPECT_EQ(file.commit(), !c.failingWrite);
            }
            // After a failure or without a commit, the thread has to be gone only once the object
            // is, which is checked below the block.
            if (c.commit && !c.failingWrite) {
                EXPECT_EQ(threadCount(), threadsBefore) << "ended before the file is closed";
            }
        }
        EXPECT_EQ(threadCount(), threadsBefore);
        EXPECT_EQ(hidden(dir), QStringList{QStringLiteral("T.DBF")});
        // The contents are compared with the outcome of the whole ?: expression: the 12 MiB after
        // a commit that went well, kOld in the other two cases.
        EXPECT_TRUE(dir.read(QStringLiteral("T.DBF")) == (c.commit && !c.failingWrite ? piece.repeated(12) : kOld));
    }
}

TEST(Replace, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmask)
{
    // An old file's mode wins whatever the umask is: 0664 stays 0664 under 077. A new file gets
    // 0666 without the umask's bits: 027 gives 0640.
    const struct {
        int oldMode; // 0: no old file
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {0604, 022, 0604}, {0640, 0, 0640}, {0600, 077, 0600}, {0664, 077, 0664},
        {0, 022, 0644},    {0, 027, 0640},  {0, 002, 0664},    {0, 077, 0600},
    };
    for (const auto& c : cases) {
        for (Durability durability : {Durability::ProcessDeath, Durability::PowerCut}) {
            SCOPED_TRACE(testing::Message() << std::oct << "old 0" << c.oldMode << ", umask 0" << c.umask
                                            << ", durability " << int(durability));
            TempDir dir;
            const QString target = dir.file(QStringLiteral("Label.RPT"));
            if (c.oldMode != 0) {
                dir.write(QStringLiteral("Label.RPT"), kOld);
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.oldMode)), 0);
            }
            // Set back right after the call and before the ASSERT, since a failed check would
            // otherwise carry this umask into the later tests.
            const mode_t before = ::umask(c.umask);
            int error = 0;
            const bool replaced = files::replaceFile(target, kNew, durability, &error);
            ::umask(before);
            ASSERT_TRUE(replaced) << error;
            EXPECT_EQ(modeOf(target), c.expected) << std::oct << "got 0" << modeOf(target);
            EXPECT_EQ(dir.read(QStringLiteral("Label.RPT")), kNew);
        }
    }
}

// A child process killed at each write and around the rename: the old file
// or the new one, never a mixture; before the rename the part-written file
// is what is left beside it, for the start's clean-up to find by its name.
TEST(Replace, AProcessKilledAtAnyMomentLeavesTheOldFileOrTheNew)
{
    // write counts the writes of writeNew(), the third being the one at an offset, and when says
    // how much of that write reaches the file. With write 0 the kill comes at the first rename
    // instead, and when is not used.
    struct Moment {
        const char* what;
        int write; // 0: at the rename
        killatwrite::When when;
        bool afterRename;
        bool becomesNew;
    };
    const Moment moments[] = {
        {"before the first write", 1, killatwrite::When::Before, false, false},
        {"in the first write", 1, killatwrite::When::Half, false, false},
        {"after the second write", 2, killatwrite::When::After, false, false},
        {"in the write at an offset", 3, killatwrite::When::Half, false, false},
        {"after the last write", 3, killatwrite::When::After, false, false},
        {"just before the rename", 0, killatwrite::When::Before, false, false},
        {"just after the rename", 0, killatwrite::When::Before, true, true},
    };
    for (bool existing : {true, false}) {
        for (Durability durability : {Durability::ProcessDeath, Durability::PowerCut}) {
            for (const Moment& m : moments) {
                SCOPED_TRACE(testing::Message()
                             << m.what << (existing ? ", replacing" : ", new") << ", durability " << int(durability));
                TempDir dir;
                if (existing)
                    dir.write(QStringLiteral("T.DBF"), kOld);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    // Armed in the child, whose memory is its own, so the parent's counts stay
                    // untouched.
                    if (m.write > 0)
                        killatwrite::arm(m.write, m.when);
                    else
                        killat::arm(1, m.afterRename);
                    Replacement file(dir.file(QStringLiteral("T.DBF")), durability);
                    writeNew(file);
                    // Reached only if no kill came; the parent then sees a normal exit and fails
                    // at WIFSIGNALED. _exit() runs no destructors, so the child's copy of dir does
                    // nothing to the folder the parent still has to look at.
                    _exit(0);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the kill did not land";

                QStringList left = hidden(dir);
                left.removeAll(QStringLiteral("T.DBF"));
                if (m.becomesNew) {
                    EXPECT_EQ(dir.read(QStringLiteral("T.DBF")), kNew);
                    EXPECT_EQ(left, QStringList());
                } else {
                    if (existing) {
                        EXPECT_EQ(dir.read(QStringLiteral("T.DBF")), kOld);
                    } else {
                        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("T.DBF"))));
                    }
                    // A killed process cannot clean up, so one file has to be left, and its name
                    // must lead back to T.DBF. ASSERT, because left[0] is read next.
                    ASSERT_EQ(left.size(), 1);
                    EXPECT_EQ(files::partWrittenTarget(left[0]), QStringLiteral("T.DBF")) << left[0].toStdString();
                }
            }
        }
    }
}

// A replacement that fails leaves the old file and nothing beside it, and
// says at which step and why.
TEST(Replace, AFailureLeavesTheOldFileAndSaysWhereAndWhy)
{
    TempDir dir;
    dir.write(QStringLiteral("Datei"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Ordner.RPT")));
    // The first three cases fail while the Replacement is built. The last two get past that, to
    // the first write or to the rename.
    const struct {
        const char* what;
        const char* target;
        int failingRename; // 0: none
        bool failingWrite;
        Replacement::Step step;
        int error;
    } cases[] = {
        {"below a file", "Datei/T.DBF", 0, false, Replacement::Step::Create, ENOTDIR},
        {"in a folder that is not there", "Fehlt/T.DBF", 0, false, Replacement::Step::Create, ENOENT},
        {"over a folder", "Ordner.RPT", 0, false, Replacement::Step::Create, EISDIR},
        {"a write that fails", "T.DBF", 0, true, Replacement::Step::Write, EIO},
        {"a rename that fails", "T.DBF", 1, false, Replacement::Step::Rename, EBUSY},
    };
    for (const auto& c : cases) {
        for (Durability durability : {Durability::ProcessDeath, Durability::PowerCut}) {
            SCOPED_TRACE(testing::Message() << c.what << ", durability " << int(durability));
            dir.write(QStringLiteral("T.DBF"), kOld);
            const QStringList before = hidden(dir);
            {
                Replacement file(dir.file(QString::fromUtf8(c.target)), durability);
                if (c.failingRename)
                    killat::fail({c.failingRename}, EBUSY);
                // Comes after the constructor, as the plan goes by the descriptor the file was
                // opened with.
                if (c.failingWrite)
                    killatwrite::cut(file.fd(), {killatwrite::Cut::Fails});
                // Where the creation failed, isOpen() is false and && keeps writeNew() from being
                // called.
                EXPECT_FALSE(file.isOpen() && writeNew(file));
                // Both are disarmed before the checks, so that the refusal of the extra write
                // comes from the Replacement itself and not from a planned failure.
                killat::fail({}, 0);
                killatwrite::cut(-1, {});
                EXPECT_EQ(file.failedStep(), c.step);
                EXPECT_EQ(file.error(), c.error);
                EXPECT_FALSE(file.write("x", 1)) << "nothing more after a failure";
            }
            EXPECT_EQ(dir.read(QStringLiteral("T.DBF")), kOld);
            EXPECT_EQ(hidden(dir), before) << "nothing left beside it";
            EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("Ordner.RPT"))).isDir());
        }
    }
}

} // namespace

namespace {

// A copy replaces its target the same way, piece by piece, and says whether
// it was the source that failed.
TEST(Replace, ACopyReplacesItsTargetAndSaysWhichSideFailed)
{
    TempDir dir;
    QByteArray big;
    // The rising numbers "0;1;2;" do not repeat, so a piece left out, doubled or swapped shows.
    for (int i = 0; big.size() < 2500000; ++i)
        big += QByteArray::number(i) + ';';
    dir.write(QStringLiteral("Quelle.BMP"), big);
    dir.write(QStringLiteral("Ziel.BMP"), kOld);
    // Source and target get different modes, so that the last check can tell whose the copy took.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QStringLiteral("Quelle.BMP"))).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QStringLiteral("Ziel.BMP"))).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Ordner")));
    const struct {
        const char* what;
        const char* source;
        const char* target;
        bool copied;
        bool sourceFailed;
        int error;
    } cases[] = {
        {"over an old file, longer than one piece", "Quelle.BMP", "Ziel.BMP", true, false, 0},
        {"a new file", "Quelle.BMP", "Neu.BMP", true, false, 0},
        {"a source that is not there", "Fehlt.BMP", "Ziel.BMP", false, true, ENOENT},
        {"a target below a file", "Quelle.BMP", "Ziel.BMP/x", false, false, ENOTDIR},
        {"a target that is a folder", "Quelle.BMP", "Ordner", false, false, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(QStringLiteral("Ziel.BMP"), kOld);
        int error = -1;
        // Both start with a wrong answer, -1 and the opposite of the expected side, so a failing
        // copyFile() that leaves them unset is noticed.
        bool sourceFailed = !c.sourceFailed;
        const bool copied =
            files::copyFile(dir.file(QString::fromUtf8(c.source)), dir.file(QString::fromUtf8(c.target)),
                            Durability::PowerCut, &error, &sourceFailed);
        EXPECT_EQ(copied, c.copied);
        if (!c.copied) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(sourceFailed, c.sourceFailed);
            EXPECT_EQ(dir.read(QStringLiteral("Ziel.BMP")), kOld);
        } else {
            EXPECT_EQ(dir.read(QString::fromUtf8(c.target)), big);
        }
        QStringList names = hidden(dir);
        // Neu.BMP is there from the second case on, so it is taken out before comparing. The
        // folder Ordner is not in the list, as hidden() names files only.
        names.removeAll(QStringLiteral("Neu.BMP"));
        EXPECT_EQ(names, (QStringList{QStringLiteral("Quelle.BMP"), QStringLiteral("Ziel.BMP")}))
            << "nothing left beside it";
    }
    // Of the copies that succeed, the first case alone replaces Ziel.BMP; 0600 here would be the
    // source's mode.
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("Ziel.BMP"))), 0644u) << "the target's permissions, not the source's";
}

} // namespace
