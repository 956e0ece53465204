// The label cycle's own cost on a station with 1,000,000 branches and
// 100,000 customers, without its two sleeps (the wait time of EINST2 and the
// 1.3 s notice):
//
//   BM_LookupAndArtp     Enter to display texts and ARTP.DBF: the seeks in FI5
//                        and KU1, the texts, the copy of the branch record
//                        Goal: under 5 ms.
//   BM_LabelToPdfFile    RpReport as the cycle uses it (Label.RPT loaded, the
//                        default printer looked up, ten variables, Print,
//                        Close); with no default printer the label is written
//                        to REPORT.PRN as PDF. Goal: under 200 ms.
//   BM_LabelToQPrinter   the same label painted on a QPrinter (PDF output),
//                        the way Print hands it to a printer.
//   BM_WholeCycle        KundenOpen::PushButton2 from the typed number to the
//                        label, sleeps replaced by nothing, no scale on Com1.
//
// The tables are generated once into $ETK_BENCH_DIR/labelcycle (default
// /tmp/etk-bench-labelcycle, about 420 MB) and reused; every number sought is
// drawn at random from the million branches.
//
//   build-xxx/bench/bench_labelcycle [--benchmark_filter=...]

#include "report/LabelFields.h"
#include "report/LabelRenderer.h"
#include "report/PrintRecord.h"
#include "report/RpReport.h"
#include "report/TemplateParser.h"
#include "resources/Fonts.h"
#include "station/FirstStart.h"
#include "station/LabelLookup.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/StationTables.h"
#include "ui/MessageBox.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr int kBranches = 1000000;
constexpr int kCustomers = 100000;
const char* const kDays[] = {"MO", "DI", "MI", "DO", "FR", "SA", "SO"};

QString stationDir()
{
    const QByteArray env = qgetenv("ETK_BENCH_DIR");
    const QString base = env.isEmpty() ? QStringLiteral("/tmp/etk-bench-labelcycle")
                                       : QString::fromLocal8Bit(env) + QStringLiteral("/labelcycle");
    return base;
}

// Branch i's number: the numbers 1000000 to 1999999, spread over the file
// out of order (611953 has no factor in common with a million).
int branchNumber(int i) { return 1000000 + int((qint64(i) * 611953) % kBranches); }
// Customer k's number, likewise out of order.
int customerNumber(int k) { return 1 + int((qint64(k) * 7) % kCustomers); }

