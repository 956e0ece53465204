#include "ui/MessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

// The receiving control is a widget; no box is ever shown.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also while the tests are listed at build time
    QApplication app(argc, argv);
    ui::MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
