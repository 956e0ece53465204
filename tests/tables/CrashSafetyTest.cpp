// Pack, copy and index build write beside the old file and rename: a process
// killed at any of their writes or at the rename leaves the old file or the
// new one, never a mixture, and the next run of the operation still works.
// The child is killed at a counted call (tests/files/KillAtWrite.cpp,
// KillAtRename.cpp), never at a guessed moment, so a busy machine changes
// nothing.

#include "tests/files/KillAtRename.h"
#include "tests/files/KillAtWrite.h"
#include "tests/tables/EngineFixture.h"
#include "tests/tables/TableData.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace tables;

namespace {

constexpr int kRecords = 60000; // about 25 MB of branches

struct CrashCase {
    const char* label;
    const char* target; // the file that must stay whole
    std::function<void(const TempDir&)> prepare; // files before the operation
    std::function<void(const TempDir&)> operate; // runs in the child
};

void writeFiliale(const TempDir& d)
{
    static const QByteArray bytes = testdata::filiale(kRecords, 7, testdata::Cp::Cp850, 4).bytes();
    d.write(QStringLiteral("FILIALE.DBF"), bytes);
}

const CrashCase kCases[] = {
    {"Pack", "FILIALE.DBF", writeFiliale,
     [](const TempDir& d) {
         SetExclusive(true);
         DBUseArea(d.file(QStringLiteral("FILIALE")));
         DBPack();
         DBCloseArea();
     }},
    {"CopyDB", "ZIEL.DBF",
     [](const TempDir& d) {
         writeFiliale(d);
         d.write(QStringLiteral("ZIEL.DBF"), testdata::filiale(500, 8, testdata::Cp::Cp850, 0).bytes());
     },
     [](const TempDir& d) {
         DBServer t(d.file(QStringLiteral("FILIALE")));
         t.CopyDB(d.file(QStringLiteral("ZIEL")));
     }},
    {"CreateIndex", "FI2.NTX",
     [](const TempDir& d) {
         writeFiliale(d);
         DBUseArea(d.file(QStringLiteral("FILIALE")));
         DBCreateIndex(d.file(QStringLiteral("FI2")), QStringLiteral("PLZ")); // the old index
         DBCloseArea();
     },
     [](const TempDir& d) {
         DBUseArea(d.file(QStringLiteral("FILIALE")));
         DBCreateIndex(d.file(QStringLiteral("FI2")), QStringLiteral("FILIALE->NAME"));
         DBCloseArea();
     }},
};

// The header's date bytes may differ between two runs.
QByteArray masked(QByteArray b, const char* target)
{
    if (QByteArray(target).endsWith(".DBF") && b.size() >= 4)
        b[1] = b[2] = b[3] = 0;
    return b;
}

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.label; }

class CrashSafety : public TablesParamTest<CrashCase> {};

TEST_P(CrashSafety, KilledMidOperationLeavesOldOrNewFile)
{
    const CrashCase& c = GetParam();
    const QString target = QString::fromLatin1(c.target);

    // The finished result, and how many writes and renames the operation
    // makes: the kills land at them, not at a guessed moment.
    TempDir ref;
    c.prepare(ref);
    const QByteArray oldBytes = masked(ref.read(target), c.target);
    ASSERT_FALSE(oldBytes.isEmpty());
    killatwrite::arm(0, killatwrite::When::Before);
    killat::arm(0);
    c.operate(ref);
    const int writes = killatwrite::writes();
    const int renames = killat::renames();
    reset();
    const QByteArray newBytes = masked(ref.read(target), c.target);
    ASSERT_NE(newBytes, oldBytes);
    ASSERT_GT(writes, 0);
    ASSERT_GT(renames, 0);

    // Thirteen writes spread over the operation, before, halfway through or
    // after each; then each rename, just before and just after it.
    struct Kill {
        int write = 0; // the n-th write, or
        killatwrite::When when = killatwrite::When::Before;
        int rename = 0; // the n-th rename
        bool after = false;
    };
    std::vector<Kill> kills;
    const killatwrite::When whens[] = {killatwrite::When::Before, killatwrite::When::Half, killatwrite::When::After};
    for (int step = 0; step <= 12; ++step)
        kills.push_back({1 + (writes - 1) * step / 12, whens[step % 3], 0, false});
    for (int n = 1; n <= renames; ++n)
        for (const bool after : {false, true})
            kills.push_back({0, killatwrite::When::Before, n, after});

    int olds = 0;
    int news = 0;
    for (const Kill& k : kills) {
        SCOPED_TRACE(testing::Message() << (k.write ? "write " : "rename ") << (k.write ? k.write : k.rename) << " of "
                                        << (k.write ? writes : renames) << ", "
                                        << (k.write ? (k.when == killatwrite::When::Before ? "before"
                                                       : k.when == killatwrite::When::Half ? "halfway"
                                                                                           : "after")
                                                    : (k.after ? "after" : "before")));
        TempDir run;
        c.prepare(run);
        reset();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            killatwrite::arm(k.write, k.when);
            killat::arm(k.rename, k.after);
            try {
                c.operate(run);
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child was not killed (exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";

        const QByteArray now = masked(run.read(target), c.target);
        EXPECT_TRUE(now == oldBytes || now == newBytes)
            << "partial file: " << now.size() << " bytes, old " << oldBytes.size() << ", new " << newBytes.size();
        if (k.rename) {
            EXPECT_EQ(now == newBytes, k.after) << "the rename puts the new file in place";
        }
        olds += now == oldBytes;
        news += now == newBytes;

        // whatever was left beside, the operation runs again to the end
        c.operate(run);
        reset();
        EXPECT_EQ(masked(run.read(target), c.target), newBytes) << "rerun after the kill";
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSafety, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
