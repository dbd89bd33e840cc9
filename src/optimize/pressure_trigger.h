#pragma once

#include <chrono>
#include <optional>

#include "optimize/strategy.h"

// The pressure strategy of a watching optimiser: a pass as soon as memory
// pressure (the share of time some tasks stalled waiting for memory, over
// the last ten seconds) exceeds a percentage, and then, as with the usage
// threshold, every three minutes while it stays above; once it falls back,
// the next crossing is a new one. The clock is the caller's.

namespace qv {

/// While pressure stays above, passes come no closer than this.
inline constexpr std::chrono::milliseconds kPressureRepeat = kAfterCrossingPeriod;

class PressureTrigger {
public:
    using Clock = std::chrono::steady_clock;

    explicit PressureTrigger(double thresholdPercent, std::chrono::milliseconds repeat = kPressureRepeat)
        : m_threshold(thresholdPercent), m_repeat(repeat) {}

    /// Whether a pass is due at `now` for the pressure read then; a pass is
    /// counted as run once this says so.
    bool passDue(Clock::time_point now, double pressurePercent);

    double threshold() const { return m_threshold; }

private:
    double m_threshold;
    std::chrono::milliseconds m_repeat;
    std::optional<Clock::time_point> m_lastPass;
};

}  // namespace qv
