/*
 * Tests the Linux counters that answer Windows-style memory and system queries from a /proc tree.
 * The parser helpers are checked on inline texts. makeSystemCounters is then pointed at recorded
 * and hand-made fixture trees, at a temporary tree rewritten between calls under an injected
 * clock, and finally at this machine's /proc, where results are compared with figures read
 * independently. System-information calls fill fixed-size byte buffers that cpuCounters decodes at
 * the platform's offsets, while memory calls fill MEMORYSTATUSEX records whose dwLength is set
 * first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <ctime>

#include "monitor/sampler.h"
#include "platform/counters.h"
#include "platform/linux/counters_proc.h"

namespace qv {
namespace {

using namespace platform::linuxproc;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;

// Each fixture tree is a folder named after its case, inside QUORVEL_PROC_FIXTURES.
std::string fixture(const char* name) { return std::string(QUORVEL_PROC_FIXTURES) + "/" + name; }

// dwLength is set to the extended record's byte size before calling the function that
// findGlobalMemoryStatusEx returns.
platform::MEMORYSTATUSEX extendedStatus(platform::Counters& counters) {
    platform::MEMORYSTATUSEX status;
    status.dwLength = platform::kMemoryStatusExBytes;
    counters.findGlobalMemoryStatusEx()(status);
    return status;
}

// The buffer's size N is passed along with the call, so a buffer of the wrong length can be
// offered to check that it is refused.
template <std::size_t N>
std::int32_t querySystem(platform::Counters& counters, platform::SystemInformationClass infoClass,
                         std::array<std::byte, N>& buffer) {
    return counters.findNtQuerySystemInformation()(infoClass, buffer);
}

// Assembles the eight bytes least significant first, so the value is read little-endian with no
// alignment requirement on the buffer.
std::uint64_t load64(const std::byte* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

struct CpuCounters {
    std::int32_t status = -1;
    std::uint32_t processors = 0;
    std::uint64_t idle100ns = 0;
};

// The two statuses are ORed, so a failure in either call leaves a nonzero status. The processor
// count is read from a single byte at kProcessorCountOffset.
CpuCounters cpuCounters(platform::Counters& counters) {
    using platform::SystemInformationClass;
    CpuCounters result;
    std::array<std::byte, platform::kBasicInformationBytes> basic{};
    std::array<std::byte, platform::kPerformanceInformationBytes> performance{};
    result.status = querySystem(counters, SystemInformationClass::Basic, basic) |
                    querySystem(counters, SystemInformationClass::Performance, performance);
    result.processors = static_cast<std::uint32_t>(basic[platform::kProcessorCountOffset]);
    result.idle100ns = load64(performance.data() + platform::kIdleTimeOffset);
    return result;
}

// Uses this machine's tick rate: at 100 ticks per second, 50 ticks become 5,000,000.
std::uint64_t ticks100ns(std::uint64_t ticks) {
    return ticks * 10'000'000 / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
}

// ---- parsers ----

TEST(StatusText, VmSize) {
    // The kB figure becomes bytes, 3060 × 1024, and a status text without a VmSize line gives no
    // value.
    EXPECT_EQ(parseVmSize("Name:\tx\nVmPeak:\t  9 kB\nVmSize:\t  3060 kB\n"), 3060 * kKiB);
    EXPECT_EQ(parseVmSize("Name:\tkthreadd\nState:\tS\n"), std::nullopt);  // kernel threads have none
}

TEST(StatmText, FirstFieldInPages) {
    // The first field counts pages and is multiplied by the page size. Empty text, or a first
    // field that is not a number, gives no value.
    EXPECT_EQ(parseStatmSize("765 300 200 10 0 120 0\n", 4096), 765u * 4096);
    EXPECT_EQ(parseStatmSize("", 4096), std::nullopt);
    EXPECT_EQ(parseStatmSize("x 1 2", 4096), std::nullopt);
}

TEST(StatText, SumsIdleAndIowaitOfTheProcessorLines) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::uint64_t> ticks;
        std::uint32_t processors;
    };
    // Only numbered cpu lines count, each adding its fourth and fifth numbers, idle and iowait: 40
    // + 5 + 50 + 6 = 101, with the aggregate line's 99s ignored. A missing iowait adds nothing,
    // and gaps in the numbering still count as two processors. Text with no numbered line of at
    // least four numbers gives no value.
    const Case cases[] = {
        {"two processors", "cpu  9 9 9 99 99\ncpu0 1 2 3 40 5 6 7\ncpu1 1 2 3 50 6 7 8\nintr 5\n", 101, 2},
        {"no iowait field", "cpu0 1 2 3 40\ncpu1 1 2 3 50\n", 90, 2},
        {"gaps in the numbering", "cpu0 0 0 0 1 1\ncpu5 0 0 0 2 2\n", 6, 2},
        {"no final newline", "cpu0 0 0 0 7 1", 8, 1},
        {"aggregate line only", "cpu  1 2 3 4 5\n", std::nullopt, 0},
        {"short line", "cpu0 1 2 3\n", std::nullopt, 0},
        {"empty", "", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto idle = parseCpuIdle(c.text);
        ASSERT_EQ(idle.has_value(), c.ticks.has_value()) << c.name;
        if (!idle) continue;
        EXPECT_EQ(idle->idleTicks, *c.ticks) << c.name;
        EXPECT_EQ(idle->processors, c.processors) << c.name;
    }
}

TEST(TicksTo100ns, Scales) {
    // 100 ticks at 100 per second is one second, 10,000,000 units. In the large case, ticks × 10^7
    // would be 8 × 10^19, above 2^64, so the conversion cannot multiply first. A zero tick rate
    // yields 0.
    EXPECT_EQ(ticksTo100ns(100, 100), 10'000'000u);
    EXPECT_EQ(ticksTo100ns(1, 100), 100'000u);
    EXPECT_EQ(ticksTo100ns(7, 1000), 70'000u);
    EXPECT_EQ(ticksTo100ns(8'000'000'000'000, 100), 800'000'000'000'000'000u);  // 256 cpus, 10 years
    EXPECT_EQ(ticksTo100ns(5, 0), 0u);
}

TEST(FindAddressSpaceEnd, Bisection) {
    // The probe reports whether an address lies below the end. Each end, from 3 GiB up to 2^63,
    // must be found to the page within 54 probes, close to the 52 halvings that 2^64 bytes of
    // 4096-byte pages need.
    for (std::uint64_t end : {(1ull << 47) - 4096, (1ull << 56) - 4096, 3ull << 30, 1ull << 63}) {
        int probes = 0;
        const auto found = findAddressSpaceEnd(
            [&](std::uint64_t address) {
                ++probes;
                return address < end;
            },
            4096);
        EXPECT_EQ(found, end);
        EXPECT_LE(probes, 54);
    }
}

// ---- recorded and hand-made /proc trees ----

TEST(LinuxCounters, RecordedAndOddTrees) {
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* tree;
        std::uint64_t totalPhys, availPhys, totalPageFile, availPageFile, vmSize;
        std::int32_t status;
        std::uint32_t processors;
        std::uint64_t idleTicks;
    };
    // Each row gives one tree's expected figures, with the reserved size compared as total minus
    // available virtual space. The broken and missing trees yield zeros everywhere and a failed
    // processor status, and many-cpus stops at 255 processors.
    const Case cases[] = {
        {"recorded", 24683676 * kKiB, 24308032 * kKiB, 12341836 * kKiB, (12341836 - 80252) * kKiB,
         3060 * kKiB, 0, 2, 192981 + 51 + 190856 + 402},
        {"old-kernel", 2096128 * kKiB, 512 * kMiB, 3 * 1024 * kMiB, 2 * 1024 * kMiB, 512 * kMiB, 0, 4, 4000},
        {"overcommitted-64g", 64 * 1024 * kMiB, 4 * 1024 * kMiB, 32 * 1024 * kMiB, 0, 1024 * kMiB, 0, 2, 50},
        // statm (2 pages) is read before status (4 kB)
        {"offline-cpu", 4 * 1024 * kMiB, 1024 * kMiB, 2 * 1024 * kMiB, 1024 * kMiB, 2 * pageSize, 0, 3, 8100},
        // 2 TiB of memory, more processors than the record's byte can count,
        // a /proc/stat longer than one read buffer
        {"many-cpus", 2113929216 * kKiB, 1056964608 * kKiB, 1056964608 * kKiB, (1056964608 - 1048576) * kKiB,
         64 * kMiB, 0, 255, 600 * 10},
        {"broken", 0, 0, 0, 0, 0, -1, 0, 0},
        {"missing", 0, 0, 0, 0, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        auto counters = platform::makeSystemCounters(fixture(c.tree));
        const auto status = extendedStatus(*counters);
        EXPECT_EQ(status.ullTotalPhys, c.totalPhys) << c.tree;
        EXPECT_EQ(status.ullAvailPhys, c.availPhys) << c.tree;
        EXPECT_EQ(status.ullTotalPageFile, c.totalPageFile) << c.tree;
        EXPECT_EQ(status.ullAvailPageFile, c.availPageFile) << c.tree;
        EXPECT_EQ(status.ullTotalVirtual - status.ullAvailVirtual, c.vmSize) << c.tree;

        const auto cpu = cpuCounters(*counters);
        // Only zero versus nonzero matters here, so any failure code is folded to -1.
        EXPECT_EQ(cpu.status == 0 ? 0 : -1, c.status) << c.tree;
        EXPECT_EQ(cpu.processors, c.processors) << c.tree;
        EXPECT_EQ(cpu.idle100ns, ticks100ns(c.idleTicks)) << c.tree;
    }
}

// The 64 GiB tree gives 65536 MB through the extended record. The 32-byte plain record's 32-bit
// fields saturate at UINT32_MAX instead. The load is 60 of 64 GiB used, 93.75 %, cut to 93.
TEST(LinuxCounters, PlainRecordSaturatesAboveFourGibibytes) {
    auto counters = platform::makeSystemCounters(fixture("overcommitted-64g"));
    Sampler sampler(*counters);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::TotalPhys), 65536) << "extended record";
    MEMORYSTATUS plain;
    plain.dwLength = platform::kMemoryStatusBytes;
    counters->globalMemoryStatus(plain);
    EXPECT_EQ(plain.dwLength, 32u);
    EXPECT_EQ(plain.dwTotalPhys, UINT32_MAX);
    EXPECT_EQ(plain.dwAvailPhys, UINT32_MAX);
    EXPECT_EQ(plain.dwAvailPageFile, 0u);
    EXPECT_EQ(plain.dwMemoryLoad, 93u);
}

// With no tree to read, memory sizes come back as 0 and the processor query as -1.
TEST(LinuxCounters, UnreadableTreeGivesZerosAndAnUnreadableProcessor) {
    auto counters = platform::makeSystemCounters(fixture("missing"));
    Sampler sampler(*counters);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::TotalPhys), 0);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::AvailPhys), 0);
    EXPECT_EQ(sampler.QueryCpuUsage(), -1);
}

// A 40-byte buffer is refused with a nonzero status by each of the three information classes.
TEST(LinuxCounters, WrongBufferLengthIsRefused) {
    auto counters = platform::makeSystemCounters();
    std::array<std::byte, 40> tooShort{};
    for (auto infoClass : {platform::SystemInformationClass::Basic, platform::SystemInformationClass::Performance,
                           platform::SystemInformationClass::TimeOfDay}) {
        EXPECT_NE(querySystem(*counters, infoClass, tooShort), 0);
    }
}

/// A /proc tree of our own whose texts a test rewrites between calls.
struct WritableProcTree {
    // mkdtemp fills in the template's X characters to create a new folder for each instance, and
    // the destructor removes it along with everything written into it.
    std::filesystem::path root = makeRoot();

    static std::filesystem::path makeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-proc-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    ~WritableProcTree() { std::filesystem::remove_all(root); }

    void write(const char* name, const std::string& text) const {
        std::filesystem::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    }
    // One moment's texts: 1 GiB of memory with the given available kB, an aggregate line and a
    // single cpu0 line whose fourth number is the idle ticks, and a statm whose first field is the
    // process size in pages.
    void writeMoment(std::uint64_t availableKiB, std::uint64_t idleTicks, std::uint64_t vmPages) const {
        write("meminfo", "MemTotal: 1048576 kB\nMemAvailable: " + std::to_string(availableKiB) + " kB\n");
        write("stat", "cpu  1 0 1 " + std::to_string(idleTicks) + "\ncpu0 1 0 1 " + std::to_string(idleTicks) + "\n");
        write("self/statm", std::to_string(vmPages) + " 1 1 1 0 1 0\n");
    }
};

// The clock is injected, so the test decides when a reading goes stale. Nine ms after the first
// reading the rewritten texts are still unseen, and at 10 ms they are read.
TEST(LinuxCounters, TheCallsOfOneMomentShareAReadingAndTheNextMomentReadsAgain) {
    WritableProcTree tree;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours{1};
    auto counters = platform::makeSystemCounters(tree.root.string(), [&now] { return now; });
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    struct Seen {
        std::uint64_t available, reserved, idle100ns;
        std::uint32_t processors;
    };
    // Each look makes several queries, an extended memory status and two system-information calls,
    // and all of them must be answered from the same reading.
    const auto see = [&] {
        const auto status = extendedStatus(*counters);
        const auto cpu = cpuCounters(*counters);
        return Seen{status.ullAvailPhys, status.ullTotalVirtual - status.ullAvailVirtual, cpu.idle100ns,
                    cpu.processors};
    };

    tree.writeMoment(1000, 50, 10);
    const Seen first = see();
    EXPECT_EQ(first.available, 1000 * kKiB);
    EXPECT_EQ(first.reserved, 10 * pageSize);
    EXPECT_EQ(first.idle100ns, ticks100ns(50));
    EXPECT_EQ(first.processors, 1u);

    tree.writeMoment(2000, 70, 20);
    now += std::chrono::milliseconds{9};
    const Seen sameMoment = see();
    EXPECT_EQ(sameMoment.available, first.available) << "the six queries of a refresh: one reading";
    EXPECT_EQ(sameMoment.reserved, first.reserved);
    EXPECT_EQ(sameMoment.idle100ns, first.idle100ns);

    now += std::chrono::milliseconds{1};
    const Seen nextMoment = see();
    EXPECT_EQ(nextMoment.available, 2000 * kKiB);
    EXPECT_EQ(nextMoment.reserved, 20 * pageSize);
    EXPECT_EQ(nextMoment.idle100ns, ticks100ns(70));
}

// ---- this machine ----

std::uint64_t independentMemInfoKiB(const char* key) {
    std::ifstream file("/proc/meminfo");
    std::string name;
    std::uint64_t value = 0;
    std::string unit;
    // Each meminfo line is a name with a colon, a number and a unit. getline swallows the unit so
    // the next read starts on a name, and an absent key gives 0.
    while (file >> name >> value) {
        std::getline(file, unit);
        if (name == std::string(key) + ":") return value;
    }
    return 0;
}

std::uint64_t independentVmSizeKiB() {
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        // The number starts after the seven characters of "VmSize:"; stoull skips the tab and
        // spaces and stops at " kB".
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7));
    }
    return 0;
}

/// idle + iowait of the aggregate line, in ticks.
std::uint64_t independentIdleTicks() {
    std::ifstream file("/proc/stat");
    std::string name;
    std::uint64_t user, nice, system, idle, iowait;
    // The first line of /proc/stat is the aggregate cpu line, whose fourth and fifth numbers are
    // idle and iowait.
    file >> name >> user >> nice >> system >> idle >> iowait;
    return idle + iowait;
}

std::uint64_t highestMappingEnd() {
    std::ifstream file("/proc/self/maps");
    std::string line;
    std::uint64_t highest = 0;
    while (std::getline(file, line)) {
        // The vsyscall page sits at a fixed address above user space on x86-64, so it is left out.
        // From each remaining line, the hex number after the dash, the mapping's end, is kept if
        // highest.
        if (line.find("[vsyscall]") != std::string::npos) continue;
        const auto dash = line.find('-');
        highest = std::max<std::uint64_t>(highest, std::stoull(line.substr(dash + 1), nullptr, 16));
    }
    return highest;
}

// The la57 CPU flag marks five-level paging, which gives user space a larger range than the 47-bit
// one checked below.
bool hasFiveLevelPaging() {
    std::ifstream file("/proc/cpuinfo");
    std::string word;
    while (file >> word) {
        if (word == "la57") return true;
    }
    return false;
}

// The fixed totals are compared exactly in megabytes. Available memory can drift between the two
// reads, so 256 MB of slack is allowed, and the process's own size gets 16 MiB.
TEST(LinuxCounters, AgreeWithProcReadIndependently) {
    auto counters = platform::makeSystemCounters();
    Sampler sampler(*counters);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::TotalPhys),
              static_cast<std::int32_t>(independentMemInfoKiB("MemTotal") / 1024));
    const auto available = static_cast<std::int64_t>(independentMemInfoKiB("MemAvailable") / 1024);
    EXPECT_NEAR(sampler.QueryMemorySize(MemorySizeKind::AvailPhys), available, 256);
    EXPECT_EQ(sampler.QueryMemorySize(MemorySizeKind::TotalPageFile),
              static_cast<std::int32_t>(independentMemInfoKiB("CommitLimit") / 1024));
    EXPECT_EQ(sampler.memoryStatusMode(), MemoryStatusMode::Extended);

    const auto status = extendedStatus(*counters);
    const std::uint64_t vmSize = independentVmSizeKiB() * kKiB;
    EXPECT_NEAR(static_cast<double>(status.ullTotalVirtual - status.ullAvailVirtual),
                static_cast<double>(vmSize), 16.0 * kMiB);
}

TEST(LinuxCounters, UserAddressSpaceIsDetected) {
    auto counters = platform::makeSystemCounters();
    const auto total = extendedStatus(*counters).ullTotalVirtual;
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(total % pageSize, 0u);
    // The detected end must cover every existing mapping. On x86-64 without five-level paging it
    // must be exactly the 47-bit user range minus one page.
    EXPECT_GE(total, highestMappingEnd());
#if defined(__x86_64__)
    if (!hasFiveLevelPaging()) {
        EXPECT_EQ(total, (1ull << 47) - 4096);  // 128 TiB - 4 KiB
    }
#endif
}

TEST(LinuxCounters, ProcessorCountAndIdleTimeMatchProcStat) {
    auto counters = platform::makeSystemCounters();
    const auto before = independentIdleTicks();
    const auto cpu = cpuCounters(*counters);
    const auto after = independentIdleTicks();
    ASSERT_EQ(cpu.status, 0);
    EXPECT_EQ(cpu.processors, static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    // per-processor lines round each figure down, the aggregate rounds the sum
    EXPECT_GE(cpu.idle100ns + ticks100ns(cpu.processors), ticks100ns(before));
    EXPECT_LE(cpu.idle100ns, ticks100ns(after));
}

// TimeOfDay's current time is CLOCK_MONOTONIC in 100 ns units, so it has to fall between the two
// monotonic readings taken around the call.
TEST(LinuxCounters, SystemTimeIsMonotonicIn100ns) {
    auto counters = platform::makeSystemCounters();
    auto monotonic100ns = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 10'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 100;
    };
    std::array<std::byte, platform::kTimeOfDayInformationBytes> timeOfDay{};
    const auto before = monotonic100ns();
    ASSERT_EQ(querySystem(*counters, platform::SystemInformationClass::TimeOfDay, timeOfDay), 0);
    const auto after = monotonic100ns();
    const auto reported = load64(timeOfDay.data() + platform::kCurrentTimeOffset);
    EXPECT_GE(reported, before);
    EXPECT_LE(reported, after);
}

// On the real clock, the first processor query takes two samples at least 800 ms apart, returns a
// percentage in 0..100, and keeps its idle time for the next query.
TEST(LinuxCounters, FirstProcessorQueryWaitsForItsSecondSample) {
    auto counters = platform::makeSystemCounters();
    Sampler sampler(*counters);
    const auto start = std::chrono::steady_clock::now();
    const auto usage = sampler.QueryCpuUsage();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds{800});
    EXPECT_GE(usage, 0);
    EXPECT_LE(usage, 100);
    EXPECT_NE(sampler.cpuUsageState().lastIdleTime, 0);
}

}  // namespace
}  // namespace qv
