/*
 * Reads the swap, vmstat and memory pressure files under a given proc root and passes each text to
 * its parser. A file that cannot be read gives empty, and the page size is asked for only once.
 */
#include "platform/memory_signals.h"

#include <unistd.h>

#include "platform/linux/kernel_file.h"
#include "platform/linux/pressure.h"
#include "platform/linux/swaps.h"
#include "platform/linux/vmstat.h"

namespace qv::platform {

std::optional<SwapSpace> swapSpace(const std::string& procRoot) {
    const auto text = kernel::readKernelFile(procRoot + "/swaps");
    if (!text) return std::nullopt;
    return kernel::parseSwaps(*text);
}

std::optional<Refaults> refaults(const std::string& procRoot) {
    const auto text = kernel::readKernelFile(procRoot + "/vmstat");
    if (!text) return std::nullopt;
    return kernel::parseRefaults(*text);
}

std::uint64_t pageBytes() {
    static const long size = ::sysconf(_SC_PAGESIZE);
    // The static makes sysconf run once; a failed call (-1) falls back to 4096.
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

std::optional<MemoryPressure> memoryPressure(const std::string& procRoot) {
    // With psi=0 the file is there and every read fails (EOPNOTSUPP).
    const auto text = kernel::readKernelFile(procRoot + "/pressure/memory");
    if (!text) return std::nullopt;
    return kernel::parsePressure(*text);
}

}  // namespace qv::platform
