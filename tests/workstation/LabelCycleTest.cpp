// The label cycle end to end: Enter in the real main window, a simulated
// scale on a pseudo-terminal linked as "Com1", the tables of a working
// directory of its own, and the label as the renderer keeps it without a
// printer (REPORT.PRN, a PDF), read back with pdftotext.
//
// The cycle's two sleeps go through the window's sleeper: the first (the
// wait time of EINST2) is where the scale sends, as it does while the parcel
// lies on it; at each sleep the test notes what the window, the port and the
// files look like, which shows the steps ran in their order.

#include "scale/SerialFT.h"
#include "scale/TelegramDecoder.h"
#include "station/DayList.h"
#include "station/FirstStart.h"
#include "station/ParcelJournal.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/scale/PortClock.h"
#include "tests/support/KeyBurst.h"
#include "tests/support/StationTables.h"
#include "tests/support/TempDir.h"
#include "tools/scale-sim/PtyScale.h"
#include "tools/scale-sim/ScaleTelegram.h"
#include "ui/DialogKeyGuard.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "workstation/BEE.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"
#include "workstation/TageslisteOpen.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

// Readable QStrings in the failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const char* const kDays[] = {"MO", "DI", "MI", "DO", "FR", "SA", "SO"};

struct Branch {
    const char* kunr;
    const char* finr;
    const char* name;
    const char* ort;
    bool deleted = false;
};

const QList<fixture::CustomerRecord> kCustomers = {
    {12, "Bäckerei Korn", "Mühlenweg 3", "50667", "Köln", 3, "KORN"},
    {20, "Café Null", "Nullweg 1", "10115", "Berlin", 0, "NULLER"},
    {30, "Imbiss Neun", "Neunerplatz 9", "80331", "München", 9, "NEUNER"},
};

// Branch n (1-based) has the day text "<day> früh <n>" and the tour
// " <day><n> " in every weekday column, so a wrong column shows.
const Branch kBranches[] = {
    {"12", "100815", "Korn am Markt", "Bonn"}, // 1
    {"12", "100816", "Korn am Bahnhof", "Siegburg"}, // 2
    {"20", "4711", "Null Mitte", "Berlin"}, // 3
    {"  30", "4712", "Neun Süd", "München"}, // 4: KUNR with leading blanks
    {"77", "200", "Ohne Kunde", "Nirgendwo"}, // 5: customer 77 does not exist
    {"abc", "201", "Ohne Nummer", "Nirgendwo"}, // 6: no digits, customer 0
    {"12", "100817", "Korn gelöscht", "Bonn", true}, // 7: marked deleted
    {"12", "4006381333", "Korn Zehnstellig", "Bonn"}, // 8: the first ten digits of a product code
};

QString dayText(const char* day, int n) { return QStringLiteral("%1 früh %2").arg(QLatin1String(day)).arg(n); }
QString tour(const char* day, int n) { return QStringLiteral("%1%2").arg(QLatin1String(day)).arg(n); }

const QString kPortFailure = QStringLiteral("-Port kann nicht geöffnet werden, bitte Neustart!");

// What the window, the port and the files looked like at one sleep.
struct Moment {
    int ms = 0;
    QString entry;
    bool portOpen = false;
    QString weight;
    QString tourLine;
    QString errorLine;
    std::optional<QStringList> artp;
    bool noticeShown = false;
    bool labelWritten = false;
};

class LabelCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        scale::KCount = 0;
        ui::MessageBox::setTestMode(true);
        ui::MessageBox::clearShown();
        station::FirstStart(dir.path()).run();
        fillTables();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ETK_SOURCE_DIR "/report/Label.RPT"), dir.file(QStringLiteral("Label.RPT"))));
        workstation::setLiefertag(QStringLiteral("Samstag"));
        setting("EINST2", 1);
        setting("EINST3", 1);
    }

    void TearDown() override
    {
        EXPECT_TRUE(ui::MessageBox::shown().isEmpty()) << "the label cycle shows no message box";
    }

    void fillTables() const
    {
        fixture::appendCustomers(dir.file(QStringLiteral("KUNDEN.DBF")), kCustomers);

        QList<fixture::BranchRecord> branches;
        int n = 0;
        for (const Branch& b : kBranches) {
            ++n;
            fixture::BranchRecord r{QString::fromUtf8(b.kunr),       QString::fromUtf8(b.finr),
                                    QString::fromUtf8(b.name),       QStringLiteral("Filialweg %1").arg(n),
                                    QStringLiteral("5311%1").arg(n), QString::fromUtf8(b.ort)};
            for (const char* day : kDays) {
                r.more.append({QString::fromLatin1(day), dayText(day, n)});
                r.more.append({u'T' + QString::fromLatin1(day), u' ' + tour(day, n)});
            }
            r.deleted = b.deleted;
            branches.append(r);
        }
        fixture::appendBranches(dir.file(QStringLiteral("FILIALE.DBF")), branches);

        // The indexes as the first start made them, over the filled tables.
        fixture::indexForLookup(dir.path());
    }

    void setting(const char* table, qint64 ccc) const { setting(table, QVariant::fromValue(ccc)); }
    void setting(const char* table, const QVariant& ccc) const
    {
        tables::DBServer s(dir.file(QString::fromLatin1(table) + QStringLiteral(".DBF")));
        s.FieldPut(QStringLiteral("CCC"), ccc);
        s.Close();
    }

    // The scale, plugged in as "Com1" (EINST holds a blank: COM 1).
    void plugScale()
    {
        scale = std::make_unique<scalesim::PtyScale>();
        ASSERT_TRUE(scale->valid()) << qPrintable(scale->error());
        ASSERT_TRUE(scale->linkAt(dir.file(QStringLiteral("Com1")))) << qPrintable(scale->error());
    }
    // "Com1" leads to a device that is not there.
    void noScale() const
    {
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("no-such-device")), dir.file(QStringLiteral("Com1"))));
    }

    std::optional<QStringList> artp() const
    {
        if (!QFile::exists(dir.file(QStringLiteral("ARTP.DBF"))))
            return std::nullopt;
        QStringList finr;
        tables::DBServer t(dir.file(QStringLiteral("ARTP.DBF")));
        for (quint32 i = 1; i <= t.RecCount(); ++i) {
            t.GoTo(i);
            finr << t.FieldGet(QStringLiteral("FINR")).toString().trimmed();
        }
        t.Close();
        return finr;
    }

    bool labelWritten() const { return QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))); }

    // The label's words (pdftotext), or its document data (pdfinfo).
    QString label(const char* tool = "pdftotext") const
    {
        QStringList args{dir.file(QStringLiteral("REPORT.PRN"))};
        if (QByteArray(tool) == "pdftotext")
            args << QStringLiteral("-");
        QProcess p;
        p.start(QString::fromLatin1(tool), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QStringLiteral("<%1 failed: %2>")
                .arg(QLatin1String(tool), QString::fromUtf8(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // One cycle: the number typed and Enter pressed in the entry field. The
    // scale sends telegram during the wait of EINST2 (nothing when empty).
    QList<Moment> cycle(workstation::KundenOpen& w, const QString& typed, const QByteArray& telegram = {})
    {
        QFile::remove(dir.file(QStringLiteral("REPORT.PRN")));
        QList<Moment> seen;
        // The port's clock moves only when the scale's line was quiet.
        w.oDCCommEdit->Device()->setClock(portClock.now());
        w.setSleeper([&](int ms) {
            if (seen.isEmpty() && !telegram.isEmpty() && scale)
                send(w, telegram);
            Moment m;
            m.ms = ms;
            m.entry = w.oDCSingleLineEdit1->text();
            m.portOpen = w.oDCCommEdit->Device()->IsOpen();
            m.weight = w.oDCFixedText25->text();
            m.tourLine = w.oDCFixedText2->text();
            m.errorLine = w.oDCFixedTextError->text();
            m.artp = artp();
            for (QWidget* top : QApplication::topLevelWidgets())
                m.noticeShown |= qobject_cast<workstation::BEE*>(top) && top->isVisible();
            m.labelWritten = labelWritten();
            seen << m;
        });
        w.oDCSingleLineEdit1->setText(typed);
        QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
        w.setSleeper({});
        return seen;
    }

    // The scale sends, a moment after the open as a scale answers (on the
    // port's clock); the call returns once the bytes wait at the port and
    // the watcher has seen them (they are handled only when the cycle
    // processes its queued messages; the receiving control's own
    // notification from BeginButton is among them).
    void send(workstation::KundenOpen& w, const QByteArray& telegram)
    {
        scale::Serial* port = w.oDCCommEdit->Device();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto waitFor = [&](const auto& cond) {
            while (!cond() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return cond();
        };
        // The moment counts from the watcher's start (bytes it finds waiting
        // count as come with the open).
        ASSERT_TRUE(waitFor([&] { return port->watchBlock().Watching.load() != 0; }));
        portClock.advance(std::chrono::milliseconds(30));
        ASSERT_EQ(scale->send(telegram), telegram.size());
        ASSERT_TRUE(waitFor([&] { return port->ReceiverPending() >= quint32(telegram.size()); }));
        // The watcher has seen them come, as it has long before a wait ends.
        ASSERT_TRUE(waitFor([&] { return port->FirstByteDelay().has_value(); }));
    }

    QList<QLabel*> panels(workstation::KundenOpen& w) const
    {
        return {w.oDCFixedTextKNummer, w.oDCFixedTextKName,   w.oDCFixedTextKStrasse, w.oDCFixedTextKPLZ,
                w.oDCFixedTextKOrt,    w.oDCFixedTextFNummer, w.oDCFixedTextFName,    w.oDCFixedTextFStrasse,
                w.oDCFixedTextFPLZ,    w.oDCFixedTextFOrt,    w.oDCFixedText15};
    }

    TempDir dir;
    std::unique_ptr<scalesim::PtyScale> scale;
    PortClock portClock; // the scale's port: moves when the line was quiet
};

QByteArray times(const QByteArray& telegram, int n) { return telegram.repeated(n); }

// The window's clock in the scan tests: real time plus the waits the test's
// sleeper stood in for, so a wait of 1000 ms lasts 1000 ms for the window
// (and for the keys' event times) without the test waiting.
struct CycleClock {
    QElapsedTimer real;
    qint64 slept = 0;
    static constexpr qint64 base = 5'000'000; // event times start far from 0
    CycleClock() { real.start(); }
    qint64 now() const { return base + real.elapsed() + slept; }
};

// A keyboard-wedge scanner: each character is a key press and release one
// millisecond after the last, posted to the window the way the window
// system hands keys over, with its event time; "\r" is Enter. The window
// system's clock runs `shift` ahead of the given times and counts in 32
// bits, as X11 does.
struct Scanner {
    QWindow* window;
    qint64 shift = 0;
    void type(const QString& keys, qint64 at) const { postKeys(window, keys, std::uint64_t(at + shift)); }
};

// Delivers what was posted, as the event loop would.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

const QString kScanDiscarded = QStringLiteral("Scan während des Drucks verworfen – bitte neu scannen");

// Both scale types and two wait codes: the steps run in their order, the
// weight arrives only when the notice processes the queued notifications,
// and the label carries that weight with the branch and its customer.
TEST_F(LabelCycle, StepsRunInOrderAndTheScaleWeightReachesTheLabel)
{
    struct Case {
        int scaleType;
        int wait;
        QByteArray telegram;
        const char* weight;
    };
    const Case cases[] = {
        {1, 1, scalesim::ScaleTelegram::type1(12.5), "012,50 kg"},
        {1, 2, "12.50\r", "12,50 kg"},
        // The old scale streams; the third K ends the weight.
        {2, 1, times(scalesim::ScaleTelegram::type2(1.25), 3), "1.25 kg"},
        {2, 2, times(scalesim::ScaleTelegram::type2(12.34), 3), "12.34 kg"},
    };
    plugScale();
    workstation::KundenOpen w(nullptr, dir.path());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        setting("EINST2", c.wait);
        setting("EINST3", c.scaleType);
        QFile::remove(dir.file(QStringLiteral("ARTP.DBF")));
        w.oDCFixedText2->setText(QStringLiteral("vorher"));
        w.oDCFixedText25->setText(QStringLiteral("0.00 kg"));

        const QList<Moment> seen = cycle(w, QStringLiteral("100815"), c.telegram);
        ASSERT_EQ(seen.size(), 2);

        // During the wait time: the number taken from the entry, the scale's
        // link open, nothing looked up or shown yet.
        const Moment& wait = seen[0];
        EXPECT_EQ(wait.ms, c.wait * 1000);
        EXPECT_EQ(wait.entry, QString());
        EXPECT_TRUE(wait.portOpen);
        EXPECT_EQ(wait.weight, QStringLiteral("0.00 kg")) << "the scale's data wait, unhandled, during the sleep";
        EXPECT_EQ(wait.tourLine, QString()) << "the last parcel's tour is gone before the wait";
        EXPECT_FALSE(wait.artp.has_value());
        EXPECT_FALSE(wait.labelWritten);

        // While the notice stands: the branch and customer shown, ARTP.DBF
        // written, the queued notifications handled once, so the weight is
        // shown and the port closed; no label yet.
        const Moment& notice = seen[1];
        EXPECT_EQ(notice.ms, 1300);
        EXPECT_TRUE(notice.noticeShown);
        EXPECT_EQ(notice.tourLine, QStringLiteral("815/SA1"));
        EXPECT_EQ(notice.artp, QStringList{QStringLiteral("100815")});
        EXPECT_EQ(notice.weight, QString::fromLatin1(c.weight));
        EXPECT_FALSE(notice.portOpen) << "a complete weight ends the weighing";
        EXPECT_FALSE(notice.labelWritten);
        EXPECT_FALSE(notice.errorLine.contains(kPortFailure)) << qPrintable(notice.errorLine);

        // After the notice: the label written with the weight, then the
        // entry takes the next number.
        ASSERT_TRUE(labelWritten());
        const QString text = label();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.weight))) << qPrintable(text);
        for (const char* expected : {"KORN", "Bäckerei Korn", "Mühlenweg 3", "Korn am Markt", "Filialweg 1", "Tour SA1",
                                     "SA früh 1", "100815"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
        EXPECT_EQ(w.oDCFixedText25->text(), QString::fromLatin1(c.weight));
        EXPECT_TRUE(w.oDCFixedTextError->text().contains(QStringLiteral("REPORT.PRN")))
            << "the error line says where the label went";
        // Once the notice's activation has gone through, the keys land in the entry again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.oDCSingleLineEdit1; }, 5000));
    }
    // The print call's caption is the job's title.
    EXPECT_TRUE(label("pdfinfo").contains(QStringLiteral("Druck Etikett ..."))) << qPrintable(label("pdfinfo"));
}

TEST_F(LabelCycle, WaitCodeOfEinst2DecidesTheSleepBeforeTheLookup)
{
    struct Case {
        int code;
        QList<int> sleeps;
    };
    const Case cases[] = {
        {0, {1300}}, {1, {1000, 1300}}, {2, {2000, 1300}}, {3, {3000, 1300}}, {9, {1300}},
    };
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setting("EINST2", c.code);
        QList<int> sleeps;
        for (const Moment& m : cycle(w, QStringLiteral("100815")))
            sleeps << m.ms;
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_TRUE(labelWritten());
    }
}

// No scale on the port: the error line names the port, and the label says
// "0.00 kg" even though the display showed an earlier parcel's weight.
TEST_F(LabelCycle, WithoutAScaleTheLabelCarriesZeroAndTheErrorLineNamesThePort)
{
    struct Case {
        const char* einst;
        const char* port;
    };
    const Case cases[] = {{" ", "Com1"}, {"1", ""}}; // "1" names no port at all
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.einst);
        setting("EINST", QString::fromLatin1(c.einst));
        w.oDCFixedText25->setText(QStringLiteral("9,99 kg"));
        const QList<Moment> seen = cycle(w, QStringLiteral("100815"));
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[1].errorLine, QString::fromLatin1(c.port) + kPortFailure);
        EXPECT_EQ(seen[1].weight, QStringLiteral("0.00 kg"));
        EXPECT_FALSE(seen[1].portOpen);
        ASSERT_TRUE(labelWritten()) << "the label is printed all the same";
        const QString text = label();
        EXPECT_TRUE(text.contains(QStringLiteral("0.00 kg"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("9,99"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Korn am Markt"))) << qPrintable(text);
        // After the label the line tells both: the port, and where the label went.
        const QString line = w.oDCFixedTextError->text();
        EXPECT_TRUE(line.startsWith(QString::fromLatin1(c.port) + kPortFailure)) << qPrintable(line);
        EXPECT_EQ(line.count(QStringLiteral("REPORT.PRN")), 1) << qPrintable(line);
    }
}

// The scale answers for the first parcel and stays silent for the second:
// the second label must not carry the first parcel's weight.
TEST_F(LabelCycle, ALabelNeverCarriesTheWeightOfAnEarlierParcel)
{
    plugScale();
    workstation::KundenOpen w(nullptr, dir.path());
    cycle(w, QStringLiteral("100815"), "12.50\r");
    ASSERT_TRUE(label().contains(QStringLiteral("12,50 kg"))) << qPrintable(label());

    const QList<Moment> seen = cycle(w, QStringLiteral("100815"));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].portOpen) << "the scale is there, it only sends nothing";
    EXPECT_EQ(seen[1].weight, QStringLiteral("0.00 kg"));
    const QString text = label();
    EXPECT_TRUE(text.contains(QStringLiteral("0.00 kg"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("12,50"))) << qPrintable(text);
}

TEST_F(LabelCycle, TwoLabelsInARowLeaveOnlyTheSecondBranchInArtp)
{
    plugScale();
    workstation::KundenOpen w(nullptr, dir.path());
    cycle(w, QStringLiteral("100815"), "3.10\r");
    ASSERT_EQ(artp(), QStringList{QStringLiteral("100815")});

    const QList<Moment> seen = cycle(w, QStringLiteral("100816"), "4.20\r");
    EXPECT_EQ(artp(), QStringList{QStringLiteral("100816")});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].tourLine, QStringLiteral("816/SA2"));
    EXPECT_EQ(w.oDCFixedTextFName->text(), QStringLiteral("Korn am Bahnhof"));
    const QString text = label();
    for (const char* expected : {"Korn am Bahnhof", "Siegburg", "Tour SA2", "4,20 kg", "100816"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
    for (const char* earlier : {"Korn am Markt", "SA1", "3,10", "100815"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(earlier))) << earlier << "\n" << qPrintable(text);
}

// A number that finds no branch, or a branch whose customer is missing:
// "Fehler", the exact message, empty panels, no notice, no label, and the
// ARTP.DBF of the last label untouched.
TEST_F(LabelCycle, NotFoundShowsItsMessageEmptiesThePanelsAndPrintsNothing)
{
    struct Case {
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"999", "Filialnummer 999 nicht gefunden!"},
        {"", "Filialnummer  nicht gefunden!"},
        {" 100815", "Filialnummer  100815 nicht gefunden!"}, // the leading blank stays
        // Longer than ten characters is no branch number: the whole entry
        // is named, and the branch of its first ten is not taken.
        {"10081500000", "Filialnummer 10081500000 nicht gefunden!"},
        {"4006381333931", "Filialnummer 4006381333931 nicht gefunden!"},
        {"100815    x", "Filialnummer 100815    x nicht gefunden!"},
        {"100817", "Filialnummer 100817 nicht gefunden!"}, // marked deleted
        {"200", "Kundennummer         77 nicht gefunden!"},
        {"201", "Kundennummer          0 nicht gefunden!"},
    };
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    cycle(w, QStringLiteral("100815"));
    ASSERT_EQ(artp(), QStringList{QStringLiteral("100815")});
    const QByteArray artpBefore = dir.read(QStringLiteral("ARTP.DBF"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (QLabel* l : panels(w))
            l->setText(QStringLiteral("alt"));
        const QList<Moment> seen = cycle(w, QString::fromUtf8(c.typed));
        ASSERT_EQ(seen.size(), 1) << "the wait only: no notice";
        EXPECT_EQ(w.oDCFixedText2->text(), QStringLiteral("Fehler"));
        EXPECT_EQ(w.oDCFixedTextKKurz->text(), QString::fromUtf8(c.message));
        for (QLabel* l : panels(w))
            EXPECT_EQ(l->text(), QString()) << qPrintable(l->objectName());
        EXPECT_FALSE(labelWritten());
        EXPECT_EQ(dir.read(QStringLiteral("ARTP.DBF")), artpBefore);
        EXPECT_EQ(w.oDCSingleLineEdit1->text(), QString());
    }
    // Ten characters and trailing blanks find their branch.
    cycle(w, QStringLiteral("4006381333   "));
    EXPECT_EQ(w.oDCFixedTextFName->text(), QStringLiteral("Korn Zehnstellig"));
    EXPECT_TRUE(labelWritten());
}

// A product code scanned by mistake: no label for the branch of its first
// ten digits, and the journal keeps those ten as FINR of a "nicht gefunden".
TEST_F(LabelCycle, AnEntryLongerThanTenCharactersIsNoBranch)
{
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    const QDate day(2026, 3, 14);
    w.setJournalClock([day] { return QDateTime(day, QTime(9, 30)); });
    cycle(w, QStringLiteral("4006381333931"));
    EXPECT_EQ(w.oDCFixedText2->text(), QStringLiteral("Fehler"));
    EXPECT_EQ(w.oDCFixedTextKKurz->text(), QStringLiteral("Filialnummer 4006381333931 nicht gefunden!"));
    EXPECT_FALSE(labelWritten());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("ARTP.DBF"))));
    const QList<station::JournalEntry> records = station::ParcelJournal(dir.path()).day(day);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].finr, QStringLiteral("4006381333"));
    EXPECT_EQ(records[0].kunr, 0);
    EXPECT_EQ(records[0].ergebnis, station::ParcelJournal::kNotFound);
}

