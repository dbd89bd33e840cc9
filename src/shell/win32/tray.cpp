#include "shell/win32/tray.h"

#include <cstring>

#include "platform/win32/wide_text.h"
#include "shell/win32/main_window.h"
#include "ui/icon_image.h"

#include <shellapi.h>

namespace qv::winshell {
namespace {

constexpr UINT kEntryId = 100;
/// The notify record in the form every shell takes: 88 bytes, a tip of 64.
constexpr DWORD kNotifyRecordBytes = 88;
constexpr DWORD kIconVersion = 0x00030000;  // the version CreateIconFromResourceEx expects

/// The first command identifier of the tray menu's items.
constexpr UINT kFirstMenuCommand = 1;

TrayAvailability desktopHasTaskbar() {
    return ::FindWindowW(L"Shell_TrayWnd", nullptr) ? TrayAvailability::Available : TrayAvailability::Missing;
}

}  // namespace

TrayMouse trayMouseFor(UINT mouseMessage) {
    switch (mouseMessage) {
        case WM_MOUSEMOVE: return TrayMouse::Move;
        case WM_LBUTTONDOWN: return TrayMouse::LeftPress;
        case WM_LBUTTONUP: return TrayMouse::LeftRelease;
        case WM_LBUTTONDBLCLK: return TrayMouse::LeftDoubleClick;
        case WM_RBUTTONDOWN: return TrayMouse::RightPress;
        case WM_RBUTTONUP: return TrayMouse::RightRelease;
        case WM_CONTEXTMENU: return TrayMouse::ContextMenu;
        case WM_MBUTTONDOWN: return TrayMouse::MiddlePress;
        case WM_MBUTTONUP: return TrayMouse::MiddleRelease;
        default: return TrayMouse::Move;
    }
}

Tray::Tray(HWND window) : m_window(window), m_before(desktopHasTaskbar()) {}

Tray::~Tray() {
    for (const auto& [handle, icon] : m_icons) ::DestroyIcon(icon);
}

void Tray::onWindowMessage(UINT message, LPARAM mouse) {
    if (message != kTrayMessage) {
        // The shell started afresh: our entry is gone from it.
        if (m_added && m_shown != 0) notify(NIM_ADD, m_shown, m_tip);
        return;
    }
    // One menu at a time: the callbacks are sent messages, which the open
    // menu's own loop dispatches, and the rest of a double click (its second
    // press and release) would open a second and a third menu on the first.
    if (m_menuOpen) return;
    if (m_ignoringClicks) return;
    const std::optional<TrayAction> action = trayActionFor(trayMouseFor(static_cast<UINT>(LOWORD(mouse))));
    if (action && m_onAction) m_onAction(*action);
}

std::optional<IconHandle> Tray::makeIcon(std::span<const std::uint8_t> bytes) {
    const int side = ::GetSystemMetrics(SM_CXSMICON);
    const std::optional<IconEntry> entry = findIconEntry(bytes, side);
    if (!entry) return std::nullopt;
    const HICON icon = ::CreateIconFromResourceEx(const_cast<BYTE*>(entry->image.data()),
                                                  static_cast<DWORD>(entry->image.size()), TRUE, kIconVersion,
                                                  entry->width, entry->height, LR_DEFAULTCOLOR);
    if (!icon) return std::nullopt;
    const IconHandle handle = m_nextIcon++;
    m_icons.emplace(handle, icon);
    return handle;
}

void Tray::destroyIcon(IconHandle icon) {
    const auto found = m_icons.find(icon);
    if (found == m_icons.end()) return;
    ::DestroyIcon(found->second);
    m_icons.erase(found);
}

bool Tray::notify(DWORD operation, IconHandle icon, const Text& tip) {
    NOTIFYICONDATAA record;
    std::memset(&record, 0, sizeof record);
    record.cbSize = kNotifyRecordBytes;
    record.hWnd = m_window;
    record.uID = kEntryId;
    if (operation != NIM_DELETE) {
        record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        record.uCallbackMessage = kTrayMessage;
        const auto found = m_icons.find(icon);
        record.hIcon = found == m_icons.end() ? nullptr : found->second;
        // The tip in the record's first form holds 64 bytes; the entry has
        // cut it to 62 already.
        std::memcpy(record.szTip, tip.data(), std::min<std::size_t>(tip.size(), 63));
    }
    return ::Shell_NotifyIconA(operation, &record) != FALSE;
}

void Tray::add(IconHandle icon, const Text& tip) {
    m_shown = icon;
    m_tip = tip;
    // Without a notification area the add fails: the program then shows its
    // window, so that it is never out of reach.
    m_added = notify(NIM_ADD, icon, tip);
    if (!m_added) m_before = TrayAvailability::Missing;
}

void Tray::modify(IconHandle icon, const Text& tip) {
    m_shown = icon;
    m_tip = tip;
    notify(NIM_MODIFY, icon, tip);
}

void Tray::remove() {
    notify(NIM_DELETE, 0, {});
    m_added = false;
    m_shown = 0;
}

Point Tray::pointer() const {
    POINT at{};
    ::GetCursorPos(&at);
    return {at.x, at.y};
}

void Tray::bringWindowToFront() {
    // Even while hidden: the menu then closes when the user clicks elsewhere.
    ::SetForegroundWindow(m_window);
}

std::optional<TrayCommand> Tray::popUp(std::span<const TrayMenuItem> items, Point topRight) {
    const HMENU menu = ::CreatePopupMenu();
    if (!menu) return std::nullopt;
    UINT id = kFirstMenuCommand;
    for (const TrayMenuItem& item : items) {
        if (!item.command) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring caption = platform::win32::gbkToWide(item.caption).value_or(std::wstring());
        ::AppendMenuW(menu, MF_STRING, id++, caption.c_str());
    }
    m_menuOpen = true;
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                         topRight.x, topRight.y, 0, m_window, nullptr));
    m_menuOpen = false;
    // The null message lets the menu close properly the next time too.
    ::PostMessageW(m_window, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    if (chosen < kFirstMenuCommand) return std::nullopt;
    UINT next = kFirstMenuCommand;
    for (const TrayMenuItem& item : items) {
        if (!item.command) continue;
        if (next++ == chosen) return item.command;
    }
    return std::nullopt;
}

}  // namespace qv::winshell
