#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/conversions.h"
#include "win32_support.h"

// quorvelctl.exe as a user runs it: a child process with its output in pipes.

namespace qv {
namespace {

test::ProgramRun quorvelctl(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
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
    if (const auto hostKb = test::hostMemTotalKb()) {
        EXPECT_EQ(TextToInteger(figures["total_physical"].get<std::string>()),
                  static_cast<std::int32_t>(*hostKb / 1024));
    }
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
    EXPECT_EQ(report["status"].get<std::string>().rfind("自动内存优化功能－本次共计释放内存： ", 0), 0u);
    EXPECT_GT(report["processes"].size(), 0u);
    bool self = false;
    for (const auto& p : report["processes"]) self = self || p["name"] == "quorvelctl.exe";
    EXPECT_TRUE(self) << "the tool lists and trims itself too";
}

TEST(QuorvelctlExe, BadArgumentsGiveOneLineAndExitCodeTwo) {
    const auto run = quorvelctl({"reg", "get", "HKXX", "Software\\x"});
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
}  // namespace qv
