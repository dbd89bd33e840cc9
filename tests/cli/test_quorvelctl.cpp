/*
 * Runs the built quorvelctl binary end to end through the Quorvelctl fixture. run() returns the
 * exit code, standard output and standard error, and a Child started with env() gives the same
 * after wait(). config is the folder under which the tool's store (Quorvel1.0/settings.db) and its
 * autostart entries appear. The tests cover the status figures, trimming a Workload child, GBK
 * names in the reg store, DWORD parsing and bounds, a corrupt or read-only store, autostart
 * entries and argument errors. Usage errors exit 2 with one line on standard error and nothing on
 * standard output, while failed work exits 1, and tests that must switch user need root and
 * /usr/bin/setpriv.
 */
#include "cli_support.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST_F(Quorvelctl, StatusJsonAgreesWithMeminfo) {
    const auto result = run({"status", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto figures = nlohmann::json::parse(result.out);
    // MemTotal in kB becomes bytes, then whole MiB by shifting 20 bits: 8000000 kB gives
    // 8192000000 bytes, which gives 7812 MiB, printed as "7812  M" with two spaces.
    const std::uint64_t totalMb = (memTotalKb() * 1024) >> 20;
    EXPECT_EQ(figures["total_physical"], std::to_string(totalMb) + "  M");
    const std::string used = figures["used_physical"];
    // At least one digit plus the "  M" suffix. stoull reads the leading digits and stops at the
    // space.
    ASSERT_GE(used.size(), 4u);
    EXPECT_EQ(used.substr(used.size() - 3), "  M");
    EXPECT_LT(std::stoull(used), totalMb);
    const std::string cpu = figures["cpu"];
    EXPECT_EQ(cpu.substr(cpu.size() - 2), " %");
    // stoi reads the number before " %", so "37 %" gives 37, which must lie within 0..100.
    const int load = std::stoi(cpu);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

TEST_F(Quorvelctl, TrimPidReportsTheChildTrimmed) {
    Workload workload("trim");
    ASSERT_TRUE(workload.ready());
    const auto result = run({"trim", "--json", "--pid", std::to_string(workload.child->pid())});
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const auto report = nlohmann::json::parse(result.out);
    const std::string status = report["status"];
    // rfind(prefix, 0) == 0 is a starts-with test: the status line opens with the fixed prefix and
    // ends in " MB".
    EXPECT_EQ(status.rfind("自动内存优化功能－本次共计释放内存： ", 0), 0u) << status;
    EXPECT_EQ(status.substr(status.size() - 3), " MB");
    // Only the one --pid target appears in the report.
    ASSERT_EQ(report["processes"].size(), 1u);
    const auto& p = report["processes"][0];
    EXPECT_EQ(p["pid"], workload.child->pid());
    EXPECT_EQ(p["outcome"], "trimmed");
    // The child held more than 30 MiB (30720 kB) resident and must lose more than 16 MiB (16384
    // kB) of it.
    EXPECT_GT(p["rss_before_kb"].get<std::uint64_t>(), 30u * 1024);
    EXPECT_LT(p["rss_after_kb"].get<std::uint64_t>(), p["rss_before_kb"].get<std::uint64_t>() - 16 * 1024);
}

TEST_F(Quorvelctl, TrimByAPlainUserIsRefusedForRootsChild) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a child a plain user may not touch";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    Workload workload("refused");
    ASSERT_TRUE(workload.ready());
    // Root starts the child, then setpriv runs the tool as uid and gid 65534 with no supplementary
    // groups and no inheritable capabilities, so the tool may not touch root's process.
    Child plain({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                 "--inh-caps=-all", QUORVELCTL, "trim", "--json", "--pid",
                 std::to_string(workload.child->pid())},
                env());
    const int code = plain.wait();
    ASSERT_NE(plain.out, "") << plain.err;
    const auto report = nlohmann::json::parse(plain.out);
    // The report still goes to standard output even though the exit code is 1.
    EXPECT_EQ(code, 1);  // asked for one process, none trimmed
    EXPECT_EQ(report["processes"][0]["outcome"], "refused: no permission");
}

TEST_F(Quorvelctl, RegRoundTripsGbkNames) {
    const std::string path = "Software\\Microsoft\\VUruvi\\皮肤模块\\Aero特效";
    ASSERT_EQ(run({"reg", "set", "3", path, "--dword", "1"}).code, 0);
    // A value set under root "3" is read back under "HKCU" with its ASCII letters in lower case,
    // so both names reach the same root and lookups ignore ASCII case. The list below still gives
    // the name as written.
    auto got = run({"reg", "get", "HKCU", "software\\microsoft\\vuruvi\\皮肤模块\\aero特效"});
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(got.out, "REG_DWORD 1\n");
    ASSERT_EQ(run({"reg", "set", "3", "Software\\说明\\文字", "--sz", "中文 text"}).code, 0);
    got = run({"reg", "get", "3", "Software\\说明\\文字"});
    EXPECT_EQ(got.out, "REG_SZ 中文 text\n");
    const auto listed = run({"reg", "list", "3", "Software\\Microsoft\\VUruvi\\皮肤模块"});
    EXPECT_EQ(listed.out, "Aero特效 REG_DWORD 1\n");
    EXPECT_EQ(run({"reg", "delete", "3", path}).code, 0);
    // Once deleted, a get finds nothing and exits 1, not with the usage code 2.
    EXPECT_EQ(run({"reg", "get", "3", path}).code, 1);
}

TEST_F(Quorvelctl, DwordIsReadAsDecimalWhateverItsLeadingZeros) {
    // Each pair is the typed text and what get prints. Leading zeros never mean octal, and the
    // value prints as a signed 32-bit number, so 4294967295 (2^32 − 1) shows as -1 while
    // -2147483648 shows unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"010", "10"}, {"-0", "0"}, {"007", "7"}, {"4294967295", "-1"}, {"-2147483648", "-2147483648"},
    };
    for (const auto& [typed, stored] : cases) {
        // "Software\\n" is the value n under the key Software, not a newline, and every case
        // overwrites that one value.
        const auto set = run({"reg", "set", "3", "Software\\n", "--dword", typed});
        ASSERT_EQ(set.code, 0) << typed << ": " << set.err;
        EXPECT_EQ(run({"reg", "get", "3", "Software\\n"}).out, std::string("REG_DWORD ") + stored + "\n")
            << typed;
    }
}

