/*
 * Runs quorvelctl's status and watch commands and checks what they give to monitoring. Status
 * output in both the openmetrics and prometheus formats must parse with parseMetrics. A watch's
 * metrics file must replace a symlink at its name, get mode 0644, and fail with one error line
 * when it cannot be written. The JSON event stream and the choice between pressure and interval
 * strategies are also checked. Every watch runs with --dry-run; watches started as a Child are
 * ended with SIGTERM once the awaited output arrives and must then exit 0.
 */
#include "metrics_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// The figures in the formats monitoring systems read, parsed by the
// Prometheus client's own parsers; and the metrics file written by its
// fixed name. The watches here run dry: they page nothing out.

namespace qv::test {
namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which
// compares unequal to any expected content.
std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST_F(Quorvelctl, StatusInBothTextFormatsParses) {
    const std::pair<const char*, const char*> formats[] = {{"openmetrics", "openmetrics"}, {"prometheus", "prometheus"}};
    for (const auto& [option, parser] : formats) {
        const auto result = run({"status", "--format", option});
        ASSERT_EQ(result.code, 0) << result.err;
        // The output is saved because parseMetrics is handed a path rather than a string; each
        // format gets its own file name under the fixture's config folder.
        const fs::path saved = config / (std::string(option) + ".txt");
        std::ofstream(saved, std::ios::binary) << result.out;
        const auto metrics = parseMetrics(parser, saved.string());
        ASSERT_TRUE(metrics.parsed) << option << ": " << metrics.error << "\n" << result.out;
        const double total = metrics.value("quorvel_physical_memory_total_bytes");
        // Both sides are cut to whole MiB by the shift: with memTotalKb() at 16384000, 16384000 *
        // 1024 = 16777216000 bytes and >> 20 gives 16000, so any reported total from 16000 MiB up
        // to just under 16001 MiB passes.
        EXPECT_EQ(static_cast<std::uint64_t>(total) >> 20, (memTotalKb() * 1024) >> 20) << option;
        EXPECT_EQ(metrics.value("quorvel_passes_total"), 0) << option << ": no pass has run";
        // Besides its value, each sample carries fields such as its type, which must read counter
        // in both formats.
        EXPECT_EQ(metrics.samples["quorvel_passes_total"]["type"], "counter") << option;
    }
}

TEST_F(Quorvelctl, TheMetricsFileReplacesALinkAtItsNameAndNeverWritesThroughIt) {
    const fs::path victim = config / "victim";
    std::ofstream(victim) << "untouched";
    const fs::path file = config / "quorvel.prom";
    // The metrics file's name is a symlink to victim, so a write that followed the link would
    // change victim's content.
    fs::create_symlink(victim, file);
    Child watch({QUORVELCTL, "watch", "--dry-run", "--quiet", "--metrics-file", file.string()}, env());
    // The first figures are written right after the first line.
    ASSERT_TRUE(watch.readUntil([](const std::string& out) { return out.find('\n') != std::string::npos; }))
        << watch.err;
    // Stopped only after the awaited output has arrived, so the file has been written at least
    // once; SIGTERM must still end the watch with status 0.
    kill(watch.pid(), SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.err;
    EXPECT_EQ(slurp(victim), "untouched");
    // symlink_status does not follow links, so a regular file here means the link itself was
    // swapped for a file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the link itself was replaced";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the permission bits are compared; 0644 lets other users read the file.
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "others (node_exporter) read it";
    const auto metrics = parseMetrics("prometheus", file.string());
    EXPECT_TRUE(metrics.parsed) << metrics.error;
}

TEST_F(Quorvelctl, AMetricsFileThatCannotBeWrittenEndsTheWatchWithOneLine) {
    const fs::path folder = config / "a-folder";
    fs::create_directories(folder);
    // One path is an existing directory, the other has a missing parent folder; each must fail
    // with the system's error text for its cause.
    const std::pair<std::string, const char*> cases[] = {
        {folder.string(), "Is a directory"},
        {(config / "missing" / "quorvel.prom").string(), "No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        const auto result = run({"watch", "--dry-run", "--quiet", "--metrics-file", path});
        EXPECT_EQ(result.code, 1) << path;
        // Exactly one newline in stderr: the failure is a single line and nothing else is printed
        // there.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find("cannot write the metrics file " + path + ": " + reason), std::string::npos)
            << result.err;
    }
    // A failed write must not remove or replace the directory that stood at the path.
    EXPECT_TRUE(fs::is_directory(folder)) << "the folder stays";
}

TEST_F(Quorvelctl, AJsonWatchPrintsOneObjectALineForEachEvent) {
    Child watch({QUORVELCTL, "watch", "--json", "--quiet", "--dry-run", "--interval", "0.01"}, env());
    // Waits for a pass event and for the output to end in a newline, so the last line read back is
    // whole and parses.
    ASSERT_TRUE(watch.readUntil([](const std::string& out) { return out.find("\"event\":\"pass\"") != std::string::npos &&
                                                                    out.back() == '\n'; }))
        << watch.out << watch.err;
    kill(watch.pid(), SIGTERM);
    EXPECT_EQ(watch.wait(), 0);
    std::istringstream lines(watch.out);
    std::string line;
    // The first line must be the started event, which describes the watch before any pass.
    std::getline(lines, line);
    const auto started = nlohmann::json::parse(line);
    EXPECT_EQ(started["event"], "started");
    EXPECT_EQ(started["strategy"], "interval");
    EXPECT_EQ(started["dry_run"], true);
    EXPECT_TRUE(started["brake"].is_null()) << "a dry run removes nothing to brake for";
    while (std::getline(lines, line)) {
        const auto event = nlohmann::json::parse(line);  // throws on anything but one valid object
        // Events other than pass are only checked to be valid JSON objects; each pass must name
        // the interval trigger, the dry run and at least one process.
        if (event["event"] != "pass") continue;
        EXPECT_EQ(event["trigger"], "interval");
        EXPECT_EQ(event["dry_run"], true);
        EXPECT_GT(event["processes"].size(), 0u);
    }
}

TEST_F(Quorvelctl, PressureIsTheStrategyWherePsiIsReadAndTheIntervalStaysWhereNot) {
    Child watch({QUORVELCTL, "watch", "--json", "--quiet", "--dry-run", "--pressure", "50"}, env());
    ASSERT_TRUE(watch.readUntil([](const std::string& out) { return out.find('\n') != std::string::npos; }))
        << watch.err;
    kill(watch.pid(), SIGTERM);
    EXPECT_EQ(watch.wait(), 0);
    const auto started = nlohmann::json::parse(watch.out.substr(0, watch.out.find('\n')));
    // peek returns EOF both when the file is missing and when it is empty, so either case counts
    // as pressure not being readable.
    if (std::ifstream("/proc/pressure/memory").peek() == EOF) {
        // Without pressure figures the watch falls back to the interval strategy and warns on
        // stderr.
        EXPECT_EQ(started["strategy"], "interval");
        EXPECT_NE(watch.err.find("--pressure cannot trigger"), std::string::npos) << watch.err;
        return;
    }
    // Where pressure is readable, the pressure strategy is used, the current avg10 figure is
    // reported as a number, and stderr stays empty.
    EXPECT_EQ(started["strategy"], "pressure");
    EXPECT_TRUE(started["pressure_some_avg10_percent"].is_number());
    EXPECT_EQ(watch.err, "");
}

}  // namespace
}  // namespace qv::test
