#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optimize/activity.h"
#include "optimize/glob_pattern.h"

// Which processes a pass leaves alone: those a pattern names (by their name,
// their program's file name or their whole command line), those smaller
// than a resident size, and those that used processor time lately (the game
// or browser in front of the user).

namespace qv {

struct TargetRules {
    std::vector<GlobPattern> exclude;
    std::optional<std::uint64_t> minimumResidentKb;
    std::optional<std::chrono::milliseconds> idleFor;
    bool leavesAnyAlone() const { return !exclude.empty() || minimumResidentKb || idleFor; }
};

/// One process as the rules see it. The command line is read only when a
/// pattern needs it (reading it costs a file per process).
struct TargetCandidate {
    std::uint32_t pid = 0;
    std::string_view name;
    std::uint64_t residentKb = 0;
    std::function<std::optional<std::string>()> commandLine;
};

enum class LeftAloneBecause { NotLeftAlone, Excluded, BelowMinimum, Busy };

struct TargetVerdict {
    LeftAloneBecause because = LeftAloneBecause::NotLeftAlone;
    /// The pattern that excluded it.
    std::string pattern;
    /// What the pattern matched: "name", "program" or "command line".
    std::string matched;
    friend bool operator==(const TargetVerdict&, const TargetVerdict&) = default;
};

/// The rules in order: patterns first, then the size, then activity.
TargetVerdict judgeTarget(const TargetRules& rules, const TargetCandidate& candidate,
                          const ActivityTracker& activity, ActivityTracker::Clock::time_point now);

/// The file name of the program a command line starts, without its folder.
std::string_view programName(std::string_view commandLine);

}  // namespace qv
