/*
 * Runs the program's start, and the separate station check, inside the test process on a fresh
 * temporary directory. Start() and Check() return only when their windows are done, so each test
 * plants its work beforehand: a zero timer reaches the weekday dialog from within the running
 * event loop, and the shown callbacks look at the window and queue its closing. What they note in
 * local variables is checked after the call has returned. The weekday, the message box's test
 * mode, the end handler and the key clock outlive a single App, so tests set them before a run or
 * put them back after it.
 */
#include "maintenance/StationCheck.h"
#include "maintenance/StationLock.h"
#include "shell/StandardShellWindow.h"
#include "startup/App.h"
#include "station/ParcelJournal.h"
#include "tables/Engine.h"
#include "tests/support/KeyBurst.h"
#include "tests/support/TempDir.h"
#include "ui/DialogKeyGuard.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// What the program looked like at each step of its start.
struct Seen {
    // Each flag starts at the value that fails its check, so a dialog or shell that never appears
    // cannot pass unnoticed; that is why maximised alone starts as true.
    bool dialogFirst = false;
    bool tablesBeforeDialog = false;
    bool noOtherWindow = false;
    bool shellShown = false;
    QString caption;
    QString weekday;
    QString weight;
    bool maximised = true;
    QString decimalPoint;
    QString germanCancel;
};

// Runs one complete start and returns what was seen on the way. With weiter true the dialog is
// confirmed by its button, otherwise it is closed; the shell is expected to follow in both cases.
Seen startProgram(const TempDir& dir, bool weiter)
{
    Seen seen;
    startup::App app(dir.path());
    // The fixed Friday makes the outcome independent of the real date: the dialog then proposes
    // the following day, Samstag.
    app.setToday([] { return QDate(2026, 12, 18); }); // a Friday
    // Queued before Start(), because Start() blocks. The timer fires once an event loop runs,
    // which is expected to be that of the modal dialog.
    QTimer::singleShot(0, [&] {
        auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget());
        seen.dialogFirst = tag && tag->parentWidget() == nullptr;
        // Starts as true and is and-ed with each table's presence, so a single missing file turns
        // it false.
        seen.tablesBeforeDialog = true;
        for (const char* table : {"Kunden.dbf", "Filiale.dbf", "Einst.dbf", "Einst2.dbf", "Einst3.dbf"})
            seen.tablesBeforeDialog &= tables::File(dir.file(QString::fromLatin1(table)));
        seen.noOtherWindow = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<shell::StandardShellWindow*>(w))
                seen.noOtherWindow = false;
        // Without the dialog there is nothing to click. The test then fails on dialogFirst, which
        // the null pointer has left false.
        if (!tag)
            return;
        if (weiter)
            tag->weiter()->click();
        else
            tag->close();
    });
    app.setShellShown([&](shell::StandardShellWindow* shell) {
        seen.shellShown = shell->isVisible();
        seen.caption = shell->windowTitle();
        seen.maximised = shell->isMaximized();
        seen.weekday = shell->mainWindow()->oDCFixedText16->text();
        seen.weight = shell->mainWindow()->oDCFixedText25->text();
        // Read while the program runs, since this asks for the default locale in force at that
        // moment.
        seen.decimalPoint = QLocale().decimalPoint();
        seen.germanCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        // Closing is queued rather than done here, so the callback returns first and the shell
        // closes from the event loop, which lets Start() return.
        QTimer::singleShot(0, shell, &QWidget::close);
    });
    EXPECT_EQ(app.Start(), 0);
    return seen;
}

TEST(AppStart, CreatesTablesAsksTheWeekdayThenShowsTheFrameAndRunsUntilItCloses)
{
    ui::MessageBox::setTestMode(true);
    // The weekday is kept outside App, so one chosen by an earlier test would still be there.
    // Clearing it makes sure that the value seen comes from this start.
    workstation::setLiefertag(QString());
    TempDir dir;
    const Seen seen = startProgram(dir, true);
    EXPECT_TRUE(seen.tablesBeforeDialog) << "the missing tables exist before the weekday is asked";
    EXPECT_TRUE(seen.dialogFirst) << "the weekday dialog runs modally and without an owner";
    EXPECT_TRUE(seen.noOtherWindow) << "no frame exists while the weekday is asked";
    EXPECT_TRUE(seen.shellShown);
    EXPECT_FALSE(seen.maximised);
    EXPECT_EQ(seen.caption, QStringLiteral("Etikettendruck"));
    EXPECT_EQ(seen.weekday, QStringLiteral("Samstag"));
    EXPECT_EQ(seen.weight, QStringLiteral("0.00 kg"));
    EXPECT_EQ(seen.decimalPoint, QStringLiteral("."));
    EXPECT_EQ(seen.germanCancel, QStringLiteral("Abbrechen")) << "standard buttons speak German";
}

