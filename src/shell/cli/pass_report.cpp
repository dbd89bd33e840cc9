/*
 * Turns the visits of one pass into the JSON report and the summary that watch keeps. Each visit
 * is reported by its kind: left alone, estimated in a dry run, or trimmed, whose outcome comes
 * from classifying its before and after samples against the failure and the kept pages. Totals add
 * up resident sizes and count the outcome words; a by-kind total is given only when every trimmed
 * process told its kinds. Notes explain a system with no swap and processes that do not report
 * kinds. summarise gives the figures kept across passes and leaves a dry run empty.
 */
#include "shell/cli/pass_report.h"

#include <map>

#include "shell/cli/json_output.h"
#include "shell/cli/trim_report.h"

namespace qv::cli {

// Added by passNotes only when swap is known and absent, not when swap could not be read.
const std::string_view kNoSwapNote =
    "no swap or zram: anonymous memory cannot leave memory, so a pass leaves it where it is (shared memory "
    "leaves the processes but stays in memory); enable zram (Debian: apt install zram-tools) for the kernel "
    "to compress anonymous pages instead";

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNoKindsNote =
    "this system does not tell resident memory by kind: only the working set is reported";

// A missing sample counts as 0 kB.
std::uint64_t rssOf(const std::optional<platform::ProcessSample>& s) { return s ? s->residentKb : 0; }

Json kindsJson(const KindChange& change) {
    return {{"file", change.fileKb}, {"anonymous", change.anonymousKb}, {"shared_memory", change.sharedMemoryKb}};
}

Json kindsJson(const platform::ResidentKinds& kinds) {
    return {{"file", kinds.fileKb}, {"anonymous", kinds.anonymousKb}, {"shared_memory", kinds.sharedMemoryKb}};
}

/// The change by kind between the two samples, where both tell kinds.
std::optional<KindChange> removedOf(const Visit& v) {
    // Needs both samples and both kinds; a process that vanished before its after sample gives
    // nothing.
    if (!v.before || !v.after || !v.before->kinds || !v.after->kinds) return std::nullopt;
    return removedBetween(*v.before->kinds, *v.after->kinds);
}

void putOutcome(Json& process, const VisitOutcome& o, const std::string& words) {
    process["outcome"] = words;
    // The error number is written only when it is not zero.
    if (o.systemError != 0) process["system_error"] = o.systemError;
    if (o.kept.reason != platform::KeptReason::None) {
        // Refused mappings are reported whenever the trim kept something; bytes become kB by
        // truncation, so 5000 bytes gives 4.
        process["refused_mappings"] = o.kept.mappings;
        process["refused_mapped_kb"] = o.kept.mappedBytes / 1024;
    }
    if (const std::string reason = refusalReason(o); !reason.empty()) process["refused_reason"] = reason;
}

Json identity(const Visit& v) {
    // The name comes from the before sample, else the after sample, else it is empty.
    const platform::ProcessSample* known = v.before ? &*v.before : v.after ? &*v.after : nullptr;
    Json process{{"pid", v.pid}};
    putText(process, "name", known ? known->name : std::string());
    return process;
}

Json leftAloneJson(const Visit& v) {
    Json process = identity(v);
    process["rss_before_kb"] = rssOf(v.before);
    // A left-alone process was never visited and has no after sample, so the before size is
    // reported for both.
    process["rss_after_kb"] = rssOf(v.before);
    process["outcome"] = "left alone";
    process["left_alone_because"] = leftAloneReason(v.leftAlone);
    // A pattern and what it matched appear only when an --exclude pattern caused the verdict.
    if (!v.leftAlone.pattern.empty()) {
        putText(process, "pattern", v.leftAlone.pattern);
        process["matched"] = v.leftAlone.matched;
    }
    return process;
}

Json trimmedJson(const Visit& v) {
    Json process = identity(v);
    process["rss_before_kb"] = rssOf(v.before);
    process["rss_after_kb"] = rssOf(v.after);
    if (const auto removed = removedOf(v)) process["removed_kb"] = kindsJson(*removed);
    const VisitOutcome o = classifyVisit(v.before, v.after, v.failure, v.kept);
    // A failure keeps its reason in the text; the other outcomes are fixed words.
    putOutcome(process, o, o.outcome == TrimOutcome::Failed ? describe(o) : category(o));
    return process;
}

Json estimatedJson(const Visit& v) {
    Json process = identity(v);
    process["rss_kb"] = rssOf(v.before);
    // Reached only through processJson, which calls this only when an estimate is present.
    const platform::ReclaimEstimate& e = *v.estimate;
    if (e.byKind) process["would_remove_kb"] = kindsJson(*e.byKind);
    process["would_remove_total_kb"] = e.totalKb;
    const VisitOutcome o = classifyEstimate(v.before, e);
    putOutcome(process, o, describeEstimate(o));
    return process;
}

Json processJson(const Visit& v) {
    // Left alone is tested first, then estimate, so a visit is reported under exactly one form.
    if (v.wasLeftAlone()) return leftAloneJson(v);
    if (v.estimate) return estimatedJson(v);
    return trimmedJson(v);
}

std::string countedCategory(const Visit& v) {
    if (v.wasLeftAlone()) return "left alone";
    if (v.estimate) return describeEstimate(classifyEstimate(v.before, *v.estimate));
    // Failures with their error numbers are counted together.
    return category(classifyVisit(v.before, v.after, v.failure, v.kept));
}

void putCounts(Json& totals, const std::vector<Visit>& visits) {
    std::map<std::string, int> counts;
    // std::map orders the outcome words alphabetically in the totals, and a word appears only if
    // some visit has it.
    for (const Visit& v : visits) ++counts[countedCategory(v)];
    for (const auto& [name, count] : counts) totals[name] = count;
}

/// Where every visited process told its kinds, their sum; else none.
std::optional<KindChange> removedInAll(const std::vector<Visit>& visits) {
    // One visited process without kinds drops the whole by-kind total rather than give a partial
    // sum.
    KindChange total;
    for (const Visit& v : visits) {
        // Kernel threads have no user memory, so no kinds either.
        if (v.wasLeftAlone() || v.estimate || !v.after || v.after->kernelThread) continue;
        const auto removed = removedOf(v);
        if (!removed) return std::nullopt;
        total += *removed;
    }
    return total;
}

Json trimTotals(const std::vector<Visit>& visits) {
    // processes counts every visited process, including those that vanished, but the resident sums
    // add only those with an after sample, so both sums cover the same processes: 100 to 60 kB
    // plus a vanished one gives 2, 100 and 60.
    std::uint64_t processes = 0, before = 0, after = 0;
    for (const Visit& v : visits) {
        if (v.wasLeftAlone()) continue;
        ++processes;
        if (!v.after) continue;
        before += rssOf(v.before);
        after += rssOf(v.after);
    }
    Json totals{{"processes", processes}, {"rss_before_kb", before}, {"rss_after_kb", after}};
    if (const auto removed = removedInAll(visits)) totals["removed_kb"] = kindsJson(*removed);
    putCounts(totals, visits);
    return totals;
}

Json dryRunTotals(const std::vector<Visit>& visits) {
    std::uint64_t processes = 0, resident = 0, total = 0;
    platform::ResidentKinds byKind;
    // Stays true until an estimate lacks kinds; then the by-kind total is left out while the
    // overall total is still summed.
    bool kinds = true;
    for (const Visit& v : visits) {
        if (!v.estimate) continue;
        ++processes;
        resident += rssOf(v.before);
        total += v.estimate->totalKb;
        kinds = kinds && v.estimate->byKind.has_value();
        if (!v.estimate->byKind) continue;
        byKind.fileKb += v.estimate->byKind->fileKb;
        byKind.anonymousKb += v.estimate->byKind->anonymousKb;
        byKind.sharedMemoryKb += v.estimate->byKind->sharedMemoryKb;
    }
    Json totals{{"processes", processes}, {"rss_kb", resident}};
    if (kinds) totals["would_remove_kb"] = kindsJson(byKind);
    totals["would_remove_total_kb"] = total;
    putCounts(totals, visits);
    return totals;
}

Json memoryJson(const PassRecord& record) {
    Json memory = Json::object();
    if (record.memAvailableBeforeKb) memory["mem_available_before_kb"] = *record.memAvailableBeforeKb;
    if (record.memAvailableAfterKb) memory["mem_available_after_kb"] = *record.memAvailableAfterKb;
    if (record.memAvailableBeforeKb && record.memAvailableAfterKb) {
        // Signed so that a fall shows as negative: 500000 kB before and 480000 after gives -20000.
        memory["mem_available_change_kb"] = static_cast<std::int64_t>(*record.memAvailableAfterKb) -
                                            static_cast<std::int64_t>(*record.memAvailableBeforeKb);
    }
    return memory;
}

Json swapJson(const std::optional<platform::SwapSpace>& swap) {
    // JSON null when swap could not be read, so the key is still present.
    if (!swap) return nullptr;
    return {{"present", swap->present()},
            {"total_kb", swap->totalKb},
            {"zram_devices", swap->zramDevices},
            {"other_devices", swap->otherDevices}};
}

bool anyWithoutKinds(const std::vector<Visit>& visits) {
    for (const Visit& v : visits) {
        // Kernel threads have no user memory and are not counted as lacking kinds; a process with
        // no before sample is skipped too.
        if (v.before && !v.before->kernelThread && !v.before->kinds) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> passNotes(const PassRecord& record) {
    std::vector<std::string> notes;
    if (record.swap && !record.swap->present()) notes.emplace_back(kNoSwapNote);
    if (anyWithoutKinds(record.visits)) notes.emplace_back(kNoKindsNote);
    return notes;
}

Json passReport(const PassRecord& record) {
    Json report;
    putText(report, "status", record.status);
    // The dry_run key appears only in a dry run, never as false.
    if (record.mode == PassMode::DryRun) report["dry_run"] = true;
    report["processes"] = Json::array();
    for (const Visit& v : record.visits) report["processes"].push_back(processJson(v));
    // A dry run sums estimates; a real pass sums samples.
    report["totals"] = record.mode == PassMode::DryRun ? dryRunTotals(record.visits) : trimTotals(record.visits);
    report["memory"] = memoryJson(record);
    report["swap"] = swapJson(record.swap);
    report["notes"] = passNotes(record);
    return report;
}

std::uint64_t removedBytes(const PassRecord& record) {
    // Only processes that shrank count, and one that grew adds nothing: 1000 kB before and 400
    // after gives 600 kB, returned as 614400 bytes.
    std::uint64_t kb = 0;
    for (const Visit& v : record.visits) {
        if (v.wasLeftAlone() || v.estimate || !v.before || !v.after) continue;
        if (v.after->residentKb < v.before->residentKb) kb += v.before->residentKb - v.after->residentKb;
    }
    return kb * 1024;
}

PassSummary summarise(const PassRecord& record) {
    PassSummary summary;
    // A dry run changed nothing, so its summary stays at its defaults.
    if (record.mode == PassMode::DryRun) return summary;
    summary.removed = removedInAll(record.visits);
    summary.removedKb = static_cast<std::int64_t>(removedBytes(record) / 1024);
    for (const Visit& v : record.visits) {
        if (v.wasLeftAlone()) continue;
        const auto outcome = classifyVisit(v.before, v.after, v.failure, v.kept).outcome;
        // Only a refusal for lack of permission counts as a refused process; other failures do
        // not.
        if (outcome == TrimOutcome::NoPermission) ++summary.refusedProcesses;
    }
    // The change is recorded only when both MemAvailable readings exist, and it is negative when
    // memory fell.
    if (record.memAvailableBeforeKb && record.memAvailableAfterKb) {
        summary.memAvailableChangeKb = static_cast<std::int64_t>(*record.memAvailableAfterKb) -
                                       static_cast<std::int64_t>(*record.memAvailableBeforeKb);
    }
    return summary;
}

}  // namespace qv::cli
