#include "shell/cli/trim_command.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "shell/cli/follow_report.h"
#include "shell/cli/headless.h"
#include "shell/cli/json_output.h"
#include "shell/cli/pass_report.h"
#include "shell/cli/pass_runner.h"
#include "shell/cli/pass_text.h"
#include "shell/cli/terminal.h"
#include "shell/cli/trim_report.h"
#include "ui/plain_controls.h"

namespace qv::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

bool trimmedOrWould(const Visit& v) {
    const VisitOutcome o =
        v.estimate ? classifyEstimate(v.before, *v.estimate) : classifyVisit(v.before, v.after, v.failure, v.kept);
    return o.outcome == TrimOutcome::Trimmed || o.outcome == TrimOutcome::TrimmedInPart;
}

/// Asked for particular processes, the command fails when it could trim
/// none of those it did not leave alone on purpose.
int exitCodeOf(const TrimOptions& options, const PassRecord& record) {
    if (options.pids.empty()) return kExitOk;
    const auto& visits = record.visits;
    const bool anyVisited = std::any_of(visits.begin(), visits.end(), [](const Visit& v) { return !v.wasLeftAlone(); });
    const bool anyTrimmed = std::any_of(visits.begin(), visits.end(), trimmedOrWould);
    return !anyVisited || anyTrimmed ? kExitOk : kExitFailed;
}

/// --idle asks who used processor time lately: the processes are watched
/// that long before the pass.
void watchActivity(PassRunner& runner, const TargetingOptions& targeting) {
    if (!targeting.idleSeconds) return;
    runner.observeActivity();
    std::this_thread::sleep_for(std::chrono::duration<double>(*targeting.idleSeconds));
}

}  // namespace

int runTrim(const TrimOptions& options) {
    HeadlessSession session;
    session.load();
    PlainLabel status;
    PassRunner runner(session.wiring(), status, targetsOf(options.targeting, options.pids));
    watchActivity(runner, options.targeting);
    const PassRecord record = runner.run(options.targeting.dryRun ? PassMode::DryRun : PassMode::Trim);

    nlohmann::ordered_json report = passReport(record);
    if (options.json) {
        if (options.followSeconds) report["follow"] = followReport(record, *options.followSeconds);
        outJson(dumpJson(report) + "\n");
        return exitCodeOf(options, record);
    }
    // The pass is told at once; what came back after the wait.
    SaidOnce notes;
    out(passText(report, ProcessRows::Every, notes));
    if (options.followSeconds) out(followText(followReport(record, *options.followSeconds)));
    return exitCodeOf(options, record);
}

}  // namespace qv::cli
