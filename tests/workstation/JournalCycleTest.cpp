// A day at the station as the journal sees it: labels on a printer, kept as
// PDF without one, numbers not found, a broken template and reprints, each
// leaving its record in JOURyyyy.DBF; the reprint sends the very document the
// last label was; and the day's list opened from the menu saves its files.

#include "report/PrinterRoute.h"
#include "resources/GSMENU.h"
#include "station/FirstStart.h"
#include "station/ParcelJournal.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/KeyBurst.h"
#include "tests/support/TempDir.h"
#include "ui/DialogKeyGuard.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"
#include "workstation/TageslisteOpen.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/file.h>

#include <memory>

namespace {

using namespace workstation;
using station::FirstStart;
using ui::MessageBox;

const QDate kDay(2026, 3, 14);

class JournalCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBox::setTestMode(true);
        MessageBox::clearShown();
        FirstStart(dir.path()).run();
        setLiefertag(QStringLiteral("Samstag"));
        customer(12, "KORN");
        branch("12", "100815", " T7 ");
        branch("12", "4711", "T2");
        branch("77", "200", "T9"); // customer 77 does not exist
        index();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ETK_SOURCE_DIR "/report/Label.RPT"), dir.file(QStringLiteral("Label.RPT"))));
        report::PrinterRoute::restore();
    }
    void TearDown() override { report::PrinterRoute::restore(); }

    void customer(qint64 kunr, const char* kurz) const
    {
        tables::DBServer t(dir.file(QStringLiteral("KUNDEN.DBF")));
        t.Append();
        t.FieldPut(QStringLiteral("KUNR"), kunr);
        t.FieldPut(QStringLiteral("NAME"), QStringLiteral("Bäckerei Korn"));
        t.FieldPut(QStringLiteral("LANGFINR"), qint64(3));
        t.FieldPut(QStringLiteral("KURZ"), QString::fromLatin1(kurz));
        t.Close();
    }
    void branch(const char* kunr, const char* finr, const char* tour) const
    {
        tables::DBServer t(dir.file(QStringLiteral("FILIALE.DBF")));
        t.Append();
        t.FieldPut(QStringLiteral("KUNR"), QString::fromLatin1(kunr));
        t.FieldPut(QStringLiteral("FINR"), QString::fromLatin1(finr));
        t.FieldPut(QStringLiteral("NAME"), QStringLiteral("Filiale ") + QString::fromLatin1(finr));
        t.FieldPut(QStringLiteral("TSA"), QString::fromLatin1(tour));
        t.Close();
    }
    void index() const
    {
        tables::DBUseArea(dir.file(QStringLiteral("KUNDEN.DBF")));
        tables::DBCreateIndex(dir.file(QStringLiteral("KU1")), QStringLiteral("KUNR"));
        tables::DBCloseArea();
        tables::DBUseArea(dir.file(QStringLiteral("FILIALE.DBF")));
        tables::DBCreateIndex(dir.file(QStringLiteral("FI5")), QStringLiteral("FINR"));
        tables::DBCloseArea();
    }

    // The window with the waits skipped and the journal's clock at 08:00
    // of the fixture day, a second further at every record.
    std::unique_ptr<KundenOpen> window()
    {
        auto w = std::make_unique<KundenOpen>(nullptr, dir.path());
        w->setSleeper([this](int ms) {
            if (duringCycle)
                duringCycle(ms);
        });
        auto now = std::make_shared<QDateTime>(QDateTime(kDay, QTime(8, 0)));
        w->setJournalClock([now] {
            const QDateTime t = *now;
            *now = now->addSecs(1);
            return t;
        });
        w->show();
        QApplication::setActiveWindow(w.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    static void scan(KundenOpen& w, const char* number)
    {
        // Keys straight to the entry field, without the window system's
        // time stamps (the test's are not on any clock the guard can relate).
        for (const char* c = number; *c; ++c)
            QTest::keyClick(w.oDCSingleLineEdit1, *c);
        QTest::keyClick(w.oDCSingleLineEdit1, Qt::Key_Return);
    }
    // A printer of our own, taking every document into sent.
    void divert(bool takes = true)
    {
        report::PrinterRoute::divert(QStringLiteral("Etiketten"), 203,
                                     [this, takes](const QString& printer, const QByteArray& pdf, const QString&) {
                                         if (takes)
                                             sent << qMakePair(printer, pdf);
                                         return takes;
                                     });
    }
    QList<JournalEntry> journal() const { return ParcelJournal(dir.path()).day(kDay); }

    TempDir dir;
    std::function<void(int)> duringCycle;
    QList<QPair<QString, QByteArray>> sent;
};

TEST_F(JournalCycle, EveryCycleAndReprintLeavesItsRecordAndTheReprintSendsTheSameDocument)
{
    auto w = window();

    // Nothing printed yet: F8 says so and writes nothing.
    QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_F8);
    EXPECT_TRUE(w->oDCFixedTextError->text().contains(QStringLiteral("Noch kein Etikett gedruckt")))
        << w->oDCFixedTextError->text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("JOUR2026.DBF"))));

    divert();
    scan(*w, "100815"); // 1: on the printer
    ASSERT_EQ(sent.size(), 1);
    QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_F8); // 2: reprint on the printer
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].second, sent[0].second) << "the reprint sends the document of the label";

    report::PrinterRoute::restore();
    scan(*w, "4711"); // 3: no printer, kept as PDF
    const QByteArray kept = dir.read(QStringLiteral("REPORT.PRN"));
    ASSERT_TRUE(kept.startsWith("%PDF"));
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("REPORT.PRN"))));
    divert(false);
    scan(*w, "100815"); // 4: a printer that refuses: PDF
    EXPECT_TRUE(dir.read(QStringLiteral("REPORT.PRN")).startsWith("%PDF"));
    report::PrinterRoute::restore();
    scan(*w, "999"); // 5: no such branch
    scan(*w, "200"); // 6: no such customer

    // 7: the toolbar's Nachdruck, after cycles that printed nothing: the
    //    last label that came out (4), byte for byte where a label goes now.
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("REPORT.PRN"))));
    scan(*w, "4711");
    const QByteArray third = dir.read(QStringLiteral("REPORT.PRN"));
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("REPORT.PRN"))));
    QAction* reprint = nullptr;
    for (QAction* a : w->toolBar()->actions())
        if (a->text() == QLatin1String("Nachdruck"))
            reprint = a;
    ASSERT_NE(reprint, nullptr);
    reprint->trigger(); // 8: reprint as PDF
    EXPECT_EQ(dir.read(QStringLiteral("REPORT.PRN")), third) << "the very pages of the last label";

    // 9: a broken template prints nothing; the last label stays the one to reprint.
    dir.write(QStringLiteral("Label.RPT"), "kein Etikett\n{{{\n");
    scan(*w, "100815");
    // 10: F8 pressed while a cycle runs is dropped like any other key.
    duringCycle = [&](int) { QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_F8); };
    scan(*w, "999");
    duringCycle = nullptr;
    QTest::keyClick(w->oDCSingleLineEdit1, Qt::Key_Return);

    const QList<JournalEntry> j = journal();
    struct Expected {
        const char* zeit;
        const char* finr;
        qint64 kunr;
        const char* tour;
        const char* drucker;
        const char* ergebnis;
    };
    const Expected expected[] = {
        {"08:00:00", "100815", 12, "T7", "Etiketten", "gedruckt"},
        {"08:00:01", "100815", 12, "T7", "Etiketten", "Nachdruck"},
        {"08:00:02", "4711", 12, "T2", "REPORT.PRN", "PDF"},
        {"08:00:03", "100815", 12, "T7", "REPORT.PRN", "PDF"},
        {"08:00:04", "999", 0, "", "", "nicht gefunden"},
        {"08:00:05", "200", 77, "", "", "nicht gefunden"},
        {"08:00:06", "4711", 12, "T2", "REPORT.PRN", "PDF"},
        {"08:00:07", "4711", 12, "T2", "REPORT.PRN", "Nachdruck"},
        {"08:00:08", "100815", 12, "T7", "REPORT.PRN", "Vorlage fehlerhaft"},
        {"08:00:09", "999", 0, "", "", "nicht gefunden"},
        // 10's F8 and the Enter after it: dropped together, written down as such.
        {"08:00:10", "", 0, "", "", "verworfen"},
    };
    ASSERT_EQ(j.size(), qsizetype(std::size(expected)));
    for (int i = 0; i < j.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(j[i].datum, QStringLiteral("14.03.2026"));
        EXPECT_EQ(j[i].zeit, QString::fromLatin1(expected[i].zeit));
        EXPECT_EQ(j[i].liefertag, QStringLiteral("Samstag"));
        EXPECT_EQ(j[i].finr, QString::fromLatin1(expected[i].finr));
        EXPECT_EQ(j[i].kunr, expected[i].kunr);
        EXPECT_EQ(j[i].tour, QString::fromLatin1(expected[i].tour));
        EXPECT_EQ(j[i].drucker, QString::fromLatin1(expected[i].drucker));
        EXPECT_EQ(j[i].ergebnis, QString::fromLatin1(expected[i].ergebnis));
        // Without a scale the label carries the weight the cycle starts from.
        if (QByteArray(expected[i].ergebnis) != "nicht gefunden" && QByteArray(expected[i].ergebnis) != "verworfen") {
            EXPECT_EQ(j[i].gewicht, QStringLiteral("0.00 kg"));
        }
    }
}

