#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/program.h"
#include "core/application.h"
#include "core/controls.h"
#include "core/shared_state.h"
#include "platform/libraries.h"
#include "platform/processes.h"
#include "platform/shell.h"

namespace qv {

/// What the refresh timer asks of the system while the window is hidden.
enum class HiddenWindowFigures {
    /// Every figure, as in a program whose figures are printed, not shown.
    Refreshed,
    /// Only the figures something reads while nobody sees them; the others
    /// are brought up to date as the window is shown.
    ReadOnesOnly,
};

/// Everything the subsystems need to fill in their handlers: the core, the
/// window's controls, the shell of the front end in use, and a place to keep
/// the platform objects their handlers use alive for the whole run.
struct Wiring {
    Wiring(Application& app, MainWindowControls windowControls, platform::Shell& desktopShell)
        : application(app), controls(windowControls), shell(desktopShell) {}

    Application& application;
    MainWindowControls controls;
    platform::Shell& shell;
    HiddenWindowFigures hiddenFigures = HiddenWindowFigures::Refreshed;
    Program::Parts parts;
    /// The run's libraries, once a function has been bound by name.
    platform::Libraries* libraries = nullptr;
    /// The trim pass's process layer, once made.
    platform::ProcessApi* processes = nullptr;

    template <class T, class... Args>
    T& own(Args&&... args) {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *object;
        m_owned.push_back(std::move(object));
        return ref;
    }

private:
    std::vector<std::shared_ptr<void>> m_owned;
};

// Each subsystem fills in its own handlers (one file each, src/app/wire_*.cpp).
void wireMonitor(Wiring& wiring);    // refreshDashboard, refreshDashboardOnTick, refreshBeforeShowing
void wireOptimize(Wiring& wiring);   // trimPass, onRefreshTick, evaluateStrategy
void wireAutostart(Wiring& wiring);  // setAutostartBox, onAutostartClicked
void wireSkin(Wiring& wiring);       // installSkin

/// All of the above, in that order: the window program.
void wireSubsystems(Wiring& wiring);
/// The figures and the optimiser only: a program without a window.
void wireFiguresAndOptimiser(Wiring& wiring);

}  // namespace qv
