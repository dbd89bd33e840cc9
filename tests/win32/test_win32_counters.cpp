#include <gtest/gtest.h>

#include "monitor/sampler.h"
#include "platform/counters.h"
#include "platform/process_info.h"
#include "win32_support.h"

// The sampler on the system's own counters.

namespace qv {
namespace {

TEST(WindowsCounters, TotalPhysicalMemoryIsTheMachines) {
    const auto hostKb = test::hostMemTotalKb();
    if (!hostKb) GTEST_SKIP() << "no Linux host to compare with (Z:\\proc\\meminfo)";
    const auto counters = platform::makeSystemCounters();
    Sampler sampler(*counters);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::TotalPhys), static_cast<std::int32_t>(*hostKb / 1024));
    EXPECT_EQ(sampler.memoryStatusMode(), MemoryStatusMode::Extended);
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
    const auto version = counters->getVersionEx(platform::VersionRecord::Extended);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->platformId, platform::kPlatformNt);
    Sampler sampler(*counters);
    const std::int32_t usage = sampler.QueryCpuUsage();  // waits for its second sample
    EXPECT_GE(usage, 0);
    EXPECT_LE(usage, 100);
    EXPECT_NE(sampler.cpuUsageState().lastIdleTime, 0);
}

TEST(WindowsCounters, TheDynamicDataKeysOfTheOldFamilyAreAbsent) {
    const auto counters = platform::makeSystemCounters();
    platform::DynDataKey key = 0;
    EXPECT_NE(counters->openDynDataKey("PerfStats\\StartStat", platform::DynDataAccess::AllAccess, key), 0);
}

TEST(WindowsProcessInformation, ThisProcessIsKnownByItsImageName) {
    const auto self = platform::sampleProcess(::GetCurrentProcessId());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, "test_win32_layer.exe");
    EXPECT_GT(self->residentKb, 0u);
    EXPECT_FALSE(self->kernelThread);
    EXPECT_FALSE(platform::sampleProcess(0xFFFFFFF0u)) << "no such process";
    EXPECT_TRUE(platform::availableMemoryKb());
}

}  // namespace
}  // namespace qv