TEST_F(JournalCycle, TheDaysListFromTheMenuShowsTheDayAndSavesItIntoThePickedFolder)
{
    auto w = window();
    scan(*w, "100815");
    scan(*w, "4711");
    scan(*w, "999");

    TempDir target;
    QStringList asked;
    TageslisteOpen::setFolderPicker([&](QWidget*, const QString& start) {
        asked << start;
        return target.path();
    });
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TageslisteOpen*>(QApplication::activeModalWidget());
        if (!list) {
            ADD_FAILURE() << "no day's list";
            return;
        }
        EXPECT_EQ(list->windowTitle(), QStringLiteral("Tagesliste"));
        EXPECT_EQ(list->oDCDateEdit1->date(), kDay) << "today at first";
        EXPECT_EQ(list->oDCEntryTable->rowCount(), 3);
        EXPECT_EQ(list->oDCEntryTable->item(0, 5)->text(), QStringLiteral("PDF"));
        EXPECT_EQ(list->oDCEntryTable->item(2, 5)->text(), QStringLiteral("nicht gefunden"));
        // T2 and T7 with a parcel each, then the sum.
        ASSERT_EQ(list->oDCTourTable->rowCount(), 3);
        EXPECT_EQ(list->oDCTourTable->item(0, 0)->text(), QStringLiteral("T2"));
        EXPECT_EQ(list->oDCTourTable->item(1, 0)->text(), QStringLiteral("T7"));
        EXPECT_EQ(list->oDCTourTable->item(2, 1)->text(), QStringLiteral("2"));

        list->oCCPushButton2->click();
        EXPECT_EQ(list->lastSaved(), target.file(QStringLiteral("Tagesliste_2026-03-14.csv")));
        list->oCCPushButton1->click();
        EXPECT_EQ(list->lastSaved(), target.file(QStringLiteral("Tagesliste_2026-03-14.pdf")));

        list->oDCDateEdit1->setDate(kDay.addDays(-1));
        EXPECT_EQ(list->oDCEntryTable->rowCount(), 0) << "another day, other records";
        checked = true;
        list->oCCPushButton3->click();
    });
    w->menu()->send(21609);
    TageslisteOpen::setFolderPicker({});
    EXPECT_TRUE(checked);
    EXPECT_EQ(asked, (QStringList{dir.path(), target.path()})) << "the station directory first, then the folder chosen";
    EXPECT_TRUE(target.read(QStringLiteral("Tagesliste_2026-03-14.csv")).contains("100815"));
    EXPECT_TRUE(target.read(QStringLiteral("Tagesliste_2026-03-14.pdf")).startsWith("%PDF"));
}

