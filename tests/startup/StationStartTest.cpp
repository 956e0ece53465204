// The start takes the working directory for one program, and only then
// finishes what a killed import or reorganisation left and clears away its
// leftovers, before any table is opened.

#include "maintenance/IndexRebuild.h"
#include "maintenance/StagingArea.h"
#include "maintenance/StationLock.h"
#include "shell/StandardShellWindow.h"
#include "startup/App.h"
#include "station/FirstStart.h"
#include "tables/DbError.h"
#include "tests/files/KillAtRename.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using maintenance::StationLock;

class StationStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MessageBox::setTestMode(true);
        ui::MessageBox::clearShown();
    }
    void TearDown() override { ui::MessageBox::setTestMode(false); }
};

TEST_F(StationStart, ASecondProgramOnTheDirectoryIsTurnedAwayWithoutTouchingAFile)
{
    TempDir dir;
    station::FirstStart(dir.path()).run();
    QFile::remove(dir.file("Einst2.dbf")); // a start would make it again
    QDir(dir.path()).mkpath(".Neuaufbau-a1B2c3/alt"); // and clear this away
    dir.write(".KUNDEN.DBF.neu-Qw3rTy", "halb");
    StationLock first(dir.path());
    ASSERT_TRUE(first.held());
    const fixture::Snapshot before = fixture::snapshot(dir.path());

    startup::App second(dir.path());
    // Should the start go on regardless, its windows are closed again.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QCoreApplication::exit(7);
    });
    guard.start(50);
    EXPECT_EQ(second.Start(), 1);
    guard.stop();

    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown()[0].text,
              QStringLiteral("Etikettendruck l\u00E4uft bereits in diesem Verzeichnis."));
    EXPECT_EQ(fixture::snapshot(dir.path()), before);
}

TEST_F(StationStart, TheDirectoryStaysTakenWhileTheProgramRunsAndLeftoversGo)
{
    TempDir dir;
    station::FirstStart(dir.path()).run();
    QDir(dir.path()).mkpath(".Neuaufbau-a1B2c3/alt");
    dir.write(".Neuaufbau-a1B2c3/alt/KUNDEN.DBF", QByteArray(1000, 'x'));
    dir.write(".KUNDEN.DBF.neu-Qw3rTy", "halb");
    fixture::Snapshot expected = fixture::snapshot(dir.path());
    for (const char* gone :
         {".Neuaufbau-a1B2c3/", ".Neuaufbau-a1B2c3/alt/", ".Neuaufbau-a1B2c3/alt/KUNDEN.DBF", ".KUNDEN.DBF.neu-Qw3rTy"})
        ASSERT_EQ(expected.remove(QString::fromLatin1(gone)), 1) << gone;
    {
        startup::App app(dir.path());
        ASSERT_TRUE(app.claimWorkDir());
        EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
        EXPECT_EQ(StationLock(dir.path()).state(), StationLock::State::HeldElsewhere);
        fixture::Snapshot now = fixture::snapshot(dir.path());
        EXPECT_TRUE(now.remove(StationLock::fileName()));
        EXPECT_EQ(now, expected);
    }
    EXPECT_TRUE(StationLock(dir.path()).held()) << "free again once the program has ended";
}

