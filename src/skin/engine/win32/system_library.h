#pragma once

#include "skin/engine/win32/windows_api.h"

namespace qv::skin::engine {

/// A library of the system loaded from the system folder only, never from
/// beside the program; null when it is missing.
HMODULE loadSystemLibrary(const wchar_t* name);

/// A function of `library` by name as the type the caller knows it by.
template <class Function>
Function findFunction(HMODULE library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}  // namespace qv::skin::engine
