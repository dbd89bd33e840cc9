/*
 * Turns the targeting options as typed into the rules of one pass, with the given process ids as
 * its only-list.
 */
#include "shell/cli/targeting.h"

#include <chrono>
#include <cmath>

namespace qv::cli {
namespace {

constexpr double kKbPerMb = 1024.0;
constexpr double kMillisecondsPerSecond = 1000.0;

}  // namespace

PassTargets targetsOf(const TargetingOptions& options, std::vector<std::uint32_t> only) {
    PassTargets targets{.only = std::move(only), .rules = {}};
    for (const std::string& text : options.exclude) {
        // Only patterns that parse enter the exclude list; any other text adds no rule.
        if (auto parsed = GlobPattern::parse(text); parsed.pattern) targets.rules.exclude.push_back(*parsed.pattern);
    }
    if (options.minRssMb) {
        // Megabytes become kilobytes rounded up, so 1.5 MB gives 1536 KB and 0.001 MB gives 2 KB.
        targets.rules.minimumResidentKb = static_cast<std::uint64_t>(std::ceil(*options.minRssMb * kKbPerMb));
    }
    if (options.idleSeconds) {
        // Seconds become milliseconds rounded up: 2.5 s gives 2500 ms.
        targets.rules.idleFor =
            std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*options.idleSeconds * kMillisecondsPerSecond)));
    }
    return targets;
}

}  // namespace qv::cli
