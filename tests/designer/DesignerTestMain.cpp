// main() of the designer's tests: one QApplication on the offscreen
// platform, the program's conventions, and no printer anywhere. The
// designer's own settings and the screens file go to a folder of the test
// run's own.
#include "designer/Conventions.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Static, so that it is removed after the designer's own settings,
    // which live until the program's end and write what they hold then.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A screen large enough for a whole label at 100 % (the window keeps
    // within its screen).
    QFile screens(config.filePath(QStringLiteral("screens.json")));
    if (!screens.open(QIODevice::WriteOnly))
        return 2;
    screens.write(R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 2400, "height": 2000,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    qputenv("CUPS_SERVER", "/nonexistent/etk-designer-tests/cups.sock");
    QApplication app(argc, argv);
    designer::applyConventions();
    ui::MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
