/*
 * Trims WorkloadChild processes that map a data file of known size and may hold anonymous memory,
 * then checks the JSON or text account against what each child holds and against the status
 * figures read by statusBytes. The Account fixture skips every test when the scratch folder holds
 * no file pages. It makes data files whose names carry a tag and the test's pid, and unlinks them
 * at TearDown. Expectations on anonymous memory branch on swapIsOn(), because without swap that
 * memory stays. The last test, on the plain Quorvelctl fixture, checks option values that must be
 * refused as usage errors.
 */
#include "cli_support.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimize/workload_child.h"

// The account of a pass and its targets, on children with known file-backed
// and anonymous memory. Every trim here names its children (--pid).

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Checks allow one MiB less than these sizes, for example (48 − 1) × 1024 = 48128 kB of file
// pages.
constexpr std::uint64_t kFileMiB = 48;
constexpr std::uint64_t kAnonMiB = 32;
constexpr std::int64_t kKbPerMiB = 1024;

/// Data files of their own for each test, on a file system with file pages.
struct Account : Quorvelctl {
    // Paths made by dataFile, unlinked in TearDown.
    std::vector<std::string> files;

    void SetUp() override {
        Quorvelctl::SetUp();
        // The base SetUp runs first so the fixture is ready even when the skip then stops the test
        // body.
        if (!holdsFileBackedPages(QUORVEL_SCRATCH_DIR)) GTEST_SKIP() << "the scratch folder is tmpfs: no file pages";
    }
    void TearDown() override {
        // The files go before the base TearDown, and an unlink that fails is ignored.
        for (const auto& file : files) ::unlink(file.c_str());
        Quorvelctl::TearDown();
    }

    /// A data file whose path carries `tag`, so that patterns can name it.
    std::string dataFile(const std::string& tag, std::uint64_t mib) {
        // The tag lets --exclude patterns such as *keep-me* match a child's command line, and the
        // pid keeps separate test processes on separate files.
        const std::string path =
            std::string(QUORVEL_SCRATCH_DIR) + "/account-" + tag + "-" + std::to_string(::getpid()) + ".bin";
        // EXPECT rather than ASSERT: a failed write is recorded, yet the path is still tracked for
        // removal.
        EXPECT_TRUE(writeDataFile(path, mib));
        files.push_back(path);
        return path;
    }

    Json trimJson(std::vector<std::string> args) {
        // Every call is trim --json followed by the test's own options. A non-zero exit is
        // recorded, and parse throws on output that is not JSON, which fails the test.
        args.insert(args.begin(), {"trim", "--json"});
        const auto result = run(args);
        EXPECT_EQ(result.code, 0) << result.err;
        return Json::parse(result.out);
    }
};

std::string pidOf(const WorkloadChild& child) { return std::to_string(child.pid()); }

// Searches the rows one by one. A missing pid is recorded as a failure and a static null Json is
// returned, so the reference stays valid.
const Json& processOf(const Json& report, pid_t pid) {
    for (const auto& p : report["processes"]) {
        if (p["pid"] == pid) return p;
    }
    static const Json none;
    ADD_FAILURE() << "process " << pid << " is not in the report";
    return none;
}

std::int64_t kindsSum(const Json& kinds) {
    return kinds["file"].get<std::int64_t>() + kinds["anonymous"].get<std::int64_t>() +
           kinds["shared_memory"].get<std::int64_t>();
}

