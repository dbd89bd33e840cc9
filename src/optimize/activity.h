#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>

// Which processes used processor time lately, from samples of their
// processor time taken now and then: a process is busy within a window
// when its time grew within it, or when it has not been watched that long
// (nothing says it was idle). The clock is the caller's.

namespace qv {

class ActivityTracker {
public:
    using Clock = std::chrono::steady_clock;

    /// Records the process's processor time as seen at `now`.
    void observe(std::uint32_t pid, std::chrono::milliseconds processorTime, Clock::time_point now);

    /// Whether the process used processor time within `window` before `now`.
    bool busyWithin(std::uint32_t pid, std::chrono::milliseconds window, Clock::time_point now) const;

    /// Forgets the processes not observed since `since` (they ended).
    void forgetUnseenSince(Clock::time_point since);

private:
    struct Watched {
        std::chrono::milliseconds processorTime{};
        Clock::time_point watchedSince;
        Clock::time_point lastGrowth;
        bool grew = false;
        Clock::time_point lastSeen;
    };
    std::unordered_map<std::uint32_t, Watched> m_watched;
};

}  // namespace qv
