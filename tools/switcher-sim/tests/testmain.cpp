#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Timers, file watching and child processes need an application object.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
