// main() of the designer's tests: one QApplication on the offscreen
// platform, the program's conventions, and no printer anywhere.
#include "designer/Conventions.h"
#include "ui/MessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CUPS_SERVER", "/nonexistent/etk-designer-tests/cups.sock");
    QApplication app(argc, argv);
    designer::applyConventions();
    ui::MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
