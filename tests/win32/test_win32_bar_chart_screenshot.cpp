#include <gtest/gtest.h>

#include <filesystem>

#include "chart_fixture.h"
#include "ui/chart_template.h"

// A picture of the dashboard's two charts as the window shows them, kept
// with the build's test output for a person to look at.

namespace qv::test {
namespace {

using BarChartScreenshot = ChartWindowTest;

TEST_F(BarChartScreenshot, BothDashboardChartsSideBySide) {
    struct Shot {
        ChartSettings settings;
        double value;
    };
    const Shot shots[] = {
        {processorChartSettings(), 45},
        {memoryChartSettings(), 1536},
        {memoryChartSettings(), 4000},
    };
    constexpr int kGap = 8;
    PixelCanvas picture(kGap + static_cast<int>(std::size(shots)) * (kChartPlace.width + kGap),
                        kChartPlace.height + 2 * kGap, rgbOfSystemColor(COLOR_BTNFACE));
    int left = kGap;
    for (const Shot& shot : shots) {
        const auto chart = makeChart(shot.settings, shot.value);
        picture.copyFrom(painted(*chart)->dc(), kChartPlace.width, kChartPlace.height, POINT{left, kGap});
        left += kChartPlace.width + kGap;
    }
    const std::filesystem::path folder(QV_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(picture.saveBmp(folder / "bar_charts.bmp"));
}

}  // namespace
}  // namespace qv::test
