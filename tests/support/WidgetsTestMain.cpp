#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Window-side test programs run with the program's application object, so
// that widgets, dialogs and message boxes work as in the program.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
