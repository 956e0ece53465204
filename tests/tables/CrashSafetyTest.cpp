// Pack, copy and index build write beside the old file and rename: a process
// killed at any moment leaves the old file or the new one, never a mixture,
// and the next run of the operation still works.

#include "tests/tables/EngineFixture.h"
#include "tests/tables/TableData.h"

#include <QDir>
#include <QElapsedTimer>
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

    // The finished result, and how long the operation takes (only to spread
    // the kills over it).
    TempDir ref;
    c.prepare(ref);
    const QByteArray oldBytes = masked(ref.read(target), c.target);
    ASSERT_FALSE(oldBytes.isEmpty());
    QElapsedTimer timer;
    timer.start();
    c.operate(ref);
    const qint64 micros = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    reset();
    const QByteArray newBytes = masked(ref.read(target), c.target);
    ASSERT_NE(newBytes, oldBytes);

    int killedMidway = 0;
    for (int step = 0; step <= 12; ++step) {
        SCOPED_TRACE(step);
        TempDir run;
        c.prepare(run);
        reset();
        int pipeFd[2];
        ASSERT_EQ(pipe(pipeFd), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFd[0]);
            const char go = 'g';
            if (write(pipeFd[1], &go, 1) != 1)
                _exit(3);
            try {
                c.operate(run);
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        close(pipeFd[1]);
        char go = 0;
        ASSERT_EQ(read(pipeFd[0], &go, 1), 1);
        close(pipeFd[0]);
        usleep(useconds_t(micros * step / 10));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status))
            ++killedMidway;
        else
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the operation failed in the child";

        const QByteArray now = masked(run.read(target), c.target);
        EXPECT_TRUE(now == oldBytes || now == newBytes)
            << "partial file: " << now.size() << " bytes, old " << oldBytes.size() << ", new " << newBytes.size();

        // whatever was left beside, the operation runs again to the end
        c.operate(run);
        reset();
        EXPECT_EQ(masked(run.read(target), c.target), newBytes) << "rerun after the kill";
    }
    EXPECT_GT(killedMidway, 0) << "no kill landed inside the operation";
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSafety, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