// Fixed-width field writer over one record buffer laid out like the table.
class Record {
public:
    explicit Record(const tables::FieldList& fields)
    {
        int offset = 1; // the deletion flag comes first
        for (const tables::FieldDef& f : fields) {
            m_offsets.insert(f.name, {offset, f.width});
            offset += f.width;
        }
        m_bytes = QByteArray(offset, ' ');
    }
    void text(const char* field, const QByteArray& value)
    {
        const auto [offset, width] = m_offsets.value(QLatin1String(field));
        char* p = m_bytes.data() + offset;
        std::memset(p, ' ', size_t(width));
        std::memcpy(p, value.constData(), size_t(std::min<qsizetype>(width, value.size())));
    }
    void number(const char* field, qint64 value)
    {
        const auto [offset, width] = m_offsets.value(QLatin1String(field));
        const QByteArray digits = QByteArray::number(value).rightJustified(width, ' ');
        std::memcpy(m_bytes.data() + offset, digits.constData(), size_t(width));
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QHash<QString, QPair<int, int>> m_offsets;
    QByteArray m_bytes;
};

// Appends count records to a freshly created, empty table: the records go in
// one stream after the header, then the end marker and the record count.
template <typename Fill>
void bulkWrite(const QString& table, int count, Fill fill)
{
    const QString path = tables::resolvePath(table, QStringLiteral(".DBF")); // "Kunden.DBF" as created
    tables::FieldList fields;
    {
        tables::DBServer t(path);
        fields = t.fields();
        t.Close();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    const QByteArray header = f.read(32);
    const int headerLength = quint8(header[8]) | quint8(header[9]) << 8;
    const int recordLength = quint8(header[10]) | quint8(header[11]) << 8;
    Record record(fields);
    if (record.bytes().size() != recordLength)
        qFatal("record layout of %s not understood", qPrintable(path));
    f.resize(headerLength);
    f.seek(headerLength);
    QByteArray chunk;
    chunk.reserve(recordLength * 10000);
    for (int i = 0; i < count; ++i) {
        fill(i, record);
        chunk += record.bytes();
        if (chunk.size() >= recordLength * 10000) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    f.write("\x1A", 1);
    f.seek(4);
    const quint32 n = quint32(count);
    const char countBytes[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    f.write(countBytes, 4);
    f.close();
}

// The station's working directory with its tables, made once.
QString station()
{
    static QString dir;
    if (!dir.isEmpty())
        return dir;
    dir = stationDir();
    const QString done = dir + QStringLiteral("/generated-%1-%2").arg(kBranches).arg(kCustomers);
    if (!QFileInfo::exists(done)) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        station::FirstStart(dir).run();
        bulkWrite(dir + QStringLiteral("/KUNDEN.DBF"), kCustomers, [](int k, Record& r) {
            const int kunr = customerNumber(k);
            r.number("KUNR", kunr);
            r.text("NAME", "Kunde " + QByteArray::number(kunr));
            r.text("STRASSE", "Kundenweg " + QByteArray::number(k % 300 + 1));
            r.text("PLZ", QByteArray::number(10000 + k % 89999));
            r.text("ORT", "Stadt " + QByteArray::number(k % 5000));
            r.number("LANGFINR", k % 10);
            r.text("KURZ", "K" + QByteArray::number(kunr));
        });
        bulkWrite(dir + QStringLiteral("/FILIALE.DBF"), kBranches, [](int i, Record& r) {
            const int finr = branchNumber(i);
            r.text("DRU", "F");
            // Every tenth customer number with leading blanks, as old data have them.
            const QByteArray kunr = QByteArray::number(customerNumber(i % kCustomers));
            r.text("KUNR", i % 10 == 0 ? "  " + kunr : kunr);
            r.text("FINR", QByteArray::number(finr));
            r.text("NAME", "Filiale " + QByteArray::number(finr));
            r.text("STRASSE", "Hauptstrasse " + QByteArray::number(i % 200 + 1));
            r.text("PLZ", QByteArray::number(10000 + i % 89999));
            r.text("ORT", "Ort " + QByteArray::number(i % 9000));
            for (const char* day : kDays) {
                r.text(day, QByteArray("Lieferung ") + day + " bis 9 Uhr, Hintereingang");
                r.text((QByteArray("T") + day).constData(), QByteArray::number(i % 97 + 1));
            }
        });
        // The two indexes the cycle opens, over the filled tables; the others
        // would be stale, and the cycle never opens them.
        fixture::indexForLookup(dir);
        for (const char* stale : {"FI1.NTX", "FI2.NTX", "FI3.NTX", "FI4.NTX"})
            QFile::remove(dir + QLatin1Char('/') + QLatin1String(stale));
        QFile::remove(dir + QStringLiteral("/Label.RPT"));
        QFile::copy(QStringLiteral(ETK_SOURCE_DIR "/report/Label.RPT"), dir + QStringLiteral("/Label.RPT"));
        // No scale: Com1 leads nowhere, so BeginButton fails at once.
        QFile::link(dir + QStringLiteral("/no-scale"), dir + QStringLiteral("/Com1"));
        QFile marker(done);
        marker.open(QIODevice::WriteOnly);
    }
    workstation::setLiefertag(QStringLiteral("Samstag"));
    return dir;
}

// The slowest iteration, for the goal holds for every label, not on average.
class Worst {
public:
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop()
    {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
        m_worst = std::max(m_worst, ms);
    }
    void report(benchmark::State& state) const { state.counters["worst_ms"] = m_worst; }

private:
    std::chrono::steady_clock::time_point m_start;
    double m_worst = 0;
};

// Numbers to type, drawn from all branches.
class Keys {
public:
    QString next() { return QString::number(branchNumber(m_pick(m_random))); }

private:
    std::mt19937 m_random{20261218};
    std::uniform_int_distribution<int> m_pick{0, kBranches - 1};
};

void BM_LookupAndArtp(benchmark::State& state)
{
    const QString dir = station();
    const station::LabelLookup lookup(dir);
    Keys keys;
    Worst worst;
    for (auto _ : state) {
        const QString typed = keys.next();
        worst.start();
        const station::LabelLookupResult r = lookup.run(typed, workstation::Liefertag());
        worst.stop();
        if (!r.found()) {
            state.SkipWithError(qPrintable(QStringLiteral("branch %1: %2").arg(typed, r.fixedTextKKurz)));
            break;
        }
        benchmark::DoNotOptimize(r.fixedText2.constData());
    }
    worst.report(state);
}
BENCHMARK(BM_LookupAndArtp)->Unit(benchmark::kMillisecond)->UseRealTime();

// A found branch and ARTP.DBF written, as the report finds them.
station::LabelLookupResult preparedLabel(const QString& dir)
{
    return station::LabelLookup(dir).run(QString::number(branchNumber(4711)), workstation::Liefertag());
}

void BM_LabelToPdfFile(benchmark::State& state)
{
    const QString dir = station();
    const station::LabelLookupResult found = preparedLabel(dir);
    const auto variables = found.reportVariables(QStringLiteral("12,50 kg"));
    Worst worst;
    for (auto _ : state) {
        worst.start();
        report::RpReport label(dir + QStringLiteral("/Label.RPT"), dir);
        label.PrinterDevice().SetPrinterToDefault();
        for (const auto& [name, value] : variables)
            label.SetVariableValue(name, value);
        if (!label.IsValid()) {
            state.SkipWithError("Label.RPT not valid");
            break;
        }
        label.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                    QStringLiteral("Druck Etikett ..."));
        label.Close();
        worst.stop();
    }
    worst.report(state);
    state.counters["pdf_kB"] = double(QFileInfo(dir + QStringLiteral("/REPORT.PRN")).size()) / 1024.0;
}
BENCHMARK(BM_LabelToPdfFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LabelToQPrinter(benchmark::State& state)
{
    const QString dir = station();
    const station::LabelLookupResult found = preparedLabel(dir);
    const auto variables = found.reportVariables(QStringLiteral("12,50 kg"));
    const QString out = dir + QStringLiteral("/printer.pdf");
    for (auto _ : state) {
        QString reason;
        const auto labelTemplate = report::TemplateParser::load(dir + QStringLiteral("/Label.RPT"), &reason);
        if (!labelTemplate) {
            state.SkipWithError(qPrintable(reason));
            break;
        }
        report::LabelFields fields;
        for (const auto& [name, value] : variables)
            fields.setVariable(name, value);
        bool haveRecord = false;
        fields.setArtpRecord(report::PrintRecord::read(dir, &haveRecord));
        const report::LabelRenderer renderer(*labelTemplate, fields, dir);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setDocName(QStringLiteral("Druck Etikett ..."));
        printer.setFullPage(true);
        printer.setPageLayout(renderer.pageLayout());
        QPainter painter;
        if (!painter.begin(&printer)) {
            state.SkipWithError("the printer takes no job");
            break;
        }
        QStringList problems;
        renderer.paint(painter, &problems);
        painter.end();
    }
}
BENCHMARK(BM_LabelToQPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeCycle(benchmark::State& state)
{
    const QString dir = station();
    workstation::KundenOpen window(nullptr, dir);
    window.setSleeper([](int) {});
    Keys keys;
    Worst worst;
    for (auto _ : state) {
        window.oDCSingleLineEdit1->setText(keys.next());
        worst.start();
        window.PushButton2();
        worst.stop();
        if (!QFileInfo::exists(dir + QStringLiteral("/REPORT.PRN"))) {
            state.SkipWithError("no label");
            break;
        }
    }
    worst.report(state);
}
BENCHMARK(BM_WholeCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The PDF file stands in for the printer: no CUPS server is asked.
    qputenv("CUPS_SERVER", "/nonexistent/etk-bench/cups.sock");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    resources::installFontSubstitutes();
    ui::MessageBox::setTestMode(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
