/*
 * Tests RefaultBrake and PressureTrigger. RefaultBrake decides before each trim pass whether to
 * run it, or to skip it because too much of what the previous pass removed has been refaulted
 * back. PressureTrigger decides when a pressure reading calls for a pass. drive feeds scripted
 * moments through beforePass and calls afterPass only for passes that ran.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "optimize/pressure_trigger.h"
#include "optimize/refault_brake.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = RefaultBrake::Clock;

const Clock::time_point kStart{};
constexpr std::uint64_t kMiB = 1 << 20;

/// One moment of a watch: a pass is due at `at` with the refault count at
/// `refaulted`; if it runs, it removes `removes`.
struct Step {
    Clock::duration at;
    std::uint64_t refaulted;
    std::uint64_t removes;
    BrakeVerdict verdict;
};

std::vector<BrakeVerdict> drive(RefaultBrake& brake, const std::vector<Step>& steps) {
    std::vector<BrakeVerdict> verdicts;
    for (const Step& step : steps) {
        const BrakeDecision decision = brake.beforePass(kStart + step.at, step.refaulted);
        verdicts.push_back(decision.verdict);
        // afterPass records what the pass removed and the refault count at its start, which is the
        // base that later counts are measured against.
        if (decision.verdict == BrakeVerdict::Run) brake.afterPass(step.removes, step.refaulted);
    }
    return verdicts;
}

TEST(RefaultBrake, SkipsWhileThePagesComeBackThenCoolsDown) {
    struct Case {
        const char* name;
        BrakeSettings settings;
        std::vector<Step> steps;
    };
    using enum BrakeVerdict;
    // The cases show a default share of 50 percent, where only more than half coming back skips.
    // In the third case, 51 of 100 MiB back at 5 s skips and starts a 60 s cool-down, so 30 s and
    // 64 s still skip and 65 s runs. That pass's base is 99 MiB, so at 70 s only 1 of its 80 MiB
    // came back.
    const Case cases[] = {
        {"nothing comes back: every pass runs",
         kDefaultBrake,
         {{0s, 0, 100 * kMiB, Run}, {60s, 10 * kMiB, 100 * kMiB, Run}, {120s, 20 * kMiB, 100 * kMiB, Run}}},
        {"exactly the share is not more than it",
         kDefaultBrake,
         {{0s, 0, 100 * kMiB, Run}, {60s, 50 * kMiB, 100 * kMiB, Run}}},
        {"more than half came back: skipped, and skipped through the cool-down, then one runs",
         kDefaultBrake,
         {{0s, 0, 100 * kMiB, Run},
          {5s, 51 * kMiB, 0, SkipComingBack},
          {30s, 90 * kMiB, 0, SkipCoolingDown},
          {64s, 99 * kMiB, 0, SkipCoolingDown},
          {65s, 99 * kMiB, 80 * kMiB, Run},
          {70s, 100 * kMiB, 0, Run}}},
        {"a stricter share",
         {.comeBackPercent = 10, .coolDown = 10s},
         {{0s, 0, 100 * kMiB, Run}, {5s, 11 * kMiB, 0, SkipComingBack}, {15s, 11 * kMiB, 0, Run}}},
        {"no cool-down: the next pass runs",
         {.comeBackPercent = 50, .coolDown = 0s},
         {{0s, 0, 100 * kMiB, Run}, {5s, 90 * kMiB, 0, SkipComingBack}, {6s, 95 * kMiB, 0, Run}}},
        {"a pass that removed nothing cannot be coming back",
         kDefaultBrake,
         {{0s, 0, 0, Run}, {5s, 500 * kMiB, 0, Run}}},
        {"a count that went backwards (a reset) is nothing coming back",
         kDefaultBrake,
         {{0s, 900 * kMiB, 100 * kMiB, Run}, {5s, 10 * kMiB, 100 * kMiB, Run}}},
    };
    for (const Case& c : cases) {
        RefaultBrake brake(c.settings);
        std::vector<BrakeVerdict> expected;
        for (const Step& step : c.steps) expected.push_back(step.verdict);
        EXPECT_EQ(drive(brake, c.steps), expected) << c.name;
    }
}

TEST(RefaultBrake, SaysWhatCameBackOfWhatAndHowLongTheCoolDownLasts) {
    RefaultBrake brake(kDefaultBrake);
    // Before any pass nothing was removed, so the decision is the default one.
    EXPECT_EQ(brake.beforePass(kStart, 7 * kMiB), BrakeDecision{});
    brake.afterPass(40 * kMiB, 10 * kMiB);  // it began with 10 MiB refaulted
    EXPECT_EQ(brake.beforePass(kStart + 1s, 40 * kMiB),
              (BrakeDecision{.verdict = BrakeVerdict::SkipComingBack,
                             .removedBytes = 40 * kMiB,
                             .cameBackBytes = 30 * kMiB,
                             .coolDownLeft = 60s}));
    // The cool-down counts from the skip at 1 s, so 60 s − 20.5 s leaves 39.5 s. Meanwhile
    // cameBackBytes keeps tracking the count: 45 − 10 = 35 MiB.
    EXPECT_EQ(brake.beforePass(kStart + 21500ms, 45 * kMiB),
              (BrakeDecision{.verdict = BrakeVerdict::SkipCoolingDown,
                             .removedBytes = 40 * kMiB,
                             .cameBackBytes = 35 * kMiB,
                             .coolDownLeft = 39500ms}));
}

TEST(PressureTrigger, PassesAboveTheThresholdThenEveryThreeMinutesWhileItStays) {
    struct Reading {
        Clock::duration at;
        double pressure;
        bool pass;
    };
    // The threshold is strict, so 5.0 is not a crossing, and the crossing at 2 s passes. While
    // pressure stays above, the next pass is due 180 s after that crossing, so 180 s (178 s later)
    // is too early and 182 s passes. Falling below resets the trigger, so 6.0 at 184 s is a new
    // crossing that passes at once.
    const std::vector<Reading> readings = {
        {0s, 4.99, false},    {1s, 5.0, false},  // above, not at
        {2s, 5.01, true},     {3s, 40.0, false}, {180s, 40.0, false},
        {182s, 40.0, true},   {183s, 1.0, false},  // fell back: the next crossing is new
        {184s, 6.0, true},    {185s, 0.0, false},
    };
    PressureTrigger trigger(5.0);
    for (const Reading& reading : readings) {
        EXPECT_EQ(trigger.passDue(kStart + reading.at, reading.pressure), reading.pass)
            << std::chrono::duration_cast<std::chrono::seconds>(reading.at).count() << " s";
    }
    // The repeat interval for pressure must equal the period used after a usage-threshold
    // crossing.
    EXPECT_EQ(kPressureRepeat, kAfterCrossingPeriod) << "as the usage threshold repeats";
}

}  // namespace
}  // namespace qv
