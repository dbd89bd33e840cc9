/*
 * Classifies what a trim pass, or a dry run's estimate, did to one process as a TrimOutcome.
 * Outcomes and left-alone verdicts then become either fixed words for totals and JSON or sentences
 * for a person. Both classifiers end on the same four results, chosen by whether pages left and
 * whether the system kept file pages. A failed estimate goes through classifyVisit, so it reads
 * exactly like a failed pass.
 */
#include "shell/cli/trim_report.h"

#include <cstring>

namespace qv::cli {
namespace {

// Pages left only when the resident size fell; an equal or higher size counts as nothing taken.
bool pagesLeft(const platform::ProcessSample& before, const platform::ProcessSample& after) {
    return after.residentKb < before.residentKb;
}

}  // namespace

VisitOutcome classifyVisit(const std::optional<platform::ProcessSample>& before,
                           const std::optional<platform::ProcessSample>& after,
                           const platform::ProcessFailure& failure, const platform::KeptPages& kept) {
    using platform::ProcessFailureKind;
    // No sample before the turn means the process was not there to visit; the error number is 0
    // because no call failed.
    if (!before) return {TrimOutcome::Gone, 0, {}};
    if (before->kernelThread) return {TrimOutcome::KernelThread, 0, {}};
    switch (failure.kind) {
        case ProcessFailureKind::None: break;
        case ProcessFailureKind::NoPermission: return {TrimOutcome::NoPermission, failure.systemError, {}};
        case ProcessFailureKind::Gone: return {TrimOutcome::Gone, failure.systemError, {}};
        case ProcessFailureKind::Unsupported: return {TrimOutcome::Unsupported, failure.systemError, {}};
        case ProcessFailureKind::Other: return {TrimOutcome::Failed, failure.systemError, {}};
    }
    // Trimmed, but it ended before it could be looked at again.
    if (!after) return {TrimOutcome::Gone, 0, {}};
    // Any kept reason other than None means the system held file pages back. That splits a fall in
    // size into full or partial trims, and no fall into file pages refused or nothing left.
    const bool keptFiles = kept.reason != platform::KeptReason::None;
    if (pagesLeft(*before, *after)) return {keptFiles ? TrimOutcome::TrimmedInPart : TrimOutcome::Trimmed, 0, kept};
    return {keptFiles ? TrimOutcome::FilePagesRefused : TrimOutcome::NothingLeft, 0, kept};
}

VisitOutcome classifyEstimate(const std::optional<platform::ProcessSample>& before,
                              const platform::ReclaimEstimate& estimate) {
    if (estimate.failure.kind != platform::ProcessFailureKind::None) {
        // Passing before as both samples lets classifyVisit's failure switch decide. A set failure
        // kind returns from that switch unless before is missing or is a kernel thread.
        return classifyVisit(before, before, estimate.failure, {});
    }
    if (!before) return {TrimOutcome::Gone, 0, {}};
    if (before->kernelThread) return {TrimOutcome::KernelThread, 0, {}};
    const bool keptFiles = estimate.kept.reason != platform::KeptReason::None;
    // A dry run has no after sample, so any positive estimated total counts as pages that would
    // leave.
    if (estimate.totalKb > 0) {
        return {keptFiles ? TrimOutcome::TrimmedInPart : TrimOutcome::Trimmed, 0, estimate.kept};
    }
    return {keptFiles ? TrimOutcome::FilePagesRefused : TrimOutcome::NothingLeft, 0, estimate.kept};
}

std::string category(const VisitOutcome& visit) {
    switch (visit.outcome) {
        case TrimOutcome::Trimmed: return "trimmed";
        case TrimOutcome::TrimmedInPart: return "trimmed in part";
        case TrimOutcome::FilePagesRefused: return "refused: file pages";
        case TrimOutcome::NothingLeft: return "nothing to page out";
        case TrimOutcome::NoPermission: return "refused: no permission";
        case TrimOutcome::Gone: return "gone";
        case TrimOutcome::KernelThread: return "kernel thread";
        case TrimOutcome::Unsupported: return "this kernel cannot page out other processes";
        // Failed leaves the switch and reaches the return below, which also covers any value
        // outside the enumerators.
        case TrimOutcome::Failed: break;
    }
    return "failed";
}

std::string describe(const VisitOutcome& visit) {
    switch (visit.outcome) {
        case TrimOutcome::Failed: break;
        default: return category(visit);
    }
    // strerror takes an int, so the 64-bit error number is narrowed for the text, while the number
    // printed in brackets keeps its full value.
    const int number = static_cast<int>(visit.systemError);
    return "failed: " + std::string(std::strerror(number)) + " (error " + std::to_string(visit.systemError) + ")";
}

std::string describeEstimate(const VisitOutcome& visit) {
    switch (visit.outcome) {
        case TrimOutcome::Trimmed: return "would trim";
        case TrimOutcome::TrimmedInPart: return "would trim in part";
        case TrimOutcome::FilePagesRefused: return "would be refused: file pages";
        // Outcomes with no would-wording, such as Gone or a failure, read as in a real pass.
        default: return describe(visit);
    }
}

std::string leftAloneReason(const TargetVerdict& verdict) {
    switch (verdict.because) {
        // NotLeftAlone, and any value outside the enumerators, gives the empty string that means
        // the process was visited.
        case LeftAloneBecause::NotLeftAlone: break;
        case LeftAloneBecause::Excluded: return "excluded";
        case LeftAloneBecause::BelowMinimum: return "below --min-rss";
        case LeftAloneBecause::Busy: return "busy within --idle";
    }
    return {};
}

std::string keptReason(platform::KeptReason reason) {
    switch (reason) {
        case platform::KeptReason::None: break;
        case platform::KeptReason::FilesNotWritable:
            return "files you may neither write nor own: the kernel pages those out only for CAP_FOWNER, "
                   "which quorvel-pageout holds when installed with its capabilities";
    }
    return {};
}

}  // namespace qv::cli

namespace qv::cli {

std::string refusalReason(const VisitOutcome& visit) {
    // NoPermission has its own explanation. Every other outcome explains only kept file pages, and
    // that explanation is empty when none were kept.
    if (visit.outcome == TrimOutcome::NoPermission) {
        return "the kernel lets a process page out another only with CAP_SYS_NICE (which quorvel-pageout holds "
               "when installed with its capabilities) and ptrace read access to it (the same user)";
    }
    return keptReason(visit.kept.reason);
}

}  // namespace qv::cli
