/*
 * Works the reorganisation and import dialogs through simulated clicks and keys, then checks the
 * windows, the message boxes and the files of a temporary station. DialogTest has the boxes
 * recorded and answered in advance and counts requests to end the program; DatenSichTest adds a
 * stick folder linked as F:. A simulated click returns only after the dialog's handler has run, so
 * the checks can follow directly. Where files must stay untouched, a snapshot from before is
 * compared, and for the import dialog it is taken only after a first dialog has made the SSICH
 * table.
 */
#include "maintenance/DatenSich.h"
#include "maintenance/Reorg.h"

#include "maintenance/DataImport.h"
#include "maintenance/IndexRebuild.h"
#include "maintenance/RememberedSource.h"
#include "maintenance/StagingArea.h"
#include "tests/files/KillAtRename.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/file.h>

namespace {

// One record of each table is marked deleted, so a rebuild has something to leave out: afterwards
// branch 10 is expected alone.
const QList<fixture::Customer> kCustomers = {{1, "Eins"}, {2, "Zwei", true}};
const QList<fixture::Branch> kBranches = {{"1", "10", "Zehn", "1", "A"}, {"1", "11", "Elf", "2", "B", true}};

// The type cannot be deduced from the arguments, so callers name it; a control with the right name
// but another type is reported as missing.
template <typename T>
T* control(QWidget& dialog, const char* name)
{
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list of shown boxes outlives a single test, so each one starts by emptying it.
        ui::MessageBox::clearShown();
        ui::MessageBox::setTestMode(true);
        ui::ErrorReport::setWorkingDirectory(work.path());
        // Counts instead of ending, so a test can tell whether an end was asked for.
        ui::ErrorReport::setEndHandler([this] { ++programEnds; });
        fixture::writeStation(work.path(), kCustomers, kBranches);
    }
    void TearDown() override
    {
        ui::MessageBox::setTestMode(false);
        // The handler holds a pointer to this fixture, so it has to go before the fixture does.
        ui::ErrorReport::setEndHandler({});
    }
    TempDir work;
    int programEnds = 0;
};

TEST_F(DialogTest, ReorgOkRebuildsAndCloses)
{
    maintenance::Reorg dialog(nullptr, work.path());
    EXPECT_EQ(dialog.windowTitle(), "Reorganisation");
    EXPECT_EQ(control<QLabel>(dialog, "FixedText1")->text(), "Ihre Daten werden neu eingerichtet! ");
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, "PushButton2"), Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The last progress text stays in place when the dialog closes, and so does the disabled
    // button checked next.
    EXPECT_EQ(control<QLabel>(dialog, "FixedText2")->text(), "Filialindex");
    EXPECT_FALSE(control<QPushButton>(dialog, "PushButton2")->isEnabled());
    EXPECT_EQ(fixture::keyExpression(work.file("KU1.NTX")), "KUNDEN->KUNR");
    EXPECT_EQ(fixture::column(work.file("FILIALE.DBF"), "FINR"), QStringList{"10"});
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
}

