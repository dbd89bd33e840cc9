/*
 * Prints the six dashboard figures once for the status command. A headless session loads, and the
 * wiring's dashboard refresh handler fills the main window's labels. Their captions are converted
 * from GBK to UTF-8 and printed as one text line, a JSON object, or a metrics document.
 * dashboardJson and dashboardLine both read the same six labels from the controls, so they show
 * current figures only after the refresh has run.
 */
#include "shell/cli/status_command.h"

#include <utility>

#include "platform/codec.h"
#include "shell/cli/headless.h"
#include "shell/cli/json_output.h"
#include "shell/cli/metrics_output.h"
#include "shell/cli/terminal.h"

namespace qv::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

std::string utf8(const Text& text) { return platform::gbkToUtf8(text); }

}  // namespace

nlohmann::ordered_json dashboardJson(const MainWindowControls& w) {
    nlohmann::ordered_json figures = nlohmann::ordered_json::object();
    const std::pair<const char*, LabelControl&> captions[] = {
        {"cpu", w.标签13},          {"memory_load", w.标签15}, {"total_physical", w.标签5},
        {"used_physical", w.标签22}, {"total_virtual", w.标签24}, {"used_virtual", w.标签26},
    };
    for (const auto& [key, label] : captions) putText(figures, key, utf8(label.caption()));
    return figures;
}

std::string dashboardLine(const MainWindowControls& w) {
    return "CPU " + utf8(w.标签13.caption()) + " | memory " + utf8(w.标签15.caption()) + " | physical " +
           utf8(w.标签22.caption()) + " of " + utf8(w.标签5.caption()) + " | virtual " + utf8(w.标签26.caption()) +
           " of " + utf8(w.标签24.caption());
}

int runStatus(StatusFormat format) {
    HeadlessSession session;
    session.load();
    const auto& refresh = session.wiring().parts.refreshDashboard;
    // The refresh handler is optional in the wiring; without it the labels would hold no current
    // figures, so the command fails instead of printing them.
    if (!refresh) {
        err("quorvelctl: the figures are not available in this build\n");
        return kExitFailed;
    }
    refresh();
    // The controls are read only after refresh() has run, so the captions hold the new figures.
    const MainWindowControls w = session.controls();
    switch (format) {
        case StatusFormat::Text: out(dashboardLine(w) + "\n"); break;
        case StatusFormat::Json: outJson(dumpJson(dashboardJson(w)) + "\n"); break;
        // No pass has run in this process: the counters stand at 0.
        case StatusFormat::OpenMetrics: outDocument(metricsText(w, {}, metrics::Format::OpenMetrics)); break;
        case StatusFormat::Prometheus: outDocument(metricsText(w, {}, metrics::Format::Prometheus)); break;
    }
    return kExitOk;
}

}  // namespace qv::cli
