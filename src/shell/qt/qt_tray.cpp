#include "shell/qt/qt_tray.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include <xcb/xcb.h>

#include "ui/icon_image.h"
#include "shell/qt/widgets.h"

namespace qv {
namespace {

// How long adding the icon waits for the tray host to embed it and for its
// first paint. Start-up goes on after that; a slower host gets the icon drawn
// once the event loop runs.
constexpr auto kIconDrawWait = std::chrono::milliseconds{250};
constexpr auto kIconDrawPoll = std::chrono::milliseconds{2};
// While the icon is drawn inside start-up no timer of the program ticks: it
// is still in its creation handler. Input is taken as it comes (held back,
// it reaches the toolkit out of step, and the icon's tip never shows); a
// click on the icon in these few milliseconds opens nothing.
constexpr QEventLoop::ProcessEventsFlags kDrawingOnly =
    QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers;

/// The window the toolkit shows the icon in, in an XEmbed tray; known by its
/// name alone (the skin engine tells it so too).
QWidget* xembedIconWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys")) return window;
    }
    return nullptr;
}

xcb_connection_t* xConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

/// Whether the X server shows the window: it and every window around it
/// (the tray host's) are mapped. What is painted before is lost. Without an
/// X server to ask, a painted window is taken as shown.
bool onScreen(const QWidget& window) {
    xcb_connection_t* connection = xConnection();
    if (!connection) return true;
    const auto cookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId()));
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

/// Sends what the toolkit has queued for the X server, the painted icon
/// among it: start-up goes on with no event loop to do so for some 800 ms.
void sendToTheWindowSystem() {
    if (xcb_connection_t* connection = xConnection()) xcb_flush(connection);
}

/// Makes the icon as it shows now the window's background, which the X
/// server paints by itself whenever the tray host uncovers or clears the
/// window: the program cannot repaint it while its start-up goes on.
void keepOnTheServer(const QWidget& window) {
    xcb_connection_t* connection = xConnection();
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry) return;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, geometry->depth, pixmap, id, geometry->width, geometry->height);
    const xcb_gcontext_t copier = xcb_generate_id(connection);
    xcb_create_gc(connection, copier, pixmap, 0, nullptr);
    xcb_copy_area(connection, id, pixmap, copier, 0, 0, 0, 0, geometry->width, geometry->height);
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_gc(connection, copier);
    xcb_free_pixmap(connection, pixmap);  // the window keeps its own reference
    std::free(geometry);
}

bool isMouseButtonEvent(const QEvent* event) {
    const QEvent::Type type = event->type();
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

}  // namespace

