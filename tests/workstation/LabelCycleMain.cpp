// main() of the label-cycle tests: one QApplication on the offscreen platform,
// and no printer anywhere, so every label is kept as REPORT.PRN (PDF) where
// the tests can read it.
#include "resources/Fonts.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No CUPS server answers here: the system has no default printer.
    qputenv("CUPS_SERVER", "/nonexistent/etk-labelcycle-tests/cups.sock");
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    resources::installFontSubstitutes();
    ui::MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
