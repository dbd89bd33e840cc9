/*
 * Implements the soak's simulated machine. WanderingMemory random-walks available memory and now
 * and then returns an odd reading. FlakyProcesses changes its process set on every enumeration and
 * fails enumeration, open and trim at fixed rates. Each successful trim gives memory back to the
 * shared WanderingMemory, and RecordingShell only counts. Every fault is tallied in the shared
 * FaultCounts and every draw comes from the one Chance, so the same seed and the same calls repeat
 * a run.
 */
#include "flaky_fakes.h"

#include <algorithm>
#include <cstring>

#include "core/texts.h"

namespace qv::soak {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
// Per-call probabilities of each injected fault.
constexpr double kOddReading = 0.002;
constexpr double kEnumerationFailure = 0.05;
constexpr double kMisreportedCount = 0.01;
constexpr double kOpenFailure = 0.15;
constexpr double kTrimFailure = 0.10;
constexpr std::size_t kMaxProcesses = 300;

// Clamps to the largest 32-bit value for the narrow MEMORYSTATUS fields, so 64 GiB becomes
// 0xFFFFFFFF rather than wrapping.
std::uint32_t saturate(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

// Undoes openProcess's encoding of id << 8 | 1. Id 12 gives handle 0xC01, and shifting that right
// by 8 gives 12 back.
std::uint32_t pidOf(platform::ProcessHandle handle) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(handle) >> 8);
}

}  // namespace

WanderingMemory::Reading WanderingMemory::read() {
    if (m_chance.happens(kOddReading)) return oddReading();
    // Moves available memory by a whole number of MiB from -64 to 64. The sum is computed signed
    // so a downward step cannot wrap. It is then clamped to between 256 MiB and 128 MiB below the
    // total, which is 8064 MiB for the 8 GiB default.
    const auto step = static_cast<std::int64_t>(m_chance.between(-64, 64)) * static_cast<std::int64_t>(kMiB);
    const auto moved = static_cast<std::int64_t>(m_available) + step;
    m_available = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
        moved, static_cast<std::int64_t>(256 * kMiB), static_cast<std::int64_t>(m_total - 128 * kMiB)));
    // Only physical availability wanders, while the virtual and page-file figures stay fixed.
    return {m_total, m_available, 3ull << 30, (3ull << 30) - 512 * kMiB, 10ull << 30, 6ull << 30};
}

WanderingMemory::Reading WanderingMemory::oddReading() {
    ++m_faults.oddMemoryReadings;
    // Picks one of four shapes, and the last one reports totals beyond 32 bits.
    switch (m_chance.between(0, 3)) {
        case 0: return {m_total, 0, 0, 0, 0, 0};                       // nothing free
        case 1: return {m_total, m_total, 3ull << 30, 3ull << 30, 0, 0};  // all free
        case 2:
            // With ZeroTotals::Never, the zero-total case falls back to the nothing-free reading,
            // so odd readings keep the same rate.
            if (m_zeroTotals == ZeroTotals::Never) return {m_total, 0, 0, 0, 0, 0};
            return {0, 0, 0, 0, 0, 0};  // nothing read
        default: return {64ull << 30, 1ull << 30, 1ull << 40, 1ull << 39, 1ull << 36, 1ull << 35};
    }
}

void WanderingMemory::release(std::uint64_t bytes) {
    // Freed bytes are added back up to the same ceiling the walk uses.
    m_available = std::min(m_available + bytes, m_total - 128 * kMiB);
}