// A journal that cannot be written (another program holds it, a full
// disk) after the label was printed: the error line and FEHLER.LOG say so,
// no box stops the station, and the next label prints.
TEST_F(JournalCycle, AJournalThatCannotBeWrittenIsSaidInTheErrorLineWithoutABox)
{
    ui::ErrorReport::setWorkingDirectory(dir.path());
    auto w = window();
    divert();
    scan(*w, "100815"); // creates the journal
    QFile other(dir.file(QStringLiteral("JOUR2026.DBF")));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);
    ui::MessageBox::clearShown();
    scan(*w, "4711");
    EXPECT_EQ(sent.size(), 2) << "the label went out";
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty()) << "no box";
    EXPECT_TRUE(w->oDCFixedTextError->text().endsWith(
        QStringLiteral("Paketjournal JOUR2026.DBF kann nicht geschrieben werden (Einzelheiten in FEHLER.LOG)")))
        << w->oDCFixedTextError->text().toStdString();
    EXPECT_TRUE(dir.read(QStringLiteral("FEHLER.LOG")).contains("JOUR2026.DBF"));
    // With FEHLER.LOG unwritable too the line does not send anyone there,
    // and ends with the log's own word.
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("FEHLER.LOG")), dir.file(QStringLiteral("FEHLER.ALT"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("FEHLER.LOG")));
    scan(*w, "4711");
    EXPECT_EQ(sent.size(), 3) << "the label went out";
    EXPECT_TRUE(w->oDCFixedTextError->text().endsWith(
        QStringLiteral("Paketjournal JOUR2026.DBF kann nicht geschrieben werden – FEHLER.LOG kann nicht geschrieben "
                       "werden")))
        << w->oDCFixedTextError->text().toStdString();
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("FEHLER.LOG"))).removeRecursively());
    other.close();
    scan(*w, "4711");
    EXPECT_EQ(sent.size(), 4);
    EXPECT_FALSE(w->oDCFixedTextError->text().contains(QStringLiteral("Paketjournal")));
    EXPECT_EQ(journal().size(), 2) << "the first and the last label";
    report::PrinterRoute::restore();
}

