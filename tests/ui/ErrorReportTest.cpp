/*
 * Puts ui::ErrorReport through a real failure, opening a table that does not exist, and checks
 * what the operator is shown, what FEHLER.LOG holds and whether the program goes on. Each test
 * works in a temporary directory of its own, with a counter in place of the program's end and the
 * box answered beforehand through setNextAnswer(). guard() is expected to return false once the
 * callable has failed, even if the operator chooses to continue.
 */
#include "ui/ErrorReport.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

using namespace tables;

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::ErrorReport::setWorkingDirectory(dir.path());
        ui::ErrorReport::setEndHandler([this] { ++ended; });
        ui::MessageBox::clearShown();
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is dropped before the object goes away.
        ui::ErrorReport::setEndHandler({});
        ui::MessageBox::clearShown();
        // Tables still open are closed here because dir, a member, is destroyed only after
        // TearDown().
        DBCloseAll();
    }
    TempDir dir;
    int ended = 0;
};

TEST_F(ErrorReportTest, ShowsLogsAndContinuesOrEnds)
{
    struct Case {
        QMessageBox::StandardButton answer;
        bool goesOn;
    };
    // Yes has to come first: ended and the list of boxes run on over both rounds, so ended reads 0
    // after Yes and 1 after No, while shown() holds 1 and then 2 entries.
    const Case cases[] = {{QMessageBox::Yes, true}, {QMessageBox::No, false}};
    int n = 0;
    for (const Case& c : cases) {
        // A table left open in a work area is closed when the program ends.
        DBCreate(dir.file("ARTP"), {{"FINR", 'C', 10, 0}});
        DBUseArea(dir.file("ARTP"));
        ui::MessageBox::setNextAnswer(c.answer);
        const bool ok = ui::ErrorReport::guard([&] { DBServer missing(dir.file("KUNDEN")); });
        ++n;
        EXPECT_FALSE(ok);
        ASSERT_EQ(ui::MessageBox::shown().size(), n);
        const QString text = ui::MessageBox::shown().last().text;
        EXPECT_TRUE(text.contains("Tabelle öffnen")) << text.toStdString();
        EXPECT_TRUE(text.contains(dir.file("KUNDEN.DBF"))) << text.toStdString();
        EXPECT_TRUE(text.contains("Datei nicht gefunden")) << text.toStdString();
        EXPECT_EQ(ended, c.goesOn ? 0 : 1);
        // Yes leaves the ARTP area open, No closes it; the DBCloseAll() below gives the next round
        // an empty start either way.
        EXPECT_EQ(currentServer() != nullptr, c.goesOn);
        DBCloseAll();
    }
    const QStringList lines = QString::fromUtf8(dir.read("FEHLER.LOG")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << "one line per report, appended";
    for (const QString& l : lines) {
        EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d ").match(l).hasMatch())
            << l.toStdString();
        EXPECT_TRUE(l.contains("Tabelle öffnen") && l.contains("KUNDEN.DBF") && l.contains("Datei nicht gefunden"));
    }
}

TEST_F(ErrorReportTest, ALogThatCannotBeWrittenIsToldAndTheBoxStillShown)
{
    QStringList told;
    ui::ErrorReport::setLogFailureHandler([&](const QString& text) { told << text; });
    // The cases build on each other: the first puts a folder where the log file belongs, the
    // second takes it away, after which logging has to work again.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool writable;
    } cases[] = {
        {"a folder named FEHLER.LOG", [this] { ASSERT_TRUE(QDir(dir.path()).mkdir("FEHLER.LOG")); }, false},
        {"the folder gone again", [this] { ASSERT_TRUE(QDir(dir.path()).rmdir("FEHLER.LOG")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        ui::MessageBox::clearShown();
        c.spoil();
        ui::MessageBox::setNextAnswer(QMessageBox::Yes);
        EXPECT_FALSE(ui::ErrorReport::guard([&] { DBServer missing(dir.file("KUNDEN")); }));
        ASSERT_EQ(ui::MessageBox::shown().size(), 1) << "the operator is told all the same";
        const QString text = ui::MessageBox::shown()[0].text;
        EXPECT_TRUE(text.contains("Datei nicht gefunden")) << text.toStdString();
        EXPECT_EQ(text.contains("FEHLER.LOG kann nicht geschrieben werden."), !c.writable) << text.toStdString();
        EXPECT_EQ(text.contains("Der Fehler wurde in FEHLER.LOG eingetragen."), c.writable) << text.toStdString();
        // Compared before the direct log() call below, so told holds only what guard() caused.
        EXPECT_EQ(told, c.writable ? QStringList() : QStringList{"FEHLER.LOG kann nicht geschrieben werden"});
        EXPECT_EQ(ui::ErrorReport::log("Etikett", "ETIKETT.RP2", "unlesbar"), c.writable);
    }
    EXPECT_EQ(ended, 0);
    // The handler refers to the local told and must not outlive it.
    ui::ErrorReport::setLogFailureHandler({});
}

TEST_F(ErrorReportTest, GuardPassesWhenNothingFails)
{
    EXPECT_TRUE(ui::ErrorReport::guard([] {}));
    EXPECT_TRUE(ui::MessageBox::shown().isEmpty());
    EXPECT_TRUE(dir.read("FEHLER.LOG").isEmpty());
}
