/*
 * Runs the watch command. WatchSession hooks into a headless session so that the window's own
 * scheduler decides when passes run. This code adds a pressure trigger, a refault brake, a ledger
 * of passes and an optional metrics file. Control flows from HeadlessSession::run through the
 * hooks: wire installs the pass, strategy and tick handlers, and afterCreation applies the typed
 * options to the controls and prints the start. Every pass request goes through trigger(), which
 * may skip on the brake, runs and accounts for the pass, and reports it as text or as one JSON
 * line per event.
 */
#include "shell/cli/watch_command.h"

#include <chrono>
#include <memory>

#include "optimize/pressure_trigger.h"
#include "optimize/refault_brake.h"
#include "optimize/strategy.h"
#include "platform/codec.h"
#include "platform/memory_signals.h"
#include "shell/cli/headless.h"
#include "shell/cli/json_output.h"
#include "shell/cli/metrics_output.h"
#include "shell/cli/pass_report.h"
#include "shell/cli/pass_text.h"
#include "shell/cli/status_command.h"
#include "shell/cli/terminal.h"

namespace qv::cli {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

constexpr int kExitFailed = 1;
constexpr double kBytesPerMib = 1048576.0;
constexpr double kPercent = 100.0;

enum class Trigger { Interval, Threshold, Pressure };

const char* triggerName(Trigger trigger) {
    switch (trigger) {
        case Trigger::Interval: return "interval";
        case Trigger::Threshold: return "threshold";
        case Trigger::Pressure: return "pressure";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / kBytesPerMib; }

double seconds(std::chrono::milliseconds duration) { return std::chrono::duration<double>(duration).count(); }

// The share of the last pass's removed bytes that came back, in percent. It is 0 when nothing was
// removed, which avoids dividing by zero; 30 MiB back of 120 MiB gives 25.
double sharePercent(const BrakeDecision& d) {
    return d.removedBytes == 0 ? 0 : static_cast<double>(d.cameBackBytes) * kPercent / static_cast<double>(d.removedBytes);
}

BrakeSettings brakeSettings(const WatchOptions& options) {
    BrakeSettings settings = kDefaultBrake;
    if (options.brakeSharePercent) settings.comeBackPercent = *options.brakeSharePercent;
    if (options.coolDownSeconds) {
        // Seconds become whole milliseconds by truncation: 1.5 s gives 1500 ms, and 0.0004 s gives
        // 0.
        settings.coolDown = std::chrono::milliseconds(static_cast<std::int64_t>(*options.coolDownSeconds * 1000));
    }
    return settings;
}

/// Every event of a JSON watch is one line.
void outEvent(const Json& event) { outJson(event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"); }

class WatchSession {
public:
    // A dry run removes nothing, so it gets no brake; --no-brake also leaves the brake off. The
    // pressure trigger is made only when a percentage was given.
    explicit WatchSession(const WatchOptions& options)
        : m_options(options), m_mode(options.targeting.dryRun ? PassMode::DryRun : PassMode::Trim) {
        if (!options.noBrake && m_mode == PassMode::Trim) m_brake.emplace(brakeSettings(options));
        if (options.pressurePercent) m_pressure.emplace(*options.pressurePercent);
    }

    int run() {
        // The hooks capture this, and m_session points at a local, so the pointer is valid only
        // while run() executes.
        HeadlessSession session(hooks());
        m_session = &session;
        const int code = session.run();
        return code;
    }

private:
    HeadlessHooks hooks() {
        HeadlessHooks hooks{
            .wire = [this](Wiring& wiring) { wire(wiring); },
            .afterCreation = [this] { afterCreation(); },
        };
        // Quiet drops the figures printed after each refresh, but passes are still reported.
        if (!m_options.quiet) hooks.afterRefresh = [this] { printFigures(); };
        return hooks;
    }

    /// The window's handlers, with the pass that is accounted for and braked.
    void wire(Wiring& wiring) {
        wireMonitor(wiring);
        // The runner writes its status into the window's 标签4, the label printStart later reads. It
        // is built with no list of process ids.
        m_runner.emplace(wiring, wiring.controls.标签4, targetsOf(m_options.targeting, {}));
        // The scheduler is owned by the wiring. Its first callback runs a threshold pass, and its
        // second refreshes the dashboard when that handler exists.
        auto& scheduler = wiring.own<StrategyScheduler>(
            wiring.application.state(), wiring.controls, [this] { trigger(Trigger::Threshold, std::nullopt); },
            [&wiring] {
                if (wiring.parts.refreshDashboard) wiring.parts.refreshDashboard();
            });
        // The controls are captured by value. 单选框4 checked marks the pass as a threshold pass;
        // otherwise it counts as an interval pass.
        wiring.parts.trimPass = [this, controls = wiring.controls] {
            // After a crossing the threshold strategy repeats through this timer too.
            trigger(controls.单选框4.checked() ? Trigger::Threshold : Trigger::Interval, std::nullopt);
        };
        // Pressure is checked on every strategy evaluation, after the window's own evaluation.
        wiring.parts.evaluateStrategy = [this, &scheduler] {
            scheduler.EvaluateStrategy();
            checkPressure();
        };
        // Each refresh tick also samples processor activity, which the --idle rule uses.
        wiring.parts.onRefreshTick = [this, &scheduler] {
            scheduler.OnRefreshTick();
            m_runner->observeActivity();
        };
    }

    void afterCreation() {
        const MainWindowControls w = m_session->controls();
        applyStrategy(w);
        // Without refault counts the brake cannot judge anything, so it is dropped once, with a
        // note, and passes run unbraked.
        if (m_brake && !platform::refaults()) {
            note("the brake needs the kernel's refault counts (/proc/vmstat), which this system does not give: "
                 "passes run without it");
            m_brake.reset();
        }
        printStart(w);
        // The metrics file is written once at start; if that first write fails, the application
        // ends with the failure code.
        if (!m_options.metricsFile) return;
        m_metrics.emplace(*m_options.metricsFile, m_options.metricsFormat);
        if (!writeMetrics()) m_session->application().endNow(kExitFailed);
    }

    const char* strategyName(const MainWindowControls& w) const {
        // With pressure on, 单选框3 stays checked only when an interval was also asked for, as
        // applyStrategy leaves it.
        if (m_pressure) return w.单选框3.checked() ? "pressure and interval" : "pressure";
        return w.单选框4.checked() ? "threshold" : "interval";
    }

    /// The window's first status line, and in JSON how the watch is set up.
    void printStart(const MainWindowControls& w) {
        const std::string status = platform::gbkToUtf8(w.标签4.caption());
        if (!m_options.json) {
            out(status + "\n");
            return;
        }
        Json event{{"event", "started"}};
        putText(event, "status", status);
        event["strategy"] = strategyName(w);
        // The current pressure is included only when it can be read.
        if (const auto pressure = platform::memoryPressure()) event["pressure_some_avg10_percent"] = pressure->some.avg10;
        event["dry_run"] = m_mode == PassMode::DryRun;
        if (m_brake) {
            // Recomputed from the options, which gives the same values the brake was built with.
            const BrakeSettings settings = brakeSettings(m_options);
            event["brake"] = {{"came_back_percent", settings.comeBackPercent},
                              {"cool_down_seconds", seconds(settings.coolDown)}};
        } else {
            event["brake"] = nullptr;
        }
        outEvent(event);
    }

    void applyStrategy(const MainWindowControls& w) {
        // A typed threshold switches the window from 单选框3 to 单选框4 and puts the text, as typed, in
        // 编辑框2.
        if (!m_options.thresholdPercent.empty()) {
            w.单选框3.setChecked(false);
            w.单选框4.setChecked(true);
            w.编辑框2.setText(m_options.thresholdPercent);
        }
        if (!m_options.intervalMinutes.empty()) w.编辑框1.setText(m_options.intervalMinutes);
        if (!m_pressure) return;
        // Pressure that is unreadable at start drops the trigger for the whole watch and keeps the
        // interval strategy.
        if (!platform::memoryPressure()) {
            note("/proc/pressure/memory cannot be read (a kernel without PSI, or booted with psi=0): --pressure "
                 "cannot trigger; the interval strategy stays");
            m_pressure.reset();
            return;
        }
        // Pressure alone, unless an interval was asked for as well.
        if (m_options.intervalMinutes.empty()) w.单选框3.setChecked(false);
    }

    void checkPressure() {
        if (!m_pressure) return;
        const auto pressure = platform::memoryPressure();
        // Pressure that later becomes unreadable keeps the trigger but skips this check; the note
        // is printed only once.
        if (!pressure) {
            note("/proc/pressure/memory cannot be read any more: --pressure triggers nothing");
            return;
        }
        if (m_pressure->passDue(Clock::now(), pressure->some.avg10)) trigger(Trigger::Pressure, pressure->some.avg10);
    }

    void trigger(Trigger why, std::optional<double> pressure) {
        // Refaulted bytes are read before the pass. When they are unavailable, the brake is
        // neither asked nor updated for this pass.
        const auto refaulted = refaultedBytes(platform::refaults());
        if (m_brake && refaulted) {
            const BrakeDecision decision = m_brake->beforePass(Clock::now(), *refaulted);
            if (decision.verdict != BrakeVerdict::Run) {
                // A skip is counted and reported, and the metrics file still updates, but no pass
                // runs.
                m_ledger.passSkippedByBrake();
                reportSkip(why, decision);
                writeMetrics();
                return;
            }
        }
        // The ledger counts only real trims, never dry runs.
        if (m_mode == PassMode::Trim) m_ledger.passStarting(refaulted);
        const PassRecord record = m_runner->run(m_mode);
        if (m_mode == PassMode::Trim) m_ledger.passEnded(summarise(record));
        // The brake gets the bytes this pass removed and the refault count read before it.
        if (m_brake && refaulted) m_brake->afterPass(removedBytes(record), *refaulted);
        reportPass(why, pressure, record);
        writeMetrics();
    }

    void reportPass(Trigger why, std::optional<double> pressure, const PassRecord& record) {
        const Json report = passReport(record);
        if (m_options.json) {
            Json event{{"event", "pass"}, {"trigger", triggerName(why)}};
            if (pressure) event["pressure_some_avg10_percent"] = *pressure;
            // The report's fields are merged into the event, so a report key equal to one already
            // set would overwrite it.
            for (const auto& [key, value] : report.items()) event[key] = value;
            outEvent(event);
            return;
        }
        std::string text;
        if (pressure) {
            text += format("memory pressure %.2f %% (some tasks stalled, last 10 s) is above %g %%: a pass\n", *pressure,
                           m_pressure ? m_pressure->threshold() : 0.0);
        }
        // Quiet keeps the pass summary but drops the per-process rows. m_notes lives as long as
        // the watch, so it spans every pass.
        text += passText(report, m_options.quiet ? ProcessRows::None : ProcessRows::Every, m_notes);
        out(text);
    }

    void reportSkip(Trigger why, const BrakeDecision& d) {
        // SkipComingBack means too much of the last removal came back; any other skip verdict is
        // reported as cooling down.
        const bool actsNow = d.verdict == BrakeVerdict::SkipComingBack;
        if (m_options.json) {
            outEvent({{"event", "skipped"},
                      {"trigger", triggerName(why)},
                      {"reason", "brake"},
                      {"brake", actsNow ? "pages coming back" : "cooling down"},
                      {"removed_kb", d.removedBytes / 1024},
                      {"came_back_kb", d.cameBackBytes / 1024},
                      {"came_back_percent", sharePercent(d)},
                      {"cool_down_left_seconds", seconds(d.coolDownLeft)}});
            return;
        }
        // The configured share, for the sentence; the measured share comes from the decision.
        const double share = brakeSettings(m_options).comeBackPercent;
        if (actsNow) {
            out(format("brake: pass skipped: %.1f MiB of the %.1f MiB the last pass removed came back (%.0f %%, more "
                       "than %g %%); no pass for %.0f s\n",
                       mib(d.cameBackBytes), mib(d.removedBytes), sharePercent(d), share, seconds(d.coolDownLeft)));
            return;
        }
        out(format("brake: pass skipped while cooling down, %.0f s left; %.1f MiB of the %.1f MiB the last pass "
                   "removed came back\n",
                   seconds(d.coolDownLeft), mib(d.cameBackBytes), mib(d.removedBytes)));
    }

    void printFigures() {
        const MainWindowControls w = m_session->controls();
        if (!m_options.json) {
            out(dashboardLine(w) + "\n");
            return;
        }
        Json event{{"event", "figures"}};
        const Json figures = dashboardJson(w);
        for (const auto& [key, value] : figures.items()) event[key] = value;
        outEvent(event);
    }

    bool writeMetrics() {
        if (!m_metrics) return true;
        // The refault count is read again at each write, so the counters are current.
        const auto counters = m_ledger.counters(refaultedBytes(platform::refaults()));
        return m_metrics->write(m_session->controls(), counters);
    }

    void note(const std::string& text) {
        // Each distinct note goes to standard error once per watch.
        if (m_toldNotes.firstTime(text)) err("quorvelctl: " + text + "\n");
    }

    // A reference: runWatch holds the options for the whole call, so they outlive the session.
    const WatchOptions& m_options;
    PassMode m_mode;
    HeadlessSession* m_session = nullptr;
    // Built in wire(), so it is empty until the hooks run; trigger and the tick handler use it
    // only after that.
    std::optional<PassRunner> m_runner;
    std::optional<RefaultBrake> m_brake;
    std::optional<PressureTrigger> m_pressure;
    PassLedger m_ledger;
    SaidOnce m_notes;
    SaidOnce m_toldNotes;
    std::optional<MetricsFile> m_metrics;
};

}  // namespace

int runWatch(const WatchOptions& options) { return WatchSession(options).run(); }

}  // namespace qv::cli
