#pragma once

#include <optional>
#include <string_view>

#include "platform/memory_signals.h"

// /proc/pressure/memory (PSI):
//   some avg10=1.53 avg60=0.40 avg300=0.09 total=123456
//   full avg10=0.00 avg60=0.00 avg300=0.00 total=4567
// Pure.

namespace qv::platform::kernel {

/// Empty without a readable "some" line.
std::optional<MemoryPressure> parsePressure(std::string_view text);

}  // namespace qv::platform::kernel