/// Exit code 2, nothing on standard output, one line on standard error.
void expectOneLineUsageError(const Quorvelctl::Result& result, const std::string& what) {
    EXPECT_EQ(result.code, 2) << what << ": " << result.err;
    EXPECT_EQ(result.out, "") << what;
    ASSERT_FALSE(result.err.empty()) << what;
    // The first newline sits at the last character, so there is exactly one line and it is ended.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << what << ": " << result.err;
}

// Joins depth copies of name with backslashes: pathOf("k", 3) is "k\\k\\k", and a depth of 0 or 1
// gives the name alone.
std::string pathOf(const std::string& name, std::size_t depth) {
    std::string path = name;
    for (std::size_t i = 1; i < depth; ++i) path += "\\" + name;
    return path;
}

TEST_F(Quorvelctl, PathsBeyondTheStoresBoundsAreRefusedInOneLine) {
    // Each path breaks one bound: an 80 KB key name, a 256-character key name, 513 keys before the
    // value V, a 16384-character value name, or an empty key name between two backslashes. Both
    // set and get must refuse each one as a usage error.
    const std::pair<const char*, std::string> cases[] = {
        {"80 KB in one key name", "Software\\" + std::string(80 * 1024, 'k') + "\\V"},
        {"key name of 256 characters", "Software\\" + std::string(256, 'k') + "\\V"},
        {"513 keys deep", pathOf("k", 513) + "\\V"},
        {"value name of 16384 characters", "Software\\" + std::string(16384, 'v')},
        {"a doubled backslash", "Software\\\\V"},
    };
    for (const auto& [what, path] : cases) {
        expectOneLineUsageError(run({"reg", "set", "3", path, "--dword", "1"}), what);
        expectOneLineUsageError(run({"reg", "get", "3", path}), what);
    }
    // No refused command may create the store folder. After this comes the deepest path that is
    // accepted: 512 keys of 200 characters plus V, that is 512 × 200 + 511 separators + 2 = 102913
    // characters.
    EXPECT_FALSE(fs::exists(config / "Quorvel1.0")) << "the store was never touched";
    // 512 names of 255 characters would be more than one argument may hold.
    EXPECT_EQ(run({"reg", "set", "3", pathOf(std::string(200, 'k'), 512) + "\\V", "--dword", "1"}).code, 0)
        << "a key as deep as the bounds allow, with long names";
}

