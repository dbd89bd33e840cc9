/*
 * Checks two steps of the trim report. classifyVisit takes what was seen of one process around a
 * trim and returns a VisitOutcome of outcome, error number and kept pages. Its inputs are the
 * process's sample before and after, the failure the trim call reported, and the pages the system
 * kept. describe turns that outcome into the words the report prints. The table covers the
 * outcomes case by case, and the checks after it cover the text for kept files and for other
 * failures.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "shell/cli/trim_report.h"

namespace qv::cli {
namespace {

using platform::KeptPages;
using platform::KeptReason;
using platform::ProcessFailure;
using platform::ProcessFailureKind;
using platform::ProcessSample;

// "Trimmed" means pages left; pages the system kept are said, with why.
TEST(TrimReport, EachVisitGetsTheOutcomeItsFailureAndItsPagesTell) {
    const ProcessSample user{.name = "worker", .residentKb = 900};
    const ProcessSample smaller{.name = "worker", .residentKb = 300};
    const ProcessSample kernelThread{.name = "kworker/0:1", .kernelThread = true};
    // The same KeptPages value is given as input and expected back, so the outcome must carry kept
    // pages through unchanged.
    const KeptPages keptFiles{KeptReason::FilesNotWritable, 4, 64 << 20};
    struct Case {
        const char* name;
        std::optional<ProcessSample> before, after;
        ProcessFailure failure;
        KeptPages kept;
        VisitOutcome expected;
        const char* described;
    };
    // A kernel thread wins over any failure and drops its error number. A missing after-sample
    // means Gone, keeping ESRCH when the failure gave it and 0 otherwise. A smaller resident size
    // means Trimmed, or TrimmedInPart with kept pages. An unchanged size means FilePagesRefused
    // with kept pages and NothingLeft without. NoPermission, Unsupported and Failed keep the
    // call's error number.
    const Case cases[] = {
        {"trimmed", user, smaller, {}, {}, {TrimOutcome::Trimmed, 0, {}}, "trimmed"},
        {"trimmed, file pages kept", user, smaller, {}, keptFiles, {TrimOutcome::TrimmedInPart, 0, keptFiles},
         "trimmed in part"},
        {"nothing left, file pages kept", user, user, {}, keptFiles,
         {TrimOutcome::FilePagesRefused, 0, keptFiles}, "refused: file pages"},
        {"nothing left, nothing kept", user, user, {}, {}, {TrimOutcome::NothingLeft, 0, {}},
         "nothing to page out"},
        {"refused", user, user, {ProcessFailureKind::NoPermission, EPERM}, {},
         {TrimOutcome::NoPermission, EPERM, {}}, "refused: no permission"},
        {"gone before its turn", std::nullopt, std::nullopt, {}, {}, {TrimOutcome::Gone, 0, {}}, "gone"},
        {"gone at the open", user, std::nullopt, {ProcessFailureKind::Gone, ESRCH}, {},
         {TrimOutcome::Gone, ESRCH, {}}, "gone"},
        {"gone right after its trim", user, std::nullopt, {}, {}, {TrimOutcome::Gone, 0, {}}, "gone"},
        {"a kernel thread, whatever the call said", kernelThread, kernelThread,
         {ProcessFailureKind::Other, EINVAL}, {}, {TrimOutcome::KernelThread, 0, {}}, "kernel thread"},
        {"a kernel without the call", user, user, {ProcessFailureKind::Unsupported, ENOSYS}, {},
         {TrimOutcome::Unsupported, ENOSYS, {}}, "this kernel cannot page out other processes"},
        {"another error keeps its number", user, user, {ProcessFailureKind::Other, ENOMEM}, {},
         {TrimOutcome::Failed, ENOMEM, {}}, nullptr},
    };
    for (const Case& c : cases) {
        const VisitOutcome outcome = classifyVisit(c.before, c.after, c.failure, c.kept);
        EXPECT_EQ(outcome, c.expected) << c.name;
        // The Failed case has no fixed text; its wording is checked below by its prefix and its
        // error number.
        if (c.described) {
            EXPECT_EQ(describe(outcome), c.described) << c.name;
        }
    }
    EXPECT_NE(keptReason(KeptReason::FilesNotWritable).find("CAP_FOWNER"), std::string::npos);
    const std::string failed = describe({TrimOutcome::Failed, ENOMEM, {}});
    EXPECT_TRUE(failed.starts_with("failed: ")) << failed;
    EXPECT_NE(failed.find("(error " + std::to_string(ENOMEM) + ")"), std::string::npos) << failed;
}

}  // namespace
}  // namespace qv::cli