TEST(AppStart, ClosingTheWeekdayDialogLeavesTheWeekdayEmptyOnTheMainWindow)
{
    ui::MessageBox::setTestMode(true);
    // Essential here: the test expects an empty weekday, and a leftover "Samstag" would show up in
    // the main window.
    workstation::setLiefertag(QString());
    TempDir dir;
    const Seen seen = startProgram(dir, false);
    EXPECT_TRUE(seen.shellShown);
    EXPECT_EQ(seen.weekday, QString());
}

TEST(AppStart, AnEngineFailureAtStartGoesToTheErrorReportWhereTheOperatorMayEnd)
{
    struct Case {
        QMessageBox::StandardButton answer;
        int exitCode;
        bool goesOn;
    };
    // Answering No ends the start with exit code 1 before the dialog appears; answering Yes
    // carries on past the same failure to the dialog and the shell, and ends with 0.
    for (const Case c : {Case{QMessageBox::No, 1, false}, Case{QMessageBox::Yes, 0, true}}) {
        SCOPED_TRACE(c.goesOn);
        ui::MessageBox::setTestMode(true);
        ui::MessageBox::clearShown();
        ui::MessageBox::setNextAnswer(c.answer);
        bool ended = false;
        // Replaces the real ending of the program by a flag, so that the test process survives the
        // answer No.
        ui::ErrorReport::setEndHandler([&] { ended = true; });
        TempDir dir;
        // The index file cannot be written: a directory stands in its place.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("KU1.NTX")));

        startup::App app(dir.path());
        bool dialogShown = false;
        QTimer::singleShot(0, [&] {
            if (auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                tag->weiter()->click();
            }
        });
        app.setShellShown([](shell::StandardShellWindow* shell) { QTimer::singleShot(0, shell, &QWidget::close); });
        EXPECT_EQ(app.Start(), c.exitCode);
        // The handler refers to a variable of this loop pass and must be gone before that variable
        // is.
        ui::ErrorReport::setEndHandler({});
        EXPECT_EQ(ended, !c.goesOn);
        EXPECT_EQ(dialogShown, c.goesOn);
        // Exactly one box may appear, also when the operator goes on. The assertion stops the test
        // here because the next check reads the first entry.
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_TRUE(ui::MessageBox::shown()[0].text.contains(QStringLiteral("KU1")))
            << qPrintable(ui::MessageBox::shown()[0].text);
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("FEHLER.LOG"))));
    }
}