TEST_F(Account, TheKindsAddUpToEachProcesssResidentChangeAndTheFileKindCarriesIt) {
    WorkloadChild child(QUORVEL_WORKLOAD, dataFile("kinds", kFileMiB), 0, kFileMiB, kAnonMiB);
    ASSERT_TRUE(child.waitReady(30s));
    const auto report = trimJson({"--pid", pidOf(child)});
    const Json& p = processOf(report, child.pid());
    ASSERT_TRUE(p.contains("removed_kb")) << p;
    // Positive when memory left the child.
    const std::int64_t rssChange = p["rss_before_kb"].get<std::int64_t>() - p["rss_after_kb"].get<std::int64_t>();
    EXPECT_EQ(kindsSum(p["removed_kb"]), rssChange);
    // The mapped data file is what leaves.
    EXPECT_GE(p["removed_kb"]["file"].get<std::int64_t>(), static_cast<std::int64_t>(kFileMiB - 1) * kKbPerMiB);
    // The file kind must carry nearly the whole change: for a change of 49000 kB it needs at least
    // 47976 kB.
    EXPECT_GE(p["removed_kb"]["file"].get<std::int64_t>(), rssChange - kKbPerMiB) << "the file kind is the change";
    EXPECT_EQ(report["totals"]["removed_kb"], p["removed_kb"]) << "one process: its total";
    EXPECT_TRUE(report["memory"].contains("mem_available_change_kb"));

    if (swapIsOn()) {
        // With swap the 32 MiB of anonymous memory must leave too, at least 31 × 1024 = 31744 kB.
        EXPECT_GE(p["removed_kb"]["anonymous"].get<std::int64_t>(), static_cast<std::int64_t>(kAnonMiB - 1) * kKbPerMiB);
        EXPECT_TRUE(report["swap"]["present"]);
        return;
    }
    // Without swap anonymous memory cannot leave, and the report says why.
    EXPECT_LT(std::abs(p["removed_kb"]["anonymous"].get<std::int64_t>()), kKbPerMiB);
    EXPECT_FALSE(report["swap"]["present"]);
    ASSERT_FALSE(report["notes"].empty());
    const std::string note = report["notes"][0];
    EXPECT_NE(note.find("no swap or zram: anonymous memory cannot leave"), std::string::npos) << note;
    EXPECT_NE(note.find("enable zram"), std::string::npos) << note;
}

TEST_F(Account, AnExcludedChildKeepsItsPagesWhileTheOtherIsTrimmed) {
    // Each child maps its own file, so "*keep-me*" matches only the kept child's command line.
    const std::string kept = dataFile("keep-me", kFileMiB);
    const std::string other = dataFile("take-me", kFileMiB);
    struct Case {
        const char* pattern;
        const char* matched;
    };
    // Both children are called optimize_workload: the command line tells them apart.
    const Case cases[] = {{"*keep-me*", "command line"}, {"optimize_worklo", "name"}};
    for (const Case& c : cases) {
        // Fresh children for each case, so the second case does not start from pages the first
        // already trimmed.
        WorkloadChild keep(QUORVEL_WORKLOAD, kept, 0, kFileMiB, 0);
        WorkloadChild take(QUORVEL_WORKLOAD, other, 0, kFileMiB, 0);
        ASSERT_TRUE(keep.waitReady(30s));
        ASSERT_TRUE(take.waitReady(30s));
        const auto filesBefore = statusBytes(keep.pid(), "RssFile").value_or(0);
        const auto report = trimJson({"--pid", pidOf(keep), pidOf(take), "--exclude", c.pattern});
        EXPECT_EQ(statusBytes(keep.pid(), "RssFile").value_or(0), filesBefore) << c.pattern << ": its pages stay";
        const Json& left = processOf(report, keep.pid());
        EXPECT_EQ(left["outcome"], "left alone") << c.pattern;
        EXPECT_EQ(left["left_alone_because"], "excluded") << c.pattern;
        EXPECT_EQ(left["pattern"], c.pattern);
        EXPECT_EQ(left["matched"], c.matched);
        const Json& taken = processOf(report, take.pid());
        // A name match catches both children, so the taken one is left alone too and the trim
        // checks are skipped.
        if (std::string(c.matched) == "name") {
            EXPECT_EQ(taken["outcome"], "left alone") << "the same name: both";
            continue;
        }
        EXPECT_EQ(taken["outcome"], "trimmed") << c.pattern;
        // value_or(~0ull) makes a missing reading fail the check instead of passing it.
        EXPECT_LT(statusBytes(take.pid(), "RssFile").value_or(~0ull), 8 * kMiB);
    }
}