// Liefertag picks the day text and the tour; with none chosen (or a text
// that is no weekday name) both stay empty on the window and the label.
TEST_F(LabelCycle, LiefertagPicksTheColumnsAndNoWeekdayLeavesThemEmpty)
{
    struct Case {
        const char* liefertag;
        const char* tourLine;
        const char* day;
    };
    const Case cases[] = {
        {"Mittwoch", "815/MI1", "MI"},
        {"Sonntag", "815/SO1", "SO"},
        {"", "815/", nullptr},
        {"samstag", "815/", nullptr},
    };
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.liefertag);
        workstation::setLiefertag(QString::fromUtf8(c.liefertag));
        const QList<Moment> seen = cycle(w, QStringLiteral("100815"));
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[1].tourLine, QString::fromLatin1(c.tourLine));
        EXPECT_EQ(w.oDCFixedText15->text(), c.day ? dayText(c.day, 1) : QString());
        const QString text = label();
        ASSERT_TRUE(text.contains(QStringLiteral("Korn am Markt"))) << qPrintable(text);
        for (const char* day : kDays) {
            const bool chosen = c.day && QByteArray(day) == c.day;
            EXPECT_EQ(text.contains(tour(day, 1)), chosen) << day << "\n" << qPrintable(text);
            EXPECT_EQ(text.contains(dayText(day, 1)), chosen) << day << "\n" << qPrintable(text);
        }
    }
}

