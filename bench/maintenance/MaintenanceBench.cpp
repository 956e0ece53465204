// The import from a stick (copy, six indexes, put in place, on the disk) and
// the reorganisation on 100,000 customers and 1,000,000 branches, measured
// against what a plain copy of the two table files costs on this machine,
// with and without writing it through to the disk, in the same run:
// x_cp and x_cp_sync are the operation's time over those. peak_MB is the
// process's peak resident set during the operation.
// One-core figures: taskset -c 0 build-xxx/bench/bench_maintenance.

#include "maintenance/DataImport.h"
#include "maintenance/IndexRebuild.h"
#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

constexpr int kCustomers = 100000;
constexpr int kBranches = 1000000;

QString benchDir()
{
    const QByteArray env = qgetenv("ETK_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral("/tmp/etk-bench-maintenance")
                         : QString::fromLocal8Bit(env) + QStringLiteral("/maintenance");
}

// A dBASE III table written straight as bytes (OEM, as the office's tables
// come) in the station's layout, one record in a hundred marked deleted.
void writeTable(const QString& path, const tables::FieldList& fields, int count,
                const std::function<void(int, char*)>& fill)
{
    int recordLength = 1;
    for (const tables::FieldDef& f : fields)
        recordLength += f.width;
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray header(headerLength, '\0');
    header[0] = 0x03;
    header[1] = char(126);
    header[2] = 12;
    header[3] = 18;
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char((quint32(count) >> (8 * i)) & 0xFF);
    header[8] = char(headerLength & 0xFF);
    header[9] = char(headerLength >> 8);
    header[10] = char(recordLength & 0xFF);
    header[11] = char(recordLength >> 8);
    header[29] = 0x02;
    for (int i = 0; i < fields.size(); ++i) {
        char* d = header.data() + 32 + 32 * i;
        qstrncpy(d, fields[i].name.toLatin1().constData(), 11);
        d[11] = fields[i].type;
        d[16] = char(fields[i].width);
    }
    header[headerLength - 1] = 0x0D;

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(header);
    QByteArray chunk;
    QByteArray record(recordLength, ' ');
    for (int r = 0; r < count; ++r) {
        record.fill(' ');
        record[0] = (r % 100 == 99) ? '*' : ' ';
        fill(r, record.data() + 1);
        chunk.append(record);
        if (chunk.size() > (4 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    chunk.append('\x1A');
    f.write(chunk);
}

void put(char* at, int width, const QByteArray& text, bool right = false)
{
    const int n = std::min(width, int(text.size()));
    memcpy(at + (right ? width - n : 0), text.constData(), n);
}

// The stick: KUNDEN.DBF and FILIALE.DBF in the folder returned.
QString stick()
{
    const QString dir = benchDir() + QStringLiteral("/stick");
    if (QFileInfo::exists(dir + QStringLiteral("/FILIALE.DBF")))
        return dir;
    QDir().mkpath(dir);
    const tables::FieldList& customer = station::layouts::customers().fields;
    const tables::FieldList& branch = station::layouts::branches().fields;
    writeTable(dir + QStringLiteral("/KUNDEN.DBF"), customer, kCustomers, [](int r, char* at) {
        // Numbers in scrambled order, so that the index has to sort.
        const int kunr = int((quint64(r) * 7919) % kCustomers) + 1;
        put(at, 10, QByteArray::number(kunr), true);
        put(at + 10, 20, "Kunde " + QByteArray::number(kunr));
        put(at + 30, 20,
            "Hauptstra\xE1"
            "e " +
                QByteArray::number(r % 200));
        put(at + 50, 6, QByteArray::number(10000 + r % 89999));
        put(at + 56, 20, "Ort " + QByteArray::number(r % 5000));
        put(at + 76, 1, "3");
        put(at + 77, 15, "K" + QByteArray::number(kunr));
    });
    writeTable(dir + QStringLiteral("/FILIALE.DBF"), branch, kBranches, [](int r, char* at) {
        const int finr = int((quint64(r) * 104729) % kBranches) + 1;
        at[0] = 'F';
        put(at + 1, 10, QByteArray::number(finr % kCustomers + 1));
        put(at + 11, 10, QByteArray::number(finr));
        put(at + 21, 30, "Filiale " + QByteArray::number(finr));
        put(at + 51, 30,
            "Bahnhofstra\xE1"
            "e " +
                QByteArray::number(r % 300));
        put(at + 81, 6, QByteArray::number(10000 + (r * 13) % 89999));
        put(at + 87, 20,
            "M\x81"
            "nchen " +
                QByteArray::number(r % 3000));
        for (int d = 0; d < 7; ++d) {
            put(at + 107 + 40 * d, 40, "bis 9 Uhr, Hintereingang");
            put(at + 387 + 4 * d, 4, QByteArray::number(d * 100 + r % 97));
        }
    });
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

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMb() { return double(statusKb("VmHWM:")) / 1024.0; }

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// cp of the two tables of from into a scratch folder, written through to
// the disk when synced; seconds taken.
double plainCopy(const QString& from, bool synced)
{
    namespace fs = std::filesystem;
    const QString scratch = benchDir() + QStringLiteral("/cp");
    QDir().mkpath(scratch);
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"KUNDEN.DBF", "FILIALE.DBF"}) {
        const fs::path target = fs::path(scratch.toStdString()) / name;
        fs::copy_file(fs::path(from.toStdString()) / name, target, fs::copy_options::overwrite_existing);
        if (synced)
            syncFile(QString::fromStdString(target.string()));
    }
    return secondsSince(start);
}

// Runs the operation, each time after a cp and a cp with sync of the same
// two tables, and prints the ratios.
void againstCopy(benchmark::State& state, const QString& tables, const std::function<void()>& operation)
{
    double cp = 0, cpSync = 0, own = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cp += plainCopy(tables, false);
        cpSync += plainCopy(tables, true);
        resetPeak();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        operation();
        own += secondsSince(start);
        state.PauseTiming();
        peak = std::max(peak, peakMb());
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["cp_ms"] = cp / n * 1000;
    state.counters["cp_sync_ms"] = cpSync / n * 1000;
    state.counters["x_cp"] = own / cp;
    state.counters["x_cp_sync"] = own / cpSync;
    state.counters["peak_MB"] = peak;
    state.counters["MB"] = megabytes(tables);
}

// The eight files of the set, written through to the disk (nothing left to
// do when the operation has already made them durable).
void syncSet(const QString& work)
{
    for (const char* name :
         {"KUNDEN.DBF", "FILIALE.DBF", "KU1.NTX", "FI1.NTX", "FI2.NTX", "FI3.NTX", "FI4.NTX", "FI5.NTX"})
        syncFile(work + QLatin1Char('/') + QLatin1String(name));
    const int dir = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void BM_PlainCopy(benchmark::State& state)
{
    const QString source = stick();
    for (auto _ : state)
        plainCopy(source, false);
    state.counters["MB"] = megabytes(source);
}

// The same copy, written through to the disk as the import's files are.
void BM_PlainCopySynced(benchmark::State& state)
{
    const QString source = stick();
    for (auto _ : state)
        plainCopy(source, true);
    state.counters["MB"] = megabytes(source);
}

void BM_Import(benchmark::State& state)
{
    const QString source = stick();
    const QString work = freshWorkDir();
    againstCopy(state, source, [&] {
        maintenance::DataImport(work).run(source);
        syncSet(work);
    });
}

void BM_Reorganisation(benchmark::State& state)
{
    const QString source = stick();
    const QString work = freshWorkDir();
    maintenance::DataImport(work).run(source);
    againstCopy(state, work, [&] {
        maintenance::IndexRebuild(work).run();
        syncSet(work);
    });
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

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCopySynced)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reorganisation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportCopyOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SixIndexesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
