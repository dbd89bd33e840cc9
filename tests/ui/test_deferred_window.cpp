/*
 * Tests DeferredMainWindow, which hands out control handles that keep their values in memory until
 * the window is first shown. At that point it builds the real window once through a factory and
 * routes reads and writes to it. The fixture's factory builds an in-memory PlainMainWindow, counts
 * builds and records the refresh timer it was given. The tests can then see when the window was
 * made and on which timers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/timer_queue.h"
#include "ui/deferred_window.h"
#include "ui/plain_controls.h"

namespace qv {
namespace {

/// A deferred window whose "real" window is a second set of in-memory
/// controls, so every property the handlers use can be watched on both sides.
struct DeferredFixture : ::testing::Test {
    // One queue with a clock fixed at zero supplies every timer backend.
    TimerQueue queue{[] { return TimerQueue::TimePoint{0}; }};
    std::unique_ptr<PlainMainWindow> real;
    int builds = 0;
    // Address of the 时钟2 passed to the factory, compared with the handlers' own timer.
    Timer* timerGiven = nullptr;
    // Declared after queue, because its constructor already calls queue.makeTimerBackend();
    // members are built in declaration order.
    DeferredMainWindow deferred{queue.makeTimerBackend(), queue.makeTimerBackend(),
                                queue.makeTimerBackend(), [this](WindowTimers timers) {
                                    ++builds;
                                    timerGiven = &timers.时钟2;
                                    real = std::make_unique<PlainMainWindow>(
                                        queue.makeTimerBackend(), queue.makeTimerBackend(),
                                        queue.makeTimerBackend());
                                    return real->controls(timers);
                                }};
};

// Before any showing, every property must be readable and writable in memory with no build.
TEST_F(DeferredFixture, HiddenItKeepsEveryPropertyInMemoryAndMakesNoWindow) {
    MainWindowControls c = deferred.controls();
    EXPECT_EQ(c.编辑框1.text(), "5") << "template texts";
    EXPECT_EQ(c.编辑框2.text(), "40");
    EXPECT_EQ(c.标签13.caption(), "100%");
    EXPECT_EQ(c.时钟2.period(), kRefreshTimerTemplatePeriod);
    EXPECT_TRUE(c.时钟2.running()) << "the refresh timer runs without a window";

    c.标签22.setCaption("812MB");
    c.编辑框2.setDisabled(true);
    c.单选框4.setChecked(true);
    // A negative value is stored as 0, as the next check expects.
    c.内存占用图.setValue(-3);
    EXPECT_EQ(c.标签22.caption(), "812MB");
    EXPECT_TRUE(c.编辑框2.disabled());
    EXPECT_TRUE(c.单选框4.checked());
    EXPECT_EQ(c.内存占用图.value(), 0.0) << "clamped as every chart stores it";

    c.window.setVisible(false);
    // Position writes on a hidden window leave the position at 0.
    c.window.setPosition(1);
    c.window.bringToForeground();
    EXPECT_FALSE(c.window.visible());
    EXPECT_EQ(c.window.position(), 0);
    EXPECT_EQ(builds, 0) << "hiding, placing or bringing forward a hidden window makes nothing";
}

// Values written while hidden must be the ones the real window starts with.
TEST_F(DeferredFixture, TheFirstShowingMakesTheWindowOnceWithTheValuesLeftInMemory) {
    MainWindowControls c = deferred.controls();
    c.标签4.setCaption("status");
    c.编辑框1.setText("12");
    c.编辑框1.setDisabled(true);
    c.选择框3.setChecked(true);
    c.CPU占用图.setValue(37.5);

    // The first showing is what triggers the single build.
    c.window.setVisible(true);
    ASSERT_EQ(builds, 1);
    EXPECT_EQ(timerGiven, &c.时钟2) << "the window is made on the timers that already run";
    EXPECT_TRUE(real->window.visible());
    EXPECT_EQ(real->标签4.caption(), "status");
    EXPECT_EQ(real->编辑框1.text(), "12");
    EXPECT_TRUE(real->编辑框1.disabled());
    EXPECT_TRUE(real->选择框3.checked());
    EXPECT_FALSE(real->单选框3.checked());
    EXPECT_EQ(real->CPU占用图.value(), 37.5);

    // What the user does in the real window is what the handlers read now.
    real->编辑框2.setText("75");
    // A change made on the real side is seen through the handles taken before the build.
    real->单选框3.setChecked(true);
    EXPECT_EQ(c.编辑框2.text(), "75");
    EXPECT_TRUE(c.单选框3.checked());
    c.标签15.setCaption("41%");
    EXPECT_EQ(real->标签15.caption(), "41%");

    c.window.bringToForeground();
    EXPECT_TRUE(real->window.foreground()) << "so does bringing it forward";
    c.window.setPosition(2);
    EXPECT_EQ(c.window.position(), 2) << "Position reaches the real window";
    c.window.setVisible(false);
    c.window.setVisible(true);
    // An explicit build after the window already exists must not call the factory again.
    deferred.build();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(c.window.visible());
}

}  // namespace
}  // namespace qv
