// The designer on one screen of the size this test program was built for
// (1024 x 768 or 1920 x 1080): whole on the screen as it opens and
// maximised, every toolbar command in view, the property panel as wide as
// its content, the label fitted to the canvas.
#include "designer/DesignerWindow.h"
#include "designer/LabelCanvas.h"
#include "designer/LabelEditor.h"
#include "designer/PropertyPanel.h"
#include "station/FirstStart.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

TEST(DesignerScreen, TheWindowFitsTheScreenAndHidesNoCommand)
{
    ui::MessageBox::setTestMode(true);
    TempDir station;
    station::FirstStart(station.path()).run();
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "as opened");
        designer::DesignerWindow window(station.path());
        ASSERT_TRUE(window.openFile(station.file(QStringLiteral("Label.RPT"))));
        if (maximised)
            window.showMaximized();
        else
            window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->availableGeometry();
        if (maximised) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().size() == screen.size(); }));
        }
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(window.frameGeometry()))
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();

        // Every command of every toolbar has its button in view.
        int commands = 0;
        for (QToolBar* bar : window.findChildren<QToolBar*>()) {
            for (QAction* a : bar->actions()) {
                if (a->isSeparator())
                    continue;
                SCOPED_TRACE(a->text().toStdString());
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible());
                EXPECT_TRUE(bar->rect().contains(button->geometry()));
                EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint()), button->size())));
                ++commands;
            }
        }
        EXPECT_GE(commands, 18);
        EXPECT_NE(window.action(QStringLiteral("testPrint"))->associatedObjects().size(), 0);

        // A text selected: its properties fit the panel without scrolling sideways.
        window.editor()->setSelection({0});
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* dock = window.findChild<QDockWidget*>(QStringLiteral("propertiesDock"));
        auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_LE(window.properties()->minimumSizeHint().width(), scroll->viewport()->width());
        EXPECT_TRUE(screen.contains(QRect(dock->mapToGlobal(QPoint()), dock->size())));

        // The label opened fitted to the canvas.
        const double zoom = window.canvas()->zoom();
        window.canvas()->zoomToFit();
        EXPECT_DOUBLE_EQ(window.canvas()->zoom(), zoom);
        window.document()->markSaved();
        window.close();
    }
}

} // namespace
