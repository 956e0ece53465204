// The label cycle and the reprint on the real main window, in a frame with
// its status bar, against a CUPS server of the test's own
// (cups_label_cycle_test.sh starts it and names it in ETK_TEST_CUPS_SERVER):
// the queue ETK_KEEP keeps each job as job_ID.pdf in a folder of each test
// under ETK_TEST_CUPS_OUT, ETK_SLOW does the same once the test releases
// the jobs, the queue ETK_EMPTY runs out of paper at its first job and
// stops. What the
// large tour display, the red line and the journal say for each way a
// cycle can end without a label, and what F8 says and asks.

#include "report/PrinterState.h"
#include "station/FirstStart.h"
#include "station/ParcelJournal.h"
#include "tables/DBServer.h"
#include "tests/support/StationTables.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using station::JournalEntry;
using station::ParcelJournal;
using workstation::KundenOpen;

const QString kKeep = QStringLiteral("ETK_KEEP");
const QString kEmpty = QStringLiteral("ETK_EMPTY");
const QString kSlow = QStringLiteral("ETK_SLOW");
const QString kBrokenTemplate =
    QStringLiteral("Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt (Einzelheiten in FEHLER.LOG)");
const QString kNoPrinter = QStringLiteral("Kein Standarddrucker – Etikett als PDF in REPORT.PRN gespeichert");
const QDate kDay(2026, 3, 14);

// A Unix socket that takes connections and never answers: a CUPS that hangs.
class SilentServer {
public:
    explicit SilentServer(const QString& path) : m_path(path.toLocal8Bit())
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, m_path.constData(), sizeof addr.sun_path);
        m_ok =
            m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_ok = false;
};

// Points this process's CUPS clients (libcups and Qt's printer support) at
// another server for one scope.
class CupsServer {
public:
    explicit CupsServer(const QByteArray& server) : m_before(qgetenv("CUPS_SERVER")) { use(server); }
    ~CupsServer() { use(m_before); }

private:
    static void use(const QByteArray& server)
    {
        qputenv("CUPS_SERVER", server);
        cupsSetServer(nullptr); // read again from the environment
    }
    QByteArray m_before;
};

class PrinterCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ETK_TEST_CUPS_SERVER"))
            GTEST_SKIP() << "runs under cups_label_cycle_test.sh, with a CUPS server of its own";
        // This test's own folder for the jobs, written by the backends.
        out = QDir(QString::fromLocal8Bit(qgetenv("ETK_TEST_CUPS_OUT")))
                  .filePath(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(QDir().mkpath(out));
        QFile(out).setPermissions(QFileDevice::Permissions(0x7777));
        lp({QStringLiteral("lpadmin"), QStringLiteral("-p"), kKeep, QStringLiteral("-v"),
            QStringLiteral("keep:") + out});
        lp({QStringLiteral("lpadmin"), QStringLiteral("-p"), kEmpty, QStringLiteral("-v"),
            QStringLiteral("paperout:") + out});
        lp({QStringLiteral("lpadmin"), QStringLiteral("-p"), kSlow, QStringLiteral("-v"),
            QStringLiteral("hold:") + out});
        ui::MessageBox::setTestMode(true);
        ui::MessageBox::clearShown();
        station::FirstStart(dir.path()).run();
        fixture::appendCustomers(dir.file(QStringLiteral("KUNDEN.DBF")),
                                 {{12, "Bäckerei Korn", "Mühlenweg 3", "50667", "Köln", 3, "KORN"}});
        QList<fixture::BranchRecord> branches;
        for (const char* finr : {"100815", "100816"}) {
            fixture::BranchRecord b{QStringLiteral("12"), QString::fromLatin1(finr), QStringLiteral("Filiale")};
            b.more = {{QStringLiteral("TSA"), QStringLiteral(" T") + QString::fromLatin1(finr).right(1)}};
            branches << b;
        }
        fixture::appendBranches(dir.file(QStringLiteral("FILIALE.DBF")), branches);
        fixture::indexForLookup(dir.path());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ETK_SOURCE_DIR "/report/Label.RPT"), dir.file(QStringLiteral("Label.RPT"))));
        workstation::setLiefertag(QStringLiteral("Samstag"));
        setting("EINST2", 0); // no wait for the scale
        // "Com1" leads nowhere: the cycle goes on without a scale.
        ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("no-such-device")), dir.file(QStringLiteral("Com1"))));

        w = std::make_unique<KundenOpen>(&frame, dir.path());
        frame.setCentralWidget(w.get());
        auto now = std::make_shared<QDateTime>(QDateTime(kDay, QTime(8, 0)));
        w->setJournalClock([now] {
            const QDateTime t = *now;
            *now = now->addSecs(1);
            return t;
        });
        // The weight as the receiving control shows it at the notice.
        w->setSleeper([this](int ms) {
            if (ms == 1300)
                w->setWeightText(QStringLiteral("12.34 kg"));
        });
        frame.show();
        QApplication::setActiveWindow(&frame);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        lp({QStringLiteral("cupsenable"), kKeep});
        lp({QStringLiteral("cupsaccept"), kKeep});
        lp({QStringLiteral("lpadmin"), QStringLiteral("-d"), kKeep});
    }
    void TearDown() override
    {
        if (w)
            frame.takeCentralWidget();
        w.reset();
    }

    void setting(const char* table, qint64 ccc) const
    {
        tables::DBServer s(dir.file(QString::fromLatin1(table) + QStringLiteral(".DBF")));
        s.FieldPut(QStringLiteral("CCC"), ccc);
        s.Close();
    }
    // A CUPS command on the test's own server.
    static void lp(const QStringList& command)
    {
        QProcess p;
        p.start(command.first(), command.mid(1));
        ASSERT_TRUE(p.waitForFinished(30000)) << qPrintable(command.join(u' '));
        ASSERT_EQ(p.exitCode(), 0) << qPrintable(command.join(u' ')) << ": " << p.readAllStandardError().constData();
    }

    void scan(const char* number) const
    {
        w->oDCSingleLineEdit1->setText(QString::fromLatin1(number));
        QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_Return);
    }
    void f8() const { QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_F8); }

    // CUPS's ids of the jobs the keeping queue took in this test, once
    // there are expected of them.
    QList<int> kept(int expected) const
    {
        QList<int> jobs;
        (void)QTest::qWaitFor( // the caller checks how many came
            [&] {
                jobs.clear();
                for (const QString& f : QDir(out).entryList({QStringLiteral("job_*.pdf")}, QDir::Files))
                    jobs << f.section(u'_', 1).section(u'.', 0, 0).toInt();
                std::sort(jobs.begin(), jobs.end());
                return jobs.size() >= expected;
            },
            30000);
        return jobs;
    }
    QString tour() const { return w->oDCFixedText2->text(); }
    bool tourRed() const { return w->oDCFixedText2->palette().color(QPalette::WindowText) == QColor(Qt::red); }
    QString errorLine() const { return w->oDCFixedTextError->text(); }
    QString status() const { return frame.statusBar()->currentMessage(); }
    JournalEntry lastRecord() const
    {
        const QList<JournalEntry> day = ParcelJournal(dir.path()).day(kDay);
        return day.isEmpty() ? JournalEntry{} : day.last();
    }
    int records() const { return int(ParcelJournal(dir.path()).day(kDay).size()); }

    TempDir dir;
    QString out;
    QMainWindow frame;
    std::unique_ptr<KundenOpen> w;
};

const QString kPortFailure = QStringLiteral("Com1-Port kann nicht geöffnet werden, bitte Neustart!");