TEST_F(Account, IdleLeavesABusyChildAloneAndTrimsTheStillOne) {
    // Files of their own: a page both mapped would stay for either.
    WorkloadChild busy(QUORVEL_WORKLOAD, dataFile("busy", 16), 0, 16, 0, 1, std::nullopt, WorkloadActivity::Touching);
    // The busy child keeps touching its 16 MiB (WorkloadActivity::Touching) while this one only
    // holds them, and --idle 1 must tell the two apart.
    WorkloadChild still(QUORVEL_WORKLOAD, dataFile("still", 16), 0, 16, 0);
    ASSERT_TRUE(busy.waitReady(30s));
    ASSERT_TRUE(still.waitReady(30s));
    const auto report = trimJson({"--pid", pidOf(busy), pidOf(still), "--idle", "1"});
    const Json& left = processOf(report, busy.pid());
    EXPECT_EQ(left["outcome"], "left alone");
    EXPECT_EQ(left["left_alone_because"], "busy within --idle");
    const Json& taken = processOf(report, still.pid());
    EXPECT_EQ(taken["outcome"], "trimmed") << taken;
}

TEST_F(Account, MinimumResidentSizeLeavesTheSmallChildAlone) {
    WorkloadChild small(QUORVEL_WORKLOAD, dataFile("small", 1), 0, 1, 0);
    WorkloadChild large(QUORVEL_WORKLOAD, dataFile("large", kFileMiB), 0, kFileMiB, 0);
    ASSERT_TRUE(small.waitReady(30s));
    ASSERT_TRUE(large.waitReady(30s));
    // --min-rss 20 must leave the child mapping 1 MiB alone and trim the one mapping 48 MiB.
    const auto report = trimJson({"--pid", pidOf(small), pidOf(large), "--min-rss", "20"});
    EXPECT_EQ(processOf(report, small.pid())["left_alone_because"], "below --min-rss");
    EXPECT_EQ(processOf(report, large.pid())["outcome"], "trimmed");
}

TEST_F(Account, ADryRunChangesNothingAndForetellsWhatThePassTakes) {
    WorkloadChild child(QUORVEL_WORKLOAD, dataFile("dry", kFileMiB), 0, kFileMiB, kAnonMiB);
    ASSERT_TRUE(child.waitReady(30s));
    // The optional readings are compared whole, so a reading missing before must also be missing
    // after.
    const auto rssBefore = statusBytes(child.pid(), "VmRSS");
    const auto filesBefore = statusBytes(child.pid(), "RssFile");
    const auto dry = trimJson({"--pid", pidOf(child), "--dry-run"});
    EXPECT_EQ(statusBytes(child.pid(), "VmRSS"), rssBefore) << "the dry run paged nothing out";
    EXPECT_EQ(statusBytes(child.pid(), "RssFile"), filesBefore);
    EXPECT_EQ(dry["dry_run"], true);
    const Json& foretold = processOf(dry, child.pid());
    EXPECT_EQ(foretold["outcome"], "would trim");
    const std::int64_t fileKb = foretold["would_remove_kb"]["file"];
    // The forecast covers at least the whole 48 MiB file, 49152 kB.
    EXPECT_GE(fileKb, static_cast<std::int64_t>(kFileMiB) * kKbPerMiB);
    if (!swapIsOn()) {
        EXPECT_EQ(foretold["would_remove_kb"]["anonymous"], 0);
    }

    const auto pass = trimJson({"--pid", pidOf(child)});
    const std::int64_t removedKb = processOf(pass, child.pid())["removed_kb"]["file"];
    // The real pass must take within 5% of the forecast: a forecast of 49152 kB allows 46694 to
    // 51610 kB.
    EXPECT_NEAR(static_cast<double>(removedKb), static_cast<double>(fileKb), 0.05 * static_cast<double>(fileKb));
}

