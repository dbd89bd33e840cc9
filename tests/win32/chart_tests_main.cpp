#include <gtest/gtest.h>

#include "window_display.h"

// The tests of the window's controls make real windows: under Wine they run
// on a desktop with the null graphics driver (window_display.h).
int main(int argc, char** argv) {
    if (const auto exitCode = qv::test::rerunOnTestDesktop()) return *exitCode;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
