/*
 * Checks the text that exposition writes for a span of metric families in the Prometheus and
 * OpenMetrics formats. It also checks the families that optimiserFamilies builds from dashboard
 * and optimiser figures. The shared kFamilies list holds a plain counter, a counter with two
 * labelled samples and a gauge, so each format's counter naming, label rendering and trailer can
 * be compared as whole texts. Further tests pin down how numbers are spelled, how label values and
 * help text are escaped, and which names isValidName accepts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "monitor/metrics_text.h"
#include "monitor/optimiser_metrics.h"

namespace qv::metrics {
namespace {

// Family names are given without the _total suffix, and the expected texts below show exposition
// appending it. Each sample is a label set followed by a value, and an empty label set writes the
// bare name with no braces.
const std::vector<Family> kFamilies = {
    {.name = "quorvel_passes", .type = Type::Counter, .help = "Trim passes run.", .samples = {{{}, std::uint64_t{3}}}},
    {.name = "quorvel_removed_by_kind_bytes",
     .type = Type::Counter,
     .help = "Removed, by kind.",
     .samples = {{{{"kind", "file"}}, std::uint64_t{4096}}, {{{"kind", "anonymous"}}, std::uint64_t{0}}}},
    {.name = "quorvel_memory_load_ratio", .type = Type::Gauge, .help = "Load.", .samples = {{{}, 0.25}}},
};

TEST(MetricsText, PrometheusNamesACountersFamilyWithItsTotal) {
    // In Prometheus text a counter's HELP and TYPE lines also carry _total, while the gauge keeps
    // its name unchanged. Samples follow their listed order, and the zero-valued anonymous sample
    // is still written.
    EXPECT_EQ(exposition(kFamilies, Format::Prometheus),
              "# HELP quorvel_passes_total Trim passes run.\n"
              "# TYPE quorvel_passes_total counter\n"
              "quorvel_passes_total 3\n"
              "# HELP quorvel_removed_by_kind_bytes_total Removed, by kind.\n"
              "# TYPE quorvel_removed_by_kind_bytes_total counter\n"
              "quorvel_removed_by_kind_bytes_total{kind=\"file\"} 4096\n"
              "quorvel_removed_by_kind_bytes_total{kind=\"anonymous\"} 0\n"
              "# HELP quorvel_memory_load_ratio Load.\n"
              "# TYPE quorvel_memory_load_ratio gauge\n"
              "quorvel_memory_load_ratio 0.25\n");
}

TEST(MetricsText, OpenMetricsNamesItWithoutAndEndsInEof) {
    // OpenMetrics keeps the bare family name on HELP and TYPE, puts _total only on the sample
    // lines, and closes the whole text with a single # EOF line.
    EXPECT_EQ(exposition(kFamilies, Format::OpenMetrics),
              "# HELP quorvel_passes Trim passes run.\n"
              "# TYPE quorvel_passes counter\n"
              "quorvel_passes_total 3\n"
              "# HELP quorvel_removed_by_kind_bytes Removed, by kind.\n"
              "# TYPE quorvel_removed_by_kind_bytes counter\n"
              "quorvel_removed_by_kind_bytes_total{kind=\"file\"} 4096\n"
              "quorvel_removed_by_kind_bytes_total{kind=\"anonymous\"} 0\n"
              "# HELP quorvel_memory_load_ratio Load.\n"
              "# TYPE quorvel_memory_load_ratio gauge\n"
              "quorvel_memory_load_ratio 0.25\n"
              "# EOF\n");
    // With no families, OpenMetrics still writes its trailer, while Prometheus writes nothing at
    // all.
    EXPECT_EQ(exposition({}, Format::OpenMetrics), "# EOF\n");
    EXPECT_EQ(exposition({}, Format::Prometheus), "");
}

TEST(MetricsText, NumbersAsTheFormatsSpellThem) {
    struct Case {
        Value value;
        const char* text;
    };
    // Each value goes through a one-sample gauge. The largest uint64 must appear with all 20
    // digits, which a double's 53-bit mantissa could not carry. The product -53088 * 1024 =
    // -54362112 checks the sign of a signed value. 1e-9 shows that small doubles switch to an
    // exponent padded to two digits, and the non-finite values take the NaN, +Inf and -Inf
    // spellings.
    const Case cases[] = {
        {std::uint64_t{18446744073709551615u}, "18446744073709551615"},  // exact, beyond a double's digits
        {std::int64_t{-53088 * 1024}, "-54362112"},
        {0.0108, "0.0108"},
        {1e-9, "1e-09"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const Case& c : cases) {
        const Family family{.name = "x", .type = Type::Gauge, .help = "h", .samples = {{{}, c.value}}};
        // std::span(&family, 1) views the single local family, so no container is needed to call
        // exposition.
        EXPECT_EQ(exposition(std::span(&family, 1), Format::Prometheus), std::string("# HELP x h\n# TYPE x gauge\nx ") + c.text + "\n");
    }
}

TEST(MetricsText, LabelValuesAndHelpStayValidWhateverTheirBytes) {
    struct Case {
        std::string value;
        const char* written;
    };
    // Backslash, double quote and newline become two-character escapes, and valid multi-byte text
    // passes through as it is. The expected outputs show one replacement character for each
    // rejected byte, not one per rejected sequence.
    const Case cases[] = {
        {"plain", "plain"},
        {"quote \" backslash \\ line\nfeed", "quote \\\" backslash \\\\ line\\nfeed"},
        {"汉字", "汉字"},
        {"x\xff\xfey", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},          // not UTF-8: U+FFFD each
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is no character
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // an overlong form neither
    };
    for (const Case& c : cases) {
        const Family family{.name = "x", .type = Type::Gauge, .help = "h", .samples = {{{{"name", c.value}}, 1.0}}};
        EXPECT_EQ(exposition(std::span(&family, 1), Format::OpenMetrics),
                  std::string("# HELP x h\n# TYPE x gauge\nx{name=\"") + c.written + "\"} 1\n# EOF\n");
    }
    // A family with no samples still gets its HELP and TYPE lines.
    const Family help{.name = "x", .type = Type::Gauge, .help = "a \"b\" \\ c\nd", .samples = {}};
    // Prometheus help text escapes only backslash and newline and leaves double quotes as they
    // are. The OpenMetrics line below also escapes the quotes.
    EXPECT_EQ(exposition(std::span(&help, 1), Format::Prometheus), "# HELP x a \"b\" \\\\ c\\nd\n# TYPE x gauge\n");
    EXPECT_EQ(exposition(std::span(&help, 1), Format::OpenMetrics), "# HELP x a \\\"b\\\" \\\\ c\\nd\n# TYPE x gauge\n# EOF\n");
}

TEST(OptimiserMetrics, EveryFigureHasAValidNameAndWhatTheSystemLacksIsLeftOut) {
    const DashboardFigures dashboard{.processorPercent = 12,
                                     .memoryLoadPercent = 40,
                                     .totalPhysicalMb = 2048,
                                     .usedPhysicalMb = 1024,
                                     .totalVirtualMb = 2047,
                                     .usedVirtualMb = 10};
    OptimiserFigures optimiser{.passes = 4, .passesSkippedByBrake = 2, .refusedProcesses = 1, .removedBytes = 4096};
    optimiser.removedByKind = OptimiserFigures::ByKind{.fileBytes = 4096};
    optimiser.cameBackBytes = 8192;
    optimiser.lastMemAvailableChangeBytes = -1024;
    optimiser.swapPresent = false;
    optimiser.pressureSomeAvg10Percent = 1.5;
    // With every optional figure filled in, optimiserFamilies yields 15 families. Each must pass
    // isValidName, carry help text and leave the _total suffix to the text writer.
    const auto whole = optimiserFamilies(dashboard, optimiser);
    std::vector<std::string> names;
    for (const Family& family : whole) {
        EXPECT_TRUE(isValidName(family.name)) << family.name;
        EXPECT_FALSE(family.name.ends_with("_total")) << family.name << ": the text adds it";
        EXPECT_FALSE(family.help.empty()) << family.name;
        names.push_back(family.name);
    }
    EXPECT_EQ(whole.size(), 15u);
    EXPECT_EQ(whole[0].name, "quorvel_processor_load_ratio");
    // processorPercent 12 becomes the ratio 0.12, and the third family turns totalPhysicalMb 2048
    // into 2048 × 1048576 bytes, so percentages and megabytes are converted to base units.
    EXPECT_DOUBLE_EQ(std::get<double>(whole[0].samples[0].value), 0.12);
    EXPECT_DOUBLE_EQ(std::get<double>(whole[2].samples[0].value), 2048.0 * 1048576);

    // A system without kinds, refaults, swap figures, pressure or a dashboard yet.
    const auto bare = optimiserFamilies({}, OptimiserFigures{.passes = 1});
    EXPECT_EQ(bare.size(), 4u) << "passes, skipped, refused and removed";
}

TEST(MetricsNames, ValidAndInvalid) {
    // A leading underscore and an inner colon are accepted. The empty name, a leading digit, a
    // hyphen, a space and a non-ASCII letter are all rejected.
    for (const char* good : {"quorvel_passes", "a", "_x", "a:b", "x9"}) EXPECT_TRUE(isValidName(good)) << good;
    for (const char* bad : {"", "9x", "a-b", "a b", "ä"}) EXPECT_FALSE(isValidName(bad)) << bad;
}

}  // namespace
}  // namespace qv::metrics
