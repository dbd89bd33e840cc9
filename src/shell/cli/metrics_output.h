#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/controls.h"
#include "monitor/metrics_text.h"
#include "optimize/pass_account.h"

namespace qv::cli {

/// The figures as a monitoring system scrapes them: the dashboard as its
/// captions show it now, and the running figures of the passes.
std::string metricsText(const MainWindowControls& window, const PassCounters& counters, metrics::Format format);

/// The metrics file of a watch: rewritten whole after every pass.
class MetricsFile {
public:
    MetricsFile(std::string path, metrics::Format format) : m_path(std::move(path)), m_format(format) {}

    /// Writes the figures; a failure is told on standard error, once per
    /// reason. Returns whether the file was written.
    bool write(const MainWindowControls& window, const PassCounters& counters);

private:
    std::string m_path;
    metrics::Format m_format;
    std::set<std::string> m_toldFailures;
};

}  // namespace qv::cli
