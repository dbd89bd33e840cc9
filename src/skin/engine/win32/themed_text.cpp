/*
 * Turns the visual theme off for check boxes, radio buttons and group boxes while a skin is on,
 * and back on when it is not. SetWindowTheme is looked up once, and the ThemeOff mark records
 * which state each window is in.
 */
#include "skin/engine/win32/themed_text.h"

#include "skin/engine/win32/subclass.h"
#include "skin/engine/win32/system_library.h"
#include "skin/engine/win32/window_class.h"

namespace qv::skin::engine {
namespace {

using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

// Loaded on the first call and kept; it stays null for good when the library or function is
// missing.
SetWindowThemeFn setWindowTheme() {
    static const SetWindowThemeFn function =
        findFunction<SetWindowThemeFn>(loadSystemLibrary(L"uxtheme.dll"), "SetWindowTheme");
    return function;
}

bool captionInThemeColour(HWND window) {
    if (::lstrcmpiW(className(window).c_str(), L"Button") != 0) return false;
    switch (::GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_GROUPBOX:
            return true;
        default:
            return false;
    }
}

}  // namespace

void followLookWithThemedText(HWND window, bool skinned) {
    // A mark equal to `skinned` means the window is already in that state: skinned with the mark
    // set needs nothing.
    if (skinned == hasMark(window, Mark::ThemeOff) || !captionInThemeColour(window)) return;
    const SetWindowThemeFn set = setWindowTheme();
    if (!set) return;
    // A name no theme has: no theme applies (Wine refuses the empty names
    // Windows also takes); null names: the system's own theme again.
    const wchar_t* name = skinned ? L" " : nullptr;
    // The mark follows only a call that succeeded, so a failed call is tried again on the next
    // look change.
    if (FAILED(set(window, name, name))) return;
    setMark(window, Mark::ThemeOff, skinned);
}

}  // namespace qv::skin::engine
