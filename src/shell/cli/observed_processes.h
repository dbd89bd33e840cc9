#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "optimize/activity.h"
#include "optimize/target_rules.h"
#include "platform/process_info.h"
#include "platform/processes.h"
#include "platform/reclaim_estimate.h"

namespace qv::cli {

/// What a pass did to one process, or would do, as the report tells it.
struct Visit {
    std::uint32_t pid = 0;
    std::optional<platform::ProcessSample> before;
    std::optional<platform::ProcessSample> after;
    /// The open's failure, or else the trim's.
    platform::ProcessFailure failure;
    /// What the trim left although it succeeded.
    platform::KeptPages kept;
    /// Why the pass left it alone, if it did (then it was not visited).
    TargetVerdict leftAlone;
    /// In a dry run, what the pass would take.
    std::optional<platform::ReclaimEstimate> estimate;

    bool wasLeftAlone() const { return leftAlone.because != LeftAloneBecause::NotLeftAlone; }
};

/// What a pass is pointed at.
struct PassTargets {
    /// Only these processes, in this order; all of them when empty.
    std::vector<std::uint32_t> only;
    TargetRules rules;
};

/// The real process layer, watched: the pass runs unchanged on it while each
/// process is sampled right before and right after its turn. The processes
/// it lists are those of `only` (or all of them) less those the rules leave
/// alone, which are kept as visits of their own.
class ObservedProcesses final : public platform::ProcessApi {
public:
    ObservedProcesses(platform::ProcessApi& inner, const PassTargets& targets, ActivityTracker& activity)
        : m_inner(inner), m_targets(targets), m_activity(activity) {}

    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) override;
    platform::PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override {
        return m_inner.readMemoryStatus(record);
    }
    platform::ProcessHandle openProcess(std::uint32_t pid) override;
    bool trimWorkingSet(platform::ProcessHandle process) override;
    bool closeProcess(platform::ProcessHandle process) override;
    platform::ProcessFailure lastFailure() const override { return m_inner.lastFailure(); }
    platform::KeptPages lastKeptPages() const override { return m_inner.lastKeptPages(); }

    std::vector<Visit> visits;

private:
    /// Whether the pass may visit `pid`; a process left alone becomes a visit.
    bool chosen(std::uint32_t pid);

    platform::ProcessApi& m_inner;
    const PassTargets& m_targets;
    ActivityTracker& m_activity;
};

/// Samples every process the layer lists, so that --idle knows who was busy.
void observeActivity(platform::ProcessApi& processes, ActivityTracker& activity);

}  // namespace qv::cli
