/*
 * Checks the Linux memory-signal readers at two levels. The kernel namespace's pure text parsers
 * (refaults, pressure, swaps, smaps) are fed inline strings in table-driven cases. The path-taking
 * readers are then pointed at recorded proc roots under the fixture folder and, in a few tests, at
 * the live kernel and at this very process. The smaps estimate test parses one shared sample under
 * several rule sets, so its expected kilobyte sums are traced from that sample's figures. Each
 * table row carries a name that is streamed into its assertion, so a failing row identifies
 * itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/kernel_file.h"
#include "platform/linux/pressure.h"
#include "platform/linux/smaps.h"
#include "platform/linux/swaps.h"
#include "platform/linux/vmstat.h"
#include "platform/memory_signals.h"
#include "platform/process_info.h"

// The readers of the kernel's memory signals (refaults, pressure, swap), of
// the processes' resident kinds, processor time and command lines, and of
// what a pass would take from a process's smaps.

namespace qv::platform {
namespace {

// Root folder of the recorded proc trees, fixed at build time; the reader tests append a subfolder
// such as /zram-swap to it and pass the result as the root to read from.
const std::string kFixtures = QUORVEL_PROC_FIXTURES;

// ---- /proc/vmstat ----

TEST(VmstatText, RefaultsOfNewAndOldKernels) {
    // One vmstat text with the refault pair expected from it; nullopt means the parser must report
    // no reading at all, not a reading of zeros.
    struct Case {
        const char* name;
        const char* text;
        std::optional<Refaults> refaults;
    };
    // The first two rows cover both layouts. With separate anon and file lines both counts are
    // taken, while the lone workingset_refault count (4242) lands in filePages and the expected
    // value leaves anonymousPages unset. Keys are matched whole, so workingset_refault_filex and
    // xworkingset_refault both count as absent.
    const Case cases[] = {
        {"5.9 on: file and anonymous", "nr_free_pages 1\nworkingset_refault_anon 12\nworkingset_refault_file 345\n",
         Refaults{.filePages = 345, .anonymousPages = 12}},
        {"before 5.9: one count, of file pages", "workingset_refault 4242\nworkingset_activate 1\n",
         Refaults{.filePages = 4242}},
        {"file alone", "workingset_refault_file 7", Refaults{.filePages = 7}},
        {"names that only start alike are not taken", "workingset_refault_filex 9\nxworkingset_refault 3\n",
         std::nullopt},
        {"no count", "nr_free_pages 1\n", std::nullopt},
        {"not a number", "workingset_refault_file lots\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // A loop of EXPECT_EQ gives no hint which row failed, so each row's name is streamed into the
    // message.
    for (const Case& c : cases) EXPECT_EQ(kernel::parseRefaults(c.text), c.refaults) << c.name;
}

// ---- /proc/pressure/memory ----

TEST(PressureText, SomeAndFullLines) {
    // Expected some line for the first rows; the text 0.40 is written here as 0.4, so the parsed
    // figure and this literal must compare equal.
    const PressureLine light{.avg10 = 1.53, .avg60 = 0.4, .avg300 = 0.09};
    // All fields at their defaults, which is what the all-zero full line of the first row must
    // read as.
    const PressureLine none{};
    struct Case {
        const char* name;
        const char* text;
        std::optional<MemoryPressure> pressure;
    };
    // Figures are percentages of time, so 100.00 is accepted while 100.01, -1 and nan reject the
    // whole text. A some line is required: full alone gives nullopt, while a full line that does
    // not read only drops full. Names match whole, so xavg10 is skipped and the later avg10=2.00
    // is taken. A missing avg60 or a trailing kB rejects the line.
    const Case cases[] = {
        {"both lines", "some avg10=1.53 avg60=0.40 avg300=0.09 total=123\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
         MemoryPressure{.some = light, .full = none}},
        {"some alone (the memory file of kernels before 5.13 has both, cpu has one)",
         "some avg10=1.53 avg60=0.40 avg300=0.09 total=123\n", MemoryPressure{.some = light}},
        {"a full line that does not read is left out",
         "some avg10=1.53 avg60=0.40 avg300=0.09 total=1\nfull avg10=x avg60=0 avg300=0 total=0\n",
         MemoryPressure{.some = light}},
        {"all of the time", "some avg10=100.00 avg60=100.00 avg300=100.00 total=9\n",
         MemoryPressure{.some = {.avg10 = 100, .avg60 = 100, .avg300 = 100}}},
        {"more than all of the time", "some avg10=100.01 avg60=0 avg300=0 total=9\n", std::nullopt},
        {"negative", "some avg10=-1 avg60=0 avg300=0 total=9\n", std::nullopt},
        {"not a number", "some avg10=nan avg60=0 avg300=0 total=9\n", std::nullopt},
        {"a figure missing", "some avg10=1.00 avg300=0.00 total=9\n", std::nullopt},
        {"a longer name is not avg10", "some xavg10=1.00 avg10=2.00 avg60=0 avg300=0\n",
         MemoryPressure{.some = {.avg10 = 2}}},
        {"trailing text on a figure", "some avg10=1.00kB avg60=0 avg300=0\n", std::nullopt},
        {"full alone", "full avg10=1.00 avg60=0 avg300=0 total=0\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(kernel::parsePressure(c.text), c.pressure) << c.name;
}

// ---- /proc/swaps ----

TEST(SwapsText, AreasByKind) {
    // The empty SwapSpace {} stands for no areas and no size.
    struct Case {
        const char* name;
        const char* text;
        SwapSpace space;
    };
    // In the zram row the sizes add up as 8388604 + 2097148 = 10485752 kB. Devices are sorted by
    // name rather than by the Type column, since /dev/zram0 and /dev/vda2 are both partitions yet
    // count differently. A heading alone, an empty text and a line missing its size all give the
    // empty space.
    const Case cases[] = {
        {"none: the heading alone", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n", {}},
        {"zram and a file",
         "Filename Type Size Used Priority\n/dev/zram0 partition 8388604 1024 100\n/swap\\040file file 2097148 0 -2\n",
         {.totalKb = 10485752, .zramDevices = 1, .otherDevices = 1}},
        {"a partition", "Filename Type Size Used Priority\n/dev/vda2\tpartition\t1000\t0\t-2\n",
         {.totalKb = 1000, .otherDevices = 1}},
        {"a line without a size is no area", "/dev/zram0 partition\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kernel::parseSwaps(c.text), c.space) << c.name;
    }
    // present() is false for the default and for a device of zero kB, and true once a device has
    // some size.
    EXPECT_FALSE(SwapSpace{}.present());
    EXPECT_TRUE((SwapSpace{.totalKb = 1, .zramDevices = 1}).present());
    EXPECT_FALSE((SwapSpace{.totalKb = 0, .otherDevices = 1}).present()) << "an area of no size takes nothing";
}

// ---- the readers on recorded roots ----

TEST(MemorySignals, ReadFromRecordedRoots) {
    // The recorded zram-swap root gives the same totals as the inline zram row, 10485752 kB over
    // one zram and one other device.
    const auto zram = kFixtures + "/zram-swap";
    EXPECT_EQ(swapSpace(zram), (SwapSpace{.totalKb = 10485752, .zramDevices = 1, .otherDevices = 1}));
    EXPECT_EQ(refaults(zram), (Refaults{.filePages = 345678, .anonymousPages = 1200}));
    const auto pressure = memoryPressure(zram);
    // Both the optional pressure and its optional full line are asserted before their fields are
    // read, since reading an empty optional would be undefined.
    ASSERT_TRUE(pressure);
    EXPECT_DOUBLE_EQ(pressure->some.avg10, 23.4);
    ASSERT_TRUE(pressure->full);
    EXPECT_DOUBLE_EQ(pressure->full->avg60, 1.25);

    // old-signals stands for an older kernel: a swaps file with no areas, only the single refault
    // count, and no pressure folder.
    const auto old = kFixtures + "/old-signals";
    EXPECT_EQ(swapSpace(old), SwapSpace{});
    EXPECT_EQ(refaults(old), (Refaults{.filePages = 4242}));
    EXPECT_EQ(memoryPressure(old), std::nullopt) << "a kernel without PSI has no pressure folder";
    // With psi-off the pressure file exists but cannot be read, and the reader reports this the
    // same way as a missing folder.
    EXPECT_EQ(memoryPressure(kFixtures + "/psi-off"), std::nullopt) << "psi=0: the file is there, no read works";

    // For the signals root only the presence of each reading is checked, not its figures.
    const auto recorded = kFixtures + "/signals";
    EXPECT_TRUE(refaults(recorded));
    EXPECT_TRUE(memoryPressure(recorded));
    EXPECT_TRUE(swapSpace(recorded));
    // A root that does not exist gives nullopt from swapSpace, unlike old-signals, whose swaps
    // file holds no areas and gives an empty SwapSpace.
    EXPECT_EQ(swapSpace("/nonexistent/quorvel"), std::nullopt);
}

// Reads the running kernel, so it checks only that readings exist and that pageBytes agrees with
// sysconf(_SC_PAGESIZE); swap may hold no areas, but the reading itself must succeed.
TEST(MemorySignals, TheLiveKernelGivesRefaultsAndAPageSize) {
    EXPECT_TRUE(refaults());
    EXPECT_EQ(pageBytes(), static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    const auto swap = swapSpace();
    ASSERT_TRUE(swap);
}

// ---- processes ----

TEST(ProcessSamples, KindsProcessorTimeAndFaultsFromRecordedFiles) {
    // The processes root holds recorded per-pid folders: 4242 complete, 4243 with a short stat
    // line and no Rss kind lines, 2 a kernel thread, and none for pid 9.
    const auto root = kFixtures + "/processes";
    const auto web = sampleProcess(4242, root);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->name, "web (content)");
    EXPECT_EQ(web->residentKb, 401234u);
    ASSERT_TRUE(web->kinds);
    EXPECT_EQ(*web->kinds, (ResidentKinds{.fileKb = 90000, .anonymousKb = 300000, .sharedMemoryKb = 11234}));
    // The three kinds sum to the resident total: 90000 + 300000 + 11234 = 401234 kB.
    EXPECT_EQ(web->kinds->fileKb + web->kinds->anonymousKb + web->kinds->sharedMemoryKb, web->residentKb);
    EXPECT_EQ(web->minorFaults, 123456u);
    EXPECT_EQ(web->majorFaults, 789u);
    // stat gives times in clock ticks, and processorTime counts milliseconds: (2500 user + 700
    // system ticks) * 1000 / ticks, which is 32000 at 100 ticks per second.
    const long ticks = ::sysconf(_SC_CLK_TCK);
    ASSERT_TRUE(web->processorTime);
    EXPECT_EQ(web->processorTime->count(), (2500 + 700) * 1000 / ticks) << "user and system time together";
    EXPECT_FALSE(web->kernelThread);

    const auto old = sampleProcess(4243, root);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->residentKb, 5000u);
    EXPECT_FALSE(old->kinds) << "a kernel before 4.5 writes no Rss lines";
    EXPECT_FALSE(old->processorTime) << "a stat line cut short";

    // A kernel thread still yields a sample, flagged as such and without resident kinds.
    const auto kernelThread = sampleProcess(2, root);
    ASSERT_TRUE(kernelThread);
    EXPECT_TRUE(kernelThread->kernelThread);
    EXPECT_FALSE(kernelThread->kinds);
    // A pid with no folder under the root gives nullopt rather than an empty sample.
    EXPECT_EQ(sampleProcess(9, root), std::nullopt);
}

// cmdline separates its arguments with zero bytes, and the reader joins them with single blanks. A
// present but empty file gives an empty string, while a missing pid gives nullopt.
TEST(ProcessSamples, CommandLinesJoinTheirArgumentsWithBlanks) {
    const auto root = kFixtures + "/processes";
    EXPECT_EQ(processCommandLine(4242, root), "/usr/lib/firefox-esr/firefox-esr -contentproc -childID 7 tab");
    EXPECT_EQ(processCommandLine(2, root), "") << "a kernel thread has none";
    EXPECT_EQ(processCommandLine(9, root), std::nullopt);
}

TEST(ProcessSamples, ACommandLineIsReadNoFurtherThanItsBound) {
    // Builds its own pid folder under the scratch directory; mkdir results are ignored, so a rerun
    // that finds the folders already there still works.
    const std::string root = std::string(QUORVEL_SCRATCH_DIR) + "/long-command";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/77").c_str(), 0700);
    // The cmdline is 5000 bytes longer than kLongestCommandLine and has no separators, so the
    // reader must cut it at the bound and still return a line rather than failing.
    std::ofstream(root + "/77/cmdline", std::ios::binary) << std::string(kLongestCommandLine + 5000, 'a');
    const auto line = processCommandLine(77, root);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), kLongestCommandLine);
}

// Samples this test process from the live /proc. Its kinds must add up exactly to its resident
// total, residentKindsKnown() must hold on the running kernel, and its command line must contain
// the test binary's name.
TEST(ProcessSamples, ThisProcessHasKindsThatAddUpAndProcessorTime) {
    const auto self = sampleProcess(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    ASSERT_TRUE(self->kinds);
    EXPECT_EQ(self->kinds->fileKb + self->kinds->anonymousKb + self->kinds->sharedMemoryKb, self->residentKb);
    EXPECT_TRUE(self->processorTime);
    EXPECT_TRUE(residentKindsKnown());
    const auto line = processCommandLine(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("test_linux_memory_signals"), std::string::npos) << *line;
}

// ---- smaps: what a pass would take ----

constexpr const char* kSmaps =
    "55d0a0000000-55d0a0021000 rw-p 00000000 00:00 0                          [heap]\n"
    "Size:                132 kB\n"
    "Rss:                 100 kB\n"
    "Private_Clean:         4 kB\n"
    "Private_Dirty:        96 kB\n"
    "Anonymous:           100 kB\n"
    "VmFlags: rd wr mr mw me ac\n"
    "7f0000000000-7f0004000000 r--p 00000000 fe:00 5473039                    /data/big.bin\n"
    "Size:              65536 kB\n"
    "Rss:               65536 kB\n"
    "Shared_Clean:       1024 kB\n"
    "Private_Clean:     64000 kB\n"
    "Private_Dirty:       512 kB\n"
    "Anonymous:           512 kB\n"
    "7f0010000000-7f0010100000 r-xp 00000000 fe:00 42                         /usr/lib/libc.so.6\n"
    "Rss:                 900 kB\n"
    "Shared_Clean:        880 kB\n"
    "Private_Clean:        20 kB\n"
    "Anonymous:             0 kB\n"
    "7f0020000000-7f0022000000 rw-s 00000000 00:01 1234                       /dev/zero (deleted)\n"
    "Rss:               32768 kB\n"
    "Private_Dirty:     32768 kB\n"
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n"
    "Rss:                   4 kB\n"
    "Private_Clean:         4 kB\n";

// The five mapping headers give five entries, and each figure line belongs to the header above it.
// The heap has inode 0, and the [vsyscall] range is flagged as outside user space.
TEST(SmapsText, MappingsAndTheirFigures) {
    const auto entries = kernel::parseSmaps(kSmaps);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].mapping.inode, 0u);
    EXPECT_EQ(entries[0].privateDirtyKb, 96u);
    EXPECT_EQ(entries[1].mapping.path, "/data/big.bin");
    EXPECT_EQ(entries[1].rssKb, 65536u);
    EXPECT_EQ(entries[1].privateCleanKb, 64000u);
    EXPECT_EQ(entries[1].anonymousKb, 512u);
    EXPECT_TRUE(entries[4].mapping.outsideUserSpace);
    EXPECT_TRUE(kernel::parseSmaps("Rss: 5 kB\n").empty()) << "figures before any mapping belong to none";
    EXPECT_TRUE(kernel::parseSmaps("").empty());
}

// One parse of kSmaps is run under four rule sets. File kilobytes come from the Private_Clean of
// file mappings: 64000 for big.bin and 20 for libc. Anonymous kilobytes come from the Anonymous
// lines, the heap's 100 plus the 512 inside big.bin, and leave only when swap is available. Shared
// memory is the 32768 kB /dev/zero mapping.
TEST(SmapsEstimate, WhatLeavesByKindUnderTheRules) {
    const auto entries = kernel::parseSmaps(kSmaps);
    const auto sharedMemory = [](const pageout::Mapping& m) { return m.path.starts_with("/dev/zero"); };
    const auto everyFile = [](const pageout::Mapping&) { return pageout::FileVerdict::Paged; };
    // Keeps files under /usr/, so libc's 20 kB stays out of leaving and counts as one kept
    // mapping.
    const auto libraryKept = [](const pageout::Mapping& m) {
        return m.path.starts_with("/usr/") ? pageout::FileVerdict::Kept : pageout::FileVerdict::Paged;
    };
    const auto nothingKnown = [](const pageout::Mapping&) { return pageout::FileVerdict::Unknown; };
    struct Case {
        const char* name;
        kernel::EstimateRules rules;
        ResidentKinds leaving;
        std::uint32_t keptMappings;
    };
    // Paged lets a file's private clean kilobytes leave, Kept removes them and counts a kept
    // mapping, and Unknown removes them without counting one. Shared memory leaves in every row,
    // even when every file verdict is Unknown. The Shared_Clean figures and the 4 kB of [vsyscall]
    // appear in none of the sums.
    const Case cases[] = {
        {"no swap: files and shared memory leave, anonymous pages stay",
         {.swap = kernel::SwapRoom::None, .fileVerdict = everyFile, .isSharedMemory = sharedMemory},
         {.fileKb = 64000 + 20, .anonymousKb = 0, .sharedMemoryKb = 32768}, 0},
        {"with swap anonymous pages and the copies in file mappings leave too",
         {.swap = kernel::SwapRoom::Available, .fileVerdict = everyFile, .isSharedMemory = sharedMemory},
         {.fileKb = 64000 + 20, .anonymousKb = 100 + 512, .sharedMemoryKb = 32768}, 0},
        {"files the rights do not reach are kept and counted",
         {.swap = kernel::SwapRoom::None, .fileVerdict = libraryKept, .isSharedMemory = sharedMemory},
         {.fileKb = 64000, .anonymousKb = 0, .sharedMemoryKb = 32768}, 1},
        {"files that cannot be checked are not promised; nameless shared memory is the process's own",
         {.swap = kernel::SwapRoom::None, .fileVerdict = nothingKnown, .isSharedMemory = sharedMemory},
         {.fileKb = 0, .anonymousKb = 0, .sharedMemoryKb = 32768}, 0},
    };
    for (const Case& c : cases) {
        const auto estimate = kernel::estimateLeaving(entries, c.rules);
        EXPECT_EQ(estimate.leaving, c.leaving) << c.name;
        EXPECT_EQ(estimate.kept.mappings, c.keptMappings) << c.name;
    }
}

// Reads this process's smaps and maps, which the kernel produces in records, and checks that
// readRecordFile gathers them whole up to the 64 MiB bound (64 << 20 bytes).
TEST(RecordFile, ReadsTheWholeOfAFileTheKernelHandsOutInRecords) {
    const std::string self = "/proc/" + std::to_string(::getpid());
    const auto smaps = kernel::readRecordFile(self + "/smaps", 64 << 20);
    const auto maps = kernel::readRecordFile(self + "/maps", 64 << 20);
    ASSERT_TRUE(smaps);
    ASSERT_TRUE(maps);
    const auto mappings = static_cast<std::size_t>(std::count(maps->begin(), maps->end(), '\n'));
    EXPECT_GT(smaps->size(), 4096u) << "more than one read's worth";
    // The newline count of maps and the parsed smaps entries may differ by up to 2, as the two
    // files are read separately.
    EXPECT_NEAR(static_cast<double>(kernel::parseSmaps(*smaps).size()), static_cast<double>(mappings), 2.0);
    // A bound of 100 returns exactly the first 100 bytes rather than a failure.
    const auto bounded = kernel::readRecordFile(self + "/smaps", 100);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->size(), 100u);
    EXPECT_EQ(kernel::readRecordFile("/nonexistent/quorvel", 100), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
