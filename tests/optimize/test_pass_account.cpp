/*
 * Checks trim-pass accounting: removedBetween gives what each memory kind lost between two
 * snapshots, and PassLedger folds pass summaries and a refault count into counters. The ledger is
 * driven as passStarting with the refault count, then passEnded with the summary, then counters
 * with a newer count, and none of its counters may fall.
 */
#include <gtest/gtest.h>

#include <vector>

#include "optimize/pass_account.h"

namespace qv {
namespace {

using platform::ResidentKinds;

TEST(PassAccount, WhatLeftOfEachKindAddsUpToTheResidentChange) {
    struct Case {
        ResidentKinds before, after;
        // Before minus after for each kind, so a kind that grew is negative.
        KindChange removed;
    };
    // In the second case file loses 50, anonymous grows by 200 (-200) and shared memory loses 100.
    // That is a total of -50, which matches 300 kB before against 350 kB after.
    const Case cases[] = {
        {{.fileKb = 65536, .anonymousKb = 32768, .sharedMemoryKb = 0},
         {.fileKb = 512, .anonymousKb = 32768, .sharedMemoryKb = 0},
         {.fileKb = 65024, .anonymousKb = 0, .sharedMemoryKb = 0}},
        {{.fileKb = 100, .anonymousKb = 100, .sharedMemoryKb = 100},
         {.fileKb = 50, .anonymousKb = 300, .sharedMemoryKb = 0},
         {.fileKb = 50, .anonymousKb = -200, .sharedMemoryKb = 100}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const KindChange removed = removedBetween(c.before, c.after);
        EXPECT_EQ(removed, c.removed);
        const auto resident = [](const ResidentKinds& k) {
            // Summed as a signed count so that a resident total which grew gives a negative
            // difference.
            return static_cast<std::int64_t>(k.fileKb + k.anonymousKb + k.sharedMemoryKb);
        };
        EXPECT_EQ(removed.totalKb(), resident(c.before) - resident(c.after));
    }
}

TEST(PassLedger, CountersOnlyGrowWhateverThePassesDid) {
    PassLedger ledger;
    constexpr std::uint64_t kKb = 1024;
    // The second pass only grew kinds, and the third has no per-kind breakdown, only removedKb.
    const std::vector<PassSummary> passes = {
        {.removed = KindChange{.fileKb = 1000, .anonymousKb = 0, .sharedMemoryKb = 10}, .refusedProcesses = 2,
         .memAvailableChangeKb = 5},
        {.removed = KindChange{.fileKb = -300, .anonymousKb = -50, .sharedMemoryKb = 0}, .refusedProcesses = 0,
         .memAvailableChangeKb = -700},
        {.removed = std::nullopt, .removedKb = 64, .refusedProcesses = 1},
    };
    std::uint64_t refaults = 4096;
    PassCounters before = ledger.counters(refaults);
    for (const PassSummary& pass : passes) {
        ledger.passStarting(refaults);
        ledger.passEnded(pass);
        // Each pass adds 40960 to the refault count, which counters reports one for one as
        // cameBackBytes.
        refaults += 4096 * 10;
        ledger.passSkippedByBrake();
        const PassCounters now = ledger.counters(refaults);
        EXPECT_GE(now.passes, before.passes + 1);
        EXPECT_GE(now.skippedByBrake, before.skippedByBrake + 1);
        EXPECT_GE(now.refusedProcesses, before.refusedProcesses);
        EXPECT_GE(now.removedFileBytes, before.removedFileBytes);
        EXPECT_GE(now.removedAnonymousBytes, before.removedAnonymousBytes);
        EXPECT_GE(now.removedBytes, before.removedBytes);
        EXPECT_GE(now.cameBackBytes, before.cameBackBytes + 4096 * 10);
        before = now;
    }
    const PassCounters last = ledger.counters(refaults);
    EXPECT_EQ(last.passes, 3u);
    EXPECT_EQ(last.refusedProcesses, 3u);
    EXPECT_EQ(last.removedFileBytes, 1000 * kKb) << "a kind that grew adds nothing";
    EXPECT_EQ(last.removedSharedMemoryBytes, 10 * kKb);
    // 1000 + 10 from the first pass, nothing from the second, and 64 from the third's removedKb.
    EXPECT_EQ(last.removedBytes, (1000 + 10 + 64) * kKb);
    EXPECT_EQ(last.cameBackBytes, 3u * 4096 * 10);
    // The third pass carries no change in available memory, so the second's value stays.
    EXPECT_EQ(last.lastMemAvailableChangeBytes, -700 * static_cast<std::int64_t>(kKb))
        << "the gauge keeps the last pass with one";
}

TEST(PassLedger, WhatCameBackIsCountedFromTheFirstPassOnAndNeverFalls) {
    PassLedger ledger;
    EXPECT_EQ(ledger.counters(std::uint64_t{1000}).cameBackBytes, 0u) << "no pass yet";
    ledger.passStarting(std::uint64_t{1000});
    ledger.passEnded({});
    EXPECT_EQ(ledger.counters(std::uint64_t{5000}).cameBackBytes, 4000u) << "refaults while it ran count too";
    ledger.passStarting(std::uint64_t{7000});
    ledger.passEnded({});
    // 9500 - 1000: counting starts at the first passStarting, so the rise from 5000 to 7000
    // between passes counts as well.
    EXPECT_EQ(ledger.counters(std::uint64_t{9500}).cameBackBytes, 8500u);
    EXPECT_EQ(ledger.counters(std::uint64_t{10}).cameBackBytes, 8500u) << "a count that went backwards";
    EXPECT_EQ(ledger.counters(std::nullopt).cameBackBytes, 8500u) << "without a count now, what was counted";
}

}  // namespace
}  // namespace qv
