/*
 * Decides whether a pass may run, from a record of the last pass and an optional cool-down end.
 * afterPass stores what a pass removed and the refault count at its start. beforePass compares the
 * refaults since then with that amount; when the share is above the setting, it starts a cool-down
 * and skips.
 */
#include "optimize/refault_brake.h"

#include <algorithm>

namespace qv {
namespace {

constexpr double kPercent = 100.0;

}  // namespace

std::uint64_t RefaultBrake::cameBackSince(std::uint64_t refaultedBytes) const {
    if (!m_lastPass) return 0;
    // A count below the stored start gives 0 rather than wrapping.
    return refaultedBytes - std::min(refaultedBytes, m_lastPass->refaultedBytesAtStart);
}

BrakeDecision RefaultBrake::beforePass(Clock::time_point now, std::uint64_t refaultedBytes) {
    BrakeDecision decision{
        .removedBytes = m_lastPass ? m_lastPass->removedBytes : 0,
        .cameBackBytes = cameBackSince(refaultedBytes),
    };
    if (m_coolDownEnds && now < *m_coolDownEnds) {
        decision.verdict = BrakeVerdict::SkipCoolingDown;
        // Rounded up, so a leftover fraction of a millisecond shows as 1, not 0.
        decision.coolDownLeft = std::chrono::ceil<std::chrono::milliseconds>(*m_coolDownEnds - now);
        return decision;
    }
    // A cool-down that is over lets the next pass run.
    if (m_coolDownEnds) {
        m_coolDownEnds.reset();
        // The first call after a cool-down runs without measuring.
        return decision;
    }
    if (decision.removedBytes == 0) return decision;
    // Removed 1000, came back 600 gives 60 percent, which is above the default 50, so the pass is
    // skipped.
    const double cameBackPercent =
        static_cast<double>(decision.cameBackBytes) * kPercent / static_cast<double>(decision.removedBytes);
    if (cameBackPercent <= m_settings.comeBackPercent) return decision;
    m_coolDownEnds = now + m_settings.coolDown;
    decision.verdict = BrakeVerdict::SkipComingBack;
    decision.coolDownLeft = m_settings.coolDown;
    return decision;
}

void RefaultBrake::afterPass(std::uint64_t removedBytes, std::uint64_t refaultedBytesAtStart) {
    m_lastPass = LastPass{.removedBytes = removedBytes, .refaultedBytesAtStart = refaultedBytesAtStart};
}

}  // namespace qv
