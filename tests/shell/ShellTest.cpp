/*
 * Drives the station's frame window as an operator would, through its menu, toolbar, keys, clicks
 * and close requests, and checks what the main window inside it does in return. The window tests
 * share a fixture that prepares a station folder and a delivery day, and each then builds its own
 * frame over that folder. Commands travel by name from a menu or toolbar action to a receiver; the
 * routing rule is tested apart from the windows, with two fake receivers. Tests that end the
 * program close the frame inside a running event loop and judge the loop's exit code.
 */
#include "resources/CommandRouter.h"
#include "resources/GSMENU.h"
#include "scale/Serial.h"
#include "scale/SerialFT.h"
#include "shell/StandardShellWindow.h"
#include "station/FirstStart.h"
#include "tests/support/TempDir.h"
#include "tools/scale-sim/PtyScale.h"
#include "ui/MessageBox.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable QStrings in the failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// GoogleTest builds a new fixture for every test, so no test sees files another one left. The
// folder is a member and therefore outlives the frames, which the tests hold as locals.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test mode goes on before the first start runs, so that it already holds while the folder
        // is being set up. The delivery day is set through a free function and not kept in the
        // fixture, so it is set anew here; one test below empties it.
        ui::MessageBox::setTestMode(true);
        station::FirstStart(dir.path()).run();
        workstation::setLiefertag(QStringLiteral("Montag"));
    }
    TempDir dir;
};

// Runs the event loop as App:Start does, does `act` inside it and returns the
// loop's exit code: 0 when the program asked to quit, 99 when it never did.
int runLoop(const std::function<void()>& act)
{
    // The zero timer fires only once exec() is running. Called directly, an act that quits would
    // do so before the loop exists, Qt would ignore it, and the loop would run on until the guard
    // ends it with 99.
    QTimer::singleShot(0, act);
    // The guard is a local object and not a static single shot: it dies on return, so a timeout of
    // this run cannot end the loop of a later one.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    return QApplication::exec();
}

TEST_F(ShellTest, FrameHasCaptionIconClockAndTheMainWindowAsItsOneChild)
{
    shell::StandardShellWindow shell(dir.path());
    shell.showNormal();
    EXPECT_EQ(shell.windowTitle(), QStringLiteral("Etikettendruck"));
    EXPECT_FALSE(shell.windowIcon().isNull());
    // QIcon::pixmap() may give a smaller picture than asked for but does not scale up, so an exact
    // 64 x 64 shows that the icon holds a picture at least that large.
    EXPECT_EQ(shell.windowIcon().pixmap(QSize(64, 64)).size(), QSize(64, 64));
    EXPECT_FALSE(shell.isMaximized());

    const QList<QMdiSubWindow*> subs = shell.mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    EXPECT_EQ(subs[0]->widget(), shell.mainWindow());
    EXPECT_EQ(subs[0]->windowTitle(), QString()) << "the main window has no caption of its own";
    EXPECT_TRUE(shell.mainWindow()->isVisible());

    // The clock shows the time of day and keeps going.
    const QString first = shell.clock()->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(first).hasMatch())
        << qPrintable(first);
    // The text has seconds in it, so a running clock differs after about one second; the wait ends
    // at the first change, and 3000 ms is only its limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.clock()->text() != first; }, 3000));
}

TEST_F(ShellTest, MenuHasItsItemsWithNumbersAndCommandNames)
{
    shell::StandardShellWindow shell(dir.path());
    auto* menu = qobject_cast<resources::GSMENU*>(shell.menuWidget());
    ASSERT_NE(menu, nullptr);
    struct Item {
        int id;
        const char* text;
        const char* event;
        int level;
    };
    // Listed in the order of the walk below: an entry of the menu bar (level 0), then the items of
    // its drop-down (level 1), then the next entry of the bar.
    const Item expected[] = {
        {21600, "Datei", "_Datei", 0},
        {21601, "Programmende", "Schliessen", 1},
        {21602, "Optionen", "_Optionen", 0},
        {21603, "Reorganisation", "Option", 1},
        {21604, "Import", "Exp", 1},
        {21605, "Wochentag", "Tag", 1},
        {21606, "Listendesigner", "Desig", 1},
        {21607, "Einstellungen COM-Port/Verzögerung", "Einstell", 1},
        {21608, "Nachdruck", "Nachdruck", 1},
        {21609, "Tagesliste …", "Tagesliste", 1},
        {21610, "Stationsprüfung", "Pruefung", 1},
    };
    // Only id and level are kept in the items seen. The texts go into lists of their own, because
    // Item holds bare pointers and the bytes of a converted QString would be gone after the
    // statement.
    QList<Item> seen;
    QStringList texts, events;
    for (QAction* top : menu->actions()) {
        texts << top->text();
        events << top->property("eventName").toString();
        // The first entry of the bar comes while nothing has been seen and must be 21600. The
        // second comes after 21600 and 21601, so the size is 2 and 21602 is expected; a third
        // entry would fail here.
        EXPECT_EQ(top->data().toInt(), seen.size() ? 21602 : 21600);
        seen << Item{top->data().toInt(), nullptr, nullptr, 0};
        for (QAction* a : top->menu()->actions()) {
            EXPECT_FALSE(a->isSeparator());
            EXPECT_TRUE(a->shortcut().isEmpty());
            texts << a->text();
            events << a->property("eventName").toString();
            seen << Item{a->data().toInt(), nullptr, nullptr, 1};
        }
    }
    // Must stop the test on a difference: the loop runs to the size of what was seen and would
    // read past the end of the expected items if the menu had more.
    ASSERT_EQ(seen.size(), int(std::size(expected)));
    for (int i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(seen[i].id, expected[i].id);
        EXPECT_EQ(seen[i].level, expected[i].level);
        // The texts hold umlauts and an ellipsis and are read as UTF-8; the command names are
        // plain ASCII, for which Latin-1 is enough.
        EXPECT_EQ(texts[i], QString::fromUtf8(expected[i].text));
        EXPECT_EQ(events[i], QString::fromLatin1(expected[i].event));
        // The name is held in two places, as a property of the action and in the lookup by number;
        // both have to agree with the table.
        EXPECT_EQ(resources::GSMENU::eventName(expected[i].id), QString::fromLatin1(expected[i].event));
    }
}

