#include "platform/memory_signals.h"

// A platform that tells nothing about swap, refaults or pressure.

namespace qv::platform {

std::optional<SwapSpace> swapSpace(const std::string&) { return std::nullopt; }

std::optional<Refaults> refaults(const std::string&) { return std::nullopt; }

std::uint64_t pageBytes() { return 4096; }

std::optional<MemoryPressure> memoryPressure(const std::string&) { return std::nullopt; }

}  // namespace qv::platform