TEST_F(DialogTest, ReorgAbbruchEscapeAndEnterLeaveEveryFile)
{
    const fixture::Snapshot before = fixture::snapshot(work.path());
    struct Case {
        const char* name;
        std::function<void(maintenance::Reorg&)> act;
        bool closes;
    } cases[] = {
        {"Abbruch",
         [](maintenance::Reorg& d) { QTest::mouseClick(control<QPushButton>(d, "PushButton3"), Qt::LeftButton); },
         true},
        {"Escape", [](maintenance::Reorg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"Enter", [](maintenance::Reorg& d) { QTest::keyClick(&d, Qt::Key_Return); }, false},
        {"Enter on OK",
         [](maintenance::Reorg& d) {
             // A focused push button in a Qt dialog normally takes Enter as a click; here the key
             // must not start the rebuild.
             auto* ok = control<QPushButton>(d, "PushButton2");
             ok->setFocus();
             QTest::keyClick(ok, Qt::Key_Return);
         },
         false},
    };
    // Each case gets a new dialog, while one snapshot serves them all because no case may change a
    // file.
    for (const Case& c : cases) {
        maintenance::Reorg dialog(nullptr, work.path());
        dialog.show();
        c.act(dialog);
        EXPECT_EQ(dialog.isVisible(), !c.closes) << c.name;
        EXPECT_EQ(fixture::snapshot(work.path()), before) << c.name;
    }
    // The dialog lives on the heap and only its button is kept; window() leads back to the dialog
    // for the delete below. As the default button this one receives Enter, and with a height of 0
    // it cannot be seen, which is why the plain Enter case above leaves the dialog open.
    auto* invisible = control<QPushButton>(*new maintenance::Reorg(nullptr, work.path()), "PushButton1");
    EXPECT_TRUE(invisible->isDefault());
    EXPECT_EQ(invisible->height(), 0);
    delete invisible->window();
}

TEST_F(DialogTest, ReorgFailureIsReportedAndChangesNothing)
{
    QFile::remove(work.file("FILIALE.DBF"));
    const fixture::Snapshot before = fixture::snapshot(work.path());
    ui::MessageBox::setNextAnswer(QMessageBox::Yes); // go on with the program
    maintenance::Reorg dialog(nullptr, work.path());
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, "PushButton2"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_FALSE(ui::MessageBox::shown().isEmpty());
    EXPECT_TRUE(ui::MessageBox::shown().last().text.contains("FILIALE", Qt::CaseInsensitive))
        << ui::MessageBox::shown().last().text.toStdString();
    // Two files are compared one by one and not the whole snapshot, because the error report adds
    // FEHLER.LOG to the folder.
    EXPECT_EQ(fixture::snapshot(work.path()).value("KUNDEN.DBF"), before.value("KUNDEN.DBF"));
    EXPECT_EQ(fixture::snapshot(work.path()).value("KU1.NTX"), before.value("KU1.NTX"));
    EXPECT_FALSE(work.read("FEHLER.LOG").isEmpty());
    EXPECT_EQ(programEnds, 0);
}

// Adds a stick whose tables lie in DATEN and not at its top, so an import has to name that folder.
// Its customers 5 and 6 and branch 50 do not occur in the station, which makes an import visible
// in the tables.
class DatenSichTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        QDir(stick.path()).mkpath("DATEN");
        fixture::writeCustomers(stick.file("DATEN/KUNDEN.DBF"), {{5, "F\u00FCnf"}, {6, "Sechs", true}});
        fixture::writeBranches(stick.file("DATEN/FILIALE.DBF"), {{"5", "50", "F\u00FCnfzig", "5", "E"}});
        QFile::link(stick.path(), work.file("F:"));
    }
    // Goes the user's way: show the dialog, fill in the entry, click PushButton2. The import has
    // succeeded, failed or been refused by the time this returns.
    static void import(maintenance::DatenSich& dialog, const QString& entry)
    {
        dialog.show();
        control<QLineEdit>(dialog, "SingleLineEdit1")->setText(entry);
        QTest::mouseClick(control<QPushButton>(dialog, "PushButton2"), Qt::LeftButton);
    }
    TempDir stick;
};

TEST_F(DatenSichTest, FirstOpeningMakesSsichAndShowsF)
{
    // Building the dialog is enough to make both tables; it is not shown in this test.
    maintenance::DatenSich dialog(nullptr, work.path());
    EXPECT_EQ(dialog.windowTitle(), "Datenimport");
    EXPECT_EQ(control<QLineEdit>(dialog, "SingleLineEdit1")->text(), "F:");
    EXPECT_TRUE(QFile::exists(work.file("TEMPX.DBF")));
    EXPECT_TRUE(QFile::exists(work.file("SSICH.DBF")));
}

TEST_F(DatenSichTest, DriveButtonsSetTheEntryAndAbbruchOrEscapeForgetIt)
{
    // This first dialog is gone at once but leaves SSICH behind, so the snapshot already holds it
    // and the later dialogs have nothing to create.
    maintenance::DatenSich(nullptr, work.path()); // SSICH made
    const fixture::Snapshot before = fixture::snapshot(work.path());
    const std::function<void(maintenance::DatenSich&)> leave[] = {
        [](maintenance::DatenSich& d) { QTest::mouseClick(control<QPushButton>(d, "PushButton1"), Qt::LeftButton); },
        [](maintenance::DatenSich& d) { QTest::keyClick(&d, Qt::Key_Escape); },
    };
    for (const auto& close : leave) {
        maintenance::DatenSich dialog(nullptr, work.path());
        dialog.show();
        const char* names[] = {"PushButton3", "PushButton4", "PushButton5", "PushButton6",
                               "PushButton7", "PushButton8", "PushButton9", "PushButton10"};
        // Letters and buttons run in step: PushButton3 sets D:, PushButton5 sets F: and
        // PushButton10 sets K:.
        const QString letters = "DEFGHIJK";
        for (int i = 0; i < 8; ++i) {
            QTest::mouseClick(control<QPushButton>(dialog, names[i]), Qt::LeftButton);
            EXPECT_EQ(control<QLineEdit>(dialog, "SingleLineEdit1")->text(), QString(letters[i]) + ':');
        }
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(fixture::snapshot(work.path()), before);
        // The last click left K: in the entry; a new dialog that shows F: again proves that it was
        // not stored.
        EXPECT_EQ(maintenance::DatenSich(nullptr, work.path()).findChild<QLineEdit*>("SingleLineEdit1")->text(), "F:");
    }
}

