#include "app/wiring.h"
#include "monitor/dashboard.h"
#include "platform/counters.h"

namespace qv {
namespace {

/// While the window is hidden one reader remains: the threshold strategy,
/// which reads the physical memory captions on every watch tick. The other
/// figures would be asked of the system every second for nobody (on Linux
/// each reading makes the kernel write out a text file, and the program's
/// idle cost is mostly the cold start of that work), so they wait for the
/// window to be shown.
DashboardFigures figuresOnTick(const MainWindowControls& controls, HiddenWindowFigures hidden) {
    if (hidden == HiddenWindowFigures::Refreshed || controls.window.visible()) return DashboardFigures::All;
    if (controls.单选框4.checked()) return DashboardFigures::PhysicalMemory;
    return DashboardFigures::None;
}

}  // namespace

void wireMonitor(Wiring& wiring) {
    auto& counters = *wiring.own<std::unique_ptr<platform::Counters>>(platform::makeSystemCounters());
    auto& sampler = wiring.own<Sampler>(counters);
    const HiddenWindowFigures hidden = wiring.hiddenFigures;
    wiring.parts.refreshDashboard = [controls = wiring.controls, &sampler]() mutable {
        RefreshDashboard(controls, sampler);
    };
    wiring.parts.refreshDashboardOnTick = [controls = wiring.controls, &sampler, hidden]() mutable {
        RefreshDashboard(controls, sampler, figuresOnTick(controls, hidden));
    };
    // The processor's first figure then covers the time since its last
    // sample, as every processor figure covers the time since the one before;
    // from the next tick on it covers one refresh period again.
    wiring.parts.refreshBeforeShowing = [controls = wiring.controls, &sampler, hidden]() mutable {
        if (hidden == HiddenWindowFigures::Refreshed || controls.window.visible()) return;
        RefreshDashboard(controls, sampler);
    };
}

}  // namespace qv
