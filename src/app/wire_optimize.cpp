#include "app/bound_by_name.h"
#include "app/wiring.h"
#include "optimize/strategy.h"
#include "optimize/trim_pass.h"
#include "platform/processes.h"

namespace qv {

void wireOptimize(Wiring& wiring) {
    auto& pass = wiring.own<TrimPass>(wiring.application.state(), SystemProcesses(wiring),
                                      wiring.controls.标签4);
    // The dashboard refresh is looked up on every tick through the wiring, which
    // lives for the whole run, so the order in which the parts are wired does
    // not matter.
    auto& scheduler = wiring.own<StrategyScheduler>(
        wiring.application.state(), wiring.controls, [&pass] { pass.run(); },
        [&wiring] {
            if (wiring.parts.refreshDashboardOnTick) wiring.parts.refreshDashboardOnTick();
        });
    wiring.parts.trimPass = [&pass] { pass.run(); };
    wiring.parts.evaluateStrategy = [&scheduler] { scheduler.EvaluateStrategy(); };
    wiring.parts.onRefreshTick = [&scheduler] { scheduler.OnRefreshTick(); };
}

}  // namespace qv
