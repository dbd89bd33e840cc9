#include "shell/win32/tracked_tip.h"

#include <commctrl.h>

namespace qv::winshell {
namespace {

/// The tooltip class comes with the common controls, registered on request.
void registerTooltipClass() {
    static const bool registered = [] {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
        return ::InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)registered;
}

/// The one tool, named by its owner. The size of the version-5 structure:
/// the common controls of a program without a version-6 manifest refuse
/// the larger one.
TOOLINFOW toolOf(HWND owner, wchar_t* text) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(owner);
    tool.lpszText = text;
    return tool;
}

/// Below the pointer's hot spot, clear of the pointer's own picture, as the
/// system places the tips it shows itself.
POINT belowPointer(POINT screenPoint) {
    return POINT{screenPoint.x, screenPoint.y + ::GetSystemMetrics(SM_CYCURSOR) * 2 / 3};
}

}  // namespace

TrackedTip::TrackedTip(HWND owner) : m_owner(owner) {
    registerTooltipClass();
    m_tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    if (!m_tip) return;
    TOOLINFOW tool = toolOf(m_owner, m_text.data());
    ::SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

TrackedTip::~TrackedTip() {
    // The tip window is owned by the top-level window of its owner, and the
    // system destroys it with that window, which can go first.
    if (m_tip && ::IsWindow(m_tip)) ::DestroyWindow(m_tip);
}

void TrackedTip::setText(const std::wstring& text) {
    if (text == m_text) return;
    m_text = text;
    TOOLINFOW tool = toolOf(m_owner, m_text.data());
    ::SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TrackedTip::show(const std::wstring& text, POINT screenPoint) {
    if (!m_tip) return;
    setText(text);
    if (m_shown) return;
    const POINT at = belowPointer(screenPoint);
    ::SendMessageW(m_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    TOOLINFOW tool = toolOf(m_owner, nullptr);
    ::SendMessageW(m_tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    m_shown = true;
}

void TrackedTip::hide() {
    if (!m_tip || !m_shown) return;
    TOOLINFOW tool = toolOf(m_owner, nullptr);
    ::SendMessageW(m_tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    m_shown = false;
}

}  // namespace qv::winshell
