#pragma once

#include <functional>
#include <memory>

#include "app/front_end.h"
#include "app/program.h"
#include "app/wiring.h"
#include "core/application.h"
#include "core/shared_state.h"
#include "ui/deferred_window.h"
#include "ui/tray.h"
#include "ui/visibility.h"

namespace qv {

/// How much of the program a front end runs.
enum class ProgramScope {
    /// The window program: window, tray icon, autostart box, skin, figures
    /// and optimiser.
    WholeProgram,
    /// No window to show: the figures and the optimiser only, as the
    /// headless optimiser runs them.
    FiguresAndOptimiser,
};

/// What the assembly is asked for beyond the front end's adapters.
struct AssemblyOptions {
    ProgramScope scope = ProgramScope::WholeProgram;
    /// Fills in the subsystems' handlers; empty: the scope's own
    /// (wireSubsystems, or wireFiguresAndOptimiser). Tests pass theirs.
    std::function<void(Wiring&)> wire;
    /// Runs after the creation handler, before the event loop starts.
    std::function<void()> afterCreation;
    /// Told of every new caption of the status label.
    std::function<void(const Text&)> statusChanged;
    /// Told after every refresh tick.
    std::function<void()> afterRefresh;
};

/// The program put together, in one place for every front end: the core on
/// the front end's framework, the shared state, the main window's controls
/// (in memory until the window is first shown), the subsystems' handlers,
/// the timers, the tray entry and the visibility rules.
class AssembledProgram {
public:
    AssembledProgram(FrontEnd& frontEnd, AssemblyOptions options = {});
    ~AssembledProgram();
    AssembledProgram(const AssembledProgram&) = delete;
    AssembledProgram& operator=(const AssembledProgram&) = delete;

    /// Start-up, the event loop and the orderly end; the exit code.
    int run();

    /// Makes the controls and wires the handlers to them and to the timers,
    /// without running the creation handler: what a one-shot command needs.
    void load();

    /// The window's controls as the handlers see them; valid once loaded.
    MainWindowControls controls();
    /// The in-memory window behind the controls; valid once loaded.
    DeferredMainWindow& window() { return *m_window; }
    Wiring& wiring() { return *m_wiring; }
    Program& program() { return *m_program; }
    Application& application() { return m_application; }
    /// Null without a notification area.
    TrayEntry* trayEntry() { return m_entry.get(); }
    const VisibilityRules& rules() const { return m_rules; }

private:
    class AssemblyFramework;
    class ObservedLabel;

    void loadMainWindow();
    std::optional<MainWindowControls> buildWindow(WindowTimers timers);
    WindowEvents windowEvents();
    void connectTray();
    TrayCommandHandlers trayCommands();

    FrontEnd& m_frontEnd;
    AssemblyOptions m_options;
    VisibilityRules m_rules;
    std::unique_ptr<AssemblyFramework> m_framework;
    SharedState m_state;
    Application m_application;
    std::unique_ptr<DeferredMainWindow> m_window;
    std::unique_ptr<ObservedLabel> m_status;
    std::unique_ptr<TrayEntry> m_entry;
    std::unique_ptr<TrayMenu> m_trayMenu;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<Program> m_program;
};

}  // namespace qv
