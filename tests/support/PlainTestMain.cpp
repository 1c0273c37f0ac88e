#include <gtest/gtest.h>

// The PDF library knows no Qt application; its tests run without one, so
// that nothing in it comes to lean on an event loop or on Qt's locale set-up.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
