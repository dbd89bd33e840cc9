/*
 * Waits the given seconds, samples again each process a pass trimmed, and reports as JSON how much
 * memory and how many faults came back since the pass ended. follow adds each process's figures to
 * a shared Followed total and to its own entry. followReport then adds system-wide available
 * memory and refault counts, each measured from the values the pass recorded.
 */
#include "shell/cli/follow_report.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "optimize/pass_account.h"

namespace qv::cli {
namespace {

using Json = nlohmann::ordered_json;

// Growth never goes below zero: from 5 to 8 gives 3, and from 8 to 5 gives 0 instead of wrapping.
std::uint64_t grown(std::uint64_t from, std::uint64_t to) { return to - std::min(from, to); }

struct Followed {
    std::uint64_t rssAfter = 0;
    std::uint64_t rssNow = 0;
    std::uint64_t minor = 0;
    std::uint64_t major = 0;
    /// Positive where memory came back; none once a process tells no kinds.
    std::optional<KindChange> cameBack = KindChange{};
    Json processes = Json::array();
};

void follow(const Visit& v, Followed& f) {
    // Processes the pass left alone, has no after-sample for, or marks as kernel threads are
    // skipped, as is one that can no longer be sampled.
    if (v.wasLeftAlone() || !v.after || v.after->kernelThread) return;
    const auto now = platform::sampleProcess(v.pid);
    if (!now) return;
    const std::uint64_t minor = grown(v.after->minorFaults, now->minorFaults);
    const std::uint64_t major = grown(v.after->majorFaults, now->majorFaults);
    f.rssAfter += v.after->residentKb;
    f.rssNow += now->residentKb;
    f.minor += minor;
    f.major += major;
    Json process{{"pid", v.pid},
                 {"rss_after_kb", v.after->residentKb},
                 {"rss_now_kb", now->residentKb},
                 {"minor_faults", minor},
                 {"major_faults", major}};
    // Once one process lacks a kinds breakdown, cameBack is reset and stays reset, since this
    // condition then fails for every later process; so the total never covers only some of the
    // processes.
    if (v.after->kinds && now->kinds && f.cameBack) {
        // What came back is what left between now and the pass's end, turned round.
        const KindChange left = removedBetween(*now->kinds, *v.after->kinds);
        *f.cameBack += left;
        process["came_back_kb"] = {
            {"file", left.fileKb}, {"anonymous", left.anonymousKb}, {"shared_memory", left.sharedMemoryKb}};
    } else {
        f.cameBack.reset();
    }
    f.processes.push_back(std::move(process));
}

}  // namespace

Json followReport(const PassRecord& record, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Followed f;
    for (const Visit& v : record.visits) follow(v, f);
    Json report{{"seconds", seconds},
                {"mem_available_after_pass_kb", record.memAvailableAfterKb.value_or(0)},
                {"mem_available_now_kb", platform::availableMemoryKb().value_or(0)},
                {"rss_after_pass_kb", f.rssAfter},
                {"rss_now_kb", f.rssNow},
                {"rss_regained_kb", grown(f.rssAfter, f.rssNow)},
                {"minor_faults", f.minor},
                {"major_faults", f.major}};
    if (f.cameBack) {
        report["came_back_kb"] = {{"file", f.cameBack->fileKb},
                                  {"anonymous", f.cameBack->anonymousKb},
                                  {"shared_memory", f.cameBack->sharedMemoryKb}};
    }
    const auto now = platform::refaults();
    if (now && record.refaultsAtStart) {
        const std::uint64_t file = grown(record.refaultsAtStart->filePages, now->filePages);
        const std::uint64_t anonymous = grown(record.refaultsAtStart->anonymousPages, now->anonymousPages);
        report["refaults"] = {{"file_pages", file},
                              {"anonymous_pages", anonymous},
                              {"kb", (file + anonymous) * platform::pageBytes() / 1024}};
    }
    report["processes"] = std::move(f.processes);
    return report;
}

}  // namespace qv::cli
