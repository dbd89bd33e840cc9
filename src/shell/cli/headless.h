#pragma once

#include <functional>

#include "app/assembly.h"
#include "app/front_end.h"
#include "platform/event_loop.h"
#include "shell/cli/terminal_shell.h"

namespace qv {

/// The front end of the optimiser without a window: a plain event loop for
/// the timers, the terminal for boxes and links, no tray and no window.
class HeadlessFrontEnd final : public FrontEnd {
public:
    void initialise() override {}
    void runEventLoop() override { m_loop.run(); }
    void requestQuit() override { m_loop.quit(); }
    void showFatalError(const Text& message) override;
    [[noreturn]] void exitProcess(int code) override;

    std::unique_ptr<TimerBackend> makeTimerBackend() override { return m_loop.makeTimerBackend(); }
    platform::Shell& shell() override { return m_shell; }
    TrayIconHost* tray() override { return nullptr; }
    std::span<const std::uint8_t> programIcon() override { return {}; }
    std::optional<MainWindowControls> buildMainWindow(WindowTimers, WindowEvents, TaskbarPresence) override {
        return std::nullopt;
    }

private:
    platform::EventLoop m_loop;
    TerminalShell m_shell;
};

/// What a headless command wants to be told, and the handlers it brings.
struct HeadlessHooks {
    /// Fills in the handlers; empty: the figures and the optimiser as the
    /// window program has them.
    std::function<void(Wiring&)> wire;
    std::function<void()> afterCreation;
    std::function<void(const Text&)> statusChanged;
    std::function<void()> afterRefresh;
};

/// The window's handlers without a window: the figures and the optimiser, as
/// assembled for every front end, on the headless front end.
class HeadlessSession {
public:
    explicit HeadlessSession(HeadlessHooks hooks = {})
        : m_program(m_frontEnd, AssemblyOptions{
                                    .scope = ProgramScope::FiguresAndOptimiser,
                                    .wire = std::move(hooks.wire),
                                    .afterCreation = std::move(hooks.afterCreation),
                                    .statusChanged = std::move(hooks.statusChanged),
                                    .afterRefresh = std::move(hooks.afterRefresh),
                                }) {}

    /// Start-up, the loop until a signal, the orderly end; returns 0.
    int run() { return m_program.run(); }
    /// Creates the window model and wires the handlers without running them.
    void load() { m_program.load(); }

    MainWindowControls controls() { return m_program.controls(); }
    Wiring& wiring() { return m_program.wiring(); }
    Application& application() { return m_program.application(); }

private:
    HeadlessFrontEnd m_frontEnd;
    AssembledProgram m_program;
};

}  // namespace qv
