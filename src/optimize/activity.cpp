/*
 * Keeps one Watched entry per pid. observe updates the entry from successive processor-time
 * samples, busyWithin reads it, and forgetUnseenSince prunes entries. An entry restarts whenever
 * the recorded time drops, since the pid then belongs to another process. Time points come from
 * the caller, and the comparisons assume later calls pass later points.
 */
#include "optimize/activity.h"

namespace qv {

void ActivityTracker::observe(std::uint32_t pid, std::chrono::milliseconds processorTime, Clock::time_point now) {
    const auto found = m_watched.find(pid);
    // Less time than before: the number now names another process.
    if (found == m_watched.end() || processorTime < found->second.processorTime) {
        // A fresh entry has grew false, so its default lastGrowth is never consulted.
        m_watched[pid] = Watched{.processorTime = processorTime, .watchedSince = now, .lastSeen = now};
        return;
    }
    Watched& watched = found->second;
    // An unchanged time only refreshes lastSeen, which keeps the entry alive without marking
    // growth.
    if (processorTime > watched.processorTime) {
        watched.lastGrowth = now;
        watched.grew = true;
    }
    watched.processorTime = processorTime;
    watched.lastSeen = now;
}

bool ActivityTracker::busyWithin(std::uint32_t pid, std::chrono::milliseconds window, Clock::time_point now) const {
    const auto found = m_watched.find(pid);
    // An unknown pid counts as busy.
    if (found == m_watched.end()) return true;
    const Watched& watched = found->second;
    // For example, with a 30 s window and watching begun 10 s ago, the process is busy, since
    // nothing yet shows it was idle.
    if (now - watched.watchedSince < window) return true;
    // grew guards against the default lastGrowth of an entry that never grew.
    return watched.grew && now - watched.lastGrowth < window;
}

void ActivityTracker::forgetUnseenSince(Clock::time_point since) {
    // The comparison is strict, so an entry last seen exactly at since is kept.
    std::erase_if(m_watched, [since](const auto& entry) { return entry.second.lastSeen < since; });
}

}  // namespace qv
