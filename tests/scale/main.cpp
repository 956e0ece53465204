#include <QCoreApplication>

#include <gtest/gtest.h>

// The watcher posts its notifications to objects of this thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
