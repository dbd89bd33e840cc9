#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/controls.h"

namespace qv::cli {

/// How `status` prints the figures.
enum class StatusFormat { Text, Json, OpenMetrics, Prometheus };

/// The six dashboard figures once; returns the exit code.
int runStatus(StatusFormat format);

/// The six dashboard captions, in the window's order.
nlohmann::ordered_json dashboardJson(const MainWindowControls& w);
std::string dashboardLine(const MainWindowControls& w);

}  // namespace qv::cli
