// main() of the designer's tests: one QApplication on the offscreen
// platform, the program's conventions, and no printer anywhere. The
// designer's own settings go to a folder of the test run's own.
#include "designer/Conventions.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CUPS_SERVER", "/nonexistent/etk-designer-tests/cups.sock");
    QApplication app(argc, argv);
    designer::applyConventions();
    ui::MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
