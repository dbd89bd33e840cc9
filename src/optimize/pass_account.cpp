/*
 * Turns each pass's memory changes into running byte totals. removedBetween subtracts after from
 * before for each kind, as signed kB. passEnded converts each kind that shrank to bytes and adds
 * it; when no kinds are given it falls back to the total kB. passStarting records the kernel's
 * refault count once, and counters reports the refaults since then as a maximum that never falls.
 */
#include "optimize/pass_account.h"

#include <algorithm>

namespace qv {
namespace {

constexpr std::uint64_t kBytesPerKb = 1024;

// Both sides become signed before subtracting, so a kind that grew gives a negative figure instead
// of wrapping: before 100, after 150 gives -50.
std::int64_t difference(std::uint64_t before, std::uint64_t after) {
    return static_cast<std::int64_t>(before) - static_cast<std::int64_t>(after);
}

// Zero or negative kB adds nothing, so a kind that grew is dropped; 3 kB gives 3072 bytes.
std::uint64_t leftBytes(std::int64_t kb) { return kb > 0 ? static_cast<std::uint64_t>(kb) * kBytesPerKb : 0; }

// Clamped at zero: from 500 to 300 gives 0, from 300 to 500 gives 200.
std::uint64_t grownBy(std::uint64_t from, std::uint64_t to) { return to - std::min(from, to); }

}  // namespace

KindChange& KindChange::operator+=(const KindChange& other) {
    fileKb += other.fileKb;
    anonymousKb += other.anonymousKb;
    sharedMemoryKb += other.sharedMemoryKb;
    return *this;
}

KindChange removedBetween(const platform::ResidentKinds& before, const platform::ResidentKinds& after) {
    return {.fileKb = difference(before.fileKb, after.fileKb),
            .anonymousKb = difference(before.anonymousKb, after.anonymousKb),
            .sharedMemoryKb = difference(before.sharedMemoryKb, after.sharedMemoryKb)};
}

void PassLedger::passStarting(std::optional<std::uint64_t> refaultedBytes) {
    // Only the first reading that is present is kept; an empty one leaves the start unset, so a
    // later pass can still set it.
    if (!m_refaultsAtFirstStart) m_refaultsAtFirstStart = refaultedBytes;
}

void PassLedger::passEnded(const PassSummary& summary) {
    ++m_counters.passes;
    m_counters.refusedProcesses += summary.refusedProcesses;
    if (summary.removed) {
        const std::uint64_t file = leftBytes(summary.removed->fileKb);
        const std::uint64_t anonymous = leftBytes(summary.removed->anonymousKb);
        const std::uint64_t shared = leftBytes(summary.removed->sharedMemoryKb);
        m_counters.removedFileBytes += file;
        m_counters.removedAnonymousBytes += anonymous;
        m_counters.removedSharedMemoryBytes += shared;
        // Kinds are clamped before summing, so one kind's growth cannot cancel another's loss:
        // file 10 kB and anonymous -4 kB add 10240 bytes, not 6144.
        m_counters.removedBytes += file + anonymous + shared;
    } else {
        m_counters.removedBytes += leftBytes(summary.removedKb);
    }
    if (summary.memAvailableChangeKb) {
        // A pass without a reading keeps the previous pass's figure.
        m_counters.lastMemAvailableChangeBytes = *summary.memAvailableChangeKb * static_cast<std::int64_t>(kBytesPerKb);
    }
}

PassCounters PassLedger::counters(std::optional<std::uint64_t> refaultedBytes) {
    PassCounters now = m_counters;
    // A count that went backwards (it never does) keeps what was counted.
    if (refaultedBytes && m_refaultsAtFirstStart) {
        // Without both readings the previous maximum stands.
        m_cameBackSeen = std::max(m_cameBackSeen, grownBy(*m_refaultsAtFirstStart, *refaultedBytes));
    }
    now.cameBackBytes = m_cameBackSeen;
    return now;
}

}  // namespace qv