// Each way a cycle that found its branch can end: only a label on a working
// printer shows the tour (in black); every other end shows "Kein Etikett"
// in red, the red line says why, and the journal says what happened.
TEST_F(PrinterCycle, OnlyALabelOnAWorkingPrinterShowsTheTour)
{
    struct Case {
        const char* name;
        std::function<void()> arrange; // the printer or the template for this cycle
        QString tour;
        QString printerWords; // the red line after the port's message
        QString ergebnis;
        QString drucker;
        bool job; // the keeping queue got one
        bool reportPrn;
    };
    const QByteArray goodTemplate = dir.read(QStringLiteral("Label.RPT"));
    const Case cases[] = {
        {"a working printer", [] {}, QStringLiteral("815/T5"), QString(), ParcelJournal::kPrinted, kKeep, true, false},
        {"a stopped queue",
         [&] {
             lp({QStringLiteral("cupsdisable"), kKeep});
         },
         QStringLiteral("Kein Etikett"), QStringLiteral("Drucker ETK_KEEP angehalten – kein Etikett gedruckt"),
         ParcelJournal::kPrinterStopped, kKeep, false, false},
        {"a stopped queue with the operator's reason",
         [&] {
             lp({QStringLiteral("cupsdisable"), QStringLiteral("-r"), QStringLiteral("Rolle leer"), kKeep});
         },
         QStringLiteral("Kein Etikett"),
         QStringLiteral("Drucker ETK_KEEP angehalten: Rolle leer – kein Etikett gedruckt"),
         ParcelJournal::kPrinterStopped, kKeep, false, false},
        {"a queue refusing jobs",
         [&] {
             lp({QStringLiteral("cupsreject"), kKeep});
         },
         QStringLiteral("Kein Etikett"),
         QStringLiteral("Drucker ETK_KEEP nimmt keine Aufträge an – kein Etikett gedruckt"),
         ParcelJournal::kPrinterStopped, kKeep, false, false},
        {"a broken template",
         [&] { dir.write(QStringLiteral("Label.RPT"), "label width=100 height=50\ntext x=abc y=1 {VNAME}\n"); },
         QStringLiteral("Kein Etikett"), kBrokenTemplate, ParcelJournal::kBrokenTemplate, kKeep, false, false},
        {"a barcode that does not fit",
         [&] {
             dir.write(QStringLiteral("Label.RPT"), "label width=100 height=50\nbarcode x=1 y=1 width=3 height=10 "
                                                    "symbology=CODE128 value=\"{ARTP.FINR:trim}\"\n");
         },
         QStringLiteral("Kein Etikett"),
         QStringLiteral("Strichcode passt nicht in sein Feld – kein Etikett gedruckt (Einzelheiten in FEHLER.LOG)"),
         ParcelJournal::kBrokenTemplate, kKeep, false, false},
        {"the printer back", [] {}, QStringLiteral("815/T5"), QString(), ParcelJournal::kPrinted, kKeep, true, false},
    };
    int jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(QStringLiteral("Label.RPT"), goodTemplate);
        lp({QStringLiteral("cupsenable"), kKeep});
        lp({QStringLiteral("cupsaccept"), kKeep});
        c.arrange();
        scan("100815");
        EXPECT_EQ(tour(), c.tour);
        EXPECT_EQ(tourRed(), c.tour == QLatin1String("Kein Etikett"));
        EXPECT_EQ(errorLine(),
                  c.printerWords.isEmpty() ? kPortFailure : kPortFailure + QStringLiteral(" – ") + c.printerWords);
        const JournalEntry r = lastRecord();
        EXPECT_EQ(r.ergebnis, c.ergebnis);
        EXPECT_EQ(r.drucker, c.drucker);
        EXPECT_EQ(r.finr, QStringLiteral("100815"));
        EXPECT_EQ(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))), c.reportPrn);
        if (c.job)
            ++jobs;
    }
    // The queue got the labels of the working printer and nothing else:
    // CUPS numbers every job it is handed, so a job of a refused cycle
    // would show as a gap.
    const QList<int> ids = kept(jobs);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[1], ids[0] + 1);
    lp({QStringLiteral("cupsenable"), kKeep});
    lp({QStringLiteral("cupsaccept"), kKeep});

    // A CUPS that does not answer counts as no printer: the label is kept
    // in REPORT.PRN, which is no label on a printer either.
    const QString socket = dir.file(QStringLiteral("silent.sock"));
    SilentServer silent(socket);
    ASSERT_TRUE(silent.ok());
    {
        const CupsServer hanging(socket.toLocal8Bit());
        scan("100816");
    }
    EXPECT_EQ(tour(), QStringLiteral("Kein Etikett"));
    EXPECT_TRUE(tourRed());
    EXPECT_EQ(errorLine(), kPortFailure + QStringLiteral(" – ") + kNoPrinter);
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kPdf);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))));
}

// Out of paper: CUPS learns it only from the job that reaches the empty
// printer, which then waits in the stopped queue. The next label is not
// sent, the red line says why and names the label still waiting.
TEST_F(PrinterCycle, APrinterOutOfPaperGetsNoFurtherLabelAndTheWaitingOneIsNamed)
{
    lp({QStringLiteral("lpadmin"), QStringLiteral("-d"), kEmpty});
    scan("100815");
    EXPECT_EQ(tour(), QStringLiteral("815/T5"));
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kPrinted);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return report::PrinterState::query(kEmpty).state == report::PrinterState::Stopped; }, 30000))
        << "the backend stops its queue";

    const QString stopped = QStringLiteral("Drucker ETK_EMPTY Papier leer: Kein Papier – kein Etikett gedruckt");
    const QString waiting = QStringLiteral("Etikett Filiale 100815 wartet noch im Drucker ETK_EMPTY");
    scan("100816");
    EXPECT_EQ(tour(), QStringLiteral("Kein Etikett"));
    EXPECT_TRUE(tourRed());
    EXPECT_EQ(errorLine(), kPortFailure + QStringLiteral(" – ") + stopped + QStringLiteral(" – ") + waiting);
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kPrinterStopped);
    EXPECT_EQ(lastRecord().finr, QStringLiteral("100816"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))));

    // Nor does a reprint go there (the last cycle printed nothing: asked first).
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    f8();
    EXPECT_EQ(errorLine(), kPortFailure + QStringLiteral(" – ") + stopped + QStringLiteral(" – ") + waiting);
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kPrinterStopped);
    EXPECT_EQ(lastRecord().finr, QStringLiteral("100815"));
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(QDir(out).entryList({QStringLiteral("stopped_*")}, QDir::Files).size(), 1)
        << "the stopped queue was handed one job only";
    ui::MessageBox::clearShown();
    lp({QStringLiteral("cancel"), QStringLiteral("-a"), kEmpty});
}

