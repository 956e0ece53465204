// The eight customer files are replaced together: whatever moment an import
// or a reorganisation dies at, the next start finds the whole old set or the
// whole new set, each index built over its table; a run that another
// program's lock refuses changes nothing; a killed run leaves nothing behind.

#include "maintenance/DataImport.h"
#include "maintenance/IndexRebuild.h"
#include "maintenance/StagingArea.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/files/KillAtRename.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using maintenance::DataImport;
using maintenance::IndexRebuild;
using maintenance::Outcome;
using maintenance::SourcePath;
using maintenance::StagingArea;

namespace {

QList<fixture::Customer> customers(const QString& tag, int count, bool withDeleted = true)
{
    QList<fixture::Customer> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({100 + (i * 37) % count, QStringLiteral("%1 Kunde %2").arg(tag).arg(i), withDeleted && i % 4 == 0});
    return rows;
}

QList<fixture::Branch> branches(const QString& tag, int count, bool withDeleted = true)
{
    QList<fixture::Branch> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QString::number(100 + i % 9), QString::number(900 - i),
                     QStringLiteral("%1 Filiale %2").arg(tag).arg(i), QString::number(10000 + (i * 7919) % 89999),
                     QStringLiteral("Ort %1").arg(i % 13), withDeleted && i % 3 == 0});
    return rows;
}

// A station whose tables hold records marked deleted (so that a pack moves
// the others; without, a reorganisation leaves the tables as they are and
// builds new indexes only), and a stick with other tables.
struct Station {
    explicit Station(bool withDeleted = true)
    {
        fixture::writeStation(work.path(), customers("Alt", 30, withDeleted), branches("Alt", 60, withDeleted));
        fixture::writeCustomers(stick.file("KUNDEN.DBF"), customers("Neu", 25));
        fixture::writeBranches(stick.file("FILIALE.DBF"), branches("Neu", 45));
        work.write("mounts", "/dev/vda / ext4 rw 0 0\n");
    }
    TempDir work;
    TempDir stick;
};

struct Operation {
    const char* name;
    std::function<Outcome(const Station&)> run;
    bool withDeleted = true; // the station's tables hold records marked deleted
};

void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }

const Operation kOperations[] = {
    {"Import",
     [](const Station& s) {
         return DataImport(s.work.path(), SourcePath(s.work.path(), s.work.file("mounts"), {})).run(s.stick.path());
     }},
    {"Reorganisation", [](const Station& s) { return IndexRebuild(s.work.path()).run(); }},
    {"ReorganisationWithNothingToRemove", [](const Station& s) { return IndexRebuild(s.work.path()).run(); }, false},
};

class KilledReplacement : public ::testing::TestWithParam<Operation> {};

