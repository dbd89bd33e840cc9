#pragma once

#include <functional>
#include <map>

#include "platform/win32/windows_api.h"
#include "ui/tray.h"

// The notification area on Windows: one entry of the main window, described
// by the 88-byte notify record (ID 100, callback WM_APP + 100), its icon made
// from the program's icon resource, and the tray menu tracked at the pointer.

namespace qv::winshell {

class Tray final : public TrayIconHost {
public:
    /// The entry belongs to `window`, which receives the callback message.
    explicit Tray(HWND window);
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    /// A message of the entry's window: the callback with its mouse message
    /// (ignored while the menu is open), or the shell's restart (the entry
    /// is added again: without it a program waiting in the tray would be out
    /// of reach).
    void onWindowMessage(UINT message, LPARAM mouse);

    // TrayIconHost
    TrayAvailability availability() const override { return m_added ? TrayAvailability::Available : m_before; }
    void setActionHandler(std::function<void(TrayAction)> handler) override { m_onAction = std::move(handler); }

    // TrayHost
    std::optional<IconHandle> makeIcon(std::span<const std::uint8_t> bytes) override;
    void destroyIcon(IconHandle icon) override;
    void add(IconHandle icon, const Text& tip) override;
    void modify(IconHandle icon, const Text& tip) override;
    void remove() override;

    // TrayMenuHost
    Point pointer() const override;
    void bringWindowToFront() override;
    std::optional<TrayCommand> popUp(std::span<const TrayMenuItem> items, Point topRight) override;

    bool hasEntry() const { return m_added; }
    /// From now on the icon's clicks do nothing: the program is ending.
    void ignoreClicks() { m_ignoringClicks = true; }

private:
    bool notify(DWORD operation, IconHandle icon, const Text& tip);

    HWND m_window;
    std::map<IconHandle, HICON> m_icons;
    IconHandle m_nextIcon = 1;
    bool m_added = false;
    /// Before an entry was tried: whether the desktop has a taskbar at all.
    TrayAvailability m_before;
    IconHandle m_shown = 0;
    Text m_tip;
    bool m_menuOpen = false;
    bool m_ignoringClicks = false;
    std::function<void(TrayAction)> m_onAction;
};

/// The mouse message a callback carries, in the program's terms.
TrayMouse trayMouseFor(UINT mouseMessage);

}  // namespace qv::winshell
