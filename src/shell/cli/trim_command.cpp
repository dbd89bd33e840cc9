#include "shell/cli/trim_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/bound_by_name.h"
#include "shell/cli/headless.h"
#include "optimize/trim_pass.h"
#include "platform/codec.h"
#include "platform/process_info.h"
#include "shell/cli/json_output.h"
#include "shell/cli/terminal.h"
#include "shell/cli/trim_report.h"
#include "ui/plain_controls.h"

namespace qv::cli {
namespace {

using platform::ProcessHandle;
using platform::ProcessSample;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

/// What the pass did to one process, as the report tells it.
struct Visit {
    std::uint32_t pid = 0;
    std::optional<ProcessSample> before;
    std::optional<ProcessSample> after;
    /// The open's failure, or else the trim's.
    platform::ProcessFailure failure;
    /// What the trim left although it succeeded.
    platform::KeptPages kept;
};

VisitOutcome outcomeOf(const Visit& v) { return classifyVisit(v.before, v.after, v.failure, v.kept); }

/// The real process layer, watched: the pass runs unchanged on it while each
/// process is sampled right before and right after its turn. With a list of
/// identifiers the enumeration yields those instead of every process.
class ObservedProcesses final : public platform::ProcessApi {
public:
    ObservedProcesses(platform::ProcessApi& inner, std::vector<std::uint32_t> only)
        : m_inner(inner), m_only(std::move(only)) {}

    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) override {
        if (m_only.empty()) return m_inner.listProcesses(table, byteCount);
        const std::size_t n = std::min(m_only.size(), table.size());
        std::copy_n(m_only.begin(), n, table.begin());
        byteCount = static_cast<std::int32_t>(4 * n);
        return true;
    }
    platform::PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override {
        return m_inner.readMemoryStatus(record);
    }
    ProcessHandle openProcess(std::uint32_t pid) override {
        Visit visit;
        visit.pid = pid;
        visit.before = platform::sampleProcess(pid);
        const ProcessHandle handle = m_inner.openProcess(pid);
        visit.failure = m_inner.lastFailure();
        visits.push_back(std::move(visit));
        return handle;
    }
    bool trimWorkingSet(ProcessHandle process) override {
        const bool trimmed = m_inner.trimWorkingSet(process);
        // The open's failure stands: the trim of a null handle fails for it.
        if (!visits.empty() && visits.back().failure.kind == platform::ProcessFailureKind::None) {
            visits.back().failure = m_inner.lastFailure();
            visits.back().kept = m_inner.lastKeptPages();
        }
        return trimmed;
    }
    bool closeProcess(ProcessHandle process) override {
        const bool closed = m_inner.closeProcess(process);
        if (!visits.empty()) visits.back().after = platform::sampleProcess(visits.back().pid);
        return closed;
    }
    platform::ProcessFailure lastFailure() const override { return m_inner.lastFailure(); }
    platform::KeptPages lastKeptPages() const override { return m_inner.lastKeptPages(); }