// A scan at the weekday dialog at start neither presses "Weiter" nor
// changes the day, as it appears or later; the main window says afterwards
// that it was dropped, and the journal has it. A lone Enter after the
// settle time is the operator's and presses "Weiter".
TEST(AppStart, AScanAtTheWeekdayDialogIsDroppedAndSaidInTheMainWindow)
{
    struct Case {
        const char* name;
        qint64 after; // milliseconds after the dialog appeared
        const char* keys;
        bool pressed;
        bool said;
    };
    // The scan at 600 ms shows that elapsed time alone does not let an Enter through when digits
    // come just before it. The lone Enter at 200 ms is swallowed too, but as it is no scan,
    // nothing is said or journaled.
    const Case cases[] = {
        {"a scan as the dialog appears", 0, "100815\r", false, true},
        {"a scan after the settle time", 600, "100815\r", false, true},
        {"a lone Enter as the dialog appears", 200, "\r", false, false},
        {"a lone Enter after the settle time", 600, "\r", true, false},
    };
    const QString said = QStringLiteral("Scan vor der Wahl des Liefertags verworfen – bitte neu scannen");
    ui::MessageBox::setTestMode(true);
    qint64 keyClock = 1'000'000;
    // The guard reads this variable instead of the real time, so adding to it moves the guard past
    // its settle time without waiting.
    ui::DialogKeyGuard::setClock([&] { return keyClock; });
    quint64 keyTime = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workstation::setLiefertag(QString());
        TempDir dir;
        // A large step in the key timestamps keeps the keys of one case well apart from those of
        // the case before.
        keyTime += 1'000'000;
        startup::App app(dir.path());
        app.setToday([] { return QDate(2026, 12, 18); }); // a Friday
        bool openAfterKeys = false;
        int dayAfterKeys = -1;
        QTimer::singleShot(0, [&] {
            auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget());
            if (!tag)
                return;
            keyClock += c.after;
            keyTime = postKeys(tag->windowHandle(), QString::fromLatin1(c.keys), keyTime);
            // The keys are only posted, so they and the events they cause have to be processed
            // here before the dialog's state is read.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            openAfterKeys = tag->isVisible();
            dayAfterKeys = tag->comboBox()->currentIndex();
            // If the keys left the dialog open, the button is clicked now so that the start can go
            // on. After an accepted Enter it is already closed.
            if (openAfterKeys)
                tag->weiter()->click();
        });
        QString errorLine;
        app.setShellShown([&](shell::StandardShellWindow* shell) {
            errorLine = shell->mainWindow()->oDCFixedTextError->text();
            QTimer::singleShot(0, shell, &QWidget::close);
        });
        EXPECT_EQ(app.Start(), 0);
        EXPECT_EQ(openAfterKeys, !c.pressed);
        if (!c.pressed) {
            EXPECT_EQ(dayAfterKeys, 5) << "Samstag, as proposed";
        }
        EXPECT_EQ(workstation::Liefertag(), QStringLiteral("Samstag"));
        EXPECT_EQ(errorLine, c.said ? said : QString());
        // The journal is looked up under the real date; setToday() above does not decide the day
        // under which the entry is found.
        const QList<station::JournalEntry> j = station::ParcelJournal(dir.path()).day(QDate::currentDate());
        ASSERT_EQ(j.size(), c.said ? 1 : 0);
        if (c.said) {
            EXPECT_EQ(j[0].finr, QStringLiteral("100815"));
            EXPECT_EQ(j[0].ergebnis, QStringLiteral("verworfen"));
            EXPECT_EQ(j[0].liefertag, QStringLiteral("Samstag"));
        }
    }
    // The clock refers to a local variable, so it is taken out before the test returns.
    ui::DialogKeyGuard::setClock({});
}

// --check: the station check alone, under the station's lock.
TEST(AppCheck, OpensTheStationCheckAloneAndMakesNoTable)
{
    TempDir dir;
    ui::MessageBox::clearShown();
    ui::MessageBox::setTestMode(true);
    startup::App app(dir.path());
    app.setToday([] { return QDate(2026, 12, 18); }); // a Friday
    bool shown = false;
    bool alone = true;
    bool lockHeld = false;
    QString title;
    QString day;
    app.setCheckShown([&](maintenance::StationCheck* check) {
        shown = check->isVisible();
        title = check->windowTitle();
        day = check->deliveryDay();
        // Invisible top-level widgets are allowed; what counts is that no other window is visible
        // beside the check.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != check)
                alone = false;
        // A second lock object on the same directory finds it held even within this process, which
        // proves that the check itself holds the lock while it is open.
        lockHeld = maintenance::StationLock(dir.path()).state() == maintenance::StationLock::State::HeldElsewhere;
        QTimer::singleShot(0, check, &QDialog::reject);
    });
    EXPECT_EQ(app.Check(), 0);
    ui::MessageBox::setTestMode(false);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, QStringLiteral("Stationsprüfung"));
    EXPECT_EQ(day, QStringLiteral("Samstag")) << "the test print's day: the one the weekday dialog proposes";
    EXPECT_TRUE(alone) << "the weekday dialog or the frame opened beside the check";
    EXPECT_TRUE(lockHeld);
    // Unlike a normal start, the check must not create missing tables; both spellings of the
    // extension are looked for.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.DBF"), QStringLiteral("*.dbf")}, QDir::Files).isEmpty());
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
}

TEST(AppCheck, IsRefusedWhileTheStationRuns)
{
    TempDir dir;
    // Stands in for the running station. It holds the lock until the end of the test, so Check()
    // runs entirely under it.
    const maintenance::StationLock running(dir.path());
    ASSERT_TRUE(running.held());
    ui::MessageBox::clearShown();
    ui::MessageBox::setTestMode(true);
    startup::App app(dir.path());
    bool shown = false;
    app.setCheckShown([&](maintenance::StationCheck* check) {
        shown = true;
        // Not expected to run; should the check open after all, this closes it so that the test
        // fails instead of hanging.
        QTimer::singleShot(0, check, &QDialog::reject);
    });
    EXPECT_EQ(app.Check(), 1);
    ui::MessageBox::setTestMode(false);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown()[0].text, QStringLiteral("Etikettendruck läuft bereits in diesem Verzeichnis."));
}

} // namespace
