/*
 * Looks up two dwmapi functions once, on first use, and uses them to switch the blur behind a
 * window on or off. Each call first checks that the function exists and that the manager is
 * composing at that moment. A missing library or composition that is switched off therefore gives
 * false instead of a failed call.
 */
#include "skin/engine/win32/glass.h"

#include <dwmapi.h>

#include "skin/engine/win32/system_library.h"

namespace qv::skin::engine {
namespace {

using IsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
using EnableBlurBehindWindowFn = HRESULT(WINAPI*)(HWND, const DWM_BLURBEHIND*);

struct WindowManager {
    IsCompositionEnabledFn isCompositionEnabled = nullptr;
    EnableBlurBehindWindowFn enableBlurBehindWindow = nullptr;
};

// Loaded once and kept: a system library, the size of a few pages.
const WindowManager& windowManager() {
    // This is a function-local static: it is built on the first call and then shared by every
    // later call.
    static const WindowManager manager = [] {
        WindowManager m;
        const HMODULE library = loadSystemLibrary(L"dwmapi.dll");
        m.isCompositionEnabled = findFunction<IsCompositionEnabledFn>(library, "DwmIsCompositionEnabled");
        m.enableBlurBehindWindow = findFunction<EnableBlurBehindWindowFn>(library, "DwmEnableBlurBehindWindow");
        return m;
    }();
    return manager;
}

bool composing(const WindowManager& manager) {
    BOOL enabled = FALSE;
    // The check short-circuits: a missing function or a failed query leaves `enabled` unread and
    // counts as not composing.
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