    std::vector<Visit> visits;

private:
    platform::ProcessApi& m_inner;
    std::vector<std::uint32_t> m_only;
};

std::uint64_t rssOf(const std::optional<ProcessSample>& s) { return s ? s->residentKb : 0; }

nlohmann::ordered_json visitJson(const Visit& v) {
    const ProcessSample* known = v.before ? &*v.before : v.after ? &*v.after : nullptr;
    nlohmann::ordered_json visit{{"pid", v.pid}};
    putText(visit, "name", known ? known->name : std::string());
    visit["rss_before_kb"] = rssOf(v.before);
    visit["rss_after_kb"] = rssOf(v.after);
    const VisitOutcome o = outcomeOf(v);
    // A failure keeps its reason in the text; the other outcomes are fixed words.
    visit["outcome"] = o.outcome == TrimOutcome::Failed ? describe(o) : category(o);
    if (o.systemError != 0) visit["system_error"] = o.systemError;
    if (o.kept.reason != platform::KeptReason::None) {
        visit["refused_mappings"] = o.kept.mappings;
        visit["refused_mapped_kb"] = o.kept.mappedBytes / 1024;
    }
    if (const std::string reason = refusalReason(o); !reason.empty()) visit["refused_reason"] = reason;
    return visit;
}

nlohmann::ordered_json totalsJson(const std::vector<Visit>& visits) {
    std::map<std::string, int> counts;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    for (const Visit& v : visits) {
        // Failures with their error numbers are counted together.
        ++counts[category(outcomeOf(v))];
        if (v.after) {
            before += rssOf(v.before);
            after += rssOf(v.after);
        }
    }
    nlohmann::ordered_json totals{{"processes", visits.size()},
                                  {"rss_before_kb", before},
                                  {"rss_after_kb", after}};
    for (const auto& [name, count] : counts) totals[name] = count;
    return totals;
}

/// What stayed free once the processes have run on for a while.
nlohmann::ordered_json followJson(const std::vector<Visit>& visits, std::uint64_t availableAfterKb,
                                  double seconds) {
    const auto waitFor = std::chrono::duration<double>(seconds);
    std::this_thread::sleep_for(waitFor);
    std::uint64_t rssAfter = 0;
    std::uint64_t rssNow = 0;
    std::uint64_t minor = 0;
    std::uint64_t major = 0;
    nlohmann::ordered_json processes = nlohmann::ordered_json::array();
    for (const Visit& v : visits) {
        if (!v.after || v.after->kernelThread) continue;
        const auto now = platform::sampleProcess(v.pid);
        if (!now) continue;
        const std::uint64_t dMinor = now->minorFaults - std::min(now->minorFaults, v.after->minorFaults);
        const std::uint64_t dMajor = now->majorFaults - std::min(now->majorFaults, v.after->majorFaults);
        rssAfter += v.after->residentKb;
        rssNow += now->residentKb;
        minor += dMinor;
        major += dMajor;
        processes.push_back({{"pid", v.pid},
                             {"rss_after_kb", v.after->residentKb},
                             {"rss_now_kb", now->residentKb},
                             {"minor_faults", dMinor},
                             {"major_faults", dMajor}});
    }
    const std::uint64_t availableNow = platform::availableMemoryKb().value_or(0);
    return {{"seconds", seconds},
            {"mem_available_after_pass_kb", availableAfterKb},
            {"mem_available_now_kb", availableNow},
            {"rss_after_pass_kb", rssAfter},
            {"rss_now_kb", rssNow},
            {"rss_regained_kb", rssNow > rssAfter ? rssNow - rssAfter : 0},
            {"minor_faults", minor},
            {"major_faults", major},
            {"processes", processes}};
}

/// The outcome column: the outcome, and what was refused, if anything.
std::string outcomeColumn(const nlohmann::ordered_json& process) {
    std::string text = process["outcome"].get<std::string>();
    if (!process.contains("refused_mappings")) return text;
    text += " (" + std::to_string(process["refused_mappings"].get<std::uint32_t>()) + " file mappings, " +
            std::to_string(process["refused_mapped_kb"].get<std::uint64_t>()) + " kB refused)";
    return text;
}

/// Why processes or pages were refused, each reason once under the table.
void printRefusalReasons(const nlohmann::ordered_json& processes) {
    std::set<std::string> said;
    for (const auto& p : processes) {
        if (!p.contains("refused_reason")) continue;
        const std::string reason = p["refused_reason"].get<std::string>();
        const std::string what = p.contains("refused_mappings") ? "file pages" : "processes";
        if (said.insert(reason).second) out(what + " refused: " + reason + "\n");
    }
}

void printText(const nlohmann::ordered_json& report) {
    using ULL = unsigned long long;
    auto kb = [](const nlohmann::ordered_json& figure) { return static_cast<ULL>(figure.get<std::uint64_t>()); };
    std::string text = report["status"].get<std::string>() + "\n";
    text += format("%8s  %-16s %12s %12s  %s\n", "pid", "name", "rss before", "rss after", "outcome");
    for (const auto& p : report["processes"]) {
        text += format("%8u  %-16s %9llu kB %9llu kB  %s\n", p["pid"].get<unsigned>(),
                       p["name"].get<std::string>().c_str(), kb(p["rss_before_kb"]), kb(p["rss_after_kb"]),
                       outcomeColumn(p).c_str());
    }
    out(text);
    printRefusalReasons(report["processes"]);
    const auto& t = report["totals"];
    text = format("total: %zu processes, resident %llu kB before, %llu kB after", t["processes"].get<std::size_t>(),
                  kb(t["rss_before_kb"]), kb(t["rss_after_kb"]));
    for (const auto& [kind, count] : t.items()) {
        if (kind == "processes" || kind.starts_with("rss_")) continue;
        text += format("; %s %d", kind.c_str(), count.get<int>());
    }
    text += "\n";
    if (report.contains("follow")) {
        const auto& f = report["follow"];
        text += format(
            "after %.1f s: MemAvailable %llu kB (right after the pass %llu kB); resident %llu kB "
            "(right after the pass %llu kB, regained %llu kB); faults since the pass: %llu minor, "
            "%llu major\n",
            f["seconds"].get<double>(), kb(f["mem_available_now_kb"]), kb(f["mem_available_after_pass_kb"]),
            kb(f["rss_now_kb"]), kb(f["rss_after_pass_kb"]), kb(f["rss_regained_kb"]), kb(f["minor_faults"]),
            kb(f["major_faults"]));
    }
    out(text);
}

}  // namespace

int runTrim(const TrimOptions& options) {
    // The window's pass on the window's process layer (on Windows bound by
    // name: a missing function is the same fatal error).
    HeadlessSession session;
    session.load();
    ObservedProcesses processes(SystemProcesses(session.wiring()), options.pids);
    PlainLabel status;
    TrimPass(session.application().state(), processes, status).run();
    const std::uint64_t availableAfterKb = platform::availableMemoryKb().value_or(0);

    nlohmann::ordered_json report;
    putText(report, "status", platform::gbkToUtf8(status.caption()));
    report["processes"] = nlohmann::ordered_json::array();
    for (const Visit& v : processes.visits) report["processes"].push_back(visitJson(v));
    report["totals"] = totalsJson(processes.visits);
    if (options.followSeconds) {
        report["follow"] = followJson(processes.visits, availableAfterKb, *options.followSeconds);
    }
    if (options.json) {
        outJson(dumpJson(report) + "\n");
    } else {
        printText(report);
    }
    // Asked for particular processes, the command fails when none was trimmed.
    const bool anyTrimmed = std::any_of(processes.visits.begin(), processes.visits.end(), [](const Visit& v) {
        return outcomeOf(v).outcome == TrimOutcome::Trimmed;
    });
    return options.pids.empty() || anyTrimmed ? kExitOk : kExitFailed;
}

}  // namespace qv::cli
