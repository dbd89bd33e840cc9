#include "platform/memory.h"

// The payloads' pages belong to the program image, which Windows maps from
// the file and drops under pressure by itself; nothing to tell it.

namespace qv::platform {

void releaseReadOnlyPages(std::span<const std::byte>) {}

}  // namespace qv::platform
