#pragma once

#include <string_view>

#include "platform/memory_signals.h"

// /proc/swaps: a heading, then one line per swap area:
//   Filename    Type        Size     Used  Priority
//   /dev/zram0  partition   8388604  0     100
// Sizes in kB. Pure.

namespace qv::platform::kernel {

/// Lines that do not read as a swap area (the heading among them) are
/// left out.
SwapSpace parseSwaps(std::string_view text);

}  // namespace qv::platform::kernel
