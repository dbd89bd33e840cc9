/*
 * Drives RefreshDashboard over a PlainMainWindow whose timers run on a virtual event loop, with
 * FakeCounters supplying memory records and processor samples. setFigures turns megabyte figures
 * and a busy percentage into one extended memory record and two idle-time samples one second
 * apart. Each test then checks the label captions and the values of the two charts. The cases
 * cover rounding, an unreadable processor, a zero total, which of the six memory queries feeds
 * which caption, figures read back from captions, partial refreshes, and the one-time wait for a
 * second processor sample.
 */
#include <gtest/gtest.h>

#include "core/virtual_time.h"
#include "fake_counters.h"
#include "monitor/dashboard.h"
#include "ui/plain_controls.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeCounters;
using test::kMiB;

// Ten million ticks of 100 ns make one second, the unit used by the processor samples below.
constexpr std::int64_t kSecond = 10'000'000;

/// A label whose caption reads back as a fixed text, whatever was written.
class FixedReadLabel final : public LabelControl {
public:
    // Writes are kept in written for the test to check, while caption() always returns the fixed
    // text, so any figure the refresh reads back from this label is visibly the fixed one.
    explicit FixedReadLabel(Text readBack) : m_readBack(std::move(readBack)) {}
    Text caption() const override { return m_readBack; }
    void setCaption(const Text& caption) override { written = caption; }
    Text written;

private:
    Text m_readBack;
};

class Dashboard : public ::testing::Test {
protected:
    // Three timer backends from the same virtual loop go to the window, and the fake counters
    // share that loop, whose clock the wait test reads through loop.now().
    Dashboard()
        : window(loop.makeTimerBackend(), loop.makeTimerBackend(), loop.makeTimerBackend()),
          controls(window.controls()) {
        counters.loop = &loop;
    }

    /// Memory in MB; the processor busy for `busyPercent` of the wait.
    void setFigures(std::uint64_t totalMb, std::uint64_t availMb, int busyPercent,
                    std::uint64_t totalVirtualMb = 2047, std::uint64_t availVirtualMb = 1983) {
        platform::MEMORYSTATUSEX record;
        record.ullTotalPhys = totalMb * kMiB;
        // The typical case's used figure is 2047 − 511 = 1536, not 1535, which shows that the
        // extra half MiB is not rounded up.
        record.ullAvailPhys = availMb * kMiB + kMiB / 2;  // truncated away
        record.ullTotalVirtual = totalVirtualMb * kMiB;
        record.ullAvailVirtual = availVirtualMb * kMiB;
        counters.extendedRecords = {record};
        counters.processors = 1;
        // Idle time rises by the non-busy share of one second. At 45 % busy it rises by 5,500,000
        // over 10,000,000 elapsed, which the sampler turns back into 45 %.
        const std::int64_t idle = kSecond * (100 - busyPercent) / 100;
        counters.samples = {{5000, 0}, {5000 + idle, kSecond}};
    }

    VirtualEventLoop loop;
    PlainMainWindow window;
    MainWindowControls controls;
    FakeCounters counters;
};

TEST_F(Dashboard, CaptionsAndBars) {
    struct Case {
        const char* name;
        std::uint64_t total, avail;
        int busy;
        Text cpu, physTotal, physUsed, percent;
        double cpuBar, memoryBar;
    };
    // Percentages round to the nearest whole number: 1536 of 2047 is 75.04 %, shown as 75, and
    // 4000 of 8192 is 48.8 %, shown as 49. The memory chart takes 4000 even though its scale stops
    // at 3072. The virtual captions stay at 2047 and 2047 − 1983 = 64 from setFigures' defaults.
    const Case cases[] = {
        {"typical", 2047, 511, 45, "45 %", "2047  M", "1536  M", "75 %", 45, 1536},
        {"idle", 2047, 2047, 0, "0 %", "2047  M", "0  M", "0 %", 0, 0},
        {"busy, memory above the chart's top", 8192, 4192, 100, "100 %", "8192  M", "4000  M", "49 %",
         100, 4000},
        {"nothing free", 3072, 0, 50, "50 %", "3072  M", "3072  M", "100 %", 50, 3072},
    };
    for (const auto& c : cases) {
        // Assigning from a default fake clears the previous case's records and counts. Together
        // with a new Sampler per case, each refresh starts with no earlier processor sample.
        FakeCounters fresh;
        counters = fresh;
        setFigures(c.total, c.avail, c.busy);
        Sampler sampler(counters);
        RefreshDashboard(controls, sampler);
        EXPECT_EQ(window.标签13.caption(), c.cpu) << c.name;
        EXPECT_EQ(window.标签5.caption(), c.physTotal) << c.name;
        EXPECT_EQ(window.标签22.caption(), c.physUsed) << c.name;
        EXPECT_EQ(window.标签15.caption(), c.percent) << c.name;
        EXPECT_EQ(window.标签24.caption(), "2047  M") << c.name;
        EXPECT_EQ(window.标签26.caption(), "64  M") << c.name;
        EXPECT_EQ(window.CPU占用图.value(), c.cpuBar) << c.name;
        EXPECT_EQ(window.内存占用图.value(), c.memoryBar) << c.name;
    }
}

