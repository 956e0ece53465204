// The model of a power cut on small runs of a few calls: which contents of
// one file the states built from their traces may show, before and after the
// run said it was done.

#include "tests/files/CrashStates.h"
#include "files/Io.h"
#include "files/Replace.h"
#include "tests/files/PowerTrace.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two differ in both byte and length, so a torn, short or empty file equals neither of them
// and counts as "other".
const QByteArray kOld = QByteArray(1000, 'o');
const QByteArray kNew = QByteArray(1600, 'n');

// A file opened, written at 0 and closed; synced first when asked.
void writeAt(const QString& path, const QByteArray& bytes, bool sync, int flags = O_WRONLY)
{
    // No case passes O_TRUNC, so an existing file is overwritten in place and grows from 1000 to
    // 1600 bytes. The mode 0644 matters only when flags hold O_CREAT.
    const int fd = ::open(files::native(path).constData(), flags | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int err = 0;
    ASSERT_TRUE(files::pwriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0, err));
    if (sync) {
        // This syncs the file and not its directory. That is why the last case of the table still
        // allows "none" after the run returned, though no longer "other".
        ASSERT_EQ(files::syncData(fd), 0);
    }
    ::close(fd);
}

struct Case {
    // Becomes the end of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there.
    const char* name;
    bool old; // the file is there before, with kOld
    std::function<void(const QString& file)> run; // ends with the new contents kNew in file
    bool replacingRenameFlushes;
    // Compared for equality: an outcome that no state shows fails the test just as an unexpected
    // one does.
    std::set<std::string> seen; // what the states show: "old", "none", "new", "other"
    std::set<std::string> seenAfterDone; // in those after the run returned
};

// gtest finds this by argument lookup and prints the name for a parameter instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// What drops out between the two sets is what the run makes durable: the synced replacement goes
// from old or new to new alone. The synced write in place also passes through "other", since it
// has no second file to switch to.
const Case kCases[] = {
    {"AReplacementWithoutSyncsMayLeaveAnEmptyNewFile",
     true,
     [](const QString& f) { ASSERT_TRUE(files::replaceFile(f, kNew, files::Durability::ProcessDeath)); },
     false,
     {"old", "new", "other"},
     {"old", "new", "other"}},
    {"UnderExt4sOrderingAReplacementIsOldOrNew",
     true,
     [](const QString& f) { ASSERT_TRUE(files::replaceFile(f, kNew, files::Durability::ProcessDeath)); },
     true,
     {"old", "new"},
     {"old", "new"}},
    {"ANewFileWithoutSyncsMayBeEmptyEvenUnderExt4",
     false,
     [](const QString& f) { ASSERT_TRUE(files::replaceFile(f, kNew, files::Durability::ProcessDeath)); },
     true,
     {"none", "new", "other"},
     {"none", "new", "other"}},
    {"ASyncedReplacementIsNewOnceItReturned",
     true,
     [](const QString& f) { ASSERT_TRUE(files::replaceFile(f, kNew, files::Durability::PowerCut)); },
     false,
     {"old", "new"},
     {"new"}},
    {"AnUnsyncedWriteMayBeTornAtASector",
     true,
     [](const QString& f) { writeAt(f, kNew, false); },
     false,
     {"old", "new", "other"},
     {"old", "new", "other"}},
    {"ASyncedWriteStays",
     true,
     [](const QString& f) { writeAt(f, kNew, true); },
     false,
     {"old", "other", "new"},
     {"new"}},
    {"ASyncedNewFileMayLoseItsName",
     false,
     [](const QString& f) { writeAt(f, kNew, true, O_WRONLY | O_CREAT); },
     false,
     {"none", "other", "new"},
     {"none", "new"}},
};

class CrashStates : public ::testing::TestWithParam<Case> {};

TEST_P(CrashStates, ShowWhatTheModelAllows)
{
    const Case& c = GetParam();
    TempDir dir;
    const QString file = dir.file(QStringLiteral("F"));
    // Written before the trace starts, so the old file is part of the starting tree and not a
    // write the cut could lose.
    if (c.old)
        dir.write(QStringLiteral("F"), kOld);
    powertrace::start(dir.path().toStdString());
    c.run(file);
    // Set only after the run returned, so a state that carries it stands for a cut after that
    // point.
    powertrace::mark("done");
    const powertrace::Trace trace = powertrace::stop();
    // An ASSERT inside the run leaves only the lambda or helper, not this test; a run that gave up
    // early is stopped here, with 1000 or 0 bytes instead of 1600.
    ASSERT_EQ(QFile(file).size(), kNew.size());
    // With every traced call applied, the tree must match the real directory; otherwise the trace
    // missed something and the states below would prove little.
    EXPECT_TRUE(crashstates::listing(crashstates::everything(trace)) == crashstates::listing(dir.path().toStdString()));

    crashstates::Options options;
    options.replacingRenameFlushes = c.replacingRenameFlushes;
    std::set<std::string> seen;
    std::set<std::string> seenAfterDone;
    for (const crashstates::State& state : crashstates::build(trace, options)) {
        const auto files = crashstates::listing(state.tree);
        const auto f = files.find("F");
        // A listing entry has an "F" ahead of the contents. A file with 512 bytes of n followed by
        // 488 of o matches neither string and becomes "other", as does an empty one.
        const std::string what = f == files.end()                        ? "none"
                                 : f->second == "F" + kOld.toStdString() ? "old"
                                 : f->second == "F" + kNew.toStdString() ? "new"
                                                                         : "other";
        seen.insert(what);
        // "done" is the only mark, so any mark at all means the run had returned.
        if (!state.marks.empty())
            seenAfterDone.insert(what);
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(seenAfterDone, c.seenAfterDone);
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashStates, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Made on disk, a state is the tree it was built from; a second name stays
// one file.
TEST(CrashStates, AStateMadeOnDiskIsItsTree)
{
    TempDir dir;
    dir.write(QStringLiteral("A"), kOld);
    powertrace::start(dir.path().toStdString());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // A was there before the trace and only its second name is made within it, so the link has to
    // lead back to a file of the starting tree.
    ASSERT_EQ(::link(files::native(dir.file("A")).constData(), files::native(dir.file("sub/B")).constData()), 0);
    writeAt(dir.file("sub/C"), kNew, false, O_WRONLY | O_CREAT);
    const powertrace::Trace trace = powertrace::stop();
    const powertrace::Tree all = crashstates::everything(trace);
    TempDir made;
    crashstates::materialize(all, made.path().toStdString());
    EXPECT_EQ(crashstates::listing(made.path().toStdString()), crashstates::listing(dir.path().toStdString()));
    EXPECT_EQ(QFileInfo(made.file("sub/B")).size(), kOld.size());
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(files::native(made.file("A")).constData(), &a), 0);
    ASSERT_EQ(::stat(files::native(made.file("sub/B")).constData(), &b), 0);
    // Equal contents and sizes would also hold for two separate copies; only the shared inode
    // shows that both names lead to one file.
    EXPECT_EQ(a.st_ino, b.st_ino);
}

} // namespace