// LANGFINR: how many trailing characters of the typed number the large
// display shows before the tour; 0 shows none, more than typed shows all.
TEST_F(LabelCycle, LangfinrDecidesHowMuchOfTheTypedNumberShows)
{
    struct Case {
        const char* typed;
        const char* tourLine;
        const char* kurz;
        const char* stellen;
    };
    const Case cases[] = {
        {"100815", "815/SA1", "KORN", "Stellen 3"},
        {"4711", "/SA3", "NULLER", "Stellen 0"},
        {"4712", "4712/SA4", "NEUNER", "Stellen 9"}, // KUNR "  30" finds customer 30
    };
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QList<Moment> seen = cycle(w, QString::fromLatin1(c.typed));
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[1].tourLine, QString::fromLatin1(c.tourLine));
        EXPECT_EQ(w.oDCFixedTextKKurz->text(), QString::fromLatin1(c.kurz));
        ASSERT_TRUE(labelWritten());
        const QString text = label();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.stellen))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.kurz))) << qPrintable(text);
    }
}

// The cycle with its own sleeps: the old scale streams all the time, the
// notifications queue up during the real wait and are handled at the
// notice, and the weight reaches the label.
TEST_F(LabelCycle, RealSleepsWithAStreamingScale)
{
    setting("EINST3", 2);
    plugScale();
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        const QByteArray telegram = scalesim::ScaleTelegram::type2(7.5);
        while (!stop) {
            scale->send(telegram);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    workstation::KundenOpen w(nullptr, dir.path());
    w.oDCSingleLineEdit1->setText(QStringLiteral("4712"));
    QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
    stop = true;
    streaming.join();

    EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("7.50 kg"));
    EXPECT_FALSE(w.oDCCommEdit->Device()->IsOpen());
    EXPECT_EQ(w.oDCFixedText2->text(), QStringLiteral("Kein Etikett")) << "no printer: only REPORT.PRN";
    ASSERT_TRUE(labelWritten());
    const QString text = label();
    EXPECT_TRUE(text.contains(QStringLiteral("7.50 kg"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Neun Süd"))) << qPrintable(text);
}

// The new scale in continuous mode, played by the simulator with
// --bytewise: the port opens inside a telegram, and the label carries the
// weight sent, never the tail of the telegram under way at the open. Then a
// scale that stops inside its telegram: "0.00 kg", and the error line says
// why until the next label weighs again.
TEST_F(LabelCycle, RealCycleOverTheSimulatorStreamingBytewise)
{
    const QString noWeight = QStringLiteral("Waage: kein vollständiges Gewicht empfangen");
    setting("EINST3", 1);
    {
        QProcess sim;
        sim.start(QStringLiteral(SCALE_SIM),
                  {dir.file(QStringLiteral("Com1")), QStringLiteral("--type"), QStringLiteral("1"),
                   QStringLiteral("--weight"), QStringLiteral("12.5"), QStringLiteral("--bytewise")});
        ASSERT_TRUE(sim.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(dir.file(QStringLiteral("Com1"))).isSymLink(); }, 5000));
        {
            // Under way: its bytes come.
            scale::Serial probe(dir.path());
            ASSERT_TRUE(probe.Open(QStringLiteral("Com1")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return probe.ReceiverPending() > 0; }, 20000));
        }

        workstation::KundenOpen w(nullptr, dir.path());
        w.oDCSingleLineEdit1->setText(QStringLiteral("4712"));
        QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
        sim.terminate(); // it removes its link
        EXPECT_TRUE(sim.waitForFinished(5000));

        EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("012,50 kg"));
        EXPECT_FALSE(w.oDCFixedTextError->text().contains(noWeight)) << qPrintable(w.oDCFixedTextError->text());
        EXPECT_FALSE(w.oDCCommEdit->Device()->IsOpen());
        ASSERT_TRUE(labelWritten());
        const QString text = label();
        EXPECT_TRUE(text.contains(QStringLiteral("012,50 kg"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Neun Süd"))) << qPrintable(text);
    }

    plugScale();
    workstation::KundenOpen w(nullptr, dir.path());
    const QList<Moment> seen = cycle(w, QStringLiteral("4712"), "+012.");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].weight, QStringLiteral("0.00 kg"));
    EXPECT_TRUE(seen[1].errorLine.contains(noWeight)) << qPrintable(seen[1].errorLine);
    EXPECT_FALSE(seen[1].portOpen);
    EXPECT_TRUE(label().contains(QStringLiteral("0.00 kg"))) << qPrintable(label());

    cycle(w, QStringLiteral("4712"), scalesim::ScaleTelegram::type1(3.5));
    EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("003,50 kg"));
    EXPECT_FALSE(w.oDCFixedTextError->text().contains(noWeight)) << qPrintable(w.oDCFixedTextError->text());
    EXPECT_TRUE(label().contains(QStringLiteral("003,50 kg"))) << qPrintable(label());
}

// The new scale streams while the next parcel is put on: a second after
// the scan the simulator sends the next parcel's weight. The label and the
// journal carry the weight that lay on the scale at the scan, the first one
// the scale repeated, and the error line has no word of the scale.
TEST_F(LabelCycle, TheNewScaleWeighsTheParcelOnItAtTheScanNotTheNextOne)
{
    const QDate day(2026, 3, 7);
    const int telegram = int(scalesim::ScaleTelegram::type1(12.5).size());
    setting("EINST3", 1);
    QProcess sim;
    sim.start(QStringLiteral(SCALE_SIM),
              {dir.file(QStringLiteral("Com1")), QStringLiteral("--type"), QStringLiteral("1"),
               QStringLiteral("--weight"), QStringLiteral("12.5"), QStringLiteral("--then"), QStringLiteral("15"),
               QStringLiteral("--after"), QStringLiteral("1")});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(dir.file(QStringLiteral("Com1"))).isSymLink(); }, 5000));

    workstation::KundenOpen w(nullptr, dir.path());
    w.setJournalClock([day] { return QDateTime(day, QTime(8, 0)); });
    w.oDCFixedText25->setText(QStringLiteral("9,99 kg"));
    bool waited = false;
    w.setSleeper([&](int ms) {
        if (ms != 1000)
            return;
        // The wait lasts until two seconds of telegrams have come, the
        // second of them the next parcel's, however busy the machine.
        // Nothing is handled meanwhile: the notifications stay queued.
        scale::Serial* port = w.oDCCommEdit->Device();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (port->ReceiverPending() < quint32(10 * telegram) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waited = port->ReceiverPending() >= quint32(10 * telegram);
    });
    w.oDCSingleLineEdit1->setText(QStringLiteral("4712"));
    QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
    w.setSleeper({});
    ASSERT_TRUE(waited);

    EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("012,50 kg"));
    EXPECT_FALSE(w.oDCFixedTextError->text().contains(QStringLiteral("Waage")))
        << qPrintable(w.oDCFixedTextError->text());
    EXPECT_FALSE(w.oDCCommEdit->Device()->IsOpen());
    ASSERT_TRUE(labelWritten());
    const QString text = label();
    EXPECT_TRUE(text.contains(QStringLiteral("012,50 kg"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("015,00"))) << qPrintable(text);
    const QList<station::JournalEntry> journal = station::ParcelJournal(dir.path()).day(day);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].gewicht, QStringLiteral("012,50 kg"));

    // The window keeps showing the label's weight while the scale goes on.
    settle();
    EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("012,50 kg"));

    // What the cycle read: the first parcel's telegrams, then the next one's.
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    QByteArray stream;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (port.ReceiverPending() > 0)
                stream += port.Read(1);
            return stream.count("+015.00 kg\r") >= 2;
        },
        20000));
    port.Close();
    EXPECT_GE(stream.count("+012.50 kg\r"), 4) << stream.constData();
    EXPECT_LT(stream.indexOf("+012.50 kg\r"), stream.indexOf("+015.00 kg\r")) << stream.constData();
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));
}

