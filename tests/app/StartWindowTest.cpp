/*
 * Checks the start window built from its layout: its title, the log-folder hint in its message,
 * and its 640 by 400 size.
 */
#include "app/windows/StartWindow.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(StartWindow, ComesFromItsDrawnLayout)
{
    TStartWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pagewright Studio"));
    EXPECT_TRUE(window.MessageText().contains(QStringLiteral("folder \"Log\" beside the program")));
    EXPECT_EQ(window.size(), QSize(640, 400));
}

} // namespace
} // namespace pw
