#pragma once

#include <nlohmann/json.hpp>

#include "shell/cli/pass_runner.h"

namespace qv::cli {

/// Waits `seconds`, then tells what stayed free: MemAvailable and the
/// processes' resident sizes again, what came back of each kind, their page
/// faults since the pass, and the refaults of the whole system since the
/// pass began.
nlohmann::ordered_json followReport(const PassRecord& record, double seconds);

}  // namespace qv::cli