/// The number right before `unit` in the line that starts with `line`.
std::uint64_t figureIn(const std::string& text, const std::string& line, const std::string& unit) {
    const auto start = text.find(line);
    // A missing line or unit gives 0, which fails every minimum checked below.
    if (start == std::string::npos) return 0;
    const auto end = text.find(unit, start + line.size());
    if (end == std::string::npos) return 0;
    // With the unit " kB", end points at the space before "kB", so the last space before end − 1
    // is the one in front of the number: "removed by kind: file 16384 kB" yields 16384. stoull
    // throws if no digits are there.
    const auto digits = text.rfind(' ', end - 1);
    return std::stoull(text.substr(digits + 1, end - digits - 1));
}

TEST_F(Account, FollowTellsWhatCameBackAndTheRefaultsAndMajorFaultsItCost) {
    constexpr std::uint64_t kMiBs = 16;
    // With WorkloadActivity::OnRequest, the child reads its pages back only when touch() asks it
    // to.
    WorkloadChild child(QUORVEL_WORKLOAD, dataFile("follow", kMiBs), 0, kMiBs, 0, 1, std::nullopt,
                        WorkloadActivity::OnRequest);
    ASSERT_TRUE(child.waitReady(30s));
    // Started as a Child instead of through run(), so the test can act while --follow 5 is still
    // waiting.
    Child trim({QUORVELCTL, "trim", "--pid", pidOf(child), "--follow", "5"}, env());
    // The pass is told before the wait; then the child reads its pages back.
    ASSERT_TRUE(trim.readUntil([](const std::string& out) { return out.find("\nMemAvailable: ") != std::string::npos; }))
        << trim.out << trim.err;
    // The touch comes after the MemAvailable line, so the pages come back inside the follow
    // window.
    ASSERT_TRUE(child.touch(30s));
    ASSERT_EQ(trim.wait(), 0) << trim.out << trim.err;
    const std::string& text = trim.out;
    // At least 15 MiB, 15360 kB, must be removed and must come back.
    EXPECT_GE(figureIn(text, "removed by kind: file ", " kB"), (kMiBs - 1) * 1024) << text;
    EXPECT_GE(figureIn(text, "came back by kind: file ", " kB"), (kMiBs - 1) * 1024) << text;
    EXPECT_GE(figureIn(text, "faults since the pass: ", " major"), 1u) << "read back from the disk: " << text;
    // The floor is 16 × 256 / 2 = 2048 file pages, half of the 4096 pages that 16 MiB holds at 256
    // pages per MiB.
    EXPECT_GE(figureIn(text, "refaults since the pass began (the whole system): ", " file pages"), kMiBs * 256 / 2)
        << text;
}

TEST_F(Account, FollowInJsonHasWhatCameBackByKindAndTheRefaults) {
    WorkloadChild child(QUORVEL_WORKLOAD, dataFile("follow-json", 8), 0, 8, 0);
    ASSERT_TRUE(child.waitReady(30s));
    // Even --follow 0 gives a follow section, with refaults by file and anonymous pages, what came
    // back, and one process row with its major faults.
    const auto report = trimJson({"--pid", pidOf(child), "--follow", "0"});
    const Json& follow = report["follow"];
    ASSERT_TRUE(follow.contains("refaults")) << follow;
    EXPECT_TRUE(follow["refaults"].contains("file_pages"));
    EXPECT_TRUE(follow["refaults"].contains("anonymous_pages"));
    ASSERT_TRUE(follow.contains("came_back_kb")) << follow;
    EXPECT_EQ(follow["processes"].size(), 1u);
    EXPECT_EQ(follow["processes"][0]["pid"], child.pid());
    EXPECT_TRUE(follow["processes"][0].contains("major_faults"));
}

