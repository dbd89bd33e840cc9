/*
 * Judges a process against the exclusion patterns, then the size, then recent activity, and
 * returns the first reason that applies. Each pattern is tried against the name first. The command
 * line is fetched only when no name matched, a pattern exists and a reader was given. Each pattern
 * is then tried on the program's file name before the whole line.
 */
#include "optimize/target_rules.h"

namespace qv {
namespace {

TargetVerdict excludedBy(const GlobPattern& pattern, std::string matched) {
    return {.because = LeftAloneBecause::Excluded, .pattern = pattern.text(), .matched = std::move(matched)};
}

std::optional<TargetVerdict> byPattern(const std::vector<GlobPattern>& patterns, const TargetCandidate& candidate) {
    for (const GlobPattern& pattern : patterns) {
        if (pattern.matches(candidate.name)) return excludedBy(pattern, "name");
    }
    // Without patterns the command line is never read.
    if (patterns.empty() || !candidate.commandLine) return std::nullopt;
    const std::optional<std::string> line = candidate.commandLine();
    if (!line || line->empty()) return std::nullopt;
    const std::string_view program = programName(*line);
    for (const GlobPattern& pattern : patterns) {
        if (pattern.matches(program)) return excludedBy(pattern, "program");
        if (pattern.matches(*line)) return excludedBy(pattern, "command line");
    }
    return std::nullopt;
}

}  // namespace

std::string_view programName(std::string_view commandLine) {
    // Windows quotes a program path that holds blanks.
    const bool quoted = commandLine.starts_with('"');
    if (quoted) commandLine.remove_prefix(1);
    // "\"C:\\Program Files\\app.exe\" -x" cuts at the closing quote, and "/usr/bin/foo --bar" at
    // the first blank; a line with neither stays whole.
    const std::string_view first = commandLine.substr(0, commandLine.find(quoted ? '"' : ' '));
    const auto separator = first.find_last_of("/\\");
    // Of those, only app.exe and foo remain after the last slash or backslash.
    return separator == std::string_view::npos ? first : first.substr(separator + 1);
}

TargetVerdict judgeTarget(const TargetRules& rules, const TargetCandidate& candidate,
                          const ActivityTracker& activity, ActivityTracker::Clock::time_point now) {
    if (auto excluded = byPattern(rules.exclude, candidate)) return *excluded;
    // A size equal to the minimum passes.
    if (rules.minimumResidentKb && candidate.residentKb < *rules.minimumResidentKb)
        return {.because = LeftAloneBecause::BelowMinimum};
    if (rules.idleFor && activity.busyWithin(candidate.pid, *rules.idleFor, now))
        return {.because = LeftAloneBecause::Busy};
    // The default verdict is NotLeftAlone.
    return {};
}

}  // namespace qv
