/*
 * Runs the sampler and the platform layer on this machine's real counters and process queries.
 * Where the machine decides the numbers, only ranges are checked. Each test builds its own objects
 * through the platform factories. What Windows does not report comes back as an empty optional or
 * false, and those cases are tested too. A test of whole-file replacement by name closes the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "monitor/sampler.h"
#include "platform/counters.h"
#include "platform/memory_signals.h"
#include "platform/named_file.h"
#include "platform/process_info.h"
#include "platform/reclaim_estimate.h"
#include "win32_support.h"

// The sampler on the system's own counters.

namespace qv {
namespace {

// Skipped unless hostMemTotalKb gives a kB total to compare with. The sampler reports whole MB, so
// the kB figure is divided by 1024 and truncated. For example, 16777216 kB gives 16384.
TEST(WindowsCounters, TotalPhysicalMemoryIsTheMachines) {
    const auto hostKb = test::hostMemTotalKb();
    if (!hostKb) GTEST_SKIP() << "no Linux host to compare with (Z:\\proc\\meminfo)";
    const auto counters = platform::makeSystemCounters();
    Sampler sampler(*counters);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::TotalPhys), static_cast<std::int32_t>(*hostKb / 1024));
    EXPECT_EQ(sampler.memoryStatusMode(), MemoryStatusMode::Extended);
    // Free physical memory must be above zero and no more than the total.
    const auto available = sampler.QueryMemorySize(MemorySizeKind::AvailPhys);
    EXPECT_GT(available, 0);
    EXPECT_LE(available, static_cast<std::int32_t>(*hostKb / 1024));
    // A 32-bit process on a 64-bit system has 2 GiB of its own, or 4 GiB
    // when it is large-address aware.
    const auto virtualTotal = sampler.QueryMemorySize(MemorySizeKind::TotalVirtual);
    EXPECT_GE(virtualTotal, 2047);
    EXPECT_LE(virtualTotal, 4096);
}

TEST(WindowsCounters, TheSystemIsOfTheNtFamilyAndAProcessorSampleIsAPercentage) {
    const auto counters = platform::makeSystemCounters();
    // Asks for the extended version record; an empty result stops the test here.
    const auto version = counters->getVersionEx(platform::VersionRecord::Extended);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->platformId, platform::kPlatformNt);
    Sampler sampler(*counters);
    const std::int32_t usage = sampler.QueryCpuUsage();  // waits for its second sample
    EXPECT_GE(usage, 0);
    EXPECT_LE(usage, 100);
    // A nonzero last idle time shows the idle counter was stored in the sampler's state while it
    // took its samples.
    EXPECT_NE(sampler.cpuUsageState().lastIdleTime, 0);
}

// The test treats a nonzero result from the open as the key being absent, and leaves key unread.
TEST(WindowsCounters, TheDynamicDataKeysOfTheOldFamilyAreAbsent) {
    const auto counters = platform::makeSystemCounters();
    platform::DynDataKey key = 0;
    EXPECT_NE(counters->openDynDataKey("PerfStats\\StartStat", platform::DynDataAccess::AllAccess, key), 0);
}

// The expected name is the test executable's own file name. 0xFFFFFFF0u is used here as a process
// ID that no process holds.
TEST(WindowsProcessInformation, ThisProcessIsKnownByItsImageName) {
    const auto self = platform::sampleProcess(::GetCurrentProcessId());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, "test_win32_layer.exe");
    EXPECT_GT(self->residentKb, 0u);
    EXPECT_FALSE(self->kernelThread);
    EXPECT_FALSE(platform::sampleProcess(0xFFFFFFF0u)) << "no such process";
    EXPECT_TRUE(platform::availableMemoryKb());
}

// What Windows tells and what it does not, said as "not available" rather
// than guessed.
TEST(WindowsProcessInformation, ProcessorTimeAndCommandLineButNoKindsRefaultsOrPressure) {
    // Resident kinds, refaults and memory pressure must all be reported as not known. Processor
    // time, the command line, the page size and swap space are reported.
    const auto self = platform::sampleProcess(::GetCurrentProcessId());
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->kinds) << "a working set is not split by kind";
    EXPECT_FALSE(platform::residentKindsKnown());
    ASSERT_TRUE(self->processorTime);
    EXPECT_GE(self->processorTime->count(), 0);
    const auto line = platform::processCommandLine(::GetCurrentProcessId());
    ASSERT_TRUE(line) << "Windows 8.1 and later tell a process's command line";
    EXPECT_NE(line->find("test_win32_layer"), std::string::npos) << *line;
    EXPECT_FALSE(platform::processCommandLine(0xFFFFFFF0u)) << "no such process";
    EXPECT_FALSE(platform::refaults());
    EXPECT_FALSE(platform::memoryPressure());
    EXPECT_GT(platform::pageBytes(), 0u);
    // Swap space is reported, with no zram devices counted.
    const auto swap = platform::swapSpace();
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->zramDevices, 0u);
}

// For this process the estimate succeeds and gives a total with no split by kind. An unknown ID
// must be reported as Gone, not as a zero-sized success.
TEST(WindowsReclaimEstimate, TheWholeWorkingSetOfAProcessItMayTrim) {
    const auto estimator = platform::makeReclaimEstimator();
    const auto self = estimator->estimate(::GetCurrentProcessId());
    EXPECT_EQ(self.failure.kind, platform::ProcessFailureKind::None);
    EXPECT_FALSE(self.byKind);
    EXPECT_GT(self.totalKb, 0u);
    EXPECT_EQ(estimator->estimate(0xFFFFFFF0u).failure.kind, platform::ProcessFailureKind::Gone);
}

// The second write must leave exactly the new bytes. Writing onto a folder fails and gives a
// reason. A write whose parent folder is missing fails rather than making the folder. Afterwards
// exactly one entry remains in the folder.
TEST(WindowsNamedFile, ReplacedWholeAndAFolderStays) {
    const test::TempFolder folder;
    const std::string path = test::utf8((folder.path() / L"quorvel.prom").wstring());
    ASSERT_TRUE(platform::replaceNamedFile(path, "first\n").written);
    ASSERT_TRUE(platform::replaceNamedFile(path, "second\n").written);
    std::ifstream file(folder.path() / L"quorvel.prom", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "second\n");
    const auto onFolder = platform::replaceNamedFile(test::utf8(folder.path().wstring()), "x");
    EXPECT_FALSE(onFolder.written);
    EXPECT_FALSE(onFolder.reason.empty());
    EXPECT_FALSE(platform::replaceNamedFile(test::utf8((folder.path() / L"missing" / L"x.prom").wstring()), "x").written);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file left";
}

}  // namespace
}  // namespace qv
