#include "shell/cli/trim_report.h"

#include <cstring>

namespace qv::cli {

VisitOutcome classifyVisit(const std::optional<platform::ProcessSample>& before,
                           const std::optional<platform::ProcessSample>& after,
                           const platform::ProcessFailure& failure) {
    using platform::ProcessFailureKind;
    if (!before) return {TrimOutcome::Gone, 0};
    if (before->kernelThread) return {TrimOutcome::KernelThread, 0};
    switch (failure.kind) {
        case ProcessFailureKind::None: break;
        case ProcessFailureKind::NoPermission: return {TrimOutcome::NoPermission, failure.systemError};
        case ProcessFailureKind::Gone: return {TrimOutcome::Gone, failure.systemError};
        case ProcessFailureKind::Unsupported: return {TrimOutcome::Unsupported, failure.systemError};
        case ProcessFailureKind::Other: return {TrimOutcome::Failed, failure.systemError};
    }
    // Trimmed, but it ended before it could be looked at again.
    if (!after) return {TrimOutcome::Gone, 0};
    return {TrimOutcome::Trimmed, 0};
}

std::string describe(const VisitOutcome& visit) {
    switch (visit.outcome) {
        case TrimOutcome::Trimmed: return "trimmed";
        case TrimOutcome::NoPermission: return "refused: no permission";
        case TrimOutcome::Gone: return "gone";
        case TrimOutcome::KernelThread: return "kernel thread";
        case TrimOutcome::Unsupported: return "this kernel cannot page out other processes";
        case TrimOutcome::Failed: break;
    }
    const int number = static_cast<int>(visit.systemError);
    return "failed: " + std::string(std::strerror(number)) + " (error " + std::to_string(visit.systemError) + ")";
}

}  // namespace qv::cli