// A scan at a station dialog with an entry field, the day's list: its
// first keys typed into the date are taken out again once the burst shows,
// the rest with its Enter is dropped, the dialog stays; the main window
// says so afterwards.
TEST_F(JournalCycle, AScanAtTheDaysListChangesNothingThereAndIsSaidAfterwards)
{
    struct Case {
        const char* name;
        qint64 after;
        const char* keys;
    };
    const Case cases[] = {
        {"as it appears", 0, "1503\r"},
        {"after the settle time", 600, "1503\r"},
        {"two scans after the settle time", 600, "1503\r2411\r"},
    };
    qint64 keyClock = 1'000'000;
    ui::DialogKeyGuard::setClock([&] { return keyClock; });
    auto w = window();
    quint64 keyTime = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyTime += 1'000'000;
        bool openAfterKeys = false;
        QDate dateAfterKeys;
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<TageslisteOpen*>(QApplication::activeModalWidget());
            if (!list)
                return;
            QApplication::setActiveWindow(list);
            list->oDCDateEdit1->setFocus();
            keyClock += c.after;
            keyTime = postKeys(list->windowHandle(), QString::fromLatin1(c.keys), keyTime);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            openAfterKeys = list->isVisible();
            dateAfterKeys = list->oDCDateEdit1->date();
            list->oCCPushButton3->click();
        });
        w->menu()->send(21609);
        keyClock += 10'000;
        EXPECT_TRUE(openAfterKeys);
        EXPECT_EQ(dateAfterKeys, kDay) << "the date as it was";
        const int scans = int(QString::fromLatin1(c.keys).count(u'\r'));
        const QString said =
            scans == 1 ? QStringLiteral("Scan während eines Dialogs verworfen – bitte neu scannen")
                       : QStringLiteral("%1 Scans während eines Dialogs verworfen – bitte neu scannen").arg(scans);
        EXPECT_TRUE(w->oDCFixedTextError->text().endsWith(said)) << w->oDCFixedTextError->text().toStdString();
        EXPECT_EQ(w->oDCFixedTextError->text().count(QStringLiteral("verworfen")), 1);
        // The next cycle starts the line afresh.
        scan(*w, "999");
        EXPECT_FALSE(w->oDCFixedTextError->text().contains(QStringLiteral("verworfen")));
    }
    ui::DialogKeyGuard::setClock({});
}

} // namespace
