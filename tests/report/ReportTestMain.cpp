// Runs the renderer's tests under a QGuiApplication (fonts, PDF writer).

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // These tests never reach a real printer: no CUPS server answers here.
    qputenv("CUPS_SERVER", "/nonexistent/etk-report-tests/cups.sock");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
