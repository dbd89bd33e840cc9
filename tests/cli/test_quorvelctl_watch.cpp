#include "metrics_support.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "optimize/workload_child.h"

// The watch command and a whole trim pass trim every process they may, the
// other tests' children too, so they run alone (RUN_SERIAL).

namespace qv::test {
namespace {

TEST_F(Quorvelctl, WatchRunsPassesAndEndsCleanlyOnSigterm) {
    // Every trigger runs its pass here: on a busy machine the brake would
    // skip some (the brake has a test of its own below).
    Child watch({QUORVELCTL, "watch", "--interval", "0.02", "--quiet", "--no-brake"}, env());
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

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

/// Each counter of `later` is at least what it was in `earlier`.
void expectCountersGrew(const ParsedMetrics& earlier, const ParsedMetrics& later) {
    for (const char* counter : kCounterSamples) {
        ASSERT_TRUE(later.samples.contains(counter)) << counter << " missing: " << later.samples;
        EXPECT_GE(later.value(counter), earlier.value(counter)) << counter;
    }
}

/// A child that reads its file pages again and again: what a pass takes of
/// it comes straight back.
struct Toucher {
    std::string file = std::string(QUORVEL_SCRATCH_DIR) + "/toucher-" + std::to_string(::getpid()) + ".bin";
    std::optional<WorkloadChild> child;
    static constexpr std::uint64_t kFileMiB = 128;

    bool start() {
        if (!writeDataFile(file, kFileMiB)) return false;
        child.emplace(QUORVEL_WORKLOAD, file, 0, kFileMiB, 0, 1, std::nullopt, WorkloadActivity::Touching);
        return child->waitReady(std::chrono::seconds(60));
    }
    ~Toucher() {
        child.reset();
        ::unlink(file.c_str());
    }
};

TEST_F(Quorvelctl, WatchBrakesWhileAChildTouchesItsPagesAndItsMetricsFileParsesWithCountersGrowing) {
    if (!holdsFileBackedPages(QUORVEL_SCRATCH_DIR)) GTEST_SKIP() << "the scratch folder is tmpfs: no file pages";
    Toucher toucher;
    ASSERT_TRUE(toucher.start());
    const fs::path file = config / "quorvel.prom";
    Child watch({QUORVELCTL, "watch", "--interval", "0.02", "--metrics-file", file.string(), "--quiet"}, env());
    std::vector<ParsedMetrics> reads;
    // Each skip is reported; the file is rewritten after each one.
    for (std::size_t skips = 1; skips <= 3; ++skips) {
        ASSERT_TRUE(watch.readUntil([&](const std::string& out) { return occurrences(out, "brake: pass skipped") >= skips; }))
            << watch.out << watch.err;
        reads.push_back(parseMetrics("prometheus", file.string()));
        ASSERT_TRUE(reads.back().parsed) << reads.back().error;
    }
    kill(watch.pid(), SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.err;
    EXPECT_NE(watch.out.find("MiB the last pass removed came back ("), std::string::npos) << watch.out;
    EXPECT_NE(watch.out.find("brake: pass skipped while cooling down"), std::string::npos) << watch.out;
    for (std::size_t i = 1; i < reads.size(); ++i) expectCountersGrew(reads[i - 1], reads[i]);
    EXPECT_GE(reads.back().value("quorvel_passes_skipped_by_brake_total"), 2);
    EXPECT_GE(reads.back().value("quorvel_passes_total"), 1);
    EXPECT_GT(reads.back().value("quorvel_came_back_bytes_total"), 0);
    EXPECT_EQ(reads.back().samples["quorvel_passes_skipped_by_brake_total"]["type"], "counter");
}

TEST_F(Quorvelctl, WatchWritesOpenMetricsThatParseAfterEveryPass) {
    const fs::path file = config / "quorvel.om";
    Child watch({QUORVELCTL, "watch", "--interval", "0.01", "--no-brake", "--metrics-file", file.string(),
                 "--metrics-format", "openmetrics", "--quiet"},
                env());
    const std::string prefix = "自动内存优化功能－本次共计释放内存： ";
    std::vector<ParsedMetrics> reads;
    for (std::size_t passes = 1; passes <= 2; ++passes) {
        ASSERT_TRUE(watch.readUntil([&](const std::string& out) { return occurrences(out, prefix) >= passes; }))
            << watch.out << watch.err;
        reads.push_back(parseMetrics("openmetrics", file.string()));
        ASSERT_TRUE(reads.back().parsed) << reads.back().error;
    }
    kill(watch.pid(), SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.err;
    expectCountersGrew(reads[0], reads[1]);
    EXPECT_GE(reads[1].value("quorvel_passes_total"), 2);
}

}  // namespace
}  // namespace qv::test