// A scale that is there and sends nothing, or nothing whole, while the
// label waits: either type says so in the error line, the label carries
// "0.00 kg" (never an earlier parcel's weight), the port is closed with the
// cycle, and what the scale sends afterwards changes nothing on the screen.
TEST_F(LabelCycle, ASilentOrCutScaleOfEitherTypeIsSaidAndTheLabelCarriesZero)
{
    const QDate day(2026, 3, 7);
    const QString nothing = QStringLiteral("Waage: kein Gewicht empfangen");
    const QString notWhole = QStringLiteral("Waage: kein vollständiges Gewicht empfangen");
    struct Case {
        const char* what;
        int type;
        QByteArray telegram; // sent during the wait
        const QString& message;
    };
    const QByteArray t2 = scalesim::ScaleTelegram::type2(12.34);
    const Case cases[] = {
        {"new scale, silent", 1, {}, nothing},
        {"new scale, part of a line", 1, "+012.", notWhole},
        {"old scale, silent", 2, {}, nothing},
        {"old scale, no third K", 2, t2 + t2, notWhole},
    };
    plugScale();
    workstation::KundenOpen w(nullptr, dir.path());
    w.setJournalClock([day] { return QDateTime(day, QTime(8, 0)); });
    int labels = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::KCount = 0;
        setting("EINST3", c.type);
        w.oDCFixedText25->setText(QStringLiteral("9,99 kg"));
        const QList<Moment> seen = cycle(w, QStringLiteral("100815"), c.telegram);
        ASSERT_EQ(seen.size(), 2);
        EXPECT_TRUE(seen[0].portOpen) << "the scale is there";
        EXPECT_EQ(seen[1].weight, QStringLiteral("0.00 kg"));
        EXPECT_TRUE(seen[1].errorLine.startsWith(c.message)) << qPrintable(seen[1].errorLine);
        EXPECT_TRUE(w.oDCFixedTextError->text().startsWith(c.message + QStringLiteral(" – ")))
            << qPrintable(w.oDCFixedTextError->text());
        EXPECT_FALSE(w.oDCCommEdit->Device()->IsOpen()) << "closed with the cycle";
        ASSERT_TRUE(labelWritten());
        const QString text = label();
        EXPECT_TRUE(text.contains(QStringLiteral("0.00 kg"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("9,99"))) << qPrintable(text);
        const QList<station::JournalEntry> journal = station::ParcelJournal(dir.path()).day(day);
        ASSERT_EQ(journal.size(), ++labels);
        EXPECT_EQ(journal.last().gewicht, QStringLiteral("0.00 kg"));

        // The scale comes to life after the label: the screen still shows
        // the label's weight and its word.
        const QString line = w.oDCFixedTextError->text();
        const QByteArray later = scalesim::ScaleTelegram::telegram(c.type, 20.5).repeated(3);
        ASSERT_EQ(scale->send(later), later.size());
        settle();
        EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("0.00 kg"));
        EXPECT_EQ(w.oDCFixedTextError->text(), line);
    }
}

// A number not found ends the cycle without a weighing: the port is closed
// all the same, the scale's bytes then change nothing, and the error line
// has no word of the scale.
TEST_F(LabelCycle, ANumberNotFoundClosesThePortAndTheScaleChangesNothingAfterwards)
{
    plugScale();
    workstation::KundenOpen w(nullptr, dir.path());
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        scale::KCount = 0;
        setting("EINST3", type);
        w.oDCFixedText25->setText(QStringLiteral("9,99 kg"));
        const QByteArray telegrams = scalesim::ScaleTelegram::telegram(type, 3.5).repeated(3);
        const QList<Moment> seen = cycle(w, QStringLiteral("999"), telegrams);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].portOpen);
        EXPECT_EQ(w.oDCFixedText2->text(), QStringLiteral("Fehler"));
        EXPECT_FALSE(w.oDCCommEdit->Device()->IsOpen()) << "closed with the cycle";
        EXPECT_FALSE(labelWritten());
        ASSERT_EQ(scale->send(telegrams), telegrams.size());
        settle();
        EXPECT_EQ(w.oDCFixedText25->text(), QStringLiteral("0.00 kg")) << "as the cycle's start set it";
        EXPECT_EQ(w.oDCFixedTextError->text(), QString());
    }
}
} // namespace

namespace {

// The error line shows every current problem, the port's, the scale's, the
// printer's (and a log that cannot be written) in that order, and each cycle
// starts it empty, so an earlier parcel's message never stands beside this one.
TEST_F(LabelCycle, TheErrorLineShowsEveryCurrentProblemInOrderAndEachCycleStartsItEmpty)
{
    const QString noPrinter = QStringLiteral("Kein Standarddrucker – Etikett als PDF in REPORT.PRN gespeichert");
    const QString noWeight = QStringLiteral("Waage: kein vollständiges Gewicht empfangen");
    const QString noLog = QStringLiteral("FEHLER.LOG kann nicht geschrieben werden");
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    w.oDCFixedTextError->setText(QStringLiteral("alt"));

    // Port, scale (as the receiving control reports it at the notice) and printer.
    QList<QString> atWait;
    w.setSleeper([&](int ms) {
        if (ms == 1000)
            atWait << w.oDCFixedTextError->text();
        else
            w.setScaleMessage(noWeight);
    });
    w.setLogFailureMessage(noLog);
    w.oDCSingleLineEdit1->setText(QStringLiteral("100815"));
    QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
    EXPECT_EQ(atWait, QList<QString>{QStringLiteral("Com1") + kPortFailure}) << "emptied, then the port's word";
    EXPECT_EQ(w.oDCFixedTextError->text(), QStringLiteral("Com1") + kPortFailure + QStringLiteral(" – ") + noWeight +
                                               QStringLiteral(" – ") + noPrinter);
    EXPECT_TRUE(label().contains(QStringLiteral("0.00 kg")));

    // The log's word comes after the others.
    w.setLogFailureMessage(noLog);
    EXPECT_TRUE(w.oDCFixedTextError->text().endsWith(noPrinter + QStringLiteral(" – ") + noLog));

    // The scale is back and answers: only the printer's word is left, and a
    // number not found leaves the line empty.
    QFile::remove(dir.file(QStringLiteral("Com1")));
    plugScale();
    const QList<Moment> seen = cycle(w, QStringLiteral("100815"), "2.00\r2.00\r2.00\r");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].errorLine, QString());
    EXPECT_EQ(w.oDCFixedTextError->text(), noPrinter);
    cycle(w, QStringLiteral("999"));
    EXPECT_EQ(w.oDCFixedTextError->text(), QString());
}

