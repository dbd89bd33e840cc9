#pragma once

#include <memory>
#include <span>

#include "app/front_end.h"
#include "shell/win32/main_window.h"
#include "shell/win32/shell.h"
#include "shell/win32/timers.h"
#include "shell/win32/tray.h"

// The native Win32 front end: the message loop, the system's timers, message
// boxes and links, the notification area, and the real window. No toolkit.

namespace qv::winshell {

class Win32FrontEnd final : public FrontEnd {
public:
    Win32FrontEnd();
    ~Win32FrontEnd() override;

    void initialise() override;
    void runEventLoop() override;
    void requestQuit() override;
    void showFatalError(const Text& message) override;
    [[noreturn]] void exitProcess(int code) override;

    std::unique_ptr<TimerBackend> makeTimerBackend() override { return m_timers.makeTimerBackend(); }
    platform::Shell& shell() override { return m_shell; }
    TrayIconHost* tray() override { return m_tray.get(); }
    std::span<const std::uint8_t> programIcon() override { return m_icon; }
    std::optional<MainWindowControls> buildMainWindow(WindowTimers timers, WindowEvents events,
                                                      TaskbarPresence taskbar) override;

    MainWindow* window() { return m_window.get(); }

private:
    /// The events of a window closed before the program built it.
    WindowEvents closedBeforeBuilt();
    /// Esc without Ctrl, Shift or Alt anywhere in the window closes it.
    bool closesOnEscape(const MSG& message) const;

    WindowsShell m_shell;
    TimerWindow m_timers;
    HWND m_owner = nullptr;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Tray> m_tray;
    std::span<const std::uint8_t> m_icon;
};

}  // namespace qv::winshell
