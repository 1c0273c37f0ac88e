#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The libraries below the windows run their tests with an application
// object but no widgets, so that window messages, threads, pictures and
// screens work as in the program, and a stray widget fails to build.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