TEST_P(KilledReplacement, NextStartFindsTheOldOrTheNewSetWithMatchingIndexes)
{
    const Operation& op = GetParam();
    Station reference(op.withDeleted);
    const fixture::Snapshot oldSet = fixture::customerSet(reference.work.path());
    const QStringList names = fixture::entries(reference.work.path());
    ASSERT_TRUE(fixture::indexMismatches(reference.work.path()).isEmpty());
    killat::arm(0);
    ASSERT_TRUE(op.run(reference).done());
    const int renames = killat::renames();
    const fixture::Snapshot newSet = fixture::customerSet(reference.work.path());
    ASSERT_NE(newSet, oldSet);
    ASSERT_GE(renames, 9) << "the journal and eight files at least";

    int oldSets = 0;
    int newSets = 0;
    for (int n = 1; n <= renames; ++n) {
        for (bool after : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "killed " << (after ? "after" : "before") << " rename " << n << " of " << renames);
            Station station(op.withDeleted);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                killat::arm(n, after);
                try {
                    op.run(station);
                } catch (...) {
                    _exit(2);
                }
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";

            // The start, as the program does it before opening a table.
            StagingArea::recover(station.work.path());
            StagingArea::removeLeftovers(station.work.path());

            const fixture::Snapshot now = fixture::customerSet(station.work.path());
            EXPECT_TRUE(now == oldSet || now == newSet) << "a mixed set";
            oldSets += now == oldSet;
            newSets += now == newSet;
            EXPECT_EQ(fixture::indexMismatches(station.work.path()), QStringList());
            EXPECT_EQ(fixture::entries(station.work.path()), names) << "something left behind";
        }
    }
    // Kills before the first file moved keep the old set, the later ones
    // give the new one.
    EXPECT_GT(oldSets, 0);
    EXPECT_GT(newSets, 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, KilledReplacement, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// Two faults in a row: a rename of one of the eight files fails (a busy
// file, a full disk), and putting the old files back fails too, when the
// journal is turned back or when one of the old files is renamed back. What
// the start needs stays; a start while the fault lasts refuses and keeps
// everything; the first start after it gives the whole old or the whole new
// set. A single fault puts the old set back at once.
class DoubleFailure : public ::testing::TestWithParam<Operation> {};

TEST_P(DoubleFailure, TheNextStartFindsAWholeSetOrRefusesAndKeepsEverything)
{
    const Operation& op = GetParam();
    Station reference;
    const fixture::Snapshot oldSet = fixture::customerSet(reference.work.path());
    const QStringList names = fixture::entries(reference.work.path());
    killat::arm(0);
    ASSERT_TRUE(op.run(reference).done());
    const fixture::Snapshot newSet = fixture::customerSet(reference.work.path());
    // The journal's rename, then the eight files'.
    const int journal = killat::renames() - 8;
    ASSERT_GT(journal, 0);
    const int reasons[] = {EBUSY, ENOSPC, EIO, EACCES};

    int oldSets = 0;
    int newSets = 0;
    int refused = 0;
    int n = 0;
    for (int file = 1; file <= 8; ++file) {
        // 0: no second fault; journal + file + 1: the journal turned back;
        // after it, the renames of the file-1 old files back into place.
        std::vector<int> seconds{0};
        for (int i = 0; i < file; ++i)
            seconds.push_back(journal + file + 1 + i);
        for (int second : seconds) {
            const int reason = reasons[n++ % std::size(reasons)];
            SCOPED_TRACE(testing::Message() << "file " << file << " of 8 fails, then rename " << second
                                            << " (the journal's is " << journal << "), errno " << reason);
            Station station;
            killat::fail({journal + file, second}, reason);
            bool fatal = false;
            try {
                op.run(station);
                ADD_FAILURE() << "the replacement did not fail";
            } catch (const tables::FatalDbError& e) {
                fatal = true;
                EXPECT_EQ(e.message(), StagingArea::incompleteText());
            } catch (const tables::DbError&) {
            }
            killat::fail({}, 0);
            const bool journalLeft = QFileInfo::exists(station.work.file(".Neuaufbau.journal"));
            if (second == 0) {
                EXPECT_FALSE(fatal);
                EXPECT_FALSE(journalLeft);
                EXPECT_EQ(fixture::customerSet(station.work.path()), oldSet) << "the old files back at once";
                EXPECT_EQ(fixture::entries(station.work.path()), names) << "something left behind";
                continue;
            }
            EXPECT_TRUE(fatal);
            ASSERT_TRUE(journalLeft);
            const QStringList stages = QDir(station.work.path()).entryList({".Neuaufbau-*"}, QDir::Dirs | QDir::Hidden);
            ASSERT_EQ(stages.size(), 1) << "the folder the journal names";
            EXPECT_TRUE(QFileInfo(station.work.file(stages[0] + "/alt")).isDir()) << "and the old files in it";

            // A start while every rename still fails: refused, nothing gone.
            const fixture::Snapshot left = fixture::snapshot(station.work.path());
            killat::fail({1}, reason, true);
            try {
                StagingArea::recover(station.work.path());
                ADD_FAILURE() << "the start went on";
            } catch (const tables::FatalDbError& e) {
                ++refused;
                EXPECT_EQ(e.message(), StagingArea::incompleteText());
            }
            killat::fail({}, 0);
            EXPECT_EQ(fixture::snapshot(station.work.path()), left) << "files and journal stay";

            // The fault is gone: the whole old or the whole new set.
            EXPECT_TRUE(StagingArea::recover(station.work.path()));
            StagingArea::removeLeftovers(station.work.path());
            const fixture::Snapshot now = fixture::customerSet(station.work.path());
            EXPECT_TRUE(now == oldSet || now == newSet) << "a mixed set";
            oldSets += now == oldSet;
            newSets += now == newSet;
            EXPECT_EQ(fixture::indexMismatches(station.work.path()), QStringList());
            EXPECT_EQ(fixture::entries(station.work.path()), names) << "something left behind";
        }
    }
    // A journal that could not be turned back completes the new set; old
    // files that could not all be put back are put back by the start.
    EXPECT_EQ(refused, 36);
    EXPECT_EQ(newSets, 8);
    EXPECT_EQ(oldSets, 28);
}

INSTANTIATE_TEST_SUITE_P(Operations, DoubleFailure, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up while the new tables are written (a child whose
// files may not grow past a few hundred bytes): the error names the table
// in the working directory, as the operator knows it, never the hidden
// folder the new files are built in; and nothing changes.
class FullDisk : public ::testing::TestWithParam<Operation> {};

TEST_P(FullDisk, TheErrorNamesTheTableNotTheFolderItIsBuiltIn)
{
    Station station;
    const fixture::Snapshot before = fixture::snapshot(station.work.path());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN); // a write that does not fit fails with EFBIG
        const rlimit rl{512, 512};
        setrlimit(RLIMIT_FSIZE, &rl);
        QByteArray said = "no error";
        try {
            GetParam().run(station);
        } catch (const tables::DbError& e) {
            said = (e.file() + u'\n' + e.description()).toUtf8();
        }
        (void)!::write(out[1], said.constData(), size_t(said.size()));
        _exit(0);
    }
    ::close(out[1]);
    QByteArray said;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0);
        said.append(buf, n);
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const QStringList parts = QString::fromUtf8(said).split(u'\n');
    ASSERT_EQ(parts.size(), 2) << said.toStdString();
    const QFileInfo file(parts[0]);
    EXPECT_EQ(file.absolutePath(), QFileInfo(station.work.path()).absoluteFilePath());
    EXPECT_TRUE(StagingArea::files().contains(file.fileName())) << parts[0].toStdString();
    EXPECT_EQ(parts[1], QStringLiteral("Schreiben fehlgeschlagen: Datei zu gro\u00DF"));
    EXPECT_EQ(fixture::snapshot(station.work.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Operations, FullDisk, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// The replacement's messages give the system's reason in German.
TEST(ReplacementMessages, TheSystemsReasonIsGerman)
{
    const struct {
        const char* what;
        std::function<void(const Station&)> fails;
        const char* description;
    } cases[] = {
        {"a file where the working directory should be",
         [](const Station& s) {
             s.work.write("Datei", "x");
             StagingArea stage(s.work.file("Datei"));
         },
         "Arbeitsordner f\u00FCr den Neuaufbau nicht anlegbar: ist kein Verzeichnis"},
        {"a journal that is a directory",
         [](const Station& s) {
             QDir(s.work.path()).mkdir(".Neuaufbau.journal");
             StagingArea::recover(s.work.path());
         },
         "Protokoll nicht lesbar: ist ein Verzeichnis"},
        {"a rename refused",
         [](const Station& s) {
             Station dry;
             killat::arm(0);
             IndexRebuild(dry.work.path()).run();
             killat::fail({killat::renames() - 8 + 1}, EACCES);
             IndexRebuild(s.work.path()).run();
         },
         "Datei nicht ersetzbar: keine Berechtigung"},
        {"a table behind a loop of links",
         [](const Station& s) {
             QFile::remove(s.work.file("KUNDEN.DBF"));
             QFile::link("KUNDEN.DBF", s.work.file("KUNDEN.DBF"));
             IndexRebuild(s.work.path()).run();
         },
         "zu viele Ebenen symbolischer Verkn\u00FCpfungen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Station station;
        try {
            c.fails(station);
            ADD_FAILURE() << "no error";
        } catch (const tables::DbError& e) {
            EXPECT_EQ(e.description(), QString(c.description));
        }
        killat::fail({}, 0);
    }
}

// Another program with a lock on one of the two tables, shared or exclusive,
// as the table engine and other xBase programs take them.
class OtherProgram {
public:
    OtherProgram(const QString& path, int how)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        locked = m_fd >= 0 && ::flock(m_fd, how | LOCK_NB) == 0;
    }
    ~OtherProgram() { ::close(m_fd); }
    bool locked = false;

private:
    int m_fd = -1;
};

TEST(TableLock, ATableAnotherProgramHoldsRefusesTheRunAndChangesNothing)
{
    struct Case {
        const char* table; // as it is on disk
        int how;
    } cases[] = {
        {"KUNDEN.DBF", LOCK_SH},
        {"KUNDEN.DBF", LOCK_EX},
        {"Filiale.dbf", LOCK_SH},
        {"Filiale.dbf", LOCK_EX},
    };
    for (const Operation& op : kOperations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << op.name << " " << c.table << (c.how == LOCK_SH ? " shared" : " exclusive"));
            Station station;
            if (QString(c.table) != "FILIALE.DBF")
                QFile::rename(station.work.file("FILIALE.DBF"), station.work.file("Filiale.dbf"));
            const fixture::Snapshot before = fixture::snapshot(station.work.path());
            OtherProgram other(station.work.file(c.table), c.how);
            ASSERT_TRUE(other.locked);

            const Outcome outcome = op.run(station);

            EXPECT_FALSE(outcome.done());
            EXPECT_EQ(outcome.busyTable, c.table);
            EXPECT_EQ(fixture::snapshot(station.work.path()), before);
            EXPECT_FALSE(tables::exclusive());
        }
    }
}

// A lock of another program in a process of its own: flock as the table
// engine takes it, or a record lock (fcntl) as other xBase engines take
// theirs, classic POSIX or OFD, at the start of the file or far past its end.
struct LockKind {
    const char* name;
    int command; // 0: flock
    short type; // F_RDLCK, F_WRLCK, or LOCK_SH / LOCK_EX for flock
    off_t start;
    off_t length;
};

const LockKind kLockKinds[] = {
    {"flock shared", 0, LOCK_SH, 0, 0},
    {"flock exclusive", 0, LOCK_EX, 0, 0},
    {"fcntl read at 0", F_SETLK, F_RDLCK, 0, 1},
    {"fcntl write at 0", F_SETLK, F_WRLCK, 0, 1},
    {"fcntl write past the end", F_SETLK, F_WRLCK, 0x7FFFFFFF, 1},
    {"fcntl read past the end to infinity", F_SETLK, F_RDLCK, 1000000000, 0},
    {"OFD read past the end", F_OFD_SETLK, F_RDLCK, 0x7FFFFFFE, 1},
    {"OFD write at 0", F_OFD_SETLK, F_WRLCK, 0, 0},
};

class LockingProgram {
public:
    LockingProgram(const QString& path, const LockKind& kind)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        const QByteArray native = QFile::encodeName(path);
        m_child = fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            const bool writes = kind.command != 0 && kind.type == F_WRLCK;
            const int fd = ::open(native.constData(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            bool locked = false;
            if (fd >= 0 && kind.command == 0) {
                locked = ::flock(fd, kind.type | LOCK_NB) == 0;
            } else if (fd >= 0) {
                struct flock fl {};
                fl.l_type = kind.type;
                fl.l_whence = SEEK_SET;
                fl.l_start = kind.start;
                fl.l_len = kind.length;
                fl.l_pid = 0;
                locked = ::fcntl(fd, kind.command, &fl) == 0;
            }
            const char answer = locked ? 'L' : 'F';
            (void)!::write(ready[1], &answer, 1);
            char c;
            (void)!::read(m_release[0], &c, 1); // until the test lets go
            _exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char answer = 0;
        locked = m_child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'L';
        ::close(ready[0]);
    }
    ~LockingProgram()
    {
        ::close(m_release[1]);
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
    }
    bool locked = false;

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
};

TEST(TableLock, EveryKindOfLockOfAnotherProgramRefusesTheRunAndChangesNothing)
{
    for (const Operation& op : kOperations) {
        for (const char* table : {"KUNDEN.DBF", "Filiale.dbf"}) {
            for (const LockKind& kind : kLockKinds) {
                SCOPED_TRACE(testing::Message() << op.name << " " << table << " " << kind.name);
                Station station;
                if (QString(table) != "FILIALE.DBF")
                    QFile::rename(station.work.file("FILIALE.DBF"), station.work.file("Filiale.dbf"));
                const fixture::Snapshot before = fixture::snapshot(station.work.path());
                LockingProgram other(station.work.file(table), kind);
                ASSERT_TRUE(other.locked);

                const Outcome outcome = op.run(station);

                EXPECT_EQ(outcome.busyTable, table);
                EXPECT_EQ(fixture::snapshot(station.work.path()), before);
            }
        }
    }
}

// flock keeps out only programs that use flock: one that locks a record
// while the new tables are built still stops the replacement.
TEST(TableLock, ARecordLockTakenDuringTheRunStopsTheReplacement)
{
    const LockKind& kind = kLockKinds[4]; // a write lock past the end, as xBase engines lock a record
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        Station station;
        const fixture::Snapshot before = fixture::snapshot(station.work.path());
        std::unique_ptr<LockingProgram> other;
        auto lock = [&] {
            other = std::make_unique<LockingProgram>(station.work.file("FILIALE.DBF"), kind);
            ASSERT_TRUE(other->locked);
        };
        Outcome outcome;
        if (QString(op.name) == "Import")
            outcome = DataImport(station.work.path(), SourcePath(station.work.path(), station.work.file("mounts"), {}))
                          .run(station.stick.path(), [&](DataImport::Step s) {
                              if (s == DataImport::Step::Rebuild)
                                  lock();
                          });
        else
            outcome = IndexRebuild(station.work.path()).run([&](IndexRebuild::Step s) {
                if (s == IndexRebuild::Step::Branches)
                    lock();
            });
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(outcome.busyTable, "FILIALE.DBF");
        EXPECT_EQ(fixture::snapshot(station.work.path()), before) << "the staging folder goes, nothing else changes";
    }
}

TEST(TableLock, BothTablesStayLockedUntilTheNewOnesAreInPlace)
{
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        Station station;
        // Whoever opens the tables while the run works finds them taken; the
        // status callbacks come after the check and before the renames.
        QStringList seen;
        auto probe = [&] {
            for (const char* table : {"KUNDEN.DBF", "FILIALE.DBF"}) {
                OtherProgram other(station.work.file(table), LOCK_SH);
                seen << QString("%1 %2").arg(table, other.locked ? "frei" : "gesperrt");
            }
        };
        Outcome outcome;
        if (QString(op.name) == "Import")
            outcome = DataImport(station.work.path(), SourcePath(station.work.path(), station.work.file("mounts"), {}))
                          .run(station.stick.path(), [&](DataImport::Step s) {
                              if (s == DataImport::Step::Rebuild)
                                  probe();
                          });
        else
            outcome = IndexRebuild(station.work.path()).run([&](IndexRebuild::Step s) {
                if (s == IndexRebuild::Step::Branches)
                    probe();
            });
        ASSERT_TRUE(outcome.done());
        EXPECT_EQ(seen, (QStringList{"KUNDEN.DBF gesperrt", "FILIALE.DBF gesperrt"}));
        // and the new files are free for the rest of the program
        for (const char* table : {"KUNDEN.DBF", "FILIALE.DBF"})
            EXPECT_TRUE(OtherProgram(station.work.file(table), LOCK_EX).locked) << table;
    }
}

