// gtest main for tests that need a Qt event loop, timers or sockets: one QCoreApplication for
// the whole run, created before any test.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
