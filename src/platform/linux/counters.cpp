#include "platform/counters.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>

#include "platform/linux/counters_proc.h"
#include "platform/linux/kernel_file.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/meminfo.h"

// The sampler's counters on Linux. The kernel reports the figures the Windows
// calls deliver under other names: MemAvailable is the available physical
// memory, the commit limit stands for the page file, the end of the user
// address space for the total virtual memory, and idle + iowait ticks of
// /proc/stat for the idle time. This layer answers as an NT-family system.

namespace qv::platform {
namespace {

constexpr OsVersion kReportedVersion{10, 0, kPlatformNt};
constexpr std::int32_t kStatusUnsuccessful = static_cast<std::int32_t>(0xC0000001u);
constexpr std::int32_t kStatusLengthMismatch = static_cast<std::int32_t>(0xC0000004u);
constexpr std::int32_t kKeyNotFound = 2;
constexpr std::uint64_t kUnitsPer100ns = 100;

/// True when a page at `address` lies inside the user address space: a page
/// can be placed there, or one is there already.
bool isUserAddress(std::uint64_t address, std::uint64_t pageSize) {
    void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    void* placed = ::mmap(wanted, pageSize, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (placed == MAP_FAILED) return errno == EEXIST;
    ::munmap(placed, pageSize);
    return placed == wanted;
}

/// The size of the user address space, probed once per process.
std::uint64_t userAddressSpaceSize() {
    static const std::uint64_t size = [] {
        const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        return linuxproc::findAddressSpaceEnd(
            [pageSize](std::uint64_t address) { return isUserAddress(address, pageSize); },
            pageSize);
    }();
    return size;
}

std::uint64_t monotonicTime100ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 10'000'000u +
           static_cast<std::uint64_t>(now.tv_nsec) / kUnitsPer100ns;
}

void storeLittleEndian64(std::span<std::byte> buffer, std::size_t offset, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
        buffer[offset + i] = static_cast<std::byte>(value >> (8 * i));
    }
}

// The refresh asks for the memory status six times and for the processor
// record twice within some microseconds, as its handlers were written against
// calls that cost next to nothing; the kernel builds /proc/meminfo and
// /proc/stat afresh for every read (with /proc/self/statm, fourteen reads a
// second where three tell the same). The calls of one moment share a reading.
constexpr auto kOneMoment = std::chrono::milliseconds{10};

/// A value read from the kernel, read again once its moment has passed.
template <class Value>
class MomentReading {
public:
    template <class Read>
    const Value& get(std::chrono::steady_clock::time_point now, Read&& read) {
        if (!m_takenAt || now - *m_takenAt >= kOneMoment) {
            m_value = read();
            m_takenAt = now;
        }
        return m_value;
    }

private:
    Value m_value{};
    std::optional<std::chrono::steady_clock::time_point> m_takenAt;
};

/// What a memory status is made of.
struct MemoryReading {
    kernel::MemInfo memory;
    std::uint64_t reservedBytes = 0;  ///< this process's address space in use
};

std::size_t expectedBytes(SystemInformationClass infoClass) {
    switch (infoClass) {
        case SystemInformationClass::Basic: return kBasicInformationBytes;
        case SystemInformationClass::Performance: return kPerformanceInformationBytes;
        case SystemInformationClass::TimeOfDay: return kTimeOfDayInformationBytes;
    }
    return 0;
}

class LinuxCounters final : public Counters {
public:
    LinuxCounters(const std::string& procRoot, CountersClock clock)
        : m_clock(std::move(clock)),
          m_meminfo(procRoot + "/meminfo"),
          m_selfStatm(procRoot + "/self/statm"),
          m_selfStatus(procRoot + "/self/status"),
          m_stat(procRoot + "/stat"),
          m_ticksPerSecond(static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)))),
          m_pageSize(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))) {}

    std::optional<OsVersion> getVersionEx(VersionRecord) override { return kReportedVersion; }

    GlobalMemoryStatusExEntry findGlobalMemoryStatusEx() override {
        return [this](MEMORYSTATUSEX& status) { fillStatus(status); };
    }

    NtQuerySystemInformationEntry findNtQuerySystemInformation() override {
        return [this](SystemInformationClass infoClass, std::span<std::byte> buffer) {
            return querySystemInformation(infoClass, buffer);
        };
    }

    void globalMemoryStatus(MEMORYSTATUS& status) override {
        MEMORYSTATUSEX wide;
        fillStatus(wide);
        status.dwMemoryLoad = wide.dwMemoryLoad;
        status.dwTotalPhys = kernel::saturate32(wide.ullTotalPhys);
        status.dwAvailPhys = kernel::saturate32(wide.ullAvailPhys);
        status.dwTotalPageFile = kernel::saturate32(wide.ullTotalPageFile);
        status.dwAvailPageFile = kernel::saturate32(wide.ullAvailPageFile);
        status.dwTotalVirtual = kernel::saturate32(wide.ullTotalVirtual);
        status.dwAvailVirtual = kernel::saturate32(wide.ullAvailVirtual);
    }

    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

    std::int32_t openDynDataKey(TextView, DynDataAccess, DynDataKey&) override { return kKeyNotFound; }
    void queryDynDataValue(DynDataKey, TextView, std::array<std::byte, 4>&) override {}
    void closeDynDataKey(DynDataKey) override {}

