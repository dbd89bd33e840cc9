#pragma once

#include <memory>
#include <vector>

#include <QApplication>

#include "app/front_end.h"
#include "shell/qt/main_window.h"
#include "shell/qt/qt_tray.h"

namespace qv {

/// The Qt 6 front end: the window framework on Qt Widgets, Qt timers, the
/// desktop's notification area through QSystemTrayIcon, and the real window.
class QtFrontEnd final : public FrontEnd {
public:
    /// `shell` shows the boxes and opens the links (QtShell in the program).
    QtFrontEnd(QApplication& app, platform::Shell& shell);
    ~QtFrontEnd() override;

    void initialise() override;
    void runEventLoop() override;
    void requestQuit() override;
    void showFatalError(const Text& message) override;
    [[noreturn]] void exitProcess(int code) override;

    std::unique_ptr<TimerBackend> makeTimerBackend() override;
    platform::Shell& shell() override { return m_shell; }
    TrayIconHost* tray() override { return &m_tray; }
    std::span<const std::uint8_t> programIcon() override { return m_iconBytes; }
    std::optional<MainWindowControls> buildMainWindow(WindowTimers timers, WindowEvents events,
                                                      TaskbarPresence taskbar) override;

    /// The real window, made the first time it is shown; nullptr until then.
    MainWindow* window() { return m_window.get(); }
    QtTray& qtTray() { return m_tray; }

private:
    QApplication& m_app;
    platform::Shell& m_shell;
    std::vector<std::uint8_t> m_iconBytes;
    QtTray m_tray;
    std::unique_ptr<MainWindow> m_window;
};

/// True when a display server is named in the environment (or a Qt platform
/// is chosen explicitly), so that a window can be shown.
bool HaveDisplay();

}  // namespace qv
