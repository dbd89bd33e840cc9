/*
 * Wraps the real process layer so that a trim pass runs on it unchanged while every step is
 * recorded as a Visit. Listing filters the process ids through the targeting rules, and each
 * process the rules leave alone becomes a visit at once. Each open starts a new visit with a
 * sample taken before it; the trim and the close that follow attach to the last visit, filling in
 * the failure, the kept pages and the sample taken after. A separate sweep feeds the activity
 * tracker so that --idle can tell busy processes from idle ones.
 */
#include "shell/cli/observed_processes.h"

#include <algorithm>

#include "core/shared_state.h"

namespace qv::cli {
namespace {

using Clock = ActivityTracker::Clock;

}  // namespace

bool ObservedProcesses::chosen(std::uint32_t pid) {
    const TargetRules& rules = m_targets.rules;
    // When no rule could leave anything alone, every process is chosen and no sample is taken.
    if (!rules.leavesAnyAlone()) return true;
    auto sample = platform::sampleProcess(pid);
    // Gone already: the pass finds that out itself.
    if (!sample) return true;
    const auto now = Clock::now();
    // The tracker is fed only when --idle is in use and the sample includes processor time.
    if (rules.idleFor && sample->processorTime) m_activity.observe(pid, *sample->processorTime, now);
    // The command line is given as a function, so it is read only if judgeTarget needs it.
    const TargetCandidate candidate{
        .pid = pid,
        .name = sample->name,
        .residentKb = sample->residentKb,
        .commandLine = [pid] { return platform::processCommandLine(pid); },
    };
    TargetVerdict verdict = judgeTarget(rules, candidate, m_activity, now);
    if (verdict.because == LeftAloneBecause::NotLeftAlone) return true;
    // The left-alone process is kept with its before sample only; it is never opened, so it has no
    // after sample.
    visits.push_back(Visit{.pid = pid, .before = std::move(sample), .leftAlone = std::move(verdict)});
    return false;
}

bool ObservedProcesses::listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) {
    // Pids given with --pid keep their order; with none given, the inner layer lists every
    // process.
    std::vector<std::uint32_t> listed = m_targets.only;
    if (listed.empty()) {
        std::vector<std::uint32_t> all(table.size());
        std::int32_t bytes = 0;
        if (!m_inner.listProcesses(all, bytes)) return false;
        // Turns the byte count into an id count capped at the table size: 40 bytes gives 10 ids,
        // and a negative count gives none.
        all.resize(std::min(all.size(), static_cast<std::size_t>(std::max(bytes, 0)) / sizeof(std::uint32_t)));
        listed = std::move(all);
    }
    std::size_t count = 0;
    for (const std::uint32_t pid : listed) {
        // Ids beyond the caller's table size are not passed on.
        if (count == table.size()) break;
        if (chosen(pid)) table[count++] = pid;
    }
    // Reports the size in bytes, as the inner layer does, so three chosen ids give 12.
    byteCount = static_cast<std::int32_t>(sizeof(std::uint32_t) * count);
    return true;
}

platform::ProcessHandle ObservedProcesses::openProcess(std::uint32_t pid) {
    // Each open starts a new visit, which the trim and the close that follow find through
    // visits.back().
    Visit visit;
    visit.pid = pid;
    visit.before = platform::sampleProcess(pid);
    const platform::ProcessHandle handle = m_inner.openProcess(pid);
    visit.failure = m_inner.lastFailure();
    visits.push_back(std::move(visit));
    return handle;
}

bool ObservedProcesses::trimWorkingSet(platform::ProcessHandle process) {
    const bool trimmed = m_inner.trimWorkingSet(process);
    // The open's failure stands: the trim of a null handle fails for it.
    if (!visits.empty() && visits.back().failure.kind == platform::ProcessFailureKind::None) {
        visits.back().failure = m_inner.lastFailure();
        visits.back().kept = m_inner.lastKeptPages();
    }
    return trimmed;
}

bool ObservedProcesses::closeProcess(platform::ProcessHandle process) {
    const bool closed = m_inner.closeProcess(process);
    // The after sample is taken once the handle is closed, on the pid of the current visit.
    if (!visits.empty()) visits.back().after = platform::sampleProcess(visits.back().pid);
    return closed;
}

void observeActivity(platform::ProcessApi& processes, ActivityTracker& activity) {
    std::vector<std::uint32_t> table(kProcessIdCapacity);
    std::int32_t bytes = 0;
    if (!processes.listProcesses(table, bytes)) return;
    const auto sweepStart = Clock::now();
    // Only the ids the byte count covers are sampled, never the unused rest of the table.
    const auto count = std::min(table.size(), static_cast<std::size_t>(std::max(bytes, 0)) / sizeof(std::uint32_t));
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = platform::sampleProcess(table[i]);
        if (sample && sample->processorTime) activity.observe(table[i], *sample->processorTime, Clock::now());
    }
    // Uses the sweep's start time, so every process observed during this sweep is kept and any
    // process not seen in it is dropped.
    activity.forgetUnseenSince(sweepStart);
}

}  // namespace qv::cli
