#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a report says about one process: its name, its resident size split by
// kind, its page faults and its processor time, as the system tells them.

namespace qv::platform {

/// Resident memory by what backs it, in kB. Their sum is the resident size.
struct ResidentKinds {
    std::uint64_t fileKb = 0;       ///< pages of mapped files (programs, libraries, data)
    std::uint64_t anonymousKb = 0;  ///< memory of no file: heaps, stacks, copies written to
    std::uint64_t sharedMemoryKb = 0;  ///< shared memory (tmpfs, memfd, System V, shared anonymous)
    friend bool operator==(const ResidentKinds&, const ResidentKinds&) = default;
};

struct ProcessSample {
    std::string name;  // as the system spells it (UTF-8 on Linux)
    std::uint64_t residentKb = 0;
    std::uint64_t minorFaults = 0;
    std::uint64_t majorFaults = 0;
    /// A thread of the kernel: it has no user memory to trim.
    bool kernelThread = false;
    /// Empty where the system does not split the resident size by kind
    /// (Windows, Linux before 4.5).
    std::optional<ResidentKinds> kinds;
    /// Processor time used so far, user and system; empty when unreadable.
    std::optional<std::chrono::milliseconds> processorTime;
};

/// The process as it is now; empty when it is gone (or never was).
std::optional<ProcessSample> sampleProcess(std::uint32_t pid, const std::string& procRoot = "/proc");

/// Whether this system splits resident memory by kind.
bool residentKindsKnown();

/// No command line longer than this is read: patterns see its first bytes.
inline constexpr std::size_t kLongestCommandLine = 32 * 1024;

/// The process's command line, its arguments joined by blanks, at most
/// kLongestCommandLine bytes; empty for a process without one (a kernel
/// thread); none when it cannot be read or the system does not tell.
std::optional<std::string> processCommandLine(std::uint32_t pid, const std::string& procRoot = "/proc");

/// MemAvailable of the system in kB; empty when unreadable.
std::optional<std::uint64_t> availableMemoryKb(const std::string& procRoot = "/proc");

}  // namespace qv::platform
