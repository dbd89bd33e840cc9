/*
 * Sorts windows by class name and style: which ones the engine skins, menus, top-level windows and
 * plain push buttons.
 */
#include "skin/engine/win32/window_class.h"

namespace qv::skin::engine {
namespace {

// Class names are at most 256 characters.
constexpr int kMaxClassName = 257;

bool sameName(const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; }

}  // namespace

std::wstring className(HWND window) {
    wchar_t name[kMaxClassName] = {};
    const int length = ::GetClassNameW(window, name, kMaxClassName);
    // GetClassNameW returns 0 on failure, which gives an empty name.
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool isClassToSkin(HWND window) {
    const std::wstring name = className(window);
    // An empty name, from a failed lookup, is never skinned.
    return !name.empty() && !sameName(name, L"IME") && !sameName(name, L"MSCTFIME UI");
}

bool isMenuWindow(HWND window) { return className(window) == L"#32768"; }

bool isTopLevelWindow(HWND window) {
    if (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) return false;
    // A window whose parent is not the desktop, such as a message-only window, is not top-level.
    if (::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) return false;
    return !isMenuWindow(window);
}

bool isPlainPushButton(HWND window) {
    if (!sameName(className(window), L"Button")) return false;
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    const LONG type = style & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return false;
    // Buttons with BS_BITMAP or BS_ICON show a picture and are left to the system.
    return (style & (BS_BITMAP | BS_ICON)) == 0;
}

}  // namespace qv::skin::engine
