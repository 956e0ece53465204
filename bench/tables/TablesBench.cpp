// Speed of the table engine on generated FILIALE and KUNDEN tables like a
// real station's (bench/StationData.h: every branch number distinct and
// shuffled, customers that exist, 40 cities, umlauts in code page 850).
// Counters: copy and pack in rounds against cp and cp + sync of the same
// table, each timed fresh (an empty folder, everything synced first), with
// the median and spread of the time and of the ratios; time per index build;
// time per seek with the index pages read from the file in the first pass
// and in the later ones; rss_MB: how far the resident set rose above its
// level before the operation, and peak_MB: the process's peak resident set
// during it (both reset through /proc/self/clear_refs).
// One-core figures: taskset -c 0 build-xxx/bench/bench_tables.

#include "bench/StationData.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

using namespace tables;

namespace {

QString benchDir()
{
    const QByteArray env = qgetenv("ETK_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral("/tmp/etk-bench-tables") : QString::fromLocal8Bit(env);
}

// The generated table (kept as SOURCE.DBF beside it); count records, every
// deletedEvery-th marked deleted (0: none). KUNDEN holds count customers,
// FILIALE count branches of count / 10 customers.
QString generated(const char* table, int count, int deletedEvery)
{
    const QString dir =
        benchDir() + QStringLiteral("/%1-%2-d%3").arg(QLatin1String(table)).arg(count).arg(deletedEvery);
    const QString path = dir + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".DBF");
    const QString source = dir + QStringLiteral("/SOURCE.DBF");
    if (QFileInfo::exists(source))
        return path;
    if (QByteArray(table) == "KUNDEN")
        benchdata::writeCustomers(source, count, deletedEvery);
    else
        benchdata::writeBranches(source, count, std::max(count / 10, 100), deletedEvery);
    return path;
}

// A fresh working copy of the generated table.
QString freshCopy(const char* table, int count, int deletedEvery = 10)
{
    const QString path = generated(table, count, deletedEvery);
    const QString source = QFileInfo(path).absolutePath() + QStringLiteral("/SOURCE.DBF");
    QFile::remove(path);
    QFile::copy(source, path);
    return path;
}

QString scratch() { return benchDir() + QStringLiteral("/cp"); }

struct RssWatch {
    long before = 0;
    RssWatch()
    {
        malloc_trim(0); // freed heap of an earlier run would hide the growth
        std::ofstream("/proc/self/clear_refs") << "5";
        before = benchdata::statusKb("VmRSS:");
    }
    double growthMb() const { return double(benchdata::statusKb("VmHWM:") - before) / 1024.0; }
    static double peakMb() { return double(benchdata::statusKb("VmHWM:")) / 1024.0; }
};

// Rounds of the copy of every visible record, each after cp and cp + sync of
// the table.
void BM_CopyDB(benchmark::State& state)
{
    const QString path = freshCopy("FILIALE", int(state.range(0)));
    const qint64 size = QFileInfo(path).size();
    const QString target = benchDir() + QStringLiteral("/ziel/ZIEL.DBF");
    benchdata::Rounds rounds;
    double rssMb = 0;
    for (auto _ : state) {
        const benchdata::Yardstick y = benchdata::measureCopy({path}, scratch());
        QDir(QFileInfo(target).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(target).absolutePath());
        benchdata::syncAll();
        RssWatch rss;
        const double t = benchdata::secondsOf([&] {
            DBServer t(path);
            t.CopyDB(target);
        });
        rssMb = std::max(rssMb, rss.growthMb());
        state.SetIterationTime(t);
        rounds.add(y, t);
    }
    rounds.report(state);
    state.counters["rss_MB"] = rssMb;
    state.SetBytesProcessed(size * qint64(state.iterations()));
}

// Rounds of DBPack on a fresh copy with every n-th record deleted (0: none,
// when the pack only reads), each after cp and cp + sync of the table.
void BM_DBPack(benchmark::State& state)
{
    const int deletedEvery = int(state.range(1));
    qint64 size = 0;
    double rssMb = 0;
    benchdata::Rounds rounds;
    for (auto _ : state) {
        const QString path = freshCopy("FILIALE", int(state.range(0)), deletedEvery);
        size = QFileInfo(path).size();
        const benchdata::Yardstick y = benchdata::measureCopy({path}, scratch());
        benchdata::syncAll();
        SetExclusive(true);
        RssWatch rss;
        const double t = benchdata::secondsOf([&] {
            DBUseArea(path);
            DBPack();
            DBCloseArea();
        });
        rssMb = std::max(rssMb, rss.growthMb());
        SetExclusive(false);
        state.SetIterationTime(t);
        rounds.add(y, t);
    }
    rounds.report(state);
    state.counters["rss_MB"] = rssMb;
    state.SetBytesProcessed(size * qint64(state.iterations()));
    state.SetLabel(deletedEvery == 0 ? "nothing deleted" : "every " + std::to_string(deletedEvery) + "th deleted");
}

struct IndexForm {
    const char* table;
    const char* file;
    const char* key;
};

const IndexForm kIndexes[] = {
    {"KUNDEN", "KU1", "KUNR"}, {"FILIALE", "FI1", "KUNR+FINR"}, {"FILIALE", "FI2", "NAME"},
    {"FILIALE", "FI3", "PLZ"}, {"FILIALE", "FI4", "ORT"},       {"FILIALE", "FI5", "FINR"},
};

void BM_CreateIndex(benchmark::State& state)
{
    const IndexForm& ix = kIndexes[state.range(0)];
    const QString path = freshCopy(ix.table, int(state.range(1)));
    const QString index = QFileInfo(path).absolutePath() + QLatin1Char('/') + QLatin1String(ix.file);
    DBUseArea(path);
    RssWatch rss;
    for (auto _ : state)
        DBCreateIndex(index, QString::fromLatin1(ix.key));
    state.counters["rss_MB"] = rss.growthMb();
    state.counters["peak_MB"] = RssWatch::peakMb();
    state.SetItemsProcessed(state.range(1) * qint64(state.iterations()));
    state.SetLabel(std::string(ix.file) + " " + ix.key);
    DBCloseArea();
}

// The five branch indexes over one table, from one read of it, against the
// same five built one after the other, the two alternating round by round
// (which goes first alternating too). ms: the one read's median, ms_each the
// other's, x_each the ratio of the two round by round (median, least,
// greatest).
void BM_FiveIndexes(benchmark::State& state)
{
    const QString path = freshCopy("FILIALE", int(state.range(0)));
    const QString dir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    QList<QPair<QString, QString>> definitions;
    for (int i = 1; i <= 5; ++i)
        definitions.append({dir + QLatin1String(kIndexes[i].file), QString::fromLatin1(kIndexes[i].key)});
    DBUseArea(path);
    double growth = 0, peak = 0;
    std::vector<double> onePass, each, ratio;
    bool onePassFirst = true;
    for (auto _ : state) {
        double t1 = 0, t2 = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool one = (turn == 0) == onePassFirst;
            RssWatch rss;
            const double t = benchdata::secondsOf([&] {
                if (one) {
                    DBCreateIndexes(definitions);
                } else {
                    for (const auto& [file, key] : definitions)
                        DBCreateIndex(file, key);
                }
            });
            (one ? t1 : t2) = t;
            if (one) {
                growth = std::max(growth, rss.growthMb());
                peak = std::max(peak, RssWatch::peakMb());
            }
        }
        onePassFirst = !onePassFirst;
        state.SetIterationTime(t1);
        onePass.push_back(t1);
        each.push_back(t2);
        ratio.push_back(t1 / t2);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ms"] = median(onePass) * 1000;
    state.counters["ms_each"] = median(each) * 1000;
    state.counters["x_each"] = median(ratio);
    state.counters["x_each_min"] = ratio.empty() ? 0 : *std::min_element(ratio.begin(), ratio.end());
    state.counters["x_each_max"] = ratio.empty() ? 0 : *std::max_element(ratio.begin(), ratio.end());
    state.counters["rss_MB"] = growth;
    state.counters["peak_MB"] = peak;
    state.SetLabel("one pass against one after the other");
    DBCloseArea();
}

// 100,000 random seeks of existing keys; shared (0) or exclusive (1) open.
// The first pass is not timed (it reads the pages); the timed passes repeat
// the same seeks. pages_first and pages_later: index pages read from the
// file by the first pass and by each later one; index_pages: the index's
// size in pages.
void BM_Seek(benchmark::State& state)
{
    const IndexForm& ix = kIndexes[state.range(0)];
    const int count = int(state.range(1));
    const QString path = freshCopy(ix.table, count, 0);
    const QString index = QFileInfo(path).absolutePath() + QLatin1Char('/') + QLatin1String(ix.file);
    DBUseArea(path);
    DBCreateIndex(index, QString::fromLatin1(ix.key));
    DBCloseArea();

    SetExclusive(state.range(2) != 0);
    DBServer t(path);
    SetExclusive(false);
    std::mt19937 rng(5);
    std::vector<QVariant> keys;
    const bool numeric = QByteArray(ix.key) == "KUNR" && QByteArray(ix.table) == "KUNDEN";
    for (int i = 0; i < 100000; ++i) {
        t.GoTo(quint32(rng() % quint32(count)) + 1);
        keys.push_back(numeric ? t.FieldGet(QStringLiteral("KUNR")) : t.FieldGet(QString::fromLatin1(ix.key)));
    }
    t.SetIndex(index);
    qint64 found = 0;
    for (const QVariant& k : keys)
        found += t.Seek(k) ? 1 : 0;
    const std::uint64_t firstPass = t.indexPagesRead();
    std::size_t i = 0;
    for (auto _ : state) {
        found += t.Seek(keys[i]) ? 1 : 0;
        i = (i + 1) % keys.size();
    }
    const double laterPasses = double(state.iterations()) / double(keys.size());
    state.counters["found_share"] = double(found) / double(state.iterations() + keys.size());
    state.counters["pages_first"] = double(firstPass);
    state.counters["pages_later"] = double(t.indexPagesRead() - firstPass) / laterPasses;
    state.counters["index_pages"] = double(QFileInfo(index + QStringLiteral(".NTX")).size() / 1024);
    state.SetLabel(std::string(ix.file) + " " + ix.key + (state.range(2) ? " exclusive" : " shared"));
}

// Every 10th record of the table marked deleted (1), or only looked at (0),
// walking in natural order ten records a step (0) or going to each (1);
// shared (0) or exclusive (1) open.
void BM_EveryTenth(benchmark::State& state)
{
    const bool remove = state.range(0) != 0;
    const bool exclusiveOpen = state.range(1) != 0;
    qint64 touched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshCopy("FILIALE", int(state.range(2)));
        SetExclusive(exclusiveOpen);
        state.ResumeTiming();
        {
            DBServer t(path);
            auto visit = [&] {
                if (remove)
                    t.Delete();
                else
                    touched += t.Deleted() ? 1 : 0;
            };
            if (state.range(3) == 0) {
                for (t.GoTop(); !t.Eof(); t.Skip(10))
                    visit();
            } else {
                for (quint32 r = 1; r <= t.RecCount(); r += 10) {
                    t.GoTo(r);
                    visit();
                }
            }
            t.Close();
        }
        state.PauseTiming();
        SetExclusive(false);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(touched);
    state.SetLabel(std::string(remove ? "delete" : "read") + (exclusiveOpen ? " exclusive" : " shared") +
                   (state.range(3) ? " GoTo" : " Skip(10)"));
}

} // namespace

BENCHMARK(BM_CopyDB)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchdata::rounds(10));
BENCHMARK(BM_DBPack)
    ->ArgsProduct({{1000000}, {0, 100, 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchdata::rounds(10));
BENCHMARK(BM_CreateIndex)
    ->Args({0, 100000})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FiveIndexes)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_Seek)
    ->Args({0, 100000, 0})
    ->Args({5, 100000, 0})
    ->Args({5, 1000000, 0})
    ->Args({5, 1000000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300000);
BENCHMARK(BM_EveryTenth)
    ->ArgsProduct({{0, 1}, {0, 1}, {1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK_MAIN();
