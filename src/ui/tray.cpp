/*
 * Maps mouse activity on the notification-area icon to action codes, keeps the one icon through
 * TrayHost, and runs the menu through TrayMenuHost. ShowTrayMenu returns only once the menu has
 * closed, and RunTrayCommand then calls the handler for the chosen item, so a command always runs
 * after the menu is gone.
 */
#include "ui/tray.h"

#include <array>

#include "ui/tray_texts.h"

namespace qv {
namespace {

// Places the menu's corner 5 pixels up and to the left of the pointer, so a pointer at (100, 200)
// gives (95, 195).
constexpr int kMenuOffset = 5;

constexpr std::array kTrayMenu = {
    TrayMenuItem{texts::kMenuShowWindow, TrayCommand::ShowMainWindow},
    TrayMenuItem{texts::kMenuContact, TrayCommand::OpenContactLink},
    TrayMenuItem{texts::kMenuSeparator, std::nullopt},
    TrayMenuItem{texts::kMenuExit, TrayCommand::ExitProgram},
};

bool isLeadByte(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

void run(const std::function<void()>& handler) {
    if (handler) handler();
}

}  // namespace

std::optional<TrayAction> trayActionFor(TrayMouse mouse) {
    switch (mouse) {
    case TrayMouse::LeftRelease:
        return TrayAction::LeftClick;
    case TrayMouse::LeftDoubleClick:
        return TrayAction::DoubleClick;
    case TrayMouse::RightRelease:
    case TrayMouse::ContextMenu:
        return TrayAction::RightClick;
    default:
        return std::nullopt;
    }
}

Text cutTrayTip(TextView tip) {
    std::size_t end = 0;
    // Stops at the first NUL. A byte of 0x80 or more counts as a two-byte character, so 61 single
    // bytes followed by one such character cut to 61 bytes, as 63 would pass the limit.
    while (end < tip.size() && tip[end] != '\0') {
        const std::size_t width = isLeadByte(tip[end]) ? 2 : 1;
        if (end + width > kTrayTipLimit) break;
        end += width;
    }
    // A lone lead byte at the very end can carry end one past the tip, hence the min.
    return Text(tip.substr(0, std::min(end, tip.size())));
}

void TrayEntry::SetTrayIcon(std::span<const std::uint8_t> iconBytes, TextView tip) {
    // The new icon is made first; if the bytes give none, the entry goes entirely rather than keep
    // the old picture.
    const std::optional<IconHandle> icon = m_host.makeIcon(iconBytes);
    if (!icon) {
        RemoveTrayIcon();
        return;
    }
    const Text cut = cutTrayTip(tip);
    if (!m_icon) {
        m_host.add(*icon, cut);
    } else {
        // The old handle is destroyed only after the entry has switched to the new one.
        m_host.modify(*icon, cut);
        m_host.destroyIcon(*m_icon);
    }
    m_icon = icon;
}

void TrayEntry::RemoveTrayIcon() {
    if (!m_icon) return;
    m_host.remove();
    m_host.destroyIcon(*m_icon);
    m_icon.reset();
}

std::span<const TrayMenuItem> trayMenuItems() { return kTrayMenu; }

Point trayMenuAnchor(Point pointer) { return {pointer.x - kMenuOffset, pointer.y - kMenuOffset}; }

std::optional<TrayCommand> ShowTrayMenu(TrayMenuHost& host) {
    host.bringWindowToFront();
    return host.popUp(trayMenuItems(), trayMenuAnchor(host.pointer()));
}

void RunTrayCommand(TrayCommand command, const TrayCommandHandlers& handlers) {
    switch (command) {
    case TrayCommand::ShowMainWindow:
        run(handlers.showMainWindow);
        return;
    case TrayCommand::OpenContactLink:
        run(handlers.openContactLink);
        return;
    case TrayCommand::ExitProgram:
        run(handlers.exitProgram);
        return;
    }
}

void PopUpTrayMenu(TrayMenuHost& host, const TrayCommandHandlers& handlers) {
    const std::optional<TrayCommand> chosen = ShowTrayMenu(host);
    if (chosen) RunTrayCommand(*chosen, handlers);
}

void TrayMenu::OnTrayEvent(TrayAction) {
    if (m_open) return;
    m_open = true;
    const std::optional<TrayCommand> chosen = ShowTrayMenu(m_host);
    // Closed before the command runs: the window it shows, or the link it
    // opens, takes the user's next click on the icon as a new one.
    m_open = false;
    if (chosen) RunTrayCommand(*chosen, m_handlers);
}

Text contactLink() { return Text(texts::kContactLinkPrefix) + Text(texts::kContactAccount); }

void ExitProgram(TrayEntry& entry, Application& application) {
    // The icon goes first: the function is declared never to return, so nothing after endNow could
    // remove it.
    entry.RemoveTrayIcon();
    application.endNow(kExitOrderly);
}

}  // namespace qv