TEST(Leftovers, RemovedFromTheWorkingDirectoryAndNothingElse)
{
    TempDir work;
    fixture::writeStation(work.path(), customers("Alt", 5), branches("Alt", 5));
    // What killed runs leave: staging folders (with a part of their work) and
    // part-written files beside the tables.
    const QStringList leftovers = {".Neuaufbau-a1B2c3",    ".Neuaufbau-Zz_9-x",   ".KUNDEN.DBF.neu-Qw3rTy",
                                   ".ARTP.DBF.neu-000000", ".FI2.NTX.neu-abcDEF", ".REPORT.PRN.neu-0a1b2c"};
    QDir(work.path()).mkpath(".Neuaufbau-a1B2c3/alt");
    work.write(".Neuaufbau-a1B2c3/KUNDEN.DBF", QByteArray(4096, 'k'));
    work.write(".Neuaufbau-a1B2c3/alt/KUNDEN.DBF", QByteArray(100, 'a'));
    QDir(work.path()).mkpath(".Neuaufbau-Zz_9-x");
    for (const char* name :
         {".KUNDEN.DBF.neu-Qw3rTy", ".ARTP.DBF.neu-000000", ".FI2.NTX.neu-abcDEF", ".REPORT.PRN.neu-0a1b2c"})
        work.write(name, "halb");
    // Names that only look alike, and what belongs to the station.
    QDir(work.path()).mkpath("Neuaufbau-a1B2c3");
    QDir(work.path()).mkpath(".Neuaufbau-kurz");
    QDir(work.path()).mkpath(".KUNDEN.DBF.neu-dirdir"); // a folder, not a part-written file
    for (const char* name : {"KUNDEN.DBF.neu-Qw3rTy", ".KUNDEN.DBF.neu-Qw3rTyX", ".profile", ".KUNDEN.DBF.alt",
                             ".Etikettendruck.lock", "FEHLER.LOG"})
        work.write(name, "bleibt");
    QFile::link(work.file(".KUNDEN.DBF"), work.file(".LINK.DBF.neu-abcdef"));
    QDir(work.path()).mkpath("extern/.Neuaufbau-a1B2c3");
    const fixture::Snapshot before = fixture::snapshot(work.path());

    QStringList removed = StagingArea::removeLeftovers(work.path());

    removed.sort();
    QStringList expected = leftovers;
    expected.sort();
    EXPECT_EQ(removed, expected);
    fixture::Snapshot rest = before;
    for (auto it = rest.begin(); it != rest.end();) {
        bool goes = false;
        for (const QString& l : leftovers)
            goes |= it.key() == l || it.key() == l + '/' || it.key().startsWith(l + '/');
        it = goes ? rest.erase(it) : std::next(it);
    }
    EXPECT_EQ(fixture::snapshot(work.path()), rest);
}