// Two receivers for routing: the window has some operations, its owner others.
class FakeWindow : public QObject {
    Q_OBJECT
public:
    // The operations are slots, which puts their names into the meta-object where Qt can find them
    // by string. Q_OBJECT in a source file is also why the generated ShellTest.moc is included at
    // the end.
    QStringList ran;
public slots:
    void Tag() { ran << QStringLiteral("window:Tag"); }
    void Option() { ran << QStringLiteral("window:Option"); }
};
class FakeShell : public QObject {
    Q_OBJECT
public:
    // Must be set before a slot runs. In the cases below it points at the window's own list, so
    // one list shows who ran and whether anything ran twice.
    QStringList* ran = nullptr;
public slots:
    void Schliessen() { *ran << QStringLiteral("shell:Schliessen"); }
    void Tag() { *ran << QStringLiteral("shell:Tag"); }
};

TEST(CommandRouter, RunsTheWindowsOperationElseTheOwnersElseNothing)
{
    struct Case {
        const char* event;
        const char* ran;
        int target;
    }; // 0 window, 1 owner, 2 none
    const Case cases[] = {
        {"Tag", "window:Tag", 0}, // both have it: the window wins
        {"Option", "window:Option", 0},
        {"Schliessen", "shell:Schliessen", 1}, // the window lacks it
        {"Exp", nullptr, 2}, // nobody has it
        {"_Datei", nullptr, 2}, // a drop-down menu's name runs nothing
        {"tag", nullptr, 2}, // names are case-sensitive
    };
    // New receivers for each case, so the list starts empty and the comparison below covers the
    // whole of what this one command ran.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        FakeWindow window;
        FakeShell shell;
        shell.ran = &window.ran;
        QObject* target = resources::CommandRouter::dispatch(&window, &shell, QString::fromLatin1(c.event));
        // Indexed by the case's target: 0 gives the window, 1 the owner and 2 null, which is what
        // dispatch returns when nobody has the operation.
        QObject* expected[] = {&window, &shell, nullptr};
        EXPECT_EQ(target, expected[c.target]);
        EXPECT_EQ(window.ran, c.ran ? QStringList{QString::fromLatin1(c.ran)} : QStringList{});
    }
    FakeShell alone;
    QStringList ran;
    alone.ran = &ran;
    EXPECT_EQ(resources::CommandRouter::dispatch(nullptr, &alone, QStringLiteral("Schliessen")), &alone)
        << "with the main window gone the shell still answers";
}

TEST_F(ShellTest, MenuAndToolbarCommandsReachTheMainWindowByName)
{
    shell::StandardShellWindow shell(dir.path());
    shell.showNormal();
    workstation::KundenOpen* main = shell.mainWindow();
    main->setToday([] { return QDate(2026, 12, 18); }); // a Friday
    auto* menu = qobject_cast<resources::GSMENU*>(shell.menuWidget());
    // Two ways to the same command: menu number 21605 is "Wochentag", and the toolbar's action at
    // index 5 is its counterpart.
    for (QAction* trigger : {menu->action(21605), main->toolBar()->actions().at(5)}) {
        // Day and field are emptied in each round, so that the "Samstag" of the menu round cannot
        // make the toolbar round pass.
        workstation::setLiefertag(QString());
        main->oDCFixedText16->clear();
        // Queued before the trigger, because trigger() does not return while the modal dialog is
        // open; the timer fires inside the dialog's own event loop and clicks it away.
        QTimer::singleShot(0, [main] {
            auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget());
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(tag->parentWidget(), main) << "the main window owns the dialog";
            tag->weiter()->click();
        });
        trigger->trigger();
        // The dialog proposes the day after today: with Friday, 18 December 2026, set above,
        // accepting the proposal gives "Samstag".
        EXPECT_EQ(main->oDCFixedText16->text(), QStringLiteral("Samstag"));
    }
}

