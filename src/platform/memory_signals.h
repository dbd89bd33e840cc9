#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the system tells about memory beyond the figures the window shows:
// whether there is swap for anonymous pages to go to, how many evicted pages
// were needed again (refaults), and how much of the time tasks stalled
// waiting for memory (pressure). Each is empty where the system does not
// tell it; readers look under `procRoot` for the kernel's files, so that
// recorded files stand in.

namespace qv::platform {

/// The swap areas in use.
struct SwapSpace {
    std::uint64_t totalKb = 0;
    /// Compressed swap in memory (zram).
    std::uint32_t zramDevices = 0;
    /// Swap files and partitions (on Windows: the page file).
    std::uint32_t otherDevices = 0;
    bool present() const { return zramDevices + otherDevices > 0 && totalKb > 0; }
    friend bool operator==(const SwapSpace&, const SwapSpace&) = default;
};

/// Empty when the system does not say.
std::optional<SwapSpace> swapSpace(const std::string& procRoot = "/proc");

/// Pages that had been evicted from memory and were read back, since boot.
struct Refaults {
    std::uint64_t filePages = 0;
    std::uint64_t anonymousPages = 0;
    std::uint64_t pages() const { return filePages + anonymousPages; }
    friend bool operator==(const Refaults&, const Refaults&) = default;
};

/// Empty where the system keeps no such count (Windows).
std::optional<Refaults> refaults(const std::string& procRoot = "/proc");

/// The size of the pages the counts above are in.
std::uint64_t pageBytes();

/// The share of time, in percent, in which some tasks (`some`) or all of
/// them (`full`) stalled waiting for memory, averaged over 10, 60 and 300
/// seconds.
struct PressureLine {
    double avg10 = 0;
    double avg60 = 0;
    double avg300 = 0;
    friend bool operator==(const PressureLine&, const PressureLine&) = default;
};
struct MemoryPressure {
    PressureLine some;
    std::optional<PressureLine> full;  // kernels before 5.13 give it for memory too; kept apart
    friend bool operator==(const MemoryPressure&, const MemoryPressure&) = default;
};

/// Empty where the system keeps no pressure figures (a kernel without PSI,
/// or started with psi=0; Windows).
std::optional<MemoryPressure> memoryPressure(const std::string& procRoot = "/proc");

}  // namespace qv::platform