TEST_F(Quorvelctl, TextsWithoutAGbkSpellingAreRefusedNotReplaced) {
    // Each list holds text that GBK cannot spell or that is not UTF-8: an emoji as a REG_SZ value,
    // key names ending in byte 0xff or 0xfe, an emoji as a key name, and an emoji in the autostart
    // --program path.
    const std::vector<std::string> cases[] = {
        {"reg", "set", "3", "Software\\V", "--sz", "\xf0\x9f\x98\x80"},  // U+1F600
        {"reg", "set", "3", "Software\\U\xff", "--dword", "1"},           // no UTF-8 at all
        {"reg", "set", "3", "Software\\U\xfe", "--dword", "2"},
        {"reg", "set", "3", "Software\\\xf0\x9f\x98\x80\\V", "--dword", "3"},
        {"autostart", "--program", "/opt/\xf0\x9f\x98\x80/quorvel", "on"},
    };
    // args[3] only labels a failure: it is the path for the reg cases and "on" for autostart.
    for (const auto& args : cases) expectOneLineUsageError(run(args), args[3]);
    EXPECT_FALSE(fs::exists(config / "Quorvel1.0"));
    EXPECT_FALSE(fs::exists(config / "autostart"));
}

/// What the store says about itself when its file is broken: one line, on
/// every command, naming the file and why.
TEST_F(Quorvelctl, EachCommandOnACorruptStoreSaysSoInOneLine) {
    fs::create_directories(config / "Quorvel1.0");
    // settings.db holds 8192 'Z' bytes, which every command must report as corrupt before doing
    // anything else.
    std::ofstream(config / "Quorvel1.0" / "settings.db") << std::string(8192, 'Z');
    const std::vector<std::string> cases[] = {
        {"reg", "set", "3", "Software\\V", "--dword", "1"},
        {"reg", "set", "3", "Software\\V", "--sz", "text"},
        {"reg", "get", "3", "Software\\V"},
        {"reg", "list", "3", "Software"},
        {"reg", "delete", "3", "Software\\V"},
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        // A broken store gives exit 1, the failure code, for reads as well as writes, and never
        // the usage code 2.
        EXPECT_EQ(result.code, 1) << args[1];
        ASSERT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << args[1] << ": " << result.err;
        EXPECT_NE(result.err.find("settings.db: it is corrupt"), std::string::npos) << result.err;
    }
}

TEST_F(Quorvelctl, AReadOnlyStoreStillReadsAndAWriteSaysWhyInOneLine) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the store to an unprivileged user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    // The value is written as root first, so the store exists before its owner changes.
    ASSERT_EQ(run({"reg", "set", "3", "Software\\V", "--dword", "7"}).code, 0);
    for (const auto& entry : fs::recursive_directory_iterator(config)) ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
    // recursive_directory_iterator does not yield its starting folder, so config itself is handed
    // to uid and gid 65534 separately.
    ASSERT_EQ(chown(config.c_str(), 65534, 65534), 0);
    fs::permissions(config / "Quorvel1.0" / "settings.db", fs::perms::owner_read);
    // The file becomes readable only, and the folder readable and searchable but not writable, so
    // nothing can be written beside settings.db either.
    fs::permissions(config / "Quorvel1.0", fs::perms::owner_read | fs::perms::owner_exec);
    // Runs the tool as uid and gid 65534 through setpriv and returns the same Result shape as
    // run().
    const auto asPlainUser = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QUORVELCTL});
        Child child(args, env());
        const int code = child.wait();
        return Result{code, child.out, child.err};
    };
    const auto got = asPlainUser({"reg", "get", "3", "Software\\V"});
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(got.out, "REG_DWORD 7\n");
    const auto set = asPlainUser({"reg", "set", "3", "Software\\V", "--dword", "8"});
    EXPECT_EQ(set.code, 1);
    EXPECT_EQ(std::count(set.err.begin(), set.err.end(), '\n'), 1) << set.err;
    EXPECT_NE(set.err.find("it is read-only"), std::string::npos) << set.err;
    // The refused write must leave the stored 7 intact.
    EXPECT_EQ(asPlainUser({"reg", "get", "3", "Software\\V"}).out, "REG_DWORD 7\n") << "nothing lost";
}