TEST_F(ShellTest, ProgrammendeEndeAndTheCloseBoxAllEndTheProgram)
{
    struct Way {
        const char* name;
        std::function<void(shell::StandardShellWindow&)> act;
    };
    const Way ways[] = {
        {"Programmende",
         [](shell::StandardShellWindow& s) {
             qobject_cast<resources::GSMENU*>(s.menuWidget())->action(21601)->trigger();
         }},
        {"Ende", [](shell::StandardShellWindow& s) { s.mainWindow()->toolBar()->actions().at(0)->trigger(); }},
        {"close box", [](shell::StandardShellWindow& s) { s.close(); }},
    };
    // Each way ends the program, so each gets a frame, a main window and a simulated scale of its
    // own.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        shell::StandardShellWindow shell(dir.path());
        shell.showNormal();
        // A QPointer turns null when its object is deleted, so the checks after the loop can ask
        // about a main window that may no longer exist.
        QPointer<workstation::KundenOpen> main = shell.mainWindow();
        // The scale's port is open, as during a weighing.
        scalesim::PtyScale scale;
        ASSERT_TRUE(scale.valid());
        // The link named Com1 has to be in the station folder before BeginButton, after which the
        // port is expected to be open.
        ASSERT_TRUE(scale.linkAt(dir.file(QStringLiteral("Com1"))));
        main->BeginButton();
        // The link may go with the main window while the loop runs, and its
        // port with it (which closes it).
        QPointer<scale::SerialFT> link = main->oDCCommEdit;
        ASSERT_TRUE(link->Device()->IsOpen());
        EXPECT_EQ(runLoop([&] { way.act(shell); }), 0) << "the event loop was asked to end";
        EXPECT_FALSE(shell.isVisible());
        EXPECT_TRUE(link.isNull() || !link->Device()->IsOpen()) << "the port is closed on the way";
        // Objects given to deleteLater() are normally deleted by the event loop. It has ended
        // here, so the pending deletions are carried out by hand before the main window is looked
        // at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(main.isNull() || !main->isVisible()) << "the main window goes with the frame";
    }
}

// The main window cannot be closed on its own: it has no close box and no
// "Schließen" in its system menu, and neither the keys that close a
// subwindow nor a close request for it alone leave an empty frame.
TEST_F(ShellTest, TheMainWindowCannotBeClosedOnItsOwn)
{
    shell::StandardShellWindow shell(dir.path());
    shell.showNormal();
    // Activation arrives as an event, so it is requested and then waited for; keys sent to a
    // window that is not active would prove nothing about its shortcuts.
    QApplication::setActiveWindow(&shell);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    QPointer<workstation::KundenOpen> main = shell.mainWindow();
    QMdiSubWindow* sub = shell.mdiArea()->subWindowList().at(0);

    EXPECT_FALSE(sub->windowFlags() & Qt::WindowCloseButtonHint) << "no close box";
    // The title bar as the style paints it: a system menu brings a close box
    // with it.
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowSystemMenuHint) << "a close box is painted beside a system menu";
    ASSERT_NE(sub->systemMenu(), nullptr);
    for (QAction* a : sub->systemMenu()->actions()) {
        SCOPED_TRACE(qPrintable(a->text()));
        // The shortened word matches the spelling with "ß" as well as the one with "ss"; the next
        // check covers an untranslated Qt menu.
        EXPECT_FALSE(a->text().contains(QStringLiteral("Schlie"))) << "no \"Schließen\"";
        EXPECT_FALSE(a->text().contains(QStringLiteral("Close")));
        EXPECT_TRUE(a->shortcuts().isEmpty() || !a->shortcuts().contains(QKeySequence(QKeySequence::Close)));
    }

    struct Way {
        const char* name;
        std::function<void()> act;
    };
    // The keys go to the native window and not to a widget, so that Qt offers them to shortcuts
    // first, as it does with a real keyboard. The last two ways skip the keyboard and ask the
    // windows themselves.
    const Way ways[] = {
        {"Ctrl+W", [&] { QTest::keyClick(shell.windowHandle(), Qt::Key_W, Qt::ControlModifier); }},
        {"Ctrl+F4", [&] { QTest::keyClick(shell.windowHandle(), Qt::Key_F4, Qt::ControlModifier); }},
        {"the subwindow's close", [&] { sub->close(); }},
        {"the main window's close", [&] { main->close(); }},
    };
    // All ways act on the same frame, one after the other, so each also starts from whatever the
    // one before left behind.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.act();
        QCoreApplication::processEvents();
        // processEvents() does not carry out deletions asked for with deleteLater(). Without this
        // line a main window already marked for deletion would still look alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(main.isNull());
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);
        EXPECT_TRUE(shell.isVisible());
        EXPECT_EQ(shell.mainWindow(), main.data());
        EXPECT_NE(shell.findChild<QToolBar*>(), nullptr) << "menu and toolbar stay";
    }

    EXPECT_EQ(runLoop([&] { shell.close(); }), 0) << "closing the frame still ends the program";
}