private:
    std::chrono::steady_clock::time_point now() const {
        return m_clock ? m_clock() : std::chrono::steady_clock::now();
    }

    MemoryReading readMemory() {
        return MemoryReading{
            .memory = kernel::parseMemInfo(m_meminfo.read().value_or("")).value_or(kernel::MemInfo{}),
            .reservedBytes = reservedBytes(),
        };
    }

    void fillStatus(MEMORYSTATUSEX& status) {
        const MemoryReading& reading = m_memoryReading.get(now(), [this] { return readMemory(); });
        const kernel::MemInfo& memory = reading.memory;
        const std::uint64_t reserved = reading.reservedBytes;
        const std::uint64_t addressSpace = userAddressSpaceSize();
        status.ullTotalPhys = memory.totalBytes;
        status.ullAvailPhys = memory.availableBytes;
        status.ullTotalPageFile = memory.commitLimitBytes;
        // overcommit lets the committed figure pass the limit
        status.ullAvailPageFile = memory.commitLimitBytes > memory.committedBytes
                                      ? memory.commitLimitBytes - memory.committedBytes
                                      : 0;
        status.ullTotalVirtual = addressSpace;
        status.ullAvailVirtual = addressSpace - std::min(reserved, addressSpace);
        status.ullAvailExtendedVirtual = 0;
        status.dwMemoryLoad =
            memory.totalBytes == 0
                ? 0
                : static_cast<std::uint32_t>((memory.totalBytes - memory.availableBytes) * 100 /
                                             memory.totalBytes);
    }

    /// The address space this process has reserved: statm is cheaper to
    /// produce than status and carries the same figure.
    std::uint64_t reservedBytes() {
        if (const auto statm = m_selfStatm.read()) {
            if (const auto bytes = linuxproc::parseStatmSize(*statm, m_pageSize)) return *bytes;
        }
        return linuxproc::parseVmSize(m_selfStatus.read().value_or("")).value_or(0);
    }

    std::int32_t querySystemInformation(SystemInformationClass infoClass, std::span<std::byte> buffer) {
        if (buffer.size() != expectedBytes(infoClass)) return kStatusLengthMismatch;
        std::fill(buffer.begin(), buffer.end(), std::byte{0});
        if (infoClass == SystemInformationClass::TimeOfDay) {
            storeLittleEndian64(buffer, kCurrentTimeOffset, monotonicTime100ns());
            return 0;
        }
        const std::optional<linuxproc::CpuIdle>& idle = m_idleReading.get(
            now(), [this] { return linuxproc::parseCpuIdle(m_stat.read().value_or("")); });
        if (!idle) return kStatusUnsuccessful;
        if (infoClass == SystemInformationClass::Basic) {
            buffer[kProcessorCountOffset] =
                static_cast<std::byte>(std::min<std::uint32_t>(idle->processors, UINT8_MAX));
            return 0;
        }
        storeLittleEndian64(buffer, kIdleTimeOffset,
                            linuxproc::ticksTo100ns(idle->idleTicks, m_ticksPerSecond));
        return 0;
    }

    CountersClock m_clock;
    MomentReading<MemoryReading> m_memoryReading;
    MomentReading<std::optional<linuxproc::CpuIdle>> m_idleReading;
    kernel::KernelFile m_meminfo;
    kernel::KernelFile m_selfStatm;
    kernel::KernelFile m_selfStatus;
    kernel::KernelFile m_stat;
    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_pageSize;
};

}  // namespace

std::unique_ptr<Counters> makeSystemCounters(std::string procRoot, CountersClock clock) {
    return std::make_unique<LinuxCounters>(procRoot, std::move(clock));
}

}  // namespace qv::platform