// Kills a child import just after the given number of the eight files has
// been renamed into place (the engine's renames of the copies and indexes
// and the journal's come first).
void killImportAfterFile(const Station& station, int files)
{
    const auto import = [](const Station& s) {
        DataImport(s.work.path(), SourcePath(s.work.path(), s.work.file("mounts"), {})).run(s.stick.path());
    };
    Station dry;
    killat::arm(0);
    import(dry);
    const int beforeTheFiles = killat::renames() - 8;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        killat::arm(beforeTheFiles + files, true);
        import(station);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(Leftovers, AnUnfinishedReplacementKeepsItsFolder)
{
    Station station;
    killImportAfterFile(station, 3);
    const QStringList stages = QDir(station.work.path()).entryList({".Neuaufbau-*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(stages.size(), 1);
    ASSERT_TRUE(QFile::exists(station.work.file(".Neuaufbau.journal")));

    // Tidying up first must not take away what completes the replacement.
    EXPECT_TRUE(StagingArea::removeLeftovers(station.work.path()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(station.work.file(stages[0])));
    EXPECT_TRUE(StagingArea::recover(station.work.path()));
    EXPECT_EQ(fixture::column(station.work.file("KUNDEN.DBF"), "NAME").value(0), "Neu Kunde 1");
    EXPECT_EQ(fixture::indexMismatches(station.work.path()), QStringList());
    EXPECT_FALSE(StagingArea::recover(station.work.path())) << "nothing left to do";
}

TEST(Recovery, AReplacementThatCannotBeCompletedIsUndone)
{
    Station reference;
    const fixture::Snapshot oldSet = fixture::customerSet(reference.work.path());
    Station station;
    killImportAfterFile(station, 3);
    // The last index cannot be replaced any more: an immutable file refuses
    // to be renamed over even for root.
    if (QProcess::execute("chattr", {"+i", station.work.file("FI5.NTX")}) != 0)
        GTEST_SKIP() << "chattr not available here";
    const bool recovered = StagingArea::recover(station.work.path());
    const bool journalLeft = QFile::exists(station.work.file(".Neuaufbau.journal"));
    QProcess::execute("chattr", {"-i", station.work.file("FI5.NTX")});

    EXPECT_TRUE(recovered);
    EXPECT_FALSE(journalLeft);
    EXPECT_EQ(fixture::customerSet(station.work.path()), oldSet) << "the three new files went back";
    EXPECT_EQ(fixture::indexMismatches(station.work.path()), QStringList());
    // The folder's second name of the immutable file could not go with it;
    // the next start's tidying takes it.
    StagingArea::removeLeftovers(station.work.path());
    EXPECT_EQ(QDir(station.work.path()).entryList({".Neuaufbau*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST(Recovery, ADamagedJournalIsReportedAndNothingIsTouched)
{
    Station station;
    QDir(station.work.path()).mkpath(".Neuaufbau-a1B2c3");
    station.work.write(".Neuaufbau-a1B2c3/KUNDEN.DBF", "neu");
    const QByteArray journals[] = {
        "Etikettendruck Neuaufbau 1\nvorwaerts\n.Neuaufbau-a1B2c3\nKUNDEN.DBF\tKUNDEN.DBF\t1\n", // no end mark
        "Etikettendruck Neuaufbau 1\nvorwaerts\n.Neuaufbau-a1B2c3\nKUNDEN.DBF\t../KUNDEN.DBF\t1\nEnde\n",
        "Etikettendruck Neuaufbau 1\nseitwaerts\n.Neuaufbau-a1B2c3\nKUNDEN.DBF\tKUNDEN.DBF\t1\nEnde\n",
        "",
    };
    for (const QByteArray& journal : journals) {
        SCOPED_TRACE(journal.toStdString());
        station.work.write(".Neuaufbau.journal", journal);
        const fixture::Snapshot before = fixture::snapshot(station.work.path());
        EXPECT_THROW(StagingArea::recover(station.work.path()), tables::DbError);
        EXPECT_EQ(fixture::snapshot(station.work.path()), before);
    }
}

} // namespace
