#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "core/controls.h"
#include "core/text.h"
#include "core/timer.h"
#include "platform/shell.h"
#include "ui/tray.h"
#include "ui/visibility.h"

namespace qv {

/// The window's own events, as the program answers them.
struct WindowEvents {
    std::function<void()> positionChanged;
    std::function<void()> willBeDestroyed;  ///< the window is closing for good
    std::function<void()> autostartClicked;
    std::function<void()> contactClicked;
};

/// What a front end (the Qt shell, the Win32 shell, the headless optimiser)
/// hands to the program: its toolkit's event loop and boxes, timers, the
/// desktop's shell and notification area, and the real window. Adapters
/// only: every handler and every rule is the program's, assembled once.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The window framework, all but loading the window, which the program
    // does itself (see Framework).
    virtual void initialise() = 0;
    virtual void runEventLoop() = 0;
    virtual void requestQuit() = 0;
    virtual void showFatalError(const Text& message) = 0;
    [[noreturn]] virtual void exitProcess(int code) = 0;

    /// A timer on the toolkit's event loop.
    virtual std::unique_ptr<TimerBackend> makeTimerBackend() = 0;
    virtual platform::Shell& shell() = 0;
    /// The desktop's notification area; null for a front end without one.
    virtual TrayIconHost* tray() = 0;
    /// The program's icon resource (the bytes of an .ico file).
    virtual std::span<const std::uint8_t> programIcon() = 0;
    /// Makes the real window, the first time it is to be shown, on the
    /// program's timers; its events go to `events`. None for a front end
    /// without a window.
    virtual std::optional<MainWindowControls> buildMainWindow(WindowTimers timers, WindowEvents events,
                                                              TaskbarPresence taskbar) = 0;
};

}  // namespace qv
