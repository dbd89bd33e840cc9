#pragma once

#include <cstdint>
#include <string>

namespace qv::platform::win32 {

/// The system's own words for a Windows error code, in UTF-8, with the
/// number: "Access is denied. (error 5)".
std::string systemErrorText(std::uint32_t code);

}  // namespace qv::platform::win32
