#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/process_info.h"
#include "platform/processes.h"

// What the headless report says a trim pass did to one process.

namespace qv::cli {

enum class TrimOutcome {
    Trimmed,
    NoPermission,
    Gone,
    KernelThread,  ///< no user memory to trim
    Unsupported,   ///< the system cannot page out another process
    Failed,        ///< any other error: see its number
};

struct VisitOutcome {
    TrimOutcome outcome = TrimOutcome::Trimmed;
    /// The system's error number (errno, or the Windows error code); 0 when
    /// the visit did not fail.
    std::int64_t systemError = 0;
    friend bool operator==(const VisitOutcome&, const VisitOutcome&) = default;
};

/// What the pass did to one process: it was sampled `before` its turn and
/// `after` it; `failure` is the layer's reason for the open or the trim that
/// failed, kind None when both succeeded.
VisitOutcome classifyVisit(const std::optional<platform::ProcessSample>& before,
                           const std::optional<platform::ProcessSample>& after,
                           const platform::ProcessFailure& failure);

/// The outcome as the report prints it: "trimmed", "refused: no
/// permission", "gone", "kernel thread", "this kernel cannot page out other
/// processes", "failed: <reason> (error N)".
std::string describe(const VisitOutcome& visit);

}  // namespace qv::cli
