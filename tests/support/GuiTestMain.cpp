// main() of the GUI test programs: one QApplication on the offscreen platform,
// and no printer anywhere (no CUPS server answers, no printer named in the
// environment), so a label a test prints is kept as REPORT.PRN (PDF) and the
// station's own queue is never touched. A test run by a script that started
// a CUPS server of its own names that server in ETK_TEST_CUPS_SERVER.
// Settings (the designer's, Qt's file dialog's) go to a folder of the run's
// own, never into the user's ~/.config.
#include "resources/Fonts.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Static, so that it is removed only after the settings objects that
    // live until the program's end have written what they hold.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray ownCups = qgetenv("ETK_TEST_CUPS_SERVER");
    qputenv("CUPS_SERVER", ownCups.isEmpty() ? QByteArray("/nonexistent/etk-gui-tests/cups.sock") : ownCups);
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    resources::installFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
