#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/cli/observed_processes.h"

namespace qv::cli {

/// What the user asked a pass to leave alone, as typed.
struct TargetingOptions {
    std::vector<std::string> exclude;
    std::optional<double> minRssMb;
    std::optional<double> idleSeconds;
    bool dryRun = false;
};

/// The rules of the options; every pattern was checked when it was read.
PassTargets targetsOf(const TargetingOptions& options, std::vector<std::uint32_t> only);

}  // namespace qv::cli
