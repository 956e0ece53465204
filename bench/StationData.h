#pragma once

// Tables like a real station's for the benchmarks, and the yardsticks they
// are measured against.
//
// KUNDEN: customers 1 to n in shuffled order. FILIALE: every branch number
// distinct, in shuffled order; every branch belongs to an existing customer,
// one branch in five to one of the first 1 % of customers (the chains); 40
// cities; names, streets and cities with umlauts in code page 850. Written
// straight as bytes (OEM, as the office's tables come) in the station's
// layouts (station/TableLayouts.h), in blocks, so that generating a million
// records does not inflate the resident set.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace benchdata {

// deletedEvery: every n-th record marked deleted (0: none).
void writeCustomers(const QString& path, int customers, int deletedEvery, unsigned seed = 1);
void writeBranches(const QString& path, int branches, int customers, int deletedEvery, unsigned seed = 2);

// Every dirty page of the machine on the disk, so that a measurement does
// not pay for the writes of the one before.
void syncAll();

// The time of a plain copy of files (full paths) into an empty folder, and of
// the same copy written through to the disk, each timed fresh: the folder
// emptied and everything synced first.
struct Yardstick {
    double cp = 0;
    double cpSync = 0;
};
Yardstick measureCopy(const QStringList& files, const QString& scratch);

// Rounds of an operation against the yardsticks, each round cp, cp + sync
// and the operation in turn; medians and spread for the report.
class Rounds {
public:
    void add(const Yardstick& y, double seconds);
    double medianSeconds() const;
    double minSeconds() const;
    double maxSeconds() const;
    double medianCp() const;
    double medianCpSync() const;
    // The operation's time over the yardstick, round by round: median, least
    // and greatest.
    double ratioCp(int which) const; // which: 0 median, -1 least, 1 greatest
    double ratioCpSync(int which) const;
    // The figures as the bench's counters: ms with its spread, the
    // yardsticks, and the ratios to both with theirs.
    void report(benchmark::State& state) const;

private:
    std::vector<double> m_cp, m_cpSync, m_own;
};

double secondsOf(const std::function<void()>& f);

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"), 0 when missing.
long statusKb(const char* key);

// The rounds of a bench that runs in rounds: ETK_BENCH_ROUNDS when set (so
// that two builds can be run in turn, a round each), otherwise fallback.
int rounds(int fallback);

} // namespace benchdata