TEST_F(StationStart, AReorganisationKilledAmongItsRenamesIsCompletedBeforeATableIsOpened)
{
    TempDir dir;
    QList<fixture::Customer> customers;
    QList<fixture::Branch> branches;
    for (int i = 1; i <= 20; ++i) {
        customers.append({i, QStringLiteral("Kunde %1").arg(i), i % 3 == 0});
        branches.append(
            {QString::number(i), QString::number(i), QStringLiteral("Filiale %1").arg(i), "1", "A", i % 2 == 0});
    }
    fixture::writeStation(dir.path(), customers, branches);

    // The first rename moves the journal into place, the next eight the files;
    // this child dies after the fourth file (KUNDEN.DBF, FILIALE.DBF, KU1.NTX
    // and FI1.NTX new, FI2 to FI5 still the old ones over the unpacked table).
    TempDir dry;
    fixture::writeStation(dry.path(), customers, branches);
    killat::arm(0);
    maintenance::IndexRebuild(dry.path()).run();
    const int beforeTheFiles = killat::renames() - 8;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        killat::arm(beforeTheFiles + 4, true);
        maintenance::IndexRebuild(dir.path()).run();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_FALSE(fixture::indexMismatches(dir.path()).isEmpty()) << "the kill did not land among the renames";

    startup::App app(dir.path());
    ASSERT_TRUE(app.claimWorkDir());

    EXPECT_EQ(fixture::indexMismatches(dir.path()), QStringList());
    EXPECT_EQ(fixture::column(dir.file("KUNDEN.DBF"), "KUNR").size(), 14);
    EXPECT_EQ(QDir(dir.path()).entryList({".Neuaufbau*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
}

// A reorganisation whose rename failed and whose old files could not all be
// put back either: a start while the fault lasts ends after the box and
// keeps the files and the journal (FEHLER.LOG says why); the first start
// after it puts the whole old set back and goes on.
TEST_F(StationStart, AReplacementThatCannotBeFinishedEndsTheStartUntilItCanBe)
{
    TempDir dir;
    QList<fixture::Customer> customers;
    QList<fixture::Branch> branches;
    for (int i = 1; i <= 20; ++i) {
        customers.append({i, QStringLiteral("Kunde %1").arg(i), i % 3 == 0});
        branches.append(
            {QString::number(i), QString::number(i), QStringLiteral("Filiale %1").arg(i), "1", "A", i % 2 == 0});
    }
    fixture::writeStation(dir.path(), customers, branches);
    const fixture::Snapshot oldSet = fixture::snapshot(dir.path());
    ui::ErrorReport::setWorkingDirectory(dir.path());

    TempDir dry;
    fixture::writeStation(dry.path(), customers, branches);
    killat::arm(0);
    maintenance::IndexRebuild(dry.path()).run();
    const int journal = killat::renames() - 8;
    // FI1.NTX (the fourth file) is busy; then KU1.NTX (the third) cannot go back.
    killat::fail({journal + 4, journal + 4 + 1 + 3}, EBUSY);
    EXPECT_THROW(maintenance::IndexRebuild(dir.path()).run(), tables::FatalDbError);
    killat::fail({}, 0);
    ASSERT_FALSE(fixture::indexMismatches(dir.path()).isEmpty()) << "a mixed set";
    const QByteArray logBefore = dir.read("FEHLER.LOG");

    {
        killat::fail({1}, EBUSY, true);
        startup::App app(dir.path());
        const fixture::Snapshot before = fixture::snapshot(dir.path());
        EXPECT_FALSE(app.claimWorkDir());
        killat::fail({}, 0);
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_EQ(ui::MessageBox::shown()[0].text,
                  QStringLiteral("Datenbestand unvollst\u00E4ndig ersetzt \u2013 bitte Import oder Reorganisation "
                                 "wiederholen"));
        fixture::Snapshot after = fixture::snapshot(dir.path());
        after.remove("FEHLER.LOG");
        after.remove(".Etikettendruck.lock");
        EXPECT_EQ(after.keys(), before.keys());
        EXPECT_TRUE(after == before) << "files and journal stay as they were";
        const QByteArray log = dir.read("FEHLER.LOG").mid(logBefore.size());
        EXPECT_TRUE(log.contains("Datenbestand ersetzen") && log.contains("Ger\xC3\xA4t oder Datei belegt"))
            << log.data();
    }
    ui::MessageBox::clearShown();

    startup::App app(dir.path());
    EXPECT_TRUE(app.claimWorkDir());
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
    EXPECT_EQ(fixture::indexMismatches(dir.path()), QStringList());
    fixture::Snapshot now = fixture::snapshot(dir.path());
    now.remove("FEHLER.LOG");
    now.remove(".Etikettendruck.lock");
    fixture::Snapshot expected = oldSet;
    expected.remove(".Etikettendruck.lock");
    EXPECT_EQ(now, expected) << "the whole old set, nothing left behind";
}

} // namespace
