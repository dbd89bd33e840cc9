#include "cli_support.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

// The watch command and a whole trim pass trim every process they may, the
// other tests' children too, so they run alone (RUN_SERIAL).

namespace qv::test {
namespace {

TEST_F(Quorvelctl, WatchRunsPassesAndEndsCleanlyOnSigterm) {
    Child watch({QUORVELCTL, "watch", "--interval", "0.02", "--quiet"}, env());
    const std::string prefix = "自动内存优化功能－本次共计释放内存： ";
    const auto passes = [&](const std::string& out) {
        std::size_t count = 0;
        for (auto at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) ++count;
        return count;
    };
    ASSERT_TRUE(watch.readUntil([&](const std::string& out) { return passes(out) >= 2; }))
        << watch.out << watch.err;
    kill(watch.pid(), SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.err;
    EXPECT_EQ(watch.out.rfind("内存自动优化功能,默认策略为间隙优化! ", 0), 0u);
}

// Any user may name a process with bytes of no encoding; the report of a
// whole pass must still be valid JSON, with the exact bytes beside the name.
TEST_F(Quorvelctl, TrimJsonOfEveryProcessStaysValidWhileANameIsNoText) {
    const std::string name = "x\xff\xfey";
    const fs::path link = config / name;
    fs::create_symlink(QUORVEL_WORKLOAD, link);
    const fs::path data = config / "data";
    std::ofstream(data) << std::string(1 << 20, 'q');
    Child named({link.string(), data.string(), "0", "1", "0"});
    ASSERT_TRUE(named.readUntil([](const std::string& out) { return out == "ready\n"; })) << named.err;

    const auto result = run({"trim", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);  // throws on anything but valid JSON
    bool found = false;
    for (const auto& process : report["processes"]) {
        if (process["pid"] != named.pid()) continue;
        found = true;
        EXPECT_EQ(process["name"], "x\xef\xbf\xbd\xef\xbf\xbdy");
        EXPECT_EQ(process["name_bytes"], "78fffe79");
    }
    EXPECT_TRUE(found) << "the named process is not in the report";
}

}  // namespace
}  // namespace qv::test
