/*
 * Loads a library by its full path in the system folder rather than by bare name.
 */
#include "skin/engine/win32/system_library.h"

#include <string>

namespace qv::skin::engine {

HMODULE loadSystemLibrary(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    // A result of 0 is failure; one at least the buffer's size is the length the path needs, so
    // the path did not fit.
    if (length == 0 || length >= path.size()) return nullptr;
    path.resize(length);
    path += L'\\';
    path += name;
    return ::LoadLibraryW(path.c_str());
}

}  // namespace qv::skin::engine
