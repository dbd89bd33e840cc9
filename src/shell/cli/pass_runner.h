#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/controls.h"
#include "optimize/activity.h"
#include "platform/memory_signals.h"
#include "platform/reclaim_estimate.h"
#include "shell/cli/observed_processes.h"

namespace qv::cli {

enum class PassMode { Trim, DryRun };

/// Everything one pass (or dry run) saw, for the report and the figures.
struct PassRecord {
    PassMode mode = PassMode::Trim;
    /// The pass's status line, UTF-8 (a dry run says it changed nothing).
    std::string status;
    /// In pid order; those left alone among them.
    std::vector<Visit> visits;
    std::optional<std::uint64_t> memAvailableBeforeKb;
    std::optional<std::uint64_t> memAvailableAfterKb;
    std::optional<platform::SwapSpace> swap;
    /// The kernel's running count as the pass began: pages it removed may
    /// come back before it ends.
    std::optional<platform::Refaults> refaultsAtStart;
};

/// Runs the window's own trim pass, watched, on the run's process layer, or
/// a dry run over the same processes.
class PassRunner {
public:
    /// `status` is the label the pass writes its status line into.
    PassRunner(Wiring& wiring, LabelControl& status, PassTargets targets);

    PassRecord run(PassMode mode);

    /// Samples every process's processor time, for --idle.
    void observeActivity();
    const PassTargets& targets() const { return m_targets; }

private:
    PassRecord trim();
    PassRecord dryRun();

    Wiring& m_wiring;
    LabelControl& m_status;
    PassTargets m_targets;
    ActivityTracker m_activity;
    std::unique_ptr<platform::ReclaimEstimator> m_estimator;
};

/// The text a dry run has for a status line.
inline constexpr const char* kDryRunStatus = "dry run: nothing was paged out";

/// Refaults in bytes, as the brake and the figures count them.
std::optional<std::uint64_t> refaultedBytes(const std::optional<platform::Refaults>& refaults);

}  // namespace qv::cli