// The operator types by hand: the status bar echoes the number left of the
// clock; keys with Alt or Ctrl type nothing; neither Tab, Shift+Tab, a click
// anywhere in the frame nor a dialog takes the keyboard away from the entry.
TEST_F(ShellTest, TheEntryKeepsTheKeyboardAndTheStatusBarEchoesWhatIsTyped)
{
    shell::StandardShellWindow shell(dir.path());
    shell.showNormal();
    QApplication::setActiveWindow(&shell);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    workstation::KundenOpen* main = shell.mainWindow();
    // The replacement returns at once, so no pause the main window asks of its sleeper holds up
    // the test.
    main->setSleeper([](int) {});
    QLineEdit* entry = main->oDCSingleLineEdit1;
    QWindow* window = shell.windowHandle();
    // Polls for up to two seconds, since the focus may come back only through a later event; it
    // returns as soon as the entry has it.
    const auto entryHasTheKeyboard = [&] {
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == entry; }, 2000);
    };
    ASSERT_TRUE(entryHasTheKeyboard());

    // Sent to the window and not to the entry, so the digits arrive there only if the entry really
    // has the keyboard.
    QTest::keyClick(window, '1');
    QTest::keyClick(window, '0');
    EXPECT_EQ(shell.entryEcho()->text(), QStringLiteral("Eingabe: 10"));
    EXPECT_TRUE(shell.entryEcho()->isVisible());
    EXPECT_LT(shell.entryEcho()->geometry().right(), shell.clock()->geometry().left()) << "left of the clock";

    // Gives Ctrl+V something to paste: if it got through, the entry would read 1099 and not 10.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    struct Stray {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Shift+Tab is listed in both forms in which it can arrive, as Backtab and as Tab with Shift
    // held.
    const Stray strays[] = {
        {"Alt+O", Qt::Key_O, Qt::AltModifier},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
        {"Alt+Ctrl+1", Qt::Key_1, Qt::AltModifier | Qt::ControlModifier},
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Shift+Tab as Tab", Qt::Key_Tab, Qt::ShiftModifier},
        {"Alt alone", Qt::Key_Alt, Qt::AltModifier},
    };
    for (const Stray& k : strays) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(window, k.key, k.modifiers);
        EXPECT_EQ(entry->text(), QStringLiteral("10"));
        EXPECT_TRUE(entryHasTheKeyboard());
    }

    // Parts of the main window, the area behind it, the subwindow itself and the status bar. The
    // point (4, 4) lies just inside the upper left corner of each.
    const QList<QWidget*> clicked = {main->oDCFixedText2, static_cast<QWidget*>(main->oDCGroupBox1),
                                     shell.mdiArea()->viewport(), shell.mdiArea()->subWindowList().at(0),
                                     shell.statusBar()};
    for (QWidget* target : clicked) {
        SCOPED_TRACE(qPrintable(QString::fromLatin1(target->metaObject()->className())));
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(entryHasTheKeyboard());
    }

    // A dialog from the menu, closed again.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    qobject_cast<resources::GSMENU*>(shell.menuWidget())->action(21607)->trigger();
    EXPECT_TRUE(entryHasTheKeyboard());

    // Another window of the desktop, then back to the station.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // The other window must really become active first; otherwise the focus would never have left
    // the entry and the last check would pass without testing the way back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QApplication::setActiveWindow(&shell);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    EXPECT_TRUE(entryHasTheKeyboard());

    // The number is whole and Enter takes it; the echo goes with it.
    QTest::keyClick(window, '5');
    QTest::keyClick(window, Qt::Key_Return);
    // 105 is the 10 typed at the start with the 5 added, so nothing in between changed the entry.
    // Had the text been left selected, the 5 would have replaced it and the number would be 5.
    EXPECT_EQ(main->oDCFixedTextKKurz->text(), QStringLiteral("Filialnummer 105 nicht gefunden!"));
    EXPECT_EQ(shell.entryEcho()->text(), QString());
    EXPECT_TRUE(entryHasTheKeyboard());
}

} // namespace

#include "ShellTest.moc"
