#pragma once

#include <optional>
#include <string_view>

#include "platform/memory_signals.h"

// /proc/vmstat: lines of "name value". Pure.

namespace qv::platform::kernel {

/// The refault counts: workingset_refault_file and _anon (Linux 5.9 on), or
/// the one workingset_refault of older kernels, counted as file pages (they
/// refaulted file pages alone). Empty when the text holds neither.
std::optional<Refaults> parseRefaults(std::string_view vmstat);

}  // namespace qv::platform::kernel