TEST_F(Dashboard, UnreadableProcessorShowsMinusOneAndAnEmptyBar) {
    setFigures(2047, 511, 0);
    // Without the processor query the caption reads -1, and the chart, which clamps negatives,
    // shows 0.
    counters.hasNtQuery = false;
    Sampler sampler(counters);
    RefreshDashboard(controls, sampler);
    EXPECT_EQ(window.标签13.caption(), "-1 %");
    EXPECT_EQ(window.CPU占用图.value(), 0.0);
}

TEST_F(Dashboard, ZeroTotalGivesTheNonFiniteText) {
    struct Case {
        std::uint64_t avail;
        Text percent;
    };
    // 0 ÷ 0 and a negative used figure ÷ 0
    const Case cases[] = {{0, "-1.#IND %"}, {10, "-1.#INF %"}};
    for (const auto& c : cases) {
        FakeCounters fresh;
        counters = fresh;
        setFigures(0, c.avail, 0);
        Sampler sampler(counters);
        RefreshDashboard(controls, sampler);
        EXPECT_EQ(window.标签5.caption(), "0  M");
        EXPECT_EQ(window.标签15.caption(), c.percent);
    }
}

// Each query takes the next record, so the captions reveal the query order. Used physical memory
// takes the total of record 0 minus the available of record 1 (2000 − 1000). Used virtual takes
// records 2 and 3 (3002 − 2900 = 102). The physical total comes from record 4 and the virtual
// total from record 5. The percentage 1000 ÷ 2004 ≈ 49.9 rounds to 50.
TEST_F(Dashboard, TotalsComeFromQueriesOfTheirOwn) {
    // every extended call reports a larger machine than the one before
    counters.extendedRecords.clear();
    for (std::uint64_t call = 0; call < 6; ++call) {
        platform::MEMORYSTATUSEX record;
        record.ullTotalPhys = (2000 + call) * kMiB;
        record.ullAvailPhys = 1000 * kMiB;
        record.ullTotalVirtual = (3000 + call) * kMiB;
        record.ullAvailVirtual = 2900 * kMiB;
        counters.extendedRecords.push_back(record);
    }
    counters.samples = {{5000, 0}, {5000 + kSecond, kSecond}};
    Sampler sampler(counters);
    RefreshDashboard(controls, sampler);
    EXPECT_EQ(counters.extendedLengths.size(), 6u);
    EXPECT_EQ(window.标签5.caption(), "2004  M") << "the fifth query";
    EXPECT_EQ(window.标签22.caption(), "1000  M") << "the first two queries";
    EXPECT_EQ(window.标签24.caption(), "3005  M") << "the sixth query";
    EXPECT_EQ(window.标签26.caption(), "102  M") << "the third and fourth queries";
    EXPECT_EQ(window.标签15.caption(), "50 %") << "1000 of the 2004 on screen";
}

