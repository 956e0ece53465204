#include "shell/StandardShellWindow.h"
#include "startup/App.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What the program looked like at each step of its start.
struct Seen {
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

Seen startProgram(const TempDir& dir, bool weiter)
{
    Seen seen;
    startup::App app(dir.path());
    app.setToday([] { return QDate(2026, 12, 18); }); // a Friday
    QTimer::singleShot(0, [&] {
        auto* tag = qobject_cast<workstation::TagOpen*>(QApplication::activeModalWidget());
        seen.dialogFirst = tag && tag->parentWidget() == nullptr;
        seen.tablesBeforeDialog = true;
        for (const char* table : {"Kunden.dbf", "Filiale.dbf", "Einst.dbf", "Einst2.dbf", "Einst3.dbf"})
            seen.tablesBeforeDialog &= tables::File(dir.file(QString::fromLatin1(table)));
        seen.noOtherWindow = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<shell::StandardShellWindow*>(w))
                seen.noOtherWindow = false;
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
        seen.decimalPoint = QLocale().decimalPoint();
        seen.germanCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QTimer::singleShot(0, shell, &QWidget::close);
    });
    EXPECT_EQ(app.Start(), 0);
    return seen;
}

TEST(AppStart, CreatesTablesAsksTheWeekdayThenShowsTheFrameAndRunsUntilItCloses)
{
    ui::MessageBox::setTestMode(true);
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
    for (const Case c : {Case{QMessageBox::No, 1, false}, Case{QMessageBox::Yes, 0, true}}) {
        SCOPED_TRACE(c.goesOn);
        ui::MessageBox::setTestMode(true);
        ui::MessageBox::clearShown();
        ui::MessageBox::setNextAnswer(c.answer);
        bool ended = false;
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
        ui::ErrorReport::setEndHandler({});
        EXPECT_EQ(ended, !c.goesOn);
        EXPECT_EQ(dialogShown, c.goesOn);
        ASSERT_EQ(ui::MessageBox::shown().size(), 1);
        EXPECT_TRUE(ui::MessageBox::shown()[0].text.contains(QStringLiteral("KU1")))
            << qPrintable(ui::MessageBox::shown()[0].text);
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("FEHLER.LOG"))));
    }
}

} // namespace
