/*
 * Builds pass records by hand and checks three readings of them: what passReport turns them into
 * as JSON, the figures summarise and removedBytes take from them, and what passText prints from
 * the JSON. aPass gives one visit per outcome: trimmed, grown, refused, kernel thread and left
 * alone. Most tests start from it and read the rows back by index, in visit order. Each resident
 * change is split into file, anonymous and shared-memory kinds, and a kind that grew shows as a
 * negative removal. Successive passText calls must share one SaidOnce so that a note is printed
 * only the first time.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "shell/cli/pass_report.h"
#include "shell/cli/pass_text.h"

// The account of a pass, from what was seen of each process.

namespace qv::cli {
namespace {

using platform::ProcessSample;
using platform::ResidentKinds;

// Resident size is the sum of the three kinds, so every such sample's kinds add up to its resident
// change; process("reader", 65536, 32768, 0) is 98304 kB resident.
ProcessSample process(const char* name, std::uint64_t fileKb, std::uint64_t anonKb, std::uint64_t shmemKb) {
    return {.name = name,
            .residentKb = fileKb + anonKb + shmemKb,
            .kinds = ResidentKinds{.fileKb = fileKb, .anonymousKb = anonKb, .sharedMemoryKb = shmemKb}};
}

// The visits in order: the reader drops from 65536 to 512 kB of file pages, and the grower's
// anonymous memory rises from 1000 to 3000 kB. Pid 12 was refused with EPERM and is unchanged, pid
// 13 is a kernel thread with no kinds, and pid 14 was left alone by an exclusion and has no after
// sample. MemAvailable falls by 1000 kB, and the default SwapSpace reports no swap.
PassRecord aPass() {
    PassRecord record{.status = "自动内存优化功能－本次共计释放内存： 64.00 MB"};
    record.visits = {
        {.pid = 10, .before = process("reader", 65536, 32768, 0), .after = process("reader", 512, 32768, 0)},
        {.pid = 11, .before = process("grower", 100, 1000, 50), .after = process("grower", 0, 3000, 0)},
        {.pid = 12,
         .before = process("root's", 900, 100, 0),
         .after = process("root's", 900, 100, 0),
         .failure = {platform::ProcessFailureKind::NoPermission, EPERM}},
        {.pid = 13,
         .before = ProcessSample{.name = "kworker/0:1", .kernelThread = true},
         .after = ProcessSample{.name = "kworker/0:1", .kernelThread = true}},
        {.pid = 14,
         .before = process("steam", 4000, 4000, 0),
         .leftAlone = {.because = LeftAloneBecause::Excluded, .pattern = "steam*", .matched = "name"}},
    };
    record.memAvailableBeforeKb = 1000000;
    record.memAvailableAfterKb = 999000;
    record.swap = platform::SwapSpace{};
    record.refaultsAtStart = platform::Refaults{.filePages = 5};
    return record;
}

TEST(PassReport, EachProcessByKindAndTheKindsAddUpToItsResidentChange) {
    const auto report = passReport(aPass());
    const auto& processes = report["processes"];
    ASSERT_EQ(processes.size(), 5u);
    for (const auto& p : processes) {
        // Rows without kinds, such as the kernel thread's, are skipped by the sum check.
        if (!p.contains("removed_kb")) continue;
        const auto& k = p["removed_kb"];
        EXPECT_EQ(k["file"].get<std::int64_t>() + k["anonymous"].get<std::int64_t>() +
                      k["shared_memory"].get<std::int64_t>(),
                  p["rss_before_kb"].get<std::int64_t>() - p["rss_after_kb"].get<std::int64_t>())
            << p["name"];
    }
    // 65536 − 512 = 65024 kB of file pages left the reader, while its 32768 kB of anonymous memory
    // stayed.
    EXPECT_EQ(processes[0]["removed_kb"]["file"], 65024);
    EXPECT_EQ(processes[0]["removed_kb"]["anonymous"], 0);
    EXPECT_EQ(processes[0]["outcome"], "trimmed");
    // The grower's file 100 kB and shared memory 50 kB went to zero while anonymous memory went
    // from 1000 to 3000 kB, so its row sums to 100 − 2000 + 50 = −1850, the same as 1150 − 3000.
    EXPECT_EQ(processes[1]["removed_kb"]["anonymous"], -2000) << "what grew shows as a negative removal";
    EXPECT_EQ(processes[2]["outcome"], "refused: no permission");
    EXPECT_TRUE(processes[2].contains("refused_reason"));
    EXPECT_EQ(processes[3]["outcome"], "kernel thread");
    EXPECT_FALSE(processes[3].contains("removed_kb"));
    EXPECT_EQ(processes[4]["outcome"], "left alone");
    EXPECT_EQ(processes[4]["left_alone_because"], "excluded");
    EXPECT_EQ(processes[4]["pattern"], "steam*");
    EXPECT_EQ(processes[4]["rss_before_kb"], processes[4]["rss_after_kb"]) << "nothing was touched";
}

TEST(PassReport, TotalsMemAvailableSwapAndWhyAnonymousMemoryStayed) {
    const auto report = passReport(aPass());
    const auto& totals = report["totals"];
    EXPECT_EQ(totals["processes"], 4) << "the one left alone was not visited";
    // Totals add every visited row's kinds, negatives included: file 65024 + 100 = 65124 and
    // anonymous 0 − 2000 = −2000.
    EXPECT_EQ(totals["removed_kb"]["file"], 65024 + 100);
    EXPECT_EQ(totals["removed_kb"]["anonymous"], -2000);
    EXPECT_EQ(totals["removed_kb"]["shared_memory"], 50);
    EXPECT_EQ(totals["trimmed"], 1);
    EXPECT_EQ(totals["nothing to page out"], 1) << "the grower's resident size rose";
    EXPECT_EQ(totals["left alone"], 1);
    // 999000 − 1000000 = −1000 kB.
    EXPECT_EQ(report["memory"]["mem_available_change_kb"], -1000);
    EXPECT_EQ(report["swap"]["present"], false);
    ASSERT_EQ(report["notes"].size(), 1u);
    EXPECT_EQ(report["notes"][0], kNoSwapNote);
    EXPECT_NE(kNoSwapNote.find("zram"), std::string::npos);

    PassRecord withSwap = aPass();
    // 8 << 20 = 8388608 kB of swap with one zram device, and with it the no-swap note disappears.
    withSwap.swap = platform::SwapSpace{.totalKb = 8 << 20, .zramDevices = 1};
    EXPECT_TRUE(passReport(withSwap)["notes"].empty());
}

TEST(PassReport, WhatTheFiguresAndTheBrakeTakeOfIt) {
    const PassRecord record = aPass();
    const PassSummary summary = summarise(record);
    ASSERT_TRUE(summary.removed);
    EXPECT_EQ(*summary.removed, (KindChange{.fileKb = 65124, .anonymousKb = -2000, .sharedMemoryKb = 50}));
    EXPECT_EQ(summary.refusedProcesses, 1u);
    // removedBytes counts only the reader's drop, 65024 × 1024 = 66584576 bytes. The grower's 100
    // kB of file and 50 kB of shared memory do not count either, since its resident size rose
    // overall.
    EXPECT_EQ(summary.memAvailableChangeKb, -1000);
    // Only what left counts for the brake: the grower's growth does not hide the reader's pages.
    EXPECT_EQ(removedBytes(record), 65024u * 1024);
}

TEST(PassReport, ASystemWithoutKindsSaysSoAndStillCountsWhatLeft) {
    PassRecord record{.status = "s"};
    // Samples carry only residentKb, with no kinds. The report then drops removed_kb everywhere
    // and leaves swap null, yet summarise still counts 900 − 300 = 600 kB from resident size
    // alone.
    record.visits = {{.pid = 1,
                      .before = ProcessSample{.name = "app.exe", .residentKb = 900},
                      .after = ProcessSample{.name = "app.exe", .residentKb = 300}}};
    const auto report = passReport(record);
    EXPECT_FALSE(report["processes"][0].contains("removed_kb"));
    EXPECT_FALSE(report["totals"].contains("removed_kb"));
    EXPECT_TRUE(report["swap"].is_null()) << "not known: not guessed";
    ASSERT_EQ(report["notes"].size(), 1u);
    EXPECT_NE(report["notes"][0].get<std::string>().find("by kind"), std::string::npos);
    const PassSummary summary = summarise(record);
    EXPECT_FALSE(summary.removed);
    EXPECT_EQ(summary.removedKb, 600);
}

TEST(PassReport, ADryRunSaysWhatEachProcessWouldGiveAndChangesNothing) {
    PassRecord record{.mode = PassMode::DryRun, .status = kDryRunStatus};
    const ProcessSample reader = process("reader", 65536, 32768, 0);
    // Builds an estimate of file pages only, with the total equal to them and an optional failure.
    const auto estimate = [](std::uint64_t fileKb, platform::ProcessFailure failure = {}) {
        return platform::ReclaimEstimate{.failure = failure,
                                         .byKind = ResidentKinds{.fileKb = fileKb},
                                         .totalKb = fileKb};
    };
    // Three visits from the same reader: an estimate of 65536 kB, one of 0 that reads as nothing
    // to page out, and one refused with EPERM that reads as refused even though its estimate is
    // also 0.
    record.visits = {
        {.pid = 1, .before = reader, .estimate = estimate(65536)},
        {.pid = 2, .before = reader, .estimate = estimate(0)},
        {.pid = 3, .before = reader, .estimate = estimate(0, {platform::ProcessFailureKind::NoPermission, EPERM})},
    };
    const auto report = passReport(record);
    EXPECT_EQ(report["dry_run"], true);
    EXPECT_EQ(report["status"], "dry run: nothing was paged out");
    EXPECT_EQ(report["processes"][0]["outcome"], "would trim");
    EXPECT_EQ(report["processes"][0]["would_remove_kb"]["file"], 65536);
    EXPECT_EQ(report["processes"][1]["outcome"], "nothing to page out");
    EXPECT_EQ(report["processes"][2]["outcome"], "refused: no permission");
    // Only the first estimate adds anything: 65536 + 0 + 0.
    EXPECT_EQ(report["totals"]["would_remove_total_kb"], 65536);
    const PassSummary summary = summarise(record);
    EXPECT_FALSE(summary.removed) << "a dry run removed nothing";
    EXPECT_EQ(removedBytes(record), 0u);
}

TEST(PassText, TheNoteIsSaidOncePerRun) {
    // Both passText calls share notes. The first marks the no-swap note as said, so the second,
    // with ProcessRows::None, prints neither the note nor any process row but still prints the
    // MemAvailable line.
    SaidOnce notes;
    const auto report = passReport(aPass());
    const std::string first = passText(report, ProcessRows::Every, notes);
    const std::string second = passText(report, ProcessRows::None, notes);
    EXPECT_NE(first.find("note: no swap or zram"), std::string::npos) << first;
    EXPECT_EQ(second.find("note:"), std::string::npos) << second;
    EXPECT_NE(first.find("removed by kind: file 65124 kB, anonymous -2000 kB, shared memory 50 kB"), std::string::npos)
        << first;
    EXPECT_NE(first.find("left alone: excluded by 'steam*' (name)"), std::string::npos) << first;
    EXPECT_NE(second.find("MemAvailable: 1000000 kB before, 999000 kB after (-1000 kB)"), std::string::npos) << second;
    EXPECT_EQ(second.find("reader"), std::string::npos) << "no rows";
}

}  // namespace
}  // namespace qv::cli
