#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// The brake of a watching optimiser: a pass is skipped while the pages the
// previous pass removed are still coming back (the kernel's refaults since
// that pass began above a share of what it removed), and then for a
// cool-down, so that paging out never turns into thrashing. Once the
// cool-down is over the next pass runs, and is measured afresh. The
// refaults are counted from the pass's start: a pass over many processes
// takes a while, and a busy process reads its pages back before it ends.
// The clock is the caller's.

namespace qv {

struct BrakeSettings {
    /// Skip when more than this share of what the last pass removed came back.
    double comeBackPercent = 50;
    /// No pass for this long once the brake has acted.
    std::chrono::milliseconds coolDown = std::chrono::minutes(1);
};

inline constexpr BrakeSettings kDefaultBrake{};

enum class BrakeVerdict {
    Run,
    SkipComingBack,   // the pages are coming back: the brake acts now
    SkipCoolingDown,  // it acted before, and the cool-down is not over
};

struct BrakeDecision {
    BrakeVerdict verdict = BrakeVerdict::Run;
    /// Since the last pass: what it removed and what came back of it.
    std::uint64_t removedBytes = 0;
    std::uint64_t cameBackBytes = 0;
    /// Until the cool-down is over.
    std::chrono::milliseconds coolDownLeft{};
    friend bool operator==(const BrakeDecision&, const BrakeDecision&) = default;
};

class RefaultBrake {
public:
    using Clock = std::chrono::steady_clock;

    explicit RefaultBrake(BrakeSettings settings) : m_settings(settings) {}

    /// Whether the pass due at `now` runs; `refaultedBytes` is the kernel's
    /// running count of refaulted bytes.
    BrakeDecision beforePass(Clock::time_point now, std::uint64_t refaultedBytes);

    /// A pass that began with the count at `refaultedBytesAtStart` removed
    /// `removedBytes`.
    void afterPass(std::uint64_t removedBytes, std::uint64_t refaultedBytesAtStart);

private:
    struct LastPass {
        std::uint64_t removedBytes = 0;
        std::uint64_t refaultedBytesAtStart = 0;
    };

    std::uint64_t cameBackSince(std::uint64_t refaultedBytes) const;

    BrakeSettings m_settings;
    std::optional<LastPass> m_lastPass;
    std::optional<Clock::time_point> m_coolDownEnds;
};

}  // namespace qv
