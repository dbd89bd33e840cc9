#pragma once

#include <cstdint>
#include <span>

#include "core/text.h"

// Data built into the program file by name, where the system keeps such
// data apart from the code (Windows resources). Elsewhere the program takes
// its data in with the code itself and has no resources to name.

namespace qv::platform {

/// The bytes of the program's resource `name`; empty when it carries none
/// of that name. The bytes stay valid for the whole run.
std::span<const std::uint8_t> programResource(TextView name);

}  // namespace qv::platform
