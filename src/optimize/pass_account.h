#pragma once

#include <cstdint>
#include <optional>

#include "platform/process_info.h"

// The account of a pass: how much resident memory of each kind left, and
// the running figures of a watching optimiser, which only grow.

namespace qv {

/// A change of resident memory by kind, in kB: positive where memory left,
/// negative where it grew.
struct KindChange {
    std::int64_t fileKb = 0;
    std::int64_t anonymousKb = 0;
    std::int64_t sharedMemoryKb = 0;
    std::int64_t totalKb() const { return fileKb + anonymousKb + sharedMemoryKb; }
    KindChange& operator+=(const KindChange& other);
    friend bool operator==(const KindChange&, const KindChange&) = default;
};

/// What left between the two samples: before less after, kind by kind.
KindChange removedBetween(const platform::ResidentKinds& before, const platform::ResidentKinds& after);

/// What one pass did, in total, as the running figures count it.
struct PassSummary {
    /// Empty where the system does not split memory by kind.
    std::optional<KindChange> removed;
    /// What left in all, for a system without kinds: the resident sizes.
    std::int64_t removedKb = 0;
    std::uint32_t refusedProcesses = 0;
    std::optional<std::int64_t> memAvailableChangeKb;
};

/// The running figures of a watching optimiser since it started.
struct PassCounters {
    std::uint64_t passes = 0;
    std::uint64_t skippedByBrake = 0;
    std::uint64_t refusedProcesses = 0;
    std::uint64_t removedFileBytes = 0;
    std::uint64_t removedAnonymousBytes = 0;
    std::uint64_t removedSharedMemoryBytes = 0;
    /// All that left: the three kinds together, or where the system gives
    /// no kinds, the resident sizes.
    std::uint64_t removedBytes = 0;
    /// Refaulted pages, in bytes, since the first pass began.
    std::uint64_t cameBackBytes = 0;
    /// The last pass's change of MemAvailable, in bytes.
    std::optional<std::int64_t> lastMemAvailableChangeBytes;
};

/// Keeps the running figures: a pass adds what left of each kind (a kind
/// that grew adds nothing), a skipped pass counts, and what came back is
/// the kernel's refaults since the first pass began (the kernel does not
/// say whose pages they were).
class PassLedger {
public:
    void passStarting(std::optional<std::uint64_t> refaultedBytes);
    void passEnded(const PassSummary& summary);
    void passSkippedByBrake() { ++m_counters.skippedByBrake; }

    /// The figures as of `refaultedBytes` (the kernel's running count now).
    PassCounters counters(std::optional<std::uint64_t> refaultedBytes);

private:
    PassCounters m_counters;
    std::optional<std::uint64_t> m_refaultsAtFirstStart;
    /// The most seen so far, so that the figure never falls.
    std::uint64_t m_cameBackSeen = 0;
};

}  // namespace qv