// A Label.RPT that does not parse: no label, the tour display and the error line say so.
TEST_F(LabelCycle, ABrokenTemplatePrintsNothingAndTheErrorLineSaysSo)
{
    noScale();
    dir.write(QStringLiteral("Label.RPT"), "label width=100 height=50\ntext x=abc y=1 {VNAME}\n");
    workstation::KundenOpen w(nullptr, dir.path());
    const QList<Moment> seen = cycle(w, QStringLiteral("100815"));
    ASSERT_EQ(seen.size(), 2) << "the notice is shown as ever";
    EXPECT_FALSE(labelWritten());
    EXPECT_EQ(w.oDCFixedTextError->text(),
              QStringLiteral("Com1") + kPortFailure + QStringLiteral(" – ") +
                  QStringLiteral(
                      "Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt (Einzelheiten in FEHLER.LOG)"));
    EXPECT_TRUE(dir.read(QStringLiteral("FEHLER.LOG")).contains("Label.RPT"));
    EXPECT_EQ(seen[1].tourLine, QStringLiteral("815/SA1")) << "the display is filled at the notice";
    EXPECT_EQ(w.oDCFixedText2->text(), QStringLiteral("Kein Etikett")) << "and says there is no label";
    EXPECT_EQ(w.oDCFixedText2->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// The same with a FEHLER.LOG that takes no line: the error line does not
// send the administrator there, and says that the log cannot be written,
// also for a label that printed with a problem only the log would tell.
TEST_F(LabelCycle, ARendererLogThatCannotBeWrittenIsSaidInTheErrorLine)
{
    const QString noLog = QStringLiteral("FEHLER.LOG kann nicht geschrieben werden");
    const struct {
        const char* what;
        const char* label;
        const char* printLine;
    } cases[] = {
        {"a template that does not parse", "label width=100 height=50\ntext x=abc y=1 {VNAME}\n",
         "Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt"},
        {"a picture that is missing", "label width=100 height=50\nimage x=0 y=0 width=5 height=5 file=fehlt.png\n",
         "Kein Standarddrucker – Etikett als PDF in REPORT.PRN gespeichert"},
    };
    noScale();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(QStringLiteral("Label.RPT"), c.label);
        QFile::remove(dir.file(QStringLiteral("FEHLER.LOG")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("FEHLER.LOG")));
        workstation::KundenOpen w(nullptr, dir.path());
        cycle(w, QStringLiteral("100815"));
        EXPECT_EQ(w.oDCFixedTextError->text(), QStringLiteral("Com1") + kPortFailure + QStringLiteral(" – ") +
                                                   QString::fromUtf8(c.printLine) + QStringLiteral(" – ") + noLog);
        ASSERT_TRUE(QDir(dir.file(QStringLiteral("FEHLER.LOG"))).removeRecursively());
    }
}

// A scanner set to end its codes with Tab: Tab and Shift+Tab leave the
// keyboard with the hidden entry field, and the next scan still prints.
TEST_F(LabelCycle, TabAndShiftTabLeaveTheKeyboardWithTheEntryAndTheNextScanPrints)
{
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QString tourAtNotice;
    w.setSleeper([&](int ms) {
        if (ms == 1300)
            tourAtNotice = w.oDCFixedText2->text();
    });
    for (char c : {'4', '7', '1', '1'})
        QTest::keyClick(w.windowHandle(), c);
    QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
    QTest::keyClick(w.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.oDCSingleLineEdit1);
    QTest::keyClick(w.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(tourAtNotice, QStringLiteral("/SA3"));
    ASSERT_TRUE(labelWritten());
    EXPECT_TRUE(label().contains(QStringLiteral("Null Mitte"))) << qPrintable(label());
}

// A scanner reads the next parcel while the label of the last one is still
// being made. Whenever its keys are delivered (at the notice's look at the
// queue, or after the cycle), that scan is dropped whole and the operator
// is asked to scan again; it never starts a cycle inside the running one,
// never becomes a number of its own, and every label is one branch with the
// weight of its own weighing.
TEST_F(LabelCycle, ScansTypedWhileALabelIsMadeAreDroppedAndEveryLabelIsOneBranch)
{
    enum Phase { DuringWait, DuringNotice, DuringPrinting, StraddlingTheEnd, BackToBack };
    struct Case {
        const char* name;
        Phase phase;
        QString said;
    };
    const Case cases[] = {
        {"during the scale's wait", DuringWait, kScanDiscarded},
        {"during the notice", DuringNotice, kScanDiscarded},
        {"during printing", DuringPrinting, kScanDiscarded},
        {"straddling the cycle's end", StraddlingTheEnd, kScanDiscarded},
        {"three scans back to back", BackToBack,
         QStringLiteral("2 Scans während des Drucks verworfen – bitte neu scannen")},
    };
    plugScale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workstation::KundenOpen w(nullptr, dir.path());
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        CycleClock clock;
        w.setClock([&] { return clock.now(); });
        w.oDCCommEdit->Device()->setClock(portClock.now());
        const Scanner scanner{w.windowHandle()};

        int cycles = 0;
        QByteArray weight = "3.10\r";
        QStringList opened; // dialogs that opened inside a cycle
        w.setSleeper([&](int ms) {
            const bool first = cycles <= 1; // the scan ahead comes in the first cycle only
            if (ms == 1000) {
                ++cycles;
                send(w, weight);
                if (c.phase == DuringWait && cycles == 1)
                    scanner.type(QStringLiteral("100816\r"), clock.now() + 500);
                // Nothing else starts inside the cycle: not the OK button,
                // not a toolbar button.
                QTimer::singleShot(0, [&] {
                    if (QWidget* modal = QApplication::activeModalWidget()) {
                        opened << QString::fromLatin1(modal->metaObject()->className());
                        modal->close();
                    }
                });
                w.PushButton2();
                for (QAction* a : w.toolBar()->actions())
                    if (a->text() == QLatin1String("Tag"))
                        a->trigger();
            } else if (ms == 1300 && first) {
                if (c.phase == DuringNotice)
                    scanner.type(QStringLiteral("100816\r"), clock.now() + 650);
                else if (c.phase == DuringPrinting) // the moment the notice closes
                    scanner.type(QStringLiteral("100816\r"), clock.now() + 1300);
                else if (c.phase == StraddlingTheEnd)
                    scanner.type(QStringLiteral("1008"), clock.now() + 1300);
            }
            clock.slept += ms;
        });

        QFile::remove(dir.file(QStringLiteral("REPORT.PRN")));
        scanner.type(c.phase == BackToBack ? QStringLiteral("100815\r100816\r4712\r") : QStringLiteral("100815\r"),
                     clock.now());
        settle();
        if (c.phase == StraddlingTheEnd) {
            // The rest of that scan comes after the label is done.
            scanner.type(QStringLiteral("16\r"), clock.now());
            settle();
        }

        EXPECT_EQ(cycles, 1);
        EXPECT_EQ(opened, QStringList());
        EXPECT_EQ(w.oDCSingleLineEdit1->text(), QString());
        EXPECT_EQ(artp(), QStringList{QStringLiteral("100815")});
        ASSERT_TRUE(labelWritten());
        QString text = label();
        for (const char* expected : {"Korn am Markt", "Tour SA1", "3,10 kg", "100815"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
        for (const char* other : {"Korn am Bahnhof", "SA2", "Neun", "4712"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(other))) << other << "\n" << qPrintable(text);
        EXPECT_TRUE(w.oDCFixedTextError->text().endsWith(c.said)) << qPrintable(w.oDCFixedTextError->text());

        // Scanned again once the label is out, the parcel gets its own label
        // with its own weight, and the request to scan again is gone.
        weight = "4.20\r";
        QFile::remove(dir.file(QStringLiteral("REPORT.PRN")));
        scanner.type(QStringLiteral("100816\r"), clock.now());
        settle();
        EXPECT_EQ(cycles, 2);
        EXPECT_EQ(artp(), QStringList{QStringLiteral("100816")});
        ASSERT_TRUE(labelWritten());
        text = label();
        for (const char* expected : {"Korn am Bahnhof", "Tour SA2", "4,20 kg", "100816"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);
        for (const char* other : {"Korn am Markt", "SA1", "3,10"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(other))) << other << "\n" << qPrintable(text);
        EXPECT_FALSE(w.oDCFixedTextError->text().contains(QStringLiteral("verworfen")))
            << qPrintable(w.oDCFixedTextError->text());
        w.setSleeper({});
    }
}

} // namespace

namespace {

const QDate kJournalDay(2026, 3, 14);

// A journal clock that stands on one day and ticks a second per record.
station::ParcelJournal::Clock journalClock()
{
    auto now = std::make_shared<QDateTime>(QDateTime(kJournalDay, QTime(8, 0)));
    return [now] {
        const QDateTime t = *now;
        *now = now->addSecs(1);
        return t;
    };
}

// Every scan dropped while a label is made is counted in the error line and
// written to the journal as "verworfen" with its first ten characters, after
// the cycle's own record; the day's list, its PDF and its CSV show them as
// rows and count them under the tours' sums, not as parcels.
TEST_F(LabelCycle, ScansDroppedDuringALabelAreCountedJournalledAndListed)
{
    struct Case {
        const char* scans; // typed during the scale's wait
        QString said;
        QStringList finr;
    };
    const Case cases[] = {
        {"100816\r", kScanDiscarded, {QStringLiteral("100816")}},
        {"100816\r4712\r",
         QStringLiteral("2 Scans während des Drucks verworfen – bitte neu scannen"),
         {QStringLiteral("100816"), QStringLiteral("4712")}},
        {"4006381333931\r4711\r1\r",
         QStringLiteral("3 Scans während des Drucks verworfen – bitte neu scannen"),
         {QStringLiteral("4006381333"), QStringLiteral("4711"), QStringLiteral("1")}},
    };
    noScale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scans);
        TempDir list;
        QFile::remove(dir.file(QStringLiteral("JOUR2026.DBF")));
        workstation::KundenOpen w(nullptr, dir.path());
        w.setJournalClock(journalClock());
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        CycleClock clock;
        w.setClock([&] { return clock.now(); });
        const Scanner scanner{w.windowHandle()};
        w.setSleeper([&](int ms) {
            if (ms == 1000)
                scanner.type(QString::fromLatin1(c.scans), clock.now() + 500);
            clock.slept += ms;
        });
        scanner.type(QStringLiteral("100815\r"), clock.now());
        settle();
        w.setSleeper({});
        EXPECT_EQ(artp(), QStringList{QStringLiteral("100815")});
        EXPECT_TRUE(w.oDCFixedTextError->text().endsWith(c.said)) << qPrintable(w.oDCFixedTextError->text());

        const QList<station::JournalEntry> j = station::ParcelJournal(dir.path()).day(kJournalDay);
        ASSERT_EQ(j.size(), c.finr.size() + 1);
        EXPECT_EQ(j[0].finr, QStringLiteral("100815"));
        EXPECT_EQ(j[0].ergebnis, station::ParcelJournal::kPdf) << "the cycle's own record first";
        for (int i = 0; i < c.finr.size(); ++i) {
            EXPECT_EQ(j[i + 1].finr, c.finr[i]);
            EXPECT_EQ(j[i + 1].ergebnis, QStringLiteral("verworfen"));
            EXPECT_EQ(j[i + 1].liefertag, QStringLiteral("Samstag"));
            EXPECT_EQ(j[i + 1].kunr, 0);
            EXPECT_EQ(j[i + 1].tour, QString());
        }

        // The day's list: one parcel on its tour, the dropped scans beneath.
        const station::DayList day(kJournalDay, j);
        ASSERT_EQ(day.tours().size(), 1);
        EXPECT_EQ(day.tours()[0].parcels, 1);
        EXPECT_EQ(day.discarded(), c.finr.size());
        ASSERT_TRUE(day.writeCsv(list.file(QStringLiteral("t.csv"))));
        const QString csv = QString::fromUtf8(list.read(QStringLiteral("t.csv")));
        EXPECT_EQ(csv.count(QStringLiteral(";verworfen;")), c.finr.size()) << qPrintable(csv);
        for (const QString& finr : c.finr)
            EXPECT_TRUE(csv.contains(QStringLiteral(";") + finr + QStringLiteral(";;;;verworfen;"))) << qPrintable(csv);
        ASSERT_TRUE(day.writePdf(list.file(QStringLiteral("t.pdf"))));
        QProcess pdf;
        pdf.start(QStringLiteral("pdftotext"), {list.file(QStringLiteral("t.pdf")), QStringLiteral("-")});
        ASSERT_TRUE(pdf.waitForFinished(30000));
        const QString pdfText = QString::fromUtf8(pdf.readAllStandardOutput());
        EXPECT_EQ(pdfText.count(QStringLiteral("verworfen")), c.finr.size() + 1)
            << "rows and the count under the sums\n"
            << qPrintable(pdfText);

        workstation::TageslisteOpen dialog(&w, dir.path(), kJournalDay);
        const int rows = dialog.oDCTourTable->rowCount();
        ASSERT_EQ(rows, 3) << "the tour, the sum, the dropped scans";
        EXPECT_EQ(dialog.oDCTourTable->item(1, 0)->text(), QStringLiteral("Summe"));
        EXPECT_EQ(dialog.oDCTourTable->item(1, 1)->text(), QStringLiteral("1"));
        EXPECT_EQ(dialog.oDCTourTable->item(2, 0)->text(), QStringLiteral("verworfen"));
        EXPECT_EQ(dialog.oDCTourTable->item(2, 1)->text(), QString::number(c.finr.size()));
        EXPECT_EQ(dialog.oDCEntryTable->rowCount(), c.finr.size() + 1);
        EXPECT_EQ(dialog.oDCEntryTable->item(1, 5)->text(), QStringLiteral("verworfen"));
    }
}

// When the cycle begins, before the scale's wait, the window shows the new
// parcel: the last one's fields empty, only the port's word in the error
// line, painted once although nothing queued is handled; the frame's status
// bar says what the station waits for until the cycle ends.
TEST_F(LabelCycle, BeforeTheWaitTheLastParcelIsGoneAndTheStatusBarSaysWhatIsRead)
{
    struct Case {
        const char* typed;
        const char* status;
    };
    const Case cases[] = {
        {"100816", "Filiale 100816 – Gewicht wird gelesen …"},
        {"999", "Filiale 999 – Gewicht wird gelesen …"},
        {"4712  ", "Filiale 4712 – Gewicht wird gelesen …"},
    };
    plugScale();
    QMainWindow frame;
    auto* w = new workstation::KundenOpen(&frame, dir.path());
    frame.setCentralWidget(w);
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    // Paints of the tour display, with the text each one drew.
    struct PaintWatch : QObject {
        QStringList painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted << static_cast<QLabel*>(o)->text();
            return false;
        }
    } watch;
    w->oDCFixedText2->installEventFilter(&watch);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        cycle(*w, QStringLiteral("100815"), "3.10\r");
        // The last parcel on the screen; its tour display says that no
        // label went out, as the tests have no printer.
        ASSERT_FALSE(w->oDCFixedTextFName->text().isEmpty());
        ASSERT_EQ(w->oDCFixedText2->text(), QStringLiteral("Kein Etikett"));
        w->setProblem(workstation::KundenOpen::Problem::Print, QStringLiteral("alt"));
        settle();
        watch.painted.clear();

        struct AtWait {
            QStringList painted;
            QStringList fields;
            QString errorLine;
            QString status;
            QString weight;
        } at;
        w->setSleeper([&](int ms) {
            if (ms != 1000)
                return;
            // The scale answers at once; its notification stays queued.
            ASSERT_EQ(scale->send("4.20\r"), 5);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (w->oDCCommEdit->Device()->ReceiverPending() < 5 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            at.painted = watch.painted;
            QList<QLabel*> fields = panels(*w);
            fields << w->oDCFixedText2 << w->oDCFixedTextKKurz;
            for (QLabel* l : fields)
                at.fields << l->text();
            at.errorLine = w->oDCFixedTextError->text();
            at.status = frame.statusBar()->currentMessage();
            at.weight = w->oDCFixedText25->text();
        });
        w->oDCSingleLineEdit1->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_Return);
        w->setSleeper({});

        EXPECT_EQ(at.painted, QStringList{QString()}) << "painted once, empty";
        for (const QString& f : at.fields)
            EXPECT_EQ(f, QString());
        EXPECT_EQ(at.errorLine, QString()) << "the port opened: nothing to say yet";
        EXPECT_EQ(at.status, QString::fromUtf8(c.status));
        EXPECT_EQ(at.weight, QStringLiteral("0.00 kg")) << "the scale's notification was not handled";
        EXPECT_EQ(frame.statusBar()->currentMessage(), QString()) << "until the cycle ends";
    }
}

