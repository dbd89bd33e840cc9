#include "platform/resources.h"

#include "platform/win32/windows_api.h"

// Raw data resources (RCDATA) of the executable. A loaded resource stays
// mapped with the module for the whole run; nothing is freed.

namespace qv::platform {

std::span<const std::uint8_t> programResource(TextView name) {
    const HRSRC found = ::FindResourceA(nullptr, Text(name).c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found) return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const DWORD size = ::SizeofResource(nullptr, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const std::uint8_t*>(bytes), size};
}

}  // namespace qv::platform