TEST_F(DatenSichTest, ShortEntriesGetTheSorryBoxAndTouchNothing)
{
    maintenance::DatenSich(nullptr, work.path()); // SSICH made
    const fixture::Snapshot before = fixture::snapshot(work.path());
    // Trailing blanks do not count: "F   " has four characters but is refused just like "F", and a
    // lone blank like the empty entry.
    for (const QString entry : {"", "F", "F   ", " "}) {
        ui::MessageBox::clearShown();
        maintenance::DatenSich dialog(nullptr, work.path());
        import(dialog, entry);
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_EQ(ui::MessageBox::shown()[0].title, "Sorry");
        EXPECT_EQ(ui::MessageBox::shown()[0].text,
                  "Haben Sie vielleicht den Doppelpunkt hinter Ihren Laufwerksbuchstaben vergessen?");
        EXPECT_FALSE(dialog.isVisible()) << "the dialog closes as after every import";
        // SSICH.DBF is part of the snapshot, so the refused entry was not remembered either.
        EXPECT_EQ(fixture::snapshot(work.path()), before);
    }
}

TEST_F(DatenSichTest, ImportReplacesTheTablesAndRemembersTheSource)
{
    maintenance::DatenSich dialog(nullptr, work.path());
    import(dialog, "F:\\DATEN  ");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
    // The progress text is back to a single blank and the button can be used again, unlike in
    // Reorg, which keeps its last text and a disabled button.
    EXPECT_EQ(control<QLabel>(dialog, "FixedTextAus")->text(), " ");
    EXPECT_TRUE(control<QPushButton>(dialog, "PushButton2")->isEnabled());
    // Sechs is marked deleted on the stick and must not arrive.
    EXPECT_EQ(fixture::column(work.file("KUNDEN.DBF"), "NAME"), QStringList{"F\u00FCnf"});
    EXPECT_EQ(fixture::keyExpression(work.file("FI5.NTX")), "FILIALE->FINR");
    // The entry was typed with two trailing blanks, which are gone when it is loaded.
    EXPECT_EQ(maintenance::RememberedSource(work.path()).load(), "F:\\DATEN");
}

TEST_F(DatenSichTest, AFailedImportIsReportedAndKeepsTablesAndSource)
{
    maintenance::DatenSich(nullptr, work.path());
    const fixture::Snapshot before = fixture::snapshot(work.path());
    maintenance::DatenSich dialog(nullptr, work.path());
    // Answers the coming error box in advance, since nobody is there to click; Yes means going on
    // with the program.
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    import(dialog, "F:\\ANDERS");
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_TRUE(ui::MessageBox::shown()[0].text.contains("KUNDEN", Qt::CaseInsensitive))
        << ui::MessageBox::shown()[0].text.toStdString();
    const fixture::Snapshot after = fixture::snapshot(work.path());
    // Only files that existed before are compared, so a newly written FEHLER.LOG does not matter.
    // SSICH.DBF is among them, which shows that the failed source was not remembered.
    for (const QString& name : before.keys())
        if (name != "FEHLER.LOG") {
            EXPECT_EQ(after.value(name), before.value(name)) << name.toStdString();
        }
}