// Key event times are the window system's 32-bit milliseconds. Across
// their wrap the guard still drops exactly the scan typed during a label,
// and the scan after it prints.
TEST_F(LabelCycle, AKeyClockAcrossItsWrapDropsOnlyTheScanTypedDuringALabel)
{
    struct Case {
        const char* name;
        qint64 shift; // added to the window's clock for the key times
    };
    const qint64 wrap = qint64(1) << 32;
    const Case cases[] = {
        {"far from the wrap", 0},
        {"wraps during the scale's wait", wrap - CycleClock::base - 300},
        {"wraps during the notice", wrap - CycleClock::base - 1600},
        {"wraps between the cycle and the next scan", wrap - CycleClock::base - 2800},
    };
    plugScale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workstation::KundenOpen w(nullptr, dir.path());
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        CycleClock clock;
        w.setClock([&] { return clock.now(); });
        const Scanner scanner{w.windowHandle(), c.shift};
        int cycles = 0;
        w.setSleeper([&](int ms) {
            if (ms == 1000) {
                ++cycles;
                send(w, "3.10\r");
                if (cycles == 1)
                    scanner.type(QStringLiteral("100816\r"), clock.now() + 500);
            }
            clock.slept += ms;
        });
        scanner.type(QStringLiteral("100815\r"), clock.now());
        settle();
        EXPECT_EQ(cycles, 1);
        EXPECT_EQ(artp(), QStringList{QStringLiteral("100815")});
        EXPECT_TRUE(w.oDCFixedTextError->text().contains(kScanDiscarded)) << qPrintable(w.oDCFixedTextError->text());

        clock.slept += 1000; // the operator takes a second
        scanner.type(QStringLiteral("4712\r"), clock.now());
        settle();
        EXPECT_EQ(cycles, 2) << "the scan after the label prints";
        EXPECT_EQ(artp(), QStringList{QStringLiteral("4712")});
        EXPECT_FALSE(w.oDCFixedTextError->text().contains(QStringLiteral("verworfen")))
            << qPrintable(w.oDCFixedTextError->text());

        // And every scan after that, whichever side of the wrap its cycle began.
        for (const char* next : {"100816", "4711"}) {
            clock.slept += 1000;
            scanner.type(QString::fromLatin1(next) + u'\r', clock.now());
            settle();
            EXPECT_EQ(artp(), QStringList{QString::fromLatin1(next)});
        }
        EXPECT_EQ(cycles, 4);
        w.setSleeper({});
    }
}

