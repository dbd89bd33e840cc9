#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "optimize/target_rules.h"
#include "platform/process_info.h"
#include "platform/processes.h"
#include "platform/reclaim_estimate.h"

// What the headless report says a trim pass did to one process.

namespace qv::cli {

enum class TrimOutcome {
    Trimmed,           ///< pages left, and the system kept none it was asked for
    TrimmedInPart,     ///< pages left; the system kept the pages of files (see the kept pages)
    FilePagesRefused,  ///< no page left; the system kept the pages of files
    NothingLeft,       ///< the call succeeded and no page left: nothing it could take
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
    /// What the system kept although the trim succeeded, and why.
    platform::KeptPages kept;
    friend bool operator==(const VisitOutcome&, const VisitOutcome&) = default;
};

/// What the pass did to one process: it was sampled `before` its turn and
/// `after` it; `failure` is the layer's reason for the open or the trim that
/// failed, kind None when both succeeded; `kept` what the trim left although
/// it succeeded. "Trimmed" means pages left: the resident size fell.
VisitOutcome classifyVisit(const std::optional<platform::ProcessSample>& before,
                           const std::optional<platform::ProcessSample>& after,
                           const platform::ProcessFailure& failure, const platform::KeptPages& kept);

/// What a dry run says a pass would do to one process sampled as `before`,
/// in the same terms: "Trimmed" means pages would leave.
VisitOutcome classifyEstimate(const std::optional<platform::ProcessSample>& before,
                              const platform::ReclaimEstimate& estimate);

/// The outcome in a few fixed words, for totals and JSON: "trimmed",
/// "trimmed in part", "refused: file pages", "nothing to page out",
/// "refused: no permission", "gone", "kernel thread", "this kernel cannot
/// page out other processes", "failed".
std::string category(const VisitOutcome& visit);

/// The outcome as the report prints it: the category, or for a failure
/// "failed: <reason> (error N)".
std::string describe(const VisitOutcome& visit);

/// The words of a dry run: "would trim", "would trim in part", "would be
/// refused: file pages"; the other outcomes read as in a pass.
std::string describeEstimate(const VisitOutcome& visit);

/// Why a process was left alone, in a few fixed words: "excluded", "below
/// --min-rss", "busy within --idle"; empty when it was not.
std::string leftAloneReason(const TargetVerdict& verdict);

/// Why the system kept pages, for a person to read; empty for None.
std::string keptReason(platform::KeptReason reason);

/// Why the visit was refused or pages were kept, for a person to read; empty
/// when it was neither.
std::string refusalReason(const VisitOutcome& visit);

}  // namespace qv::cli
