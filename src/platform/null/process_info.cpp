#include "platform/process_info.h"

// A platform that cannot look into processes: none is known, and the memory
// figure is unreadable.

namespace qv::platform {

std::optional<ProcessSample> sampleProcess(std::uint32_t, const std::string&) { return std::nullopt; }

std::optional<std::string> processCommandLine(std::uint32_t, const std::string&) { return std::nullopt; }

bool residentKindsKnown() { return false; }

std::optional<std::uint64_t> availableMemoryKb(const std::string&) { return std::nullopt; }

}  // namespace qv::platform