// The run-time error report during a cycle (its default "Nein" ends the
// program): a scan never answers it, neither as it appears nor later, and
// the main window says afterwards that the scan was dropped; a single
// Enter that no key came just before still answers it.
TEST_F(LabelCycle, AScanNeverAnswersTheErrorReport)
{
    struct Case {
        const char* name;
        qint64 after; // milliseconds after the box appeared
        const char* keys;
        bool answered;
        bool said;
    };
    const Case cases[] = {
        {"a scan as the box appears", 0, "100816\r", false, true},
        {"a scan after the settle time", 600, "100816\r", false, true},
        {"a short code after the settle time", 600, "12\r", false, true},
        {"a lone Enter as the box appears", 100, "\r", false, false},
        {"a lone Enter after the settle time", 600, "\r", true, false},
    };
    const QString atDialog = QStringLiteral("Scan während eines Dialogs verworfen – bitte neu scannen");
    ui::MessageBox::setTestMode(false);
    qint64 keyClock = 1'000'000;
    ui::DialogKeyGuard::setClock([&] { return keyClock; });
    bool ended = false;
    ui::ErrorReport::setEndHandler([&] { ended = true; });
    ui::ErrorReport::setWorkingDirectory(dir.path());
    noScale();
    workstation::KundenOpen w(nullptr, dir.path());
    w.setJournalClock(journalClock());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    qint64 keyTime = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended = false;
        keyTime += 10'000'000;
        QFile::remove(dir.file(QStringLiteral("JOUR2026.DBF")));
        // Another program holds the branch table: the lookup fails into the report.
        QFile branches(tables::resolvePath(dir.file(QStringLiteral("FILIALE.DBF")), QStringLiteral(".DBF")));
        ASSERT_TRUE(branches.open(QIODevice::ReadOnly));
        bool boxOpenAfterKeys = false;
        bool boxSeen = false;
        w.setSleeper([&](int ms) {
            if (ms != 1000)
                return;
            ASSERT_EQ(::flock(branches.handle(), LOCK_EX | LOCK_NB), 0);
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ::flock(branches.handle(), LOCK_UN);
                if (!box)
                    return;
                boxSeen = true;
                keyClock += c.after;
                Scanner{box->windowHandle()}.type(QString::fromLatin1(c.keys), keyTime);
                settle();
                boxOpenAfterKeys = box->isVisible();
                if (boxOpenAfterKeys)
                    box->button(QMessageBox::Yes)->click();
            });
        });
        w.oDCSingleLineEdit1->setText(QStringLiteral("100815"));
        QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
        w.setSleeper({});
        branches.close();
        keyClock += 10'000;

        ASSERT_TRUE(boxSeen);
        EXPECT_EQ(boxOpenAfterKeys, !c.answered);
        EXPECT_EQ(ended, c.answered) << "only a lone Enter after the settle time says \"Nein\"";
        EXPECT_EQ(w.oDCFixedTextError->text().contains(atDialog), c.said) << qPrintable(w.oDCFixedTextError->text());
        const QList<station::JournalEntry> j = station::ParcelJournal(dir.path()).day(kJournalDay);
        ASSERT_EQ(j.size(), c.said ? 1 : 0);
        if (c.said) {
            EXPECT_EQ(j[0].ergebnis, QStringLiteral("verworfen"));
            EXPECT_EQ(j[0].finr, QString::fromLatin1(c.keys).chopped(1));
        }
    }
    ui::ErrorReport::setEndHandler({});
    ui::DialogKeyGuard::setClock({});
    ui::MessageBox::setTestMode(true);
}

} // namespace
