/*
 * Tests how the optimiser picks processes to trim. ActivityTracker keeps each pid's processor time
 * from every look and answers whether it grew within a window. judgeTarget checks exclusion
 * patterns, then a minimum resident size, then that activity, and says whether a process is left
 * alone and why. The command line reaches judgeTarget as a callback, and programName takes the
 * program's file name from such a line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "optimize/activity.h"
#include "optimize/target_rules.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = ActivityTracker::Clock;

const Clock::time_point kStart{};

// Dereferences the parse result unchecked, so only pattern texts that parse are passed.
GlobPattern pattern(const char* text) { return *GlobPattern::parse(text).pattern; }

TEST(ActivityTracker, BusyWhileItsTimeGrewWithinTheWindowOrItWasNotWatchedThatLong) {
    struct Case {
        const char* name;
        std::chrono::milliseconds first, second;  // processor time at 0 s and at 10 s
        std::chrono::milliseconds window;
        Clock::duration askedAt;
        bool busy;
    };
    // The last growth is seen at 10 s. Asked at 16 s with a 5 s window, it is 6 s old, so the
    // process is idle. With a 10 s window, 10 s of watching is enough to call it idle; with a 30 s
    // window it is not.
    const Case cases[] = {
        {"still for longer than the window", 500ms, 500ms, 5s, 10s, false},
        {"grew at the second look, within the window", 500ms, 510ms, 5s, 10s, true},
        {"grew, but longer ago than the window", 500ms, 510ms, 5s, 16s, false},
        {"watched for less than the window", 500ms, 500ms, 30s, 10s, true},
        {"watched exactly as long as the window", 500ms, 500ms, 10s, 10s, false},
        {"less time than before: another process under the number", 500ms, 100ms, 5s, 10s, true},
    };
    for (const Case& c : cases) {
        ActivityTracker activity;
        activity.observe(7, c.first, kStart);
        activity.observe(7, c.second, kStart + 10s);
        EXPECT_EQ(activity.busyWithin(7, c.window, kStart + c.askedAt), c.busy) << c.name;
    }
    const ActivityTracker nobody;
    EXPECT_TRUE(nobody.busyWithin(7, 1s, kStart + 1h)) << "never watched: nothing says it was idle";
}

TEST(ActivityTracker, ForgetsProcessesThatWereNotSeenAgain) {
    ActivityTracker activity;
    activity.observe(1, 10ms, kStart);
    activity.observe(2, 10ms, kStart);
    activity.observe(1, 10ms, kStart + 20s);
    // Pid 2 was last seen at 0 s and is dropped. Pid 1, seen at 20 s, stays and has not grown in
    // 20 s.
    activity.forgetUnseenSince(kStart + 20s);
    EXPECT_FALSE(activity.busyWithin(1, 10s, kStart + 20s));
    EXPECT_TRUE(activity.busyWithin(2, 10s, kStart + 20s)) << "forgotten: unknown again";
}

TEST(TargetRules, PatternsSizeAndActivityInThatOrder) {
    ActivityTracker activity;
    activity.observe(10, 100ms, kStart);
    // It grew at the 9 s look, 1 s before now, which is within the 5 s idleFor.
    activity.observe(10, 900ms, kStart + 9s);  // busy
    activity.observe(11, 100ms, kStart);
    activity.observe(11, 100ms, kStart + 9s);  // idle
    const auto now = kStart + 10s;
    TargetRules rules;
    rules.exclude = {pattern("steam*"), pattern("*proxy.py*"), pattern("java")};
    rules.minimumResidentKb = 10 * 1024;
    rules.idleFor = 5s;
    struct Case {
        const char* name;
        std::uint32_t pid;
        const char* process;
        std::uint64_t residentKb;
        const char* commandLine;
        TargetVerdict verdict;
    };
    // Each verdict names the pattern and the field it matched. The excluded cases are large and
    // idle, so only the pattern can leave them alone, and a default verdict means the process is
    // trimmed. "java" has no wildcard, so it misses the kernel's name but matches the file name
    // taken from the command line.
    const Case cases[] = {
        {"by name", 11, "steamwebhelper", 99999, "", {LeftAloneBecause::Excluded, "steam*", "name"}},
        {"by command line", 11, "python3", 99999, "/usr/bin/python3 /srv/proxy.py --port 1",
         {LeftAloneBecause::Excluded, "*proxy.py*", "command line"}},
        {"by the program's file name, beyond the name the kernel keeps", 11, "java-long-name-", 99999,
         "/opt/jdk/bin/java -jar x.jar", {LeftAloneBecause::Excluded, "java", "program"}},
        {"by the program's file name, quoted as Windows quotes it", 11, "x", 99999,
         "\"C:\\Program Files\\jdk\\bin\\java\" -jar x.jar", {LeftAloneBecause::Excluded, "java", "program"}},
        {"too small", 11, "python3", 1024, "", {LeftAloneBecause::BelowMinimum}},
        {"busy", 10, "game", 99999, "", {LeftAloneBecause::Busy}},
        {"never watched counts as busy", 12, "game", 99999, "", {LeftAloneBecause::Busy}},
        {"trimmed", 11, "python3", 99999, "/usr/bin/python3 /srv/app.py", {}},
    };
    for (const Case& c : cases) {
        const std::string line = c.commandLine;
        const TargetCandidate candidate{.pid = c.pid,
                                        .name = c.process,
                                        .residentKb = c.residentKb,
                                        .commandLine = [line] { return std::optional<std::string>(line); }};
        EXPECT_EQ(judgeTarget(rules, candidate, activity, now), c.verdict) << c.name;
    }
}

TEST(TargetRules, TheCommandLineIsReadOnlyWhenAPatternNeedsIt) {
    int reads = 0;
    const TargetCandidate candidate{.pid = 1, .name = "steam", .residentKb = 5, .commandLine = [&reads] {
                                        ++reads;
                                        return std::optional<std::string>("steam -silent");
                                    }};
    const ActivityTracker activity;
    TargetRules rules;
    // With default rules this small, never-watched candidate is not left alone, and its command
    // line is not read.
    EXPECT_EQ(judgeTarget(rules, candidate, activity, kStart).because, LeftAloneBecause::NotLeftAlone);
    rules.exclude = {pattern("steam")};
    EXPECT_EQ(judgeTarget(rules, candidate, activity, kStart).because, LeftAloneBecause::Excluded);
    EXPECT_EQ(reads, 0) << "the name matched first";
    rules.exclude = {pattern("other")};
    // "other" misses the name, so the command line is read once for both the command-line and
    // program checks.
    EXPECT_EQ(judgeTarget(rules, candidate, activity, kStart).because, LeftAloneBecause::NotLeftAlone);
    EXPECT_EQ(reads, 1);
}

TEST(TargetRules, ProgramNames) {
    EXPECT_EQ(programName("/usr/bin/python3 -m x"), "python3");
    EXPECT_EQ(programName("python3"), "python3");
    // A quoted path keeps its spaces, and backslashes separate folders as slashes do.
    EXPECT_EQ(programName("\"C:\\Program Files\\app.exe\" -x"), "app.exe");
    EXPECT_EQ(programName("C:\\apps\\app.exe"), "app.exe");
    EXPECT_EQ(programName(""), "");
}

}  // namespace
}  // namespace qv
