#pragma once

#include <optional>
#include <string>

#include "monitor/metrics_text.h"
#include "shell/cli/targeting.h"

namespace qv::cli {

struct WatchOptions {
    std::string intervalMinutes;   // as typed into the interval box
    std::string thresholdPercent;  // as typed into the threshold box
    /// A pass when memory pressure (some avg10) exceeds this percentage.
    std::optional<double> pressurePercent;
    bool quiet = false;
    bool json = false;
    bool noBrake = false;
    std::optional<double> brakeSharePercent;
    std::optional<double> coolDownSeconds;
    std::optional<std::string> metricsFile;
    metrics::Format metricsFormat = metrics::Format::Prometheus;
    TargetingOptions targeting;
};

/// The window's scheduler until a signal, each pass accounted for, braked,
/// and counted in the metrics file; returns the exit code.
int runWatch(const WatchOptions& options);

}  // namespace qv::cli
