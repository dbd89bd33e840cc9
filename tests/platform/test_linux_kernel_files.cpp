/*
 * Tests the Linux kernel-file readers: fieldValue and fieldBytes take a named "Name: value kB"
 * field from text, and parseMemInfo builds a MemInfo from /proc/meminfo text. fillMemoryStatus
 * maps that MemInfo onto the 32-bit MEMORYSTATUS record. KernelFile and readKernelFile read whole
 * files and tell a missing file from an empty one. Some tests write scratch files or read the live
 * /proc/meminfo and a recorded copy, so they need the scratch and fixture directories named at
 * compile time.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/kernel_file.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/meminfo.h"

namespace qv::platform::kernel {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

// ---- the field reader ----

TEST(FieldReader, TakesTheValueOfTheLineNamedInFull) {
    struct Case {
        const char* text;
        const char* name;
        std::optional<std::uint64_t> value;
        std::optional<std::uint64_t> bytes;
    };
    // A name must match whole up to the colon. A kB unit scales by 1024, while a bare number is
    // taken as is. A value that overflows 64 bits fails: 2^54 kB fits as a value, but in bytes it
    // is 2^64, one beyond the range.
    const Case cases[] = {
        {"VmRSS:\t  1234 kB\n", "VmRSS", 1234, 1234 * kKiB},
        {"Threads:\t7\n", "Threads", 7, 7},  // no unit: not scaled
        {"VmRSSX: 9 kB\nVmRSS: 3 kB\n", "VmRSS", 3, 3 * kKiB},
        {"XVmRSS: 9 kB\n", "VmRSS", std::nullopt, std::nullopt},
        {"VmRSS:\n", "VmRSS", std::nullopt, std::nullopt},
        {"VmRSS: lots kB\n", "VmRSS", std::nullopt, std::nullopt},
        {"VmRSS: 99999999999999999999 kB\n", "VmRSS", std::nullopt, std::nullopt},
        {"VmRSS: 18014398509481984 kB\n", "VmRSS", 18014398509481984ull, std::nullopt},  // 2^54 kB
        {"A: 1 kB\nVmRSS: 5 kB", "VmRSS", 5, 5 * kKiB},  // last line without a line feed
        {"", "VmRSS", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fieldValue(c.text, c.name), c.value) << c.text;
        EXPECT_EQ(fieldBytes(c.text, c.name), c.bytes) << c.text;
    }
}

TEST(FieldReader, SaturatesAtThirtyTwoBits) {
    EXPECT_EQ(saturate32(0), 0u);
    EXPECT_EQ(saturate32(0xFFFFFFFEu), 0xFFFFFFFEu);
    EXPECT_EQ(saturate32(0x100000000ull), 0xFFFFFFFFu);
}

// ---- /proc/meminfo ----

TEST(MemInfoText, Fields) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<MemInfo> info;  // total, available, mapped, commit limit, committed, swap
    };
    // Without MemAvailable, the available amount is 10 + 5 + 7 = 22 kB. Available memory above the
    // total is cut to the total, and fields may come in any order.
    const Case cases[] = {
        {"current kernel",
         "MemTotal: 100 kB\nMemFree: 10 kB\nMemAvailable: 60 kB\nMapped: 5 kB\nCommitLimit: 80 kB\n"
         "Committed_AS: 20 kB\nSwapTotal: 30 kB\nSwapFree: 25 kB\n",
         MemInfo{100 * kKiB, 60 * kKiB, 5 * kKiB, 80 * kKiB, 20 * kKiB, 30 * kKiB, 25 * kKiB}},
        {"kernel without MemAvailable: free + buffers + cached",
         "MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 5 kB\nCached: 7 kB\n", MemInfo{100 * kKiB, 22 * kKiB}},
        {"total alone: nothing available", "MemTotal: 1000 kB\n", MemInfo{1000 * kKiB, 0}},
        {"available above total", "MemAvailable: 150 kB\nMemTotal: 100 kB", MemInfo{100 * kKiB, 100 * kKiB}},
        {"similar names are not taken", "MemTotalX: 5 kB\nMemTotal: 9 kB\nXMemAvailable: 3 kB\n",
         MemInfo{9 * kKiB, 0}},
        {"no total", "MemFree: 10 kB\nMemAvailable: 6 kB\n", std::nullopt},
        {"total not a number", "MemTotal: lots\nMemAvailable: 10 kB\n", std::nullopt},
        {"total beyond 64 bits", "MemTotal: 99999999999999999999 kB\nMemAvailable: 10 kB\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = parseMemInfo(c.text);
        // Asserted so that the comparisons below only dereference when both sides hold a value.
        ASSERT_EQ(info.has_value(), c.info.has_value()) << c.name;
        if (!info) continue;
        EXPECT_EQ(info->totalBytes, c.info->totalBytes) << c.name;
        EXPECT_EQ(info->availableBytes, c.info->availableBytes) << c.name;
        EXPECT_EQ(info->mappedBytes, c.info->mappedBytes) << c.name;
        EXPECT_EQ(info->commitLimitBytes, c.info->commitLimitBytes) << c.name;
        EXPECT_EQ(info->committedBytes, c.info->committedBytes) << c.name;
        EXPECT_EQ(info->swapTotalBytes, c.info->swapTotalBytes) << c.name;
        EXPECT_EQ(info->swapFreeBytes, c.info->swapFreeBytes) << c.name;
    }
}

TEST(MemInfoText, TheTrimLayersViewLeavesMappedPagesOut) {
    const auto info = parseMemInfo(
        "MemTotal:       24684328 kB\nMemFree:        23000000 kB\n"
        "MemAvailable:   23500000 kB\nMapped:           300000 kB\n");
    ASSERT_TRUE(info);
    // 23500000 - 300000 kB is what is available less the mapped pages. The second call, 4 - 9,
    // stops at zero instead of wrapping.
    EXPECT_EQ(availableOutsideWorkingSets(*info), 23200000ull * 1024);
    EXPECT_EQ(availableOutsideWorkingSets(MemInfo{.totalBytes = 10, .availableBytes = 4, .mappedBytes = 9}), 0u);
}

TEST(FillMemoryStatus, CountsMappedPagesAsUsedAndSaturatesBeyond32Bits) {
    struct Case {
        MemInfo info;
        MEMORYSTATUS expected;
    };
    // Every virtual-memory field is expected at this value in all cases.
    constexpr std::uint32_t kAll = 0xFFFFFFFF;
    auto memory = [](std::uint64_t total, std::uint64_t available, std::uint64_t mapped, std::uint64_t swapTotal,
                     std::uint64_t swapFree) {
        return MemInfo{.totalBytes = total,
                       .availableBytes = available,
                       .mappedBytes = mapped,
                       .swapTotalBytes = swapTotal,
                       .swapFreeBytes = swapFree};
    };
    // Fields follow MEMORYSTATUS: length 32, the load percent, then the physical, page-file and
    // virtual totals and amounts available. Mapped pages come off what is available: 700 - 200 =
    // 500 MiB gives the first record again, and 100 - 300 stops at 0 with load 100. The page file
    // is memory plus swap, 5 GiB total and 4 GiB free, both saturated. 24 GiB saturates every size
    // while the load stays 4, from 1 of 24 GiB used. A zero total gives load 0.
    const Case cases[] = {
        {memory(2000 * kMiB, 500 * kMiB, 0, 0, 0),
         {32, 75, 2000 * kMiB, 500 * kMiB, 2000 * kMiB, 500 * kMiB, kAll, kAll}},
        {memory(2000 * kMiB, 700 * kMiB, 200 * kMiB, 0, 0),
         {32, 75, 2000 * kMiB, 500 * kMiB, 2000 * kMiB, 500 * kMiB, kAll, kAll}},
        {memory(2000 * kMiB, 100 * kMiB, 300 * kMiB, 0, 0), {32, 100, 2000 * kMiB, 0, 2000 * kMiB, 0, kAll, kAll}},
        {memory(24ull << 30, 23ull << 30, 0, 0, 0), {32, 4, kAll, kAll, kAll, kAll, kAll, kAll}},
        {memory(3ull << 30, 2ull << 30, 0, 2ull << 30, 2ull << 30),
         {32, 33, 3u << 30, 2u << 30, kAll, kAll, kAll, kAll}},
        {memory(0, 0, 0, 0, 0), {32, 0, 0, 0, 0, 0, kAll, kAll}},
    };
    for (const Case& c : cases) {
        // Left uninitialised: memcmp compares every byte, so fillMemoryStatus must write all eight
        // fields.
        MEMORYSTATUS record;
        fillMemoryStatus(c.info, record);
        EXPECT_EQ(std::memcmp(&record, &c.expected, sizeof record), 0)
            << c.info.totalBytes << " " << c.info.availableBytes << " " << c.info.mappedBytes;
    }
}

// ---- reading whole files ----

std::string scratchFile(const std::string& name, const std::string& text) {
    // QUORVEL_SCRATCH_DIR is a macro that has to be defined at compile time.
    const std::string path = std::string(QUORVEL_SCRATCH_DIR) + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(KernelFile, ReadsTheWholeTextAgainOnEveryCall) {
    const std::string path = scratchFile("growing", "MemTotal: 1 kB\n");
    KernelFile file(path);
    ASSERT_EQ(file.read(), std::string_view("MemTotal: 1 kB\n"));
    // Longer than the first buffer: read whole all the same.
    const std::string longer(10000, 'x');
    // Overwrites the file behind the open KernelFile, so the next read must see the new, longer
    // text.
    std::ofstream(path, std::ios::binary) << longer;
    ASSERT_TRUE(file.read());
    EXPECT_EQ(*file.read(), longer);
}

TEST(KernelFile, TellsAnUnreadableFileFromAnEmptyOne) {
    EXPECT_EQ(readKernelFile(scratchFile("empty", "")), std::string());
    EXPECT_EQ(readKernelFile("/nonexistent/quorvel/meminfo"), std::nullopt);
    KernelFile missing("/nonexistent/quorvel/meminfo");
    EXPECT_EQ(missing.read(), std::nullopt);
}

TEST(KernelFile, ReadsTheLiveKernelsMeminfo) {
    const auto text = readKernelFile("/proc/meminfo");
    ASSERT_TRUE(text);
    const auto info = parseMemInfo(*text);
    ASSERT_TRUE(info);
    EXPECT_GT(info->totalBytes, 0u);
    // Holds on any machine because parseMemInfo cuts available memory to the total.
    EXPECT_LE(info->availableBytes, info->totalBytes);
}

TEST(KernelFile, RecordedMeminfoParses) {
    // A recorded meminfo from the fixture directory, so a real layout is checked without depending
    // on this machine.
    const auto text = readKernelFile(std::string(QUORVEL_PROC_FIXTURES) + "/recorded/meminfo");
    ASSERT_TRUE(text);
    EXPECT_TRUE(parseMemInfo(*text));
}

}  // namespace
}  // namespace qv::platform::kernel
