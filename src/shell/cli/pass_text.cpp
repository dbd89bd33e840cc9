/*
 * Renders a pass's JSON report, and the --follow part of it, as terminal text. It reads only the
 * JSON, so every figure printed comes from the report. passText writes the status line and, when
 * asked, one row per process, taking either the dry-run or the trim columns depending on whether a
 * "dry_run" key is present. It then adds each refusal reason once, followed by the totals,
 * MemAvailable and the notes. Notes go through the caller's SaidOnce, so over several passes in
 * one run each note is printed only the first time. Optional keys are checked with contains; a
 * missing one drops its part of the text or shows dashes.
 */
#include "shell/cli/pass_text.h"

#include <set>

#include "shell/cli/terminal.h"

namespace qv::cli {
namespace {

using Json = nlohmann::ordered_json;
using ULL = unsigned long long;
using LL = long long;

// Figures are read as fixed-width integers and cast to the types that %llu and %lld expect.
ULL kb(const Json& figure) { return static_cast<ULL>(figure.get<std::uint64_t>()); }
LL signedKb(const Json& figure) { return static_cast<LL>(figure.get<std::int64_t>()); }

// A dry run is marked by the key being present, whatever its value.
bool dryRun(const Json& report) { return report.contains("dry_run"); }

/// The outcome column: the outcome, what was refused, why it was left alone.
std::string outcomeColumn(const Json& process) {
    std::string text = process["outcome"].get<std::string>();
    // An example with this shape is "skipped: excluded by 'ssh*' (sshd)": the outcome, then the
    // reason, then the pattern and the name it matched.
    if (process.contains("left_alone_because")) {
        text += ": " + process["left_alone_because"].get<std::string>();
        if (process.contains("pattern")) {
            text += " by '" + process["pattern"].get<std::string>() + "' (" + process["matched"].get<std::string>() + ")";
        }
    }
    // Refused file mappings are added after any left-alone reason, as a count and a size.
    if (!process.contains("refused_mappings")) return text;
    return text + " (" + std::to_string(process["refused_mappings"].get<std::uint32_t>()) + " file mappings, " +
           std::to_string(process["refused_mapped_kb"].get<std::uint64_t>()) + " kB refused)";
}

/// "file anon shmem" columns of a kinds object, or dashes where unknown.
std::string kindColumns(const Json& process, const char* key) {
    // Each dash field is 10 wide, the same as "%7lld kB", so a row without kinds stays lined up
    // with the header.
    if (!process.contains(key)) return format("%10s %10s %10s", "-", "-", "-");
    const Json& kinds = process[key];
    return format("%7lld kB %7lld kB %7lld kB", signedKb(kinds["file"]), signedKb(kinds["anonymous"]),
                  signedKb(kinds["shared_memory"]));
}

std::string trimRows(const Json& processes) {
    // The header widths match the rows: "%12s" sits over "%9llu kB", which is also 12 characters
    // wide.
    std::string text = format("%8s  %-16s %12s %12s  %10s %10s %10s  %s\n", "pid", "name", "rss before", "rss after",
                              "file gone", "anon gone", "shmem gone", "outcome");
    for (const auto& p : processes) {
        text += format("%8u  %-16s %9llu kB %9llu kB  %s  %s\n", p["pid"].get<unsigned>(),
                       p["name"].get<std::string>().c_str(), kb(p["rss_before_kb"]), kb(p["rss_after_kb"]),
                       kindColumns(p, "removed_kb").c_str(), outcomeColumn(p).c_str());
    }
    return text;
}

std::string dryRunRows(const Json& processes) {
    std::string text = format("%8s  %-16s %12s  %10s %10s %10s  %s\n", "pid", "name", "rss", "file would",
                              "anon would", "shmem would", "outcome");
    for (const auto& p : processes) {
        const char* kinds = p.contains("would_remove_kb") ? "would_remove_kb" : "";
        // A dry-run row shows one resident figure, taken from rss_kb or, failing that, from
        // rss_before_kb.
        const std::uint64_t resident = p.contains("rss_kb") ? kb(p["rss_kb"]) : kb(p["rss_before_kb"]);
        text += format("%8u  %-16s %9llu kB  %s  %s\n", p["pid"].get<unsigned>(), p["name"].get<std::string>().c_str(),
                       static_cast<ULL>(resident), kindColumns(p, kinds).c_str(), outcomeColumn(p).c_str());
    }
    return text;
}

/// Why processes or pages were refused, each reason once under the table.
std::string refusalReasons(const Json& processes) {
    // The set is keyed by reason text alone. A reason shared by refused processes and refused file
    // pages is printed once, labelled by whichever row came first.
    std::set<std::string> said;
    std::string text;
    for (const auto& p : processes) {
        if (!p.contains("refused_reason")) continue;
        const std::string reason = p["refused_reason"].get<std::string>();
        const std::string what = p.contains("refused_mappings") ? "file pages" : "processes";
        if (said.insert(reason).second) text += what + " refused: " + reason + "\n";
    }
    return text;
}

std::string countsText(const Json& totals) {
    std::string text;
    for (const auto& [name, count] : totals.items()) {
        // Only the plain counts remain: non-integers, the process count and the kB figures are
        // skipped. For example, {"processes":40,"rss_after_kb":9,"trimmed":12,"skipped":3} gives
        // "; trimmed 12; skipped 3", in the report's insertion order.
        if (!count.is_number_integer() || name == "processes" || name.ends_with("_kb")) continue;
        text += format("; %s %d", name.c_str(), count.get<int>());
    }
    return text;
}

std::string kindsSentence(const Json& kinds) {
    return format("file %lld kB, anonymous %lld kB, shared memory %lld kB", signedKb(kinds["file"]),
                  signedKb(kinds["anonymous"]), signedKb(kinds["shared_memory"]));
}

std::string totalsText(const Json& report) {
    const Json& t = report["totals"];
    // A dry run has a single resident figure and a "would remove" total, while a trim has before
    // and after figures plus a separate line by kind.
    if (dryRun(report)) {
        std::string text = format("total: %llu processes, resident %llu kB; a pass would remove %llu kB",
                                  kb(t["processes"]), kb(t["rss_kb"]), kb(t["would_remove_total_kb"]));
        if (t.contains("would_remove_kb")) text += " (" + kindsSentence(t["would_remove_kb"]) + ")";
        return text + countsText(t) + "\n";
    }
    std::string text = format("total: %llu processes, resident %llu kB before, %llu kB after", kb(t["processes"]),
                              kb(t["rss_before_kb"]), kb(t["rss_after_kb"]));
    text += countsText(t) + "\n";
    if (t.contains("removed_kb")) text += "removed by kind: " + kindsSentence(t["removed_kb"]) + "\n";
    return text;
}

std::string memoryText(const Json& memory) {
    // The before and after figures are read only when the change is present, because the three are
    // expected together.
    if (!memory.contains("mem_available_change_kb")) return {};
    // %+lld prints the sign, so a loss shows as a negative number and a gain as +N.
    return format("MemAvailable: %llu kB before, %llu kB after (%+lld kB)\n", kb(memory["mem_available_before_kb"]),
                  kb(memory["mem_available_after_kb"]), signedKb(memory["mem_available_change_kb"]));
}

std::string notesText(const Json& notes, SaidOnce& said) {
    std::string text;
    for (const auto& note : notes) {
        const std::string words = note.get<std::string>();
        // SaidOnce outlives this call, so a note printed for an earlier pass is not repeated.
        if (said.firstTime(words)) text += "note: " + words + "\n";
    }
    return text;
}

}  // namespace

std::string passText(const Json& report, ProcessRows rows, SaidOnce& notes) {
    std::string text = report["status"].get<std::string>() + "\n";
    // With ProcessRows::None the text keeps only the status line, totals, MemAvailable and notes.
    if (rows == ProcessRows::Every) {
        text += dryRun(report) ? dryRunRows(report["processes"]) : trimRows(report["processes"]);
        text += refusalReasons(report["processes"]);
    }
    text += totalsText(report);
    text += memoryText(report["memory"]);
    text += notesText(report["notes"], notes);
    return text;
}

std::string followText(const Json& f) {
    std::string text = format(
        "after %.1f s: MemAvailable %llu kB (right after the pass %llu kB); resident %llu kB "
        "(right after the pass %llu kB, regained %llu kB); faults since the pass: %llu minor, %llu major\n",
        f["seconds"].get<double>(), kb(f["mem_available_now_kb"]), kb(f["mem_available_after_pass_kb"]),
        kb(f["rss_now_kb"]), kb(f["rss_after_pass_kb"]), kb(f["rss_regained_kb"]), kb(f["minor_faults"]),
        kb(f["major_faults"]));
    // The line by kind and the system-wide refault line each appear only when the follow data has
    // them.
    if (f.contains("came_back_kb")) text += "came back by kind: " + kindsSentence(f["came_back_kb"]) + "\n";
    if (f.contains("refaults")) {
        const Json& r = f["refaults"];
        text += format("refaults since the pass began (the whole system): %llu file pages, %llu anonymous pages, %llu kB\n",
                       kb(r["file_pages"]), kb(r["anonymous_pages"]), kb(r["kb"]));
    }
    return text;
}

}  // namespace qv::cli