QIcon iconFromResource(std::span<const std::uint8_t> bytes) {
    QIcon icon;
    for (const IconImage& image : decodeIconResource(bytes)) {
        QImage pixels(image.width, image.height, QImage::Format_ARGB32);
        for (int y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < image.width; ++x) row[x] = image.argb[y * image.width + x];
        }
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

std::vector<std::uint8_t> programIconBytes() {
    QFile file(QStringLiteral(":/quorvel/quorvel.ico"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

TrayMouse trayMouseFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayMouse::LeftRelease;
    case QSystemTrayIcon::DoubleClick:
        return TrayMouse::LeftDoubleClick;
    case QSystemTrayIcon::Context:
        return TrayMouse::ContextMenu;
    case QSystemTrayIcon::MiddleClick:
        return TrayMouse::MiddleRelease;
    default:
        return TrayMouse::Move;
    }
}

std::optional<TrayMouse> trayMouseFor(QEvent::Type type, Qt::MouseButton button) {
    struct Entry {
        QEvent::Type type;
        Qt::MouseButton button;
        TrayMouse mouse;
    };
    // The second press of a double click comes as the double click itself;
    // only the left button's has a message of its own.
    static constexpr std::array kEntries = {
        Entry{QEvent::MouseButtonPress, Qt::LeftButton, TrayMouse::LeftPress},
        Entry{QEvent::MouseButtonPress, Qt::RightButton, TrayMouse::RightPress},
        Entry{QEvent::MouseButtonPress, Qt::MiddleButton, TrayMouse::MiddlePress},
        Entry{QEvent::MouseButtonRelease, Qt::LeftButton, TrayMouse::LeftRelease},
        Entry{QEvent::MouseButtonRelease, Qt::RightButton, TrayMouse::RightRelease},
        Entry{QEvent::MouseButtonRelease, Qt::MiddleButton, TrayMouse::MiddleRelease},
        Entry{QEvent::MouseButtonDblClick, Qt::LeftButton, TrayMouse::LeftDoubleClick},
        Entry{QEvent::MouseButtonDblClick, Qt::RightButton, TrayMouse::RightPress},
        Entry{QEvent::MouseButtonDblClick, Qt::MiddleButton, TrayMouse::MiddlePress},
    };
    for (const Entry& entry : kEntries) {
        if (entry.type == type && entry.button == button) return entry.mouse;
    }
    return std::nullopt;
}

QtTray::QtTray() {
    // Whole clicks from a StatusNotifierItem host. In an XEmbed tray the
    // icon's window never gets to report them: its mouse is taken below.
    connect(&m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { report(trayMouseFor(reason)); });
}

TrayAvailability QtTray::availability() const {
    return QSystemTrayIcon::isSystemTrayAvailable() ? TrayAvailability::Available
                                                    : TrayAvailability::Missing;
}

std::optional<IconHandle> QtTray::makeIcon(std::span<const std::uint8_t> bytes) {
    QIcon icon = iconFromResource(bytes);
    if (icon.isNull()) return std::nullopt;
    const IconHandle handle = m_nextIcon++;
    m_icons.emplace(handle, std::move(icon));
    return handle;
}

void QtTray::add(IconHandle icon, const Text& tip) {
    modify(icon, tip);
    m_tray.show();
    watchIconWindow();
    drawIconNow();
}

void QtTray::modify(IconHandle icon, const Text& tip) {
    const auto found = m_icons.find(icon);
    if (found != m_icons.end()) m_tray.setIcon(found->second);
    m_tray.setToolTip(toQString(tip));
}

void QtTray::watchIconWindow() {
    QWidget* window = xembedIconWindow();
    if (!window || window == m_iconWindow) return;
    m_iconWindow = window;
    m_iconPainted = false;
    window->installEventFilter(this);
}

void QtTray::drawIconNow() {
    if (!m_iconWindow) return;
    m_drawingInStartUp = true;
    if (waitUntilOnScreen()) {
        // Painted again now that the tray host shows the window (pixels
        // painted before are gone), and kept by the X server from then on:
        // the host may clear the window again while start-up goes on.
        m_iconWindow->repaint();
        keepOnTheServer(*m_iconWindow);
    }
    m_drawingInStartUp = false;
    sendToTheWindowSystem();
}

bool QtTray::waitUntilOnScreen() {
    const QDeadlineTimer deadline(kIconDrawWait);
    for (;;) {
        QCoreApplication::processEvents(kDrawingOnly);
        if (m_iconPainted && onScreen(*m_iconWindow)) return true;
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(kIconDrawPoll);
    }
}

Point QtTray::pointer() const {
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
}

std::optional<TrayCommand> QtTray::popUp(std::span<const TrayMenuItem> items, Point topRight) {
    QMenu menu;
    menu.setObjectName(QStringLiteral("trayMenu"));
    std::map<QAction*, TrayCommand> commands;
    for (const TrayMenuItem& item : items) {
        if (!item.command) {
            menu.addSeparator();
            continue;
        }
        commands.emplace(menu.addAction(toQString(Text(item.caption))), *item.command);
    }
    // The open menu takes every press on the screen; those on the icon are
    // the icon's (the second click of a double click among them).
    m_iconArea = m_iconWindow ? m_tray.geometry() : QRect();
    m_openMenu = &menu;
    menu.installEventFilter(this);
    // Right-aligned: the menu ends where the anchor is; the menu itself keeps
    // on screen.
    const QPoint topLeft(topRight.x - menu.sizeHint().width(), topRight.y);
    QAction* chosen = menu.exec(topLeft);
    m_openMenu = nullptr;
    const auto found = commands.find(chosen);
    if (found == commands.end()) return std::nullopt;
    return found->second;
}

bool QtTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_openMenu) return takeMenuMouse(event);
    if (watched != m_iconWindow) return false;
    if (event->type() == QEvent::Paint) m_iconPainted = true;
    if (!isMouseButtonEvent(event)) return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (const std::optional<TrayMouse> seen = trayMouseFor(event->type(), mouse->button())) report(*seen);
    return true;
}

bool QtTray::takeMenuMouse(QEvent* event) {
    if (!isMouseButtonEvent(event)) return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (!m_iconArea.contains(mouse->globalPosition().toPoint())) return false;
    if (const std::optional<TrayMouse> seen = trayMouseFor(event->type(), mouse->button())) report(*seen);
    return true;
}

void QtTray::report(TrayMouse mouse) {
    if (m_drawingInStartUp) return;
    const std::optional<TrayAction> action = trayActionFor(mouse);
    if (action && m_onAction) m_onAction(*action);
}

}  // namespace qv