// The used and processor labels read back fixed texts, so the derived figures show where they come
// from. The memory chart gets 1000, and the processor chart gets 7, with the leading spaces of "
// 7 %" accepted. The labels were still written with the true 1536 and 45.
TEST_F(Dashboard, PercentageAndBarsAreReadBackFromTheCaptions) {
    setFigures(2047, 511, 45);
    FixedReadLabel used("1000  M");
    FixedReadLabel cpu("  7 %");
    // Designated initialisers swap in the two fixed labels and pass every other control of the
    // real window through unchanged.
    MainWindowControls tampered{
        .window = controls.window,
        .标签13 = cpu,
        .标签15 = controls.标签15,
        .标签5 = controls.标签5,
        .标签22 = used,
        .标签24 = controls.标签24,
        .标签26 = controls.标签26,
        .CPU占用图 = controls.CPU占用图,
        .内存占用图 = controls.内存占用图,
        .单选框3 = controls.单选框3,
        .单选框4 = controls.单选框4,
        .编辑框1 = controls.编辑框1,
        .编辑框2 = controls.编辑框2,
        .标签4 = controls.标签4,
        .选择框3 = controls.选择框3,
        .时钟1 = controls.时钟1,
        .时钟2 = controls.时钟2,
        .时钟3 = controls.时钟3,
    };
    Sampler sampler(counters);
    RefreshDashboard(tampered, sampler);
    EXPECT_EQ(used.written, "1536  M");
    EXPECT_EQ(cpu.written, "45 %");
    EXPECT_EQ(window.标签15.caption(), "49 %");  // 1000 ÷ 2047
    EXPECT_EQ(window.内存占用图.value(), 1000.0);
    EXPECT_EQ(window.CPU占用图.value(), 7.0);
}

// Each figure group asks only for its own data. The processor alone takes two samples, because the
// first refresh waits for a second one. Physical memory takes three queries, and adding the
// address space brings the six of a full refresh.
TEST_F(Dashboard, APartialRefreshAsksOnlyForItsFiguresAndLeavesTheRest) {
    using enum DashboardFigures;
    struct Case {
        const char* name;
        DashboardFigures figures;
        std::size_t memoryQueries, processorSamples;
        Text cpu, physTotal, physUsed, percent, virtualTotal, virtualUsed;
        double cpuBar, memoryBar;
    };
    const Text kept = "kept";
    const Case cases[] = {
        {"none", None, 0, 0, kept, kept, kept, kept, kept, kept, 7, 7},
        {"processor", Processor, 0, 2, "45 %", kept, kept, kept, kept, kept, 45, 7},
        {"physical", PhysicalMemory, 3, 0, kept, "2047  M", "1536  M", "75 %", kept, kept, 7, 1536},
        {"memory", PhysicalMemory | AddressSpace, 6, 0, kept, "2047  M", "1536  M", "75 %", "2047  M", "64  M", 7, 1536},
    };
    for (const auto& c : cases) {
        FakeCounters fresh;
        counters = fresh;
        setFigures(2047, 511, 45);
        // Setting every caption to "kept" and both charts to 7 beforehand makes any control the
        // refresh leaves alone recognisable afterwards.
        for (LabelControl* label : {&controls.标签13, &controls.标签5, &controls.标签22, &controls.标签15,
                                    &controls.标签24, &controls.标签26}) {
            label->setCaption(kept);
        }
        controls.CPU占用图.setValue(7);
        controls.内存占用图.setValue(7);
        Sampler sampler(counters);
        RefreshDashboard(controls, sampler, c.figures);
        EXPECT_EQ(counters.extendedLengths.size(), c.memoryQueries) << c.name;
        EXPECT_EQ(counters.samplesTaken, c.processorSamples) << c.name;
        EXPECT_EQ(window.标签13.caption(), c.cpu) << c.name;
        EXPECT_EQ(window.标签5.caption(), c.physTotal) << c.name;
        EXPECT_EQ(window.标签22.caption(), c.physUsed) << c.name;
        EXPECT_EQ(window.标签15.caption(), c.percent) << c.name;
        EXPECT_EQ(window.标签24.caption(), c.virtualTotal) << c.name;
        EXPECT_EQ(window.标签26.caption(), c.virtualUsed) << c.name;
        EXPECT_EQ(window.CPU占用图.value(), c.cpuBar) << c.name;
        EXPECT_EQ(window.内存占用图.value(), c.memoryBar) << c.name;
    }
}

// A third sample, one second later and with idle time grown by the full second, makes the second
// refresh read 0 %. This shows it takes its difference from the stored sample instead of sampling
// twice. The virtual clock staying at 800 ms shows that it did not wait.
TEST_F(Dashboard, OnlyTheFirstRefreshWaitsForTheProcessorSample) {
    setFigures(2047, 511, 45);
    counters.samples.push_back({counters.samples.back().idleTime + kSecond, 2 * kSecond});
    Sampler sampler(counters);
    RefreshDashboard(controls, sampler);
    EXPECT_EQ(loop.now(), 800ms);
    RefreshDashboard(controls, sampler);
    EXPECT_EQ(loop.now(), 800ms);
    EXPECT_EQ(window.标签13.caption(), "0 %");
}

}  // namespace
}  // namespace qv
