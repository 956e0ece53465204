/*
 * Builds dBASE III tables of customers and branches byte by byte, and times operations against the
 * cp command. The two table writers draw numbers and texts from seeded generators and hand
 * writeTable a callback that fills one record; header, deletion flags and the replacing of the
 * file are writeTable's part. For measuring, a bench takes a Yardstick from measureCopy, times its
 * own operation with secondsOf and gives both to Rounds, which keeps the raw seconds and works out
 * medians and ratios only when asked. The field offsets in the callbacks are fixed numbers and
 * have to agree with the widths in station/TableLayouts.h.
 */
#include "bench/StationData.h"

#include "files/Io.h"
#include "station/TableLayouts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>

namespace benchdata {

namespace {

// In code page 850: ä 0x84, ö 0x94, ü 0x81, ß 0xE1, Ä 0x8E, Ö 0x99, Ü 0x9A.
const char* const kCities[40] = {
    "M\x81nchen",
    "K\x94ln",
    "D\x81sseldorf",
    "N\x81rnberg",
    "L\x81"
    "beck",
    "G\x94ttingen",
    "W\x81rzburg",
    "Saarbr\x81"
    "cken",
    "Osnabr\x81"
    "ck",
    "M\x94nchengladbach",
    "F\x81rth",
    "T\x81"
    "bingen",
    "Gie\xE1"
    "en",
    "Hamburg",
    "Berlin",
    "Bremen",
    "Hannover",
    "Dortmund",
    "Essen",
    "Bochum",
    "Frankfurt",
    "Stuttgart",
    "Mannheim",
    "Karlsruhe",
    "Freiburg",
    "Augsburg",
    "Regensburg",
    "Ulm",
    "Kassel",
    "Erfurt",
    "Leipzig",
    "Dresden",
    "Halle",
    "Magdeburg",
    "Rostock",
    "Kiel",
    "Oldenburg",
    "M\x81nster",
    "Paderborn",
    "Bielefeld",
};
// A \x escape takes in every hex digit that follows, so a literal is split where the next letter
// is one of a to f: "B\x84" "ckerei".
const char* const kTrades[8] = {
    "B\x84"
    "ckerei",
    "Getr\x84nkemarkt",
    "Kiosk",
    "Tankstelle",
    "Imbi\xE1",
    "Supermarkt",
    "Caf\x82",
    "\x8E"
    "rztehaus Kantine",
};
const char* const kStreets[8] = {
    "Hauptstra\xE1"
    "e",
    "Bahnhofstra\xE1"
    "e",
    "Schlo\xE1"
    "allee",
    "K\x94nigsweg",
    "M\x81hlengasse",
    "Gartenstra\xE1"
    "e",
    "Br\x81"
    "ckenplatz",
    "Am Gr\x81nen Hang",
};
const char* const kWhen[4] = {
    "bis 9 Uhr, Hintereingang",
    "ab 6 Uhr, Laderampe S\x81"
    "d",
    "nur vormittags",
    "Schl\x81ssel beim Nachbarn",
};

// Cuts text to width and writes neither padding nor a terminator, so the field must already be
// blank. "Ärztehaus Kantine 12345" in 20 bytes becomes "Ärztehaus Kantine 12".
void put(char* at, int width, const QByteArray& text, bool right = false)
{
    const int n = std::min(width, int(text.size()));
    memcpy(at + (right ? width - n : 0), text.constData(), size_t(n));
}

// A dBASE III table in code page 850 in the station's layout of it
// (station/TableLayouts.h), each record filled by fill(index, bytes after the
// deletion flag).
void writeTable(const QString& path, const tables::FieldList& fields, int count, int deletedEvery,
                const std::function<void(int, char*)>& fill)
{
    // The 1 is the deletion flag in front of the first field.
    int recordLength = 1;
    for (const tables::FieldDef& f : fields)
        recordLength += f.width;
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray header(headerLength, '\0');
    header[0] = 0x03;
    header[1] = char(126);
    header[2] = 12;
    header[3] = 18;
    // Low byte first: 1,000,000 is stored as 40 42 0F 00.
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char((quint32(count) >> (8 * i)) & 0xFF);
    header[8] = char(headerLength & 0xFF);
    header[9] = char(headerLength >> 8);
    header[10] = char(recordLength & 0xFF);
    header[11] = char(recordLength >> 8);
    header[29] = 0x02; // code page 850
    int offset = 1;
    for (int i = 0; i < fields.size(); ++i) {
        char* d = header.data() + 32 + 32 * i;
        // The name slot has 11 bytes: at most 10 characters and the closing zero.
        qstrncpy(d, fields[i].name.toLatin1().constData(), 11);
        d[11] = fields[i].type;
        d[12] = char(offset & 0xFF);
        d[13] = char(offset >> 8);
        // One byte holds the width, so a field can have at most 255.
        d[16] = char(fields[i].width);
        offset += fields[i].width;
    }
    header[headerLength - 1] = 0x0D;

    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written under another name, so that a run broken off midway leaves no file under the final
    // one; the maintenance bench takes an existing FILIALE.DBF as ready for use.
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(f.fileName()));
    f.write(header);
    QByteArray chunk;
    QByteArray record(recordLength, ' ');
    for (int r = 0; r < count; ++r) {
        // The buffer is reused, and without blanking a short value would keep the tail of the
        // previous record's longer one.
        record.fill(' ');
        // With deletedEvery 100, records 99, 199, 299 and so on are marked, 10,000 in a million.
        record[0] = (deletedEvery > 0 && r % deletedEvery == deletedEvery - 1) ? '*' : ' ';
        fill(r, record.data() + 1);
        chunk.append(record);
        if (chunk.size() > (4 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    chunk.append('\x1A');
    f.write(chunk);
    f.close();
    // QFile::rename does not overwrite an existing file, so the old table has to go first.
    QFile::remove(path);
    QFile::rename(f.fileName(), path);
}

// The numbers 1 to n, each once, in an order set by the seed; empty for n of 0 or less.
std::vector<int> shuffled(int n, unsigned seed)
{
    std::vector<int> v(size_t(std::max(n, 0)));
    std::iota(v.begin(), v.end(), 1);
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

} // namespace

void writeCustomers(const QString& path, int customers, int deletedEvery, unsigned seed)
{
    const std::vector<int> numbers = shuffled(customers, seed);
    std::mt19937 rng(seed + 100);
    writeTable(path, station::layouts::customers().fields, customers, deletedEvery, [&](int r, char* at) {
        const int kunr = numbers[size_t(r)];
        const unsigned city = rng() % 40;
        // Right-aligned here but left-aligned in the branches, so the same customer number has
        // different bytes in the two tables.
        put(at, 10, QByteArray::number(kunr), true);
        put(at + 10, 20, QByteArray(kTrades[rng() % 8]) + ' ' + QByteArray::number(kunr));
        put(at + 30, 20, QByteArray(kStreets[rng() % 8]) + ' ' + QByteArray::number(1 + rng() % 120));
        // Each city has its own block of 2,000 codes: city 0 gets 10000 to 11999, city 39 gets
        // 88000 to 89999, so there are always five digits.
        put(at + 50, 6, QByteArray::number(10000 + city * 2000 + rng() % 2000));
        put(at + 56, 20, kCities[city]);
        put(at + 76, 1, "3");
        put(at + 77, 15, "K" + QByteArray::number(kunr));
    });
}

void writeBranches(const QString& path, int branches, int customers, int deletedEvery, unsigned seed)
{
    const std::vector<int> numbers = shuffled(branches, seed);
    std::mt19937 rng(seed + 100);
    // At least 1, as it is a divisor below; customers is one too and must be positive. 100,000
    // customers give 1,000 chains, with about 208 of a million branches each against about 8 for
    // another customer.
    const int chains = std::max(1, customers / 100);
    writeTable(path, station::layouts::branches().fields, branches, deletedEvery, [&](int r, char* at) {
        const int finr = numbers[size_t(r)];
        // One branch in five belongs to one of the chains, the first 1 % of
        // the customers; the others to any customer.
        const int kunr = rng() % 5 == 0 ? int(1 + rng() % unsigned(chains)) : int(1 + rng() % unsigned(customers));
        const unsigned city = rng() % 40;
        at[0] = rng() % 4 == 0 ? 'F' : 'T';
        put(at + 1, 10, QByteArray::number(kunr));
        put(at + 11, 10, QByteArray::number(finr));
        put(at + 21, 30, QByteArray(kTrades[rng() % 8]) + ' ' + kCities[city] + ' ' + QByteArray::number(finr % 97));
        put(at + 51, 30, QByteArray(kStreets[rng() % 8]) + ' ' + QByteArray::number(1 + rng() % 200));
        put(at + 81, 6, QByteArray::number(10000 + city * 2000 + rng() % 2000));
        put(at + 87, 20, kCities[city]);
        // Seven texts of 40 bytes fill 107 to 386, then seven numbers of 4 bytes fill 387 to 414.
        // About one text in seven stays blank, while the number is always set: 100 to 159 for the
        // first day, 700 to 759 for the last.
        for (int d = 0; d < 7; ++d) {
            if (rng() % 7 != 0)
                put(at + 107 + 40 * d, 40, kWhen[rng() % 4]);
            put(at + 387 + 4 * d, 4, QByteArray::number(100 * (d + 1) + rng() % 60));
        }
    });
}

void syncAll() { ::sync(); }

// Unset, not a number, zero or negative all give fallback. The maintenance bench calls this while
// registering its benchmarks, before main, so the variable must be set when the process starts.
int rounds(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ETK_BENCH_ROUNDS", &ok);
    return ok && n > 0 ? n : fallback;
}

// Elapsed time, not processor time, so waiting for the disk and for a child process such as cp
// counts.
double secondsOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Deletes scratch with all its contents, before each copy and at the end, so it must be a folder
// of its own. The files need distinct names, as they land side by side in it.
Yardstick measureCopy(const QStringList& files, const QString& scratch)
{
    Yardstick y;
    for (bool synced : {false, true}) {
        QDir(scratch).removeRecursively();
        QDir().mkpath(scratch);
        // Placed after the removal, so that the writes it causes are not charged to the copy.
        syncAll();
        QStringList args = files;
        args.append(scratch);
        const double t = secondsOf([&] {
            // Waits for cp to end; the result is negative when cp cannot be started or crashes, so
            // this check covers that too.
            if (QProcess::execute(QStringLiteral("cp"), args) != 0)
                qFatal("cp failed");
            if (synced) {
                for (const QString& f : files)
                    files::syncPath(scratch + QLatin1Char('/') + QFileInfo(f).fileName());
                files::syncPath(scratch);
            }
        });
        (synced ? y.cpSync : y.cp) = t;
    }
    QDir(scratch).removeRecursively();
    return y;
}

namespace {

// Sorts its own copy: the members of Rounds must keep their order, since over pairs them by index.
// For an even count it takes the mean of the middle two: 10, 12, 20, 30 give 16.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double pick(const std::vector<double>& v, int which)
{
    if (v.empty())
        return 0;
    if (which < 0)
        return *std::min_element(v.begin(), v.end());
    if (which > 0)
        return *std::max_element(v.begin(), v.end());
    return median(v);
}

// Divides within each round, so that a slow spell of the machine weighs on both sides. Times 12,
// 30, 20 over copies 4, 5, 10 give 3, 6, 2 with median 3, where the medians alone would give 20 /
// 5 = 4. A yardstick of 0 yields 0, which then counts as the least ratio.
std::vector<double> over(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
}

} // namespace

// The three lists grow together, so one index means one round in all of them.
void Rounds::add(const Yardstick& y, double seconds)
{
    m_cp.push_back(y.cp);
    m_cpSync.push_back(y.cpSync);
    m_own.push_back(seconds);
}

double Rounds::medianSeconds() const { return median(m_own); }
double Rounds::minSeconds() const { return pick(m_own, -1); }
double Rounds::maxSeconds() const { return pick(m_own, 1); }
double Rounds::medianCp() const { return median(m_cp); }
double Rounds::medianCpSync() const { return median(m_cpSync); }
double Rounds::ratioCp(int which) const { return pick(over(m_own, m_cp), which); }
double Rounds::ratioCpSync(int which) const { return pick(over(m_own, m_cpSync), which); }

void Rounds::report(benchmark::State& state) const
{
    state.counters["ms"] = medianSeconds() * 1000;
    state.counters["ms_min"] = minSeconds() * 1000;
    state.counters["ms_max"] = maxSeconds() * 1000;
    state.counters["cp_ms"] = medianCp() * 1000;
    state.counters["cp_sync_ms"] = medianCpSync() * 1000;
    state.counters["x_cp"] = ratioCp(0);
    state.counters["x_cp_min"] = ratioCp(-1);
    state.counters["x_cp_max"] = ratioCp(1);
    state.counters["x_cp_sync"] = ratioCpSync(0);
    state.counters["x_cp_sync_min"] = ratioCpSync(-1);
    state.counters["x_cp_sync_max"] = ratioCpSync(1);
}

// The key must include the colon, as the number is read from right behind it: stol skips the
// blanks and stops before "kB". The line has to hold a number, otherwise stol throws.
long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

} // namespace benchdata
