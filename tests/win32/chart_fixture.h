#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pixel_canvas.h"
#include "shell/win32/bar_chart.h"

// Real bar chart windows in a real top-level window, under Wine's null
// graphics driver when the tests run on Wine (window_display.h).

namespace qv::test {

/// The charts' place and size in the window's template (CPU占用图, 内存占用图).
inline constexpr Rect kChartPlace{6, 34, 100, 150};

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND parent() const { return m_parent; }
    std::unique_ptr<winshell::BarChart> makeChart(const ChartSettings& settings, double value = 0.0,
                                                  Rect place = kChartPlace) const;
    /// The chart painted into a bitmap of its size, as every repaint paints.
    static std::unique_ptr<PixelCanvas> painted(const winshell::BarChart& chart);

    /// The axis font as the template describes it, made here and not by the
    /// chart: what the labels and the value text must look like.
    static HFONT templateAxisFont();
    /// The ink `text` leaves in the axis font and colour.
    static Ink textInk(const std::string& text, Rgb color);

private:
    HWND m_parent = nullptr;
};

}  // namespace qv::test
