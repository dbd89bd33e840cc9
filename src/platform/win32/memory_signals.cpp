#include "platform/memory_signals.h"

#include "platform/win32/windows_api.h"

// Windows keeps a page file rather than swap areas, and counts neither
// refaults nor pressure the way Linux does: those stay empty.

namespace qv::platform {

std::optional<SwapSpace> swapSpace(const std::string&) {
    ::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    // The commit limit is physical memory plus the page files.
    const std::uint64_t pageFileBytes =
        status.ullTotalPageFile > status.ullTotalPhys ? status.ullTotalPageFile - status.ullTotalPhys : 0;
    return SwapSpace{.totalKb = pageFileBytes / 1024, .zramDevices = 0, .otherDevices = pageFileBytes > 0 ? 1u : 0u};
}

std::optional<Refaults> refaults(const std::string&) { return std::nullopt; }

std::uint64_t pageBytes() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

std::optional<MemoryPressure> memoryPressure(const std::string&) { return std::nullopt; }

}  // namespace qv::platform