TEST_F(DatenSichTest, ImportAndReorganisationAreRefusedWhileAnotherProgramHoldsATable)
{
    maintenance::DatenSich(nullptr, work.path()); // SSICH made
    // Each case pairs the table held by the other program with the action to try and the full text
    // of the box, which names both.
    struct Case {
        const char* table;
        std::function<void()> run;
        const char* text;
    } cases[] = {
        {"FILIALE.DBF",
         [this] {
             maintenance::DatenSich dialog(nullptr, work.path());
             import(dialog, "F:\\DATEN");
             EXPECT_FALSE(dialog.isVisible());
         },
         "Import nicht m\u00F6glich: FILIALE.DBF wird von einem anderen Programm benutzt."},
        {"KUNDEN.DBF",
         [this] {
             maintenance::Reorg dialog(nullptr, work.path());
             dialog.show();
             QTest::mouseClick(control<QPushButton>(dialog, "PushButton2"), Qt::LeftButton);
             EXPECT_FALSE(dialog.isVisible());
         },
         "Reorganisation nicht m\u00F6glich: KUNDEN.DBF wird von einem anderen Programm benutzt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui::MessageBox::clearShown();
        const fixture::Snapshot before = fixture::snapshot(work.path());
        // another program reading the table (a shared lock, as the engine takes it)
        QFile other(work.file(c.table));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        // An flock lock belongs to the open file and not to the process, so this handle conflicts
        // with the dialog's own opening of the table although both are in one process. A shared
        // lock is enough to block exclusive use. It lasts until `other` is destroyed at the end of
        // the round, and so through the whole run.
        ASSERT_EQ(::flock(other.handle(), LOCK_SH | LOCK_NB), 0);
        c.run();
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_EQ(ui::MessageBox::shown()[0].text, c.text);
        EXPECT_EQ(fixture::snapshot(work.path()), before) << "no file changed, no FEHLER.LOG";
    }
}

// An import or a reorganisation whose replacement can be neither completed
// nor undone (a file busy, then the journal cannot be turned back) ends the
// program after the box, with no choice to go on: no label from a set that
// may be mixed. The journal stays for the next start.
TEST_F(DatenSichTest, AReplacementThatCannotBeFinishedEndsTheProgramAfterTheBox)
{
    maintenance::DatenSich(nullptr, work.path()); // SSICH made
    // dry does the same work on a second station through the classes behind the dialogs, because
    // the number of renames before the replacement may differ between the two actions.
    struct Case {
        const char* name;
        std::function<void(const QString&)> dry; // the same run elsewhere, to count its renames
        std::function<void()> run;
    } cases[] = {
        {"Import",
         [this](const QString& dir) {
             QFile::link(stick.path(), dir + "/F:");
             maintenance::DataImport(dir).run("F:\\DATEN");
         },
         [this] {
             maintenance::DatenSich dialog(nullptr, work.path());
             import(dialog, "F:\\DATEN");
         }},
        {"Reorganisation", [](const QString& dir) { maintenance::IndexRebuild(dir).run(); },
         [this] {
             maintenance::Reorg dialog(nullptr, work.path());
             dialog.show();
             QTest::mouseClick(control<QPushButton>(dialog, "PushButton2"), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dry;
        fixture::writeStation(dry.path(), kCustomers, kBranches);
        killat::arm(0);
        c.dry(dry.path());
        // The last eight renames put the two tables and six indexes in place, so the one just
        // before them is taken as the journal's. If a dry run counted 9 renames, journal is 1, the
        // first file is rename 2 and the second, which is to fail, rename 3.
        const int journal = killat::renames() - 8;
        ui::MessageBox::clearShown();
        // Both rounds share one fixture, so the count starts again at zero; otherwise the second
        // round would see 2.
        programEnds = 0;
        // The second file's rename fails, and every rename after it.
        killat::fail({journal + 2}, EBUSY, true);
        c.run();
        // Renames must work again before the recovery below, which has to bring files into place
        // itself.
        killat::fail({}, 0);
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_EQ(ui::MessageBox::shown()[0].text, maintenance::StagingArea::incompleteText());
        EXPECT_EQ(programEnds, 1);
        EXPECT_TRUE(QFile::exists(work.file(".Neuaufbau.journal")));
        EXPECT_TRUE(work.read("FEHLER.LOG").contains("Datei nicht ersetzbar"));
        // The next start puts it right.
        EXPECT_TRUE(maintenance::StagingArea::recover(work.path()));
        // Whichever set the recovery settles on, every index has to fit its table; a mix of old
        // and new files would show here.
        EXPECT_EQ(fixture::indexMismatches(work.path()), QStringList());
    }
}

} // namespace

// Widgets need a QApplication before the first test builds one, hence a main of its own. The
// platform is read when that object is made, so the variable is set before it, and only when
// empty, which leaves the caller free to choose a real display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