TEST_F(Account, TheTextSaysTheKindsMemAvailableAndTheNoteOnce) {
    WorkloadChild child(QUORVEL_WORKLOAD, dataFile("text", 8), 0, 8, 0);
    ASSERT_TRUE(child.waitReady(30s));
    // Plain text output, without --json.
    const auto result = run({"trim", "--pid", pidOf(child)});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.rfind("自动内存优化功能－本次共计释放内存： ", 0), 0u) << "the status line first, as it was";
    EXPECT_NE(result.out.find("\nremoved by kind: file "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nMemAvailable: "), std::string::npos) << result.out;
    if (!swapIsOn()) {
        const auto first = result.out.find("note: no swap or zram");
        ASSERT_NE(first, std::string::npos) << result.out;
        // Searching again from one past the first hit must find no second note.
        EXPECT_EQ(result.out.find("note: no swap or zram", first + 1), std::string::npos);
    }
}

/// Exit code 2, nothing on standard output, one line on standard error.
void expectUsageError(const Quorvelctl::Result& result, const std::string& what) {
    EXPECT_EQ(result.code, 2) << what << ": " << result.err;
    EXPECT_EQ(result.out, "") << what;
    ASSERT_FALSE(result.err.empty()) << what;
    // The first newline is the last character, so the message is one ended line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << what << ": " << result.err;
}

TEST_F(Quorvelctl, TargetingPressureBrakeAndMetricsOptionsRefuseBadValuesInOneLine) {
    // Values to refuse: an open bracket, an empty pattern, a trailing backslash, a 2000-character
    // pattern, negative or nan --min-rss, and --idle of inf or 3601. Also refused: --dry-run with
    // --follow, --pressure of 101, non-numeric or with --threshold, --brake-share 150, a negative
    // --cool-down, and --cool-down with --no-brake. The rest are an empty, folder-ending or
    // 5000-character metrics file, unknown formats, and --json with --format.
    const std::vector<std::vector<std::string>> cases = {
        {"trim", "--exclude", "[abc"},
        {"trim", "--exclude", ""},
        {"trim", "--exclude", "a\\"},
        {"trim", "--exclude", std::string(2000, '*')},
        {"trim", "--min-rss", "-1"},
        {"trim", "--min-rss", "nan"},
        {"trim", "--idle", "inf"},
        {"trim", "--idle", "3601"},
        {"trim", "--dry-run", "--follow", "1"},
        {"watch", "--pressure", "101"},
        {"watch", "--pressure", "x"},
        {"watch", "--pressure", "10", "--threshold", "40"},
        {"watch", "--brake-share", "150"},
        {"watch", "--cool-down", "-3"},
        {"watch", "--no-brake", "--cool-down", "5"},
        {"watch", "--metrics-file", ""},
        {"watch", "--metrics-file", "/tmp/"},
        {"watch", "--metrics-file", std::string(5000, 'm')},
        {"watch", "--metrics-format", "xml"},
        {"status", "--format", "yaml"},
        {"status", "--json", "--format", "text"},
    };
    for (const auto& args : cases) {
        std::string joined;
        // Only the first 40 characters of each argument label a failure, which keeps the 2000- and
        // 5000-character arguments short in the message.
        for (const auto& a : args) joined += a.substr(0, 40) + " ";
        expectUsageError(run(args), joined);
    }
    std::vector<std::string> tooMany = {"trim", "--dry-run", "--pid", "1"};
    // Each pattern p0 to p256 is ordinary, so only their count of 257 can be refused, and
    // --dry-run means that an accepted pass would page nothing out.
    for (int i = 0; i < 257; ++i) tooMany.insert(tooMany.end(), {"--exclude", "p" + std::to_string(i)});
    expectUsageError(run(tooMany), "257 patterns");
}

}  // namespace
}  // namespace qv::test