// A printer that is slow but fine: the label still printing when the next
// one is due is named, and the next label goes out behind it.
TEST_F(PrinterCycle, ALabelStillPrintingIsNamedAndTheNextOneFollowsIt)
{
    lp({QStringLiteral("lpadmin"), QStringLiteral("-d"), kSlow});
    scan("100815");
    ASSERT_EQ(lastRecord().ergebnis, ParcelJournal::kPrinted);
    scan("100816");
    EXPECT_EQ(tour(), QStringLiteral("816/T6"));
    EXPECT_FALSE(tourRed());
    EXPECT_EQ(errorLine(), kPortFailure + QStringLiteral(" – ") +
                               QStringLiteral("Etikett Filiale 100815 wartet noch im Drucker ETK_SLOW"));
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kPrinted);

    // Once both are out, nothing waits any more.
    QFile release(QDir(out).filePath(QStringLiteral("release")));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    EXPECT_EQ(kept(2).size(), 2);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return report::PrinterState::query(kSlow).state == report::PrinterState::Idle; }, 30000));
    scan("100815");
    EXPECT_EQ(errorLine(), kPortFailure);
    EXPECT_EQ(kept(3).size(), 3);
}

// F8 says in the status bar what it printed, with the weight as printed;
// after a number that found no branch it asks first, and "Nein" prints
// nothing.
TEST_F(PrinterCycle, TheReprintSaysWhatItPrintedAndAsksAfterACycleWithoutALabel)
{
    scan("100815");
    ASSERT_EQ(lastRecord().ergebnis, ParcelJournal::kPrinted);
    ASSERT_EQ(lastRecord().gewicht, QStringLiteral("12.34 kg"));
    EXPECT_EQ(status(), QString());

    const QString done = QStringLiteral("Nachdruck: Filiale 100815, 12.34 kg");
    f8(); // right after the label: no question
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
    EXPECT_EQ(status(), done);
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kReprint);
    EXPECT_EQ(lastRecord().gewicht, QStringLiteral("12.34 kg"));
    EXPECT_EQ(kept(2).size(), 2);

    scan("999"); // not found: the screen shows "Fehler", not that label
    ASSERT_EQ(tour(), QStringLiteral("Fehler"));
    EXPECT_FALSE(tourRed());
    EXPECT_EQ(status(), QString()) << "a new cycle ends the reprint's word";

    struct Case {
        QMessageBox::StandardButton answer;
        bool printed;
    };
    for (const Case& c : {Case{QMessageBox::No, false}, Case{QMessageBox::Yes, true}}) {
        SCOPED_TRACE(c.printed ? "Ja" : "Nein");
        ui::MessageBox::clearShown();
        const int before = records();
        ui::MessageBox::setNextAnswer(c.answer);
        f8();
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_EQ(ui::MessageBox::shown().first().text,
                  QStringLiteral("Letztes Etikett (Filiale 100815) nachdrucken?"));
        EXPECT_EQ(records(), before + (c.printed ? 1 : 0));
        EXPECT_EQ(status(), c.printed ? done : QString());
        EXPECT_EQ(tour(), QStringLiteral("Fehler"));
        // Once the window system's activations have gone through.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w->oDCSingleLineEdit1; }, 5000))
            << "the next scan lands in the entry";
    }
    EXPECT_EQ(kept(3).size(), 3) << "one more job, for the answer Ja";
    EXPECT_EQ(lastRecord().ergebnis, ParcelJournal::kReprint);
    ui::MessageBox::clearShown();

    // Its default is "Nein": nothing printed.
    const int before = records();
    f8();
    EXPECT_EQ(records(), before);
    ui::MessageBox::clearShown();
}

} // namespace
