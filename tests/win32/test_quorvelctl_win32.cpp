/*
 * Runs the real quorvelctl.exe as a child process and checks its status, registry, autostart,
 * trim, metrics and watch commands by exit code, printed text and JSON. For the registry commands
 * it also reads the registry directly. Each test stands alone, and the registry tests undo what
 * they set once their checks pass.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/conversions.h"
#include "win32_support.h"

// quorvelctl.exe as a user runs it: a child process with its output in pipes.

namespace qv {
namespace {

test::ProgramRun quorvelctl(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    // The program's path goes first, as the child's argv[0].
    arguments.insert(arguments.begin(), QV_QUORVELCTL);
    return test::runProgram(arguments, environment);
}

TEST(QuorvelctlExe, StatusGivesTheSixFiguresWithTheMachinesMemory) {
    const auto run = quorvelctl({"status", "--json"});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto figures = nlohmann::json::parse(run.out);
    for (const char* key : {"cpu", "memory_load", "total_physical", "used_physical", "total_virtual", "used_virtual"})
        EXPECT_TRUE(figures.contains(key)) << key;
    // hostMemTotalKb gives kilobytes, so a host with 8 388 608 kB must report 8192 megabytes;
    // without a host figure only the keys and the suffix are checked.
    if (const auto hostKb = test::hostMemTotalKb()) {
        EXPECT_EQ(TextToInteger(figures["total_physical"].get<std::string>()),
                  static_cast<std::int32_t>(*hostKb / 1024));
    }
    // The figure must end in two spaces and an M.
    EXPECT_EQ(figures["total_physical"].get<std::string>().substr(figures["total_physical"].get<std::string>().size() - 3),
              "  M");
}

TEST(QuorvelctlExe, AChineseKeyNameRoundTripsAndTheSystemSpellsItInChinese) {
    const std::string path = "Software\\Microsoft\\VUruvi\\皮肤模块\\SkinID";
    ASSERT_EQ(quorvelctl({"reg", "set", "HKCU", path, "--dword", "29"}).exitCode, 0u);
    const auto got = quorvelctl({"reg", "get", "HKCU", path});
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, "REG_DWORD 29\n");
    HKEY key = nullptr;
    // The key is opened through the wide API with the path converted from UTF-8, so a match shows
    // that the tool stored the name as those characters and not as their bytes.
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, test::wide("Software\\Microsoft\\VUruvi\\皮肤模块").c_str(), 0,
                              KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(::RegQueryValueExW(key, L"SkinID", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 29u);
    ::RegCloseKey(key);
    EXPECT_EQ(quorvelctl({"reg", "delete", "HKCU", path}).exitCode, 0u);
}

TEST(QuorvelctlExe, AutostartWritesTheMachinesRunValue) {
    ASSERT_EQ(quorvelctl({"autostart", "--program", "C:\\Apps\\quorvel.exe", "on"}).exitCode, 0u);
    EXPECT_EQ(quorvelctl({"autostart", "status"}).out, "on\n");
    wchar_t stored[MAX_PATH] = {};
    // RegGetValueW takes the buffer size in bytes, not in characters.
    DWORD size = sizeof stored;
    EXPECT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"software\\microsoft\\windows\\CurrentVersion\\Run", L"Quorvel1.0",
                             RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(test::utf8(stored), "C:\\Apps\\quorvel.exe");
    ASSERT_EQ(quorvelctl({"autostart", "off"}).exitCode, 0u);
    EXPECT_EQ(quorvelctl({"autostart", "status"}).out, "off\n");
}

TEST(QuorvelctlExe, ATrimReportsEveryProcessOfThePrefixInValidJson) {
    const auto run = quorvelctl({"trim", "--json"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto report = nlohmann::json::parse(run.out);
    // rfind from position 0 can only match at the start, so this checks that the status begins
    // with the fixed prefix.
    EXPECT_EQ(report["status"].get<std::string>().rfind("自动内存优化功能－本次共计释放内存： ", 0), 0u);
    EXPECT_GT(report["processes"].size(), 0u);
    bool self = false;
    // The tool is itself a running process of the prefix, so a full listing must include it.
    for (const auto& p : report["processes"]) self = self || p["name"] == "quorvelctl.exe";
    EXPECT_TRUE(self) << "the tool lists and trims itself too";
}

// Windows splits no working set by kind and counts no refaults: the report
// says so instead of guessing.
TEST(QuorvelctlExe, TheAccountGivesResidentSizesAndSaysThereAreNoKinds) {
    const auto run = quorvelctl({"trim", "--json"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto report = nlohmann::json::parse(run.out);
    for (const auto& p : report["processes"]) EXPECT_FALSE(p.contains("removed_kb")) << p;
    EXPECT_FALSE(report["totals"].contains("removed_kb"));
    EXPECT_TRUE(report["memory"].contains("mem_available_change_kb"));
    EXPECT_TRUE(report["swap"].contains("present")) << "the page file";
    bool said = false;
    for (const auto& note : report["notes"]) said = said || note.get<std::string>().find("by kind") != std::string::npos;
    EXPECT_TRUE(said) << report["notes"];
}

TEST(QuorvelctlExe, ExcludeByNameOrCommandLineAndDryRun) {
    const auto excluded = quorvelctl({"trim", "--json", "--exclude", "quorvelctl.exe"});
    ASSERT_EQ(excluded.exitCode, 0u) << excluded.err;
    bool leftAlone = false;
    const auto excludedReport = nlohmann::json::parse(excluded.out);
    for (const auto& p : excludedReport["processes"]) {
        if (p["name"] != "quorvelctl.exe") continue;
        // The last quorvelctl.exe entry decides, and it must be both untouched and matched by
        // name.
        leftAlone = p["outcome"] == "left alone" && p["matched"] == "name";
    }
    EXPECT_TRUE(leftAlone) << excluded.out;

    // The pattern matches the tool's own command line, which contains --exclude, so its entry must
    // report a command line match.
    const auto byLine = quorvelctl({"trim", "--json", "--exclude", "*--exclude*"});
    ASSERT_EQ(byLine.exitCode, 0u) << byLine.err;
    bool byCommandLine = false;
    const auto byLineReport = nlohmann::json::parse(byLine.out);
    for (const auto& p : byLineReport["processes"]) {
        if (p["name"] == "quorvelctl.exe") byCommandLine = p["matched"] == "command line";
    }
    EXPECT_TRUE(byCommandLine) << byLine.out;

    const auto dry = quorvelctl({"trim", "--json", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0u) << dry.err;
    const auto report = nlohmann::json::parse(dry.out);
    EXPECT_EQ(report["dry_run"], true);
    EXPECT_EQ(report["status"], "dry run: nothing was paged out");
    // A dry run still measures, so the total it would remove must be positive.
    EXPECT_GT(report["totals"]["would_remove_total_kb"].get<std::uint64_t>(), 0u);
}

TEST(QuorvelctlExe, OpenMetricsLeaveOutWhatWindowsDoesNotTell) {
    const auto run = quorvelctl({"status", "--format", "openmetrics"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_TRUE(run.out.ends_with("# EOF\n")) << run.out;
    // The newlines on both sides make this match a whole line, so a line that only ends in this
    // text does not count.
    EXPECT_NE(run.out.find("\nquorvel_passes_total 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nquorvel_physical_memory_total_bytes "), std::string::npos) << run.out;
    for (const char* absent : {"by_kind", "came_back", "pressure"}) EXPECT_EQ(run.out.find(absent), std::string::npos) << absent;
}

TEST(QuorvelctlExe, PressureAndTheBrakeSayOnceTheyCannotWorkHere) {
    // The metrics file in a folder that is not there ends the watch at once.
    const auto run = quorvelctl({"watch", "--pressure", "10", "--metrics-file", "Q:\\no\\such\\folder\\q.prom"});
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_NE(run.err.find("--pressure cannot trigger"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the brake needs the kernel's refault counts"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot write the metrics file"), std::string::npos) << run.err;
}

TEST(QuorvelctlExe, BadArgumentsGiveOneLineAndExitCodeTwo) {
    const auto run = quorvelctl({"reg", "get", "HKXX", "Software\\x"});
    EXPECT_EQ(run.exitCode, 2u);
    // Exactly one newline in the error output means a single line of complaint.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
}  // namespace qv
