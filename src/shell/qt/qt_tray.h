#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include "ui/tray.h"

class QMenu;

namespace qv {

/// The notification area and the tray menu on Qt: one QSystemTrayIcon, and
/// a pop-up menu built from the items each time it opens.
///
/// In an XEmbed tray (an X11 panel) the toolkit reports a click on the icon
/// when the button goes down; the mouse on the icon is therefore read here,
/// press, release and double click as they come, and only what carries an
/// action code opens the menu. A StatusNotifierItem host (over D-Bus) reports
/// whole clicks, which are taken as they are.
class QtTray final : public QObject, public TrayIconHost {
    Q_OBJECT
public:
    QtTray();

    TrayAvailability availability() const override;
    void setActionHandler(std::function<void(TrayAction)> handler) override {
        m_onAction = std::move(handler);
    }

    std::optional<IconHandle> makeIcon(std::span<const std::uint8_t> bytes) override;
    void destroyIcon(IconHandle icon) override { m_icons.erase(icon); }
    /// Returns once the icon is drawn in the tray, as the system's own shell
    /// draws an icon as soon as it is given (in an XEmbed tray the X server
    /// keeps it as the window's background, so that it stays drawn while
    /// start-up goes on), or after a short wait for a tray host that is slow
    /// to take it in.
    void add(IconHandle icon, const Text& tip) override;
    void modify(IconHandle icon, const Text& tip) override;
    void remove() override { m_tray.hide(); }

    Point pointer() const override;
    void bringWindowToFront() override {}
    std::optional<TrayCommand> popUp(std::span<const TrayMenuItem> items, Point topRight) override;

    const QSystemTrayIcon& trayIcon() const { return m_tray; }
    std::size_t iconCount() const { return m_icons.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchIconWindow();
    void drawIconNow();
    bool waitUntilOnScreen();
    bool takeMenuMouse(QEvent* event);
    void report(TrayMouse mouse);

    QSystemTrayIcon m_tray;
    std::map<IconHandle, QIcon> m_icons;
    IconHandle m_nextIcon = 1;
    std::function<void(TrayAction)> m_onAction;
    /// The toolkit's window that shows the icon in an XEmbed tray.
    QPointer<QWidget> m_iconWindow;
    bool m_iconPainted = false;
    bool m_drawingInStartUp = false;
    /// While the menu is open: the menu, and where the icon is on screen.
    QPointer<QMenu> m_openMenu;
    QRect m_iconArea;
};

/// The icon images of icon-resource bytes; an empty icon when none is usable.
QIcon iconFromResource(std::span<const std::uint8_t> bytes);

/// The program's own icon resource, as built into the executable.
std::vector<std::uint8_t> programIconBytes();

/// A whole click as a StatusNotifierItem host reports it.
TrayMouse trayMouseFor(QSystemTrayIcon::ActivationReason reason);
/// A mouse event on the icon's own window; none for other events.
std::optional<TrayMouse> trayMouseFor(QEvent::Type type, Qt::MouseButton button);

}  // namespace qv
