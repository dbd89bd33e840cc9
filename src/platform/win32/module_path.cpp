#include "platform/module_path.h"

#include <string>

#include "platform/win32/module_path_internal.h"
#include "platform/win32/wide_text.h"

namespace qv::platform {

namespace win32 {

std::wstring modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};  // the longest path Windows has
        path.resize(path.size() * 2);
    }
}

}  // namespace win32

Text executablePath() {
    // A path GBK cannot spell is no path the program's texts can hold.
    return win32::wideToGbk(win32::modulePath(nullptr)).value_or(Text());
}

}  // namespace qv::platform
