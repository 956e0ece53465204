/*
 * Runs the GoogleTest suite inside one QApplication, with platform and printer variables fixed
 * before Qt can read them.
 */
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never the machine's printer.
    qputenv("CUPS_SERVER", "/nonexistent/etk-startup-tests/cups.sock");
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