// Installed in a folder whose name GBK cannot spell, the entry still names
// the program beside this tool byte for byte.
TEST_F(Quorvelctl, AutostartNamesTheProgramBesideItExactlyWhateverItsFolder) {
    // The folder name holds a character GBK lacks. The copy runs with no --program, so the entry
    // must name quorvel in the copy's own folder byte for byte, even though an explicit --program
    // with such a character is refused above.
    const fs::path folder = config / "\xe7\xa8\x8b\xe5\xba\x8f\xf0\x9f\x98\x80";  // 程序😀
    fs::create_directories(folder);
    fs::copy_file(QUORVELCTL, folder / "quorvelctl");
    Child child({(folder / "quorvelctl").string(), "autostart", "on"}, env());
    ASSERT_EQ(child.wait(), 0) << child.err;
    std::ifstream entry(config / "autostart" / "Quorvel1.0.desktop");
    const std::string text(std::istreambuf_iterator<char>(entry), {});
    // Newlines on both sides make the whole Exec line match exactly.
    EXPECT_NE(text.find("\nExec=" + (folder / "quorvel").string() + "\n"), std::string::npos) << text;
}

TEST_F(Quorvelctl, AutostartFollowsTheEntry) {
    // A fresh config starts off. "on" with a --program path containing a space writes
    // Quorvel1.0.desktop under config/autostart, "off" deletes it, and status follows whether that
    // entry exists.
    EXPECT_EQ(run({"autostart", "status"}).out, "off\n");
    const auto on = run({"autostart", "--program", "/opt/my apps/quorvel", "on"});
    EXPECT_EQ(on.code, 0);
    EXPECT_EQ(on.out, "信息： 开机自动优化设置成功！\n");
    EXPECT_TRUE(fs::exists(config / "autostart" / "Quorvel1.0.desktop"));
    EXPECT_EQ(run({"autostart", "status"}).out, "on\n");
    EXPECT_EQ(run({"autostart", "off"}).out, "信息： 开机自动优化成功取消！\n");
    EXPECT_FALSE(fs::exists(config / "autostart" / "Quorvel1.0.desktop"));
}

TEST_F(Quorvelctl, BadArgumentsGiveOneLineAndExitCodeTwo) {
    // Cases include no command, an unknown command, non-numeric or negative numbers, --interval
    // together with --threshold, reg set without a type, the unknown root 7, --follow of -1, nan
    // or inf, and a hex DWORD. They also include a DWORD of 4294967296, one past the largest
    // accepted above, a DWORD in exponent form and an unknown autostart action.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"watch", "--interval", "x"},
        {"watch", "--interval", "1", "--threshold", "2"},
        {"watch", "--threshold", "-5"},
        {"reg", "set", "3", "a"},
        {"reg", "get", "7", "a"},
        {"trim", "--pid", "abc"},
        {"trim", "--follow", "-1"},
        {"trim", "--follow", "nan"},
        {"trim", "--follow", "inf"},
        {"reg", "set", "3", "a", "--dword", "0x10"},
        {"reg", "set", "3", "a", "--dword", "4294967296"},
        {"reg", "set", "3", "a", "--dword", "1e3"},
        {"autostart", "maybe"},
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        std::string joined;
        // The joined arguments label each failure.
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(result.code, 2) << joined;
        EXPECT_EQ(result.out, "") << joined;
        ASSERT_FALSE(result.err.empty()) << joined;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << joined << ": " << result.err;
    }
}

TEST_F(Quorvelctl, VersionIsTheProgramsRecord) {
    const auto result = run({"--version"});
    EXPECT_EQ(result.code, 0);
    // The whole version line must match exactly, program name, four-part version and name in
    // parentheses.
    EXPECT_EQ(result.out, "Quorvel1.0 1.0.0.0 (Veldrin)\n");
}

}  // namespace
}  // namespace qv::test
