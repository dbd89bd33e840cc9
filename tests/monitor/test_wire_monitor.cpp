/*
 * Runs the monitor's wiring against an in-memory window and the real counters of the machine
 * running the tests, then checks the captions and gauges it fills. The WireMonitor fixture's
 * members are built in declaration order, so Wiring receives an application and window controls
 * that are already constructed. Each test calls wireMonitor before using the refresh parts, and
 * the second test sets hiddenFigures before that call. Expected megabytes are read from
 * /proc/meminfo, so the tests rely on a procfs with that file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/conversions.h"
#include "fakes/virtual_framework.h"
#include "ui/plain_controls.h"

namespace qv {
namespace {

// A shell whose message box and link calls do nothing, so a refresh shows no dialog and opens no
// browser.
class SilentShell final : public platform::Shell {
public:
    void showMessageBox(const Text&, const Text&) override {}
    void openUrl(const Text&) override {}
};

// Reads the first entry of /proc/meminfo (a name, then a KiB count) and divides it by 1024. For
// example, 8000000 KiB gives 7812 MB. If the read fails, kib stays 0 and so does the result.
std::int64_t memTotalMegabytes() {
    std::ifstream file("/proc/meminfo");
    std::string name;
    std::int64_t kib = 0;
    file >> name >> kib;
    return kib / 1024;
}

bool endsWith(const Text& text, TextView suffix) { return text.size() >= suffix.size() && text.ends_with(suffix); }

/// The monitor's handlers on an in-memory window, with this machine's counters.
struct WireMonitor : ::testing::Test {
    VirtualEventLoop loop;
    test::VirtualFramework framework{loop, [] {}, std::chrono::milliseconds{0}};
    SharedState state;
    Application application{framework, state};
    PlainMainWindow window{loop.makeTimerBackend(), loop.makeTimerBackend(), loop.makeTimerBackend()};
    SilentShell shell;
    Wiring wiring{application, window.controls(), shell};
};

TEST_F(WireMonitor, RefreshRunsOnTheWindowWithThisMachinesCounters) {
    wireMonitor(wiring);
    ASSERT_TRUE(wiring.parts.refreshDashboard);
    wiring.parts.refreshDashboard();

    // 标签5 must show this machine's total as the whole number that NumberToText writes, followed by
    // two spaces and M.
    EXPECT_EQ(window.标签5.caption(), NumberToText(static_cast<std::int32_t>(memTotalMegabytes())) + "  M");
    for (const auto* label : {&window.标签22, &window.标签24, &window.标签26}) {
        EXPECT_TRUE(endsWith(label->caption(), "  M")) << label->caption();
        EXPECT_GT(TextToNumber(label->caption()), 0.0) << label->caption();
    }
    const auto cpu = TextToInteger(window.标签13.caption());
    EXPECT_TRUE(endsWith(window.标签13.caption(), " %"));
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    EXPECT_TRUE(endsWith(window.标签15.caption(), " %"));
    // The gauges must mirror the captions: CPU占用图 takes the integer from 标签13, and 内存占用图 takes the
    // integer from 标签22.
    EXPECT_EQ(window.CPU占用图.value(), cpu);
    EXPECT_EQ(window.内存占用图.value(), TextToInteger(window.标签22.caption()));
}

/// The window program's refresh tick: what nobody reads while the window is
/// hidden waits for it to be shown.
TEST_F(WireMonitor, AHiddenWindowsTickRefreshesWhatIsReadAndShowingBringsTheRest) {
    // With ReadOnesOnly, a hidden window's tick refreshes only the figures that the selected
    // strategy reads.
    wiring.hiddenFigures = HiddenWindowFigures::ReadOnesOnly;
    wireMonitor(wiring);

    const std::vector<const LabelControl*> labels{&window.标签13, &window.标签5,  &window.标签22,
                                                  &window.标签15, &window.标签24, &window.标签26};
    // template_ keeps each caption from before any refresh, so unchanged(i) detects a write to
    // labels[i].
    std::vector<Text> template_;
    for (const auto* label : labels) template_.push_back(label->caption());
    const auto unchanged = [&](std::size_t i) { return labels[i]->caption() == template_[i]; };

    window.单选框3.setChecked(true);  // the interval strategy reads no figure
    wiring.parts.refreshDashboardOnTick();
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_TRUE(unchanged(i)) << "nobody reads figure " << i;

    window.单选框3.setChecked(false);
    window.单选框4.setChecked(true);  // the threshold strategy reads the physical captions
    wiring.parts.refreshDashboardOnTick();
    EXPECT_EQ(window.标签5.caption(), NumberToText(static_cast<std::int32_t>(memTotalMegabytes())) + "  M");
    EXPECT_TRUE(endsWith(window.标签22.caption(), "  M"));
    // Indices 0, 4 and 5 are 标签13, 标签24 and 标签26, the captions the threshold strategy does not
    // read.
    EXPECT_TRUE(unchanged(0) && unchanged(4) && unchanged(5)) << "the processor and the address space wait";

    // Before showing, the figures the hidden ticks skipped are filled in.
    wiring.parts.refreshBeforeShowing();
    EXPECT_TRUE(endsWith(window.标签13.caption(), " %"));
    EXPECT_TRUE(endsWith(window.标签24.caption(), "  M"));
    EXPECT_TRUE(endsWith(window.标签26.caption(), "  M"));

    window.window.setVisible(true);
    // Blanking 标签24 on a visible window shows that refreshBeforeShowing then writes nothing, while
    // the next tick rewrites it.
    window.标签24.setCaption("");
    wiring.parts.refreshBeforeShowing();
    EXPECT_EQ(window.标签24.caption(), "") << "a shown window's figures are current already";
    wiring.parts.refreshDashboardOnTick();
    EXPECT_TRUE(endsWith(window.标签24.caption(), "  M")) << "a shown window refreshes every figure";
}

}  // namespace
}  // namespace qv
