// The import from a stick (copy, six indexes, put in place, on the disk) and
// the reorganisation on 100,000 customers and 1,000,000 branches like a real
// station's (bench/StationData.h), in rounds against what a plain copy of
// the two table files costs on this machine, with and without writing it
// through to the disk: each round cp, cp + sync and the operation, each timed
// fresh (an empty folder, everything synced first). x_cp and x_cp_sync are
// the operation's time over those, median of the rounds, with the least and
// greatest; ms the operation's median time, with its spread. peak_MB is the
// process's peak resident set during the operation.
// One-core figures: taskset -c 0 build-xxx/bench/bench_maintenance.

#include "bench/StationData.h"
#include "files/Io.h"
#include "maintenance/DataImport.h"
#include "maintenance/IndexRebuild.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kCustomers = 100000;
constexpr int kBranches = 1000000;

QString benchDir()
{
    const QByteArray env = qgetenv("ETK_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral("/tmp/etk-bench-maintenance")
                         : QString::fromLocal8Bit(env) + QStringLiteral("/maintenance");
}

// The stick: KUNDEN.DBF and FILIALE.DBF in the folder returned, one record in
// a hundred marked deleted.
QString stick()
{
    const QString dir = benchDir() + QStringLiteral("/stick-station");
    if (QFileInfo::exists(dir + QStringLiteral("/FILIALE.DBF")))
        return dir;
    benchdata::writeCustomers(dir + QStringLiteral("/KUNDEN.DBF"), kCustomers, 100);
    benchdata::writeBranches(dir + QStringLiteral("/FILIALE.DBF"), kBranches, kCustomers, 100);
    return dir;
}

QString freshWorkDir()
{
    const QString dir = benchDir() + QStringLiteral("/work");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

double megabytes(const QString& dir)
{
    return double(QFileInfo(dir + QStringLiteral("/KUNDEN.DBF")).size() +
                  QFileInfo(dir + QStringLiteral("/FILIALE.DBF")).size()) /
           1e6;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMb() { return double(benchdata::statusKb("VmHWM:")) / 1024.0; }

QStringList twoTables(const QString& dir)
{
    return {dir + QStringLiteral("/KUNDEN.DBF"), dir + QStringLiteral("/FILIALE.DBF")};
}

// Runs the operation in rounds, each after a cp and a cp with sync of the
// same two tables, and prints the figures with their ratios. prepare runs
// before each round, untimed.
void againstCopy(benchmark::State& state, const QString& tables, const std::function<void()>& prepare,
                 const std::function<void()>& operation)
{
    benchdata::Rounds rounds;
    double peak = 0;
    const QString scratch = benchDir() + QStringLiteral("/cp");
    for (auto _ : state) {
        prepare();
        const benchdata::Yardstick y = benchdata::measureCopy(twoTables(tables), scratch);
        benchdata::syncAll();
        resetPeak();
        const double t = benchdata::secondsOf(operation);
        peak = std::max(peak, peakMb());
        state.SetIterationTime(t);
        rounds.add(y, t);
    }
    rounds.report(state);
    state.counters["peak_MB"] = peak;
    state.counters["MB"] = megabytes(tables);
}

// The eight files of the set, written through to the disk (nothing left to
// do when the operation has already made them durable).
void syncSet(const QString& work)
{
    for (const char* name :
         {"KUNDEN.DBF", "FILIALE.DBF", "KU1.NTX", "FI1.NTX", "FI2.NTX", "FI3.NTX", "FI4.NTX", "FI5.NTX"})
        files::syncPath(work + QLatin1Char('/') + QLatin1String(name));
    files::syncPath(work);
}

void BM_Import(benchmark::State& state)
{
    const QString source = stick();
    const QString work = freshWorkDir();
    againstCopy(
        state, source, [] {},
        [&] {
            maintenance::DataImport(work).run(source);
            syncSet(work);
        });
}

// The reorganisation of the tables an import left (nothing to remove: 0), or
// of the stick's tables with one record in a hundred marked deleted (1).
void BM_Reorganisation(benchmark::State& state)
{
    const QString source = stick();
    const QString work = freshWorkDir();
    maintenance::DataImport(work).run(source);
    const bool deleted = state.range(0) != 0;
    againstCopy(
        state, work,
        [&] {
            if (!deleted)
                return;
            for (const char* name : {"KUNDEN.DBF", "FILIALE.DBF"}) {
                QFile::remove(work + QLatin1Char('/') + QLatin1String(name));
                QFile::copy(source + QLatin1Char('/') + QLatin1String(name),
                            work + QLatin1Char('/') + QLatin1String(name));
            }
        },
        [&] {
            maintenance::IndexRebuild(work).run();
            syncSet(work);
        });
    state.SetLabel(deleted ? "every 100th deleted" : "nothing deleted");
}

// The import's parts: the two copies through the engine, and the six indexes.
void BM_ImportCopyOnly(benchmark::State& state)
{
    const QString source = stick();
    const QString work = freshWorkDir();
    for (auto _ : state) {
        for (const char* name : {"KUNDEN.DBF", "FILIALE.DBF"}) {
            tables::DBServer table(source + QLatin1Char('/') + QLatin1String(name));
            table.CopyDB(work + QLatin1Char('/') + QLatin1String(name));
            table.Close();
        }
    }
    state.counters["MB"] = megabytes(source);
}

void BM_SixIndexesOnly(benchmark::State& state)
{
    const QString source = stick();
    const QString work = freshWorkDir();
    maintenance::DataImport(work).run(source);
    for (auto _ : state)
        maintenance::IndexRebuild::build(work, {}, false);
    state.counters["MB"] = megabytes(work);
}

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchdata::rounds(10));
BENCHMARK(BM_Reorganisation)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchdata::rounds(10));
BENCHMARK(BM_ImportCopyOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SixIndexesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
