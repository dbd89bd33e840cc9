#include "app/wiring.h"
#include "monitor/dashboard.h"
#include "platform/counters.h"

namespace qv {
namespace {

/// While the window is hidden two readers remain: the processor figure, a
/// rate over the last refresh period that no later sample could give back,
/// and the threshold strategy, which reads the physical memory captions on
/// every watch tick. The rest would be asked of the system every second for
/// nobody (on Linux each reading makes the kernel write out a text file),
/// so it waits for the window to be shown.
DashboardFigures figuresOnTick(const MainWindowControls& controls, HiddenWindowFigures hidden) {
    if (hidden == HiddenWindowFigures::Refreshed || controls.window.visible()) return DashboardFigures::All;
    if (controls.单选框4.checked()) return DashboardFigures::Processor | DashboardFigures::PhysicalMemory;
    return DashboardFigures::Processor;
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
    // The processor figure was kept current; another sample now would cover
    // only the moments since the last tick.
    wiring.parts.refreshBeforeShowing = [controls = wiring.controls, &sampler, hidden]() mutable {
        if (hidden == HiddenWindowFigures::Refreshed || controls.window.visible()) return;
        RefreshDashboard(controls, sampler, DashboardFigures::Memory);
    };
}

}  // namespace qv
