#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/shared_state.h"

// /proc/meminfo, read once for both of its readers: the sampler's counters
// (total and available memory, the commit figures that stand for the page
// file) and the trim layer (which counts mapped file pages as used).

namespace qv::platform::kernel {

/// The figures of /proc/meminfo this program uses, in bytes.
struct MemInfo {
    std::uint64_t totalBytes = 0;
    /// MemAvailable; on kernels older than 3.14, which lack it, MemFree +
    /// Buffers + Cached. Never above the total.
    std::uint64_t availableBytes = 0;
    std::uint64_t mappedBytes = 0;  ///< file pages mapped into some process
    std::uint64_t commitLimitBytes = 0;
    std::uint64_t committedBytes = 0;
    std::uint64_t swapTotalBytes = 0;
    std::uint64_t swapFreeBytes = 0;
};

/// MemTotal is required; every other line defaults to 0.
std::optional<MemInfo> parseMemInfo(std::string_view text);

/// The trim layer's view: memory that is available and in no process's
/// working set. The kernel counts clean file pages as available even while
/// processes map them, so taking MemAvailable alone, a pass that unmaps and
/// reclaims them would show nothing freed (or less than nothing, while the
/// freed pages still sit in per-CPU lists); without the mapped pages it shows
/// what left the working sets.
std::uint64_t availableOutsideWorkingSets(const MemInfo& info);

/// The trim layer's record: physical, page-file (memory plus swap) and
/// virtual figures, each all ones when it needs more than 32 bits. The
/// address space of a 64-bit process always does.
void fillMemoryStatus(const MemInfo& info, MEMORYSTATUS& record);

}  // namespace qv::platform::kernel
