#pragma once

#include <string>

#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {

/// The full path of a module of this process (null: the executable), as the
/// system spells it; empty when it cannot tell.
std::wstring modulePath(HMODULE module);

}  // namespace qv::platform::win32
