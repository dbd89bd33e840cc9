#include "skin/engine/win32/glass.h"

#include <dwmapi.h>

#include <string>

namespace qv::skin::engine {
namespace {

using IsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
using EnableBlurBehindWindowFn = HRESULT(WINAPI*)(HWND, const DWM_BLURBEHIND*);

template <class Function>
Function find(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

struct WindowManager {
    IsCompositionEnabledFn isCompositionEnabled = nullptr;
    EnableBlurBehindWindowFn enableBlurBehindWindow = nullptr;
};

// Only the system folder's copy: never a dwmapi.dll lying beside the program.
HMODULE loadFromSystemFolder(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    if (length == 0 || length >= path.size()) return nullptr;
    path.resize(length);
    path += L'\\';
    path += name;
    return ::LoadLibraryW(path.c_str());
}

// Loaded once and kept: a system library, the size of a few pages.
const WindowManager& windowManager() {
    static const WindowManager manager = [] {
        WindowManager m;
        const HMODULE library = loadFromSystemFolder(L"dwmapi.dll");
        if (!library) return m;
        m.isCompositionEnabled = find<IsCompositionEnabledFn>(library, "DwmIsCompositionEnabled");
        m.enableBlurBehindWindow = find<EnableBlurBehindWindowFn>(library, "DwmEnableBlurBehindWindow");
        return m;
    }();
    return manager;
}

bool composing(const WindowManager& manager) {
    BOOL enabled = FALSE;
    return manager.isCompositionEnabled && SUCCEEDED(manager.isCompositionEnabled(&enabled)) && enabled;
}

}  // namespace

bool enableBlurBehind(HWND window, bool on) {
    const WindowManager& manager = windowManager();
    if (!manager.enableBlurBehindWindow || !composing(manager)) return false;
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE;
    blur.fEnable = on ? TRUE : FALSE;
    return SUCCEEDED(manager.enableBlurBehindWindow(window, &blur));
}

}  // namespace qv::skin::engine