void FlakyProcesses::churn() {
    // When the set is empty, or on one call in a hundred, the whole set is replaced by 1 to 300
    // new ids. Ids grow by 4 and are never reused, so starting from 4 the first id is 8.
    if (m_running.empty() || m_chance.happens(0.01)) {
        m_running.clear();
        const auto count = m_chance.between(1, kMaxProcesses);
        for (std::int64_t i = 0; i < count; ++i) m_running.push_back(m_nextId += 4);
        return;
    }
    // a few end, a few start
    const auto ending = std::min<std::int64_t>(m_chance.between(0, 3), static_cast<std::int64_t>(m_running.size()) - 1);
    for (std::int64_t i = 0; i < ending; ++i)
        m_running.erase(m_running.begin() + m_chance.between(0, static_cast<std::int64_t>(m_running.size()) - 1));
    const auto starting = m_chance.between(0, 3);
    for (std::int64_t i = 0; i < starting && m_running.size() < kMaxProcesses; ++i)
        m_running.push_back(m_nextId += 4);
}

bool FlakyProcesses::listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) {
    // The set changes before every enumeration, even one that then fails.
    churn();
    if (m_chance.happens(kEnumerationFailure)) {
        ++m_faults.enumerationFailures;
        return false;
    }
    const std::size_t fits = std::min(m_running.size(), table.size());
    std::copy_n(m_running.begin(), fits, table.begin());
    byteCount = static_cast<std::int32_t>(4 * fits);
    if (m_chance.happens(kMisreportedCount)) {
        ++m_faults.misreportedCounts;
        // A misreported count is either negative or far beyond the table's byte size, while the
        // table itself was filled correctly.
        byteCount = m_chance.happens(0.5) ? -4 : 0x7FFFFFF0;
    }
    return true;
}

platform::PhysicalMemory FlakyProcesses::readMemoryStatus(MEMORYSTATUS& record) {
    const auto reading = m_memory.read();
    // Zeroes the record, then fills only its length and the saturated physical fields. The
    // returned value keeps the full 64-bit figures.
    record = MEMORYSTATUS{};
    record.dwLength = sizeof(MEMORYSTATUS);
    record.dwTotalPhys = saturate(reading.totalPhys);
    record.dwAvailPhys = saturate(reading.availPhys);
    return {reading.totalPhys, reading.availPhys};
}

platform::ProcessHandle FlakyProcesses::openProcess(std::uint32_t id) {
    // Id 0 always fails to open, on top of the random failures, and each failure records
    // NoPermission as the last failure.
    if (id == 0 || m_chance.happens(kOpenFailure)) {
        ++m_faults.openFailures;
        m_failure = {platform::ProcessFailureKind::NoPermission, 1};
        return platform::kNullProcessHandle;
    }
    m_failure = {};
    ++m_handlesOpen;
    // Puts the id in the upper bits with the low bit set, and pidOf reverses this.
    return platform::ProcessHandle{(static_cast<std::uint64_t>(id) << 8) | 1u};
}

bool FlakyProcesses::trimWorkingSet(platform::ProcessHandle handle) {
    if (handle == platform::kNullProcessHandle) return false;
    if (m_chance.happens(kTrimFailure)) {
        ++m_faults.trimFailures;
        m_failure = {platform::ProcessFailureKind::Gone, 3};
        return false;
    }
    m_failure = {};
    ++m_trims;
    // A successful trim frees 0 to 2 MiB, plus 0 to 6 pages of 4096 bytes chosen by the pid.
    m_memory.release(static_cast<std::uint64_t>(m_chance.between(0, 2)) * kMiB + (pidOf(handle) % 7) * 4096);
    return true;
}

bool FlakyProcesses::closeProcess(platform::ProcessHandle handle) {
    if (handle == platform::kNullProcessHandle) return false;
    // Handles are only counted, not tracked one by one. A double close or a stray handle therefore
    // shows only as a close made with none open. The count still drops in that case and can go
    // below 0.
    if (m_handlesOpen == 0) ++m_badCalls;
    --m_handlesOpen;
    return true;
}

void RecordingShell::showMessageBox(const Text& text, const Text& caption) {
    ++messages;
    // Counts boxes whose caption differs from the program's, and boxes with empty text.
    if (caption != texts::kMessageCaption) ++badCaptions;
    if (text.empty()) ++emptyTexts;
    lastText = text;
}

}  // namespace qv::soak
