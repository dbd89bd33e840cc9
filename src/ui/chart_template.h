#pragma once

#include <string_view>

#include "ui/window_template.h"

// The settings of the window's two bar charts, as its template stores them:
// what each front end's chart draws, with no toolkit in sight.

namespace qv {

struct ChartSettings {
    bool showBorder = true;
    Rgb borderColor{128, 0, 128};
    std::optional<Rgb> backColor;  ///< none: the system's button-face colour
    bool threeD = true;
    /// 宋体 (GB2312), 10 px character height, bold.
    FontSpec axisFont{.face = FontFace::SongTi, .pixelHeight = 10, .weight = FontWeight::Bold};
    Rgb axisColor{0, 96, 192};
    double maxValue = 100.0;  ///< 0 .. 10,000,000
    int divisions = 10;       ///< 1 .. 100
    std::string_view seriesName;  ///< GBK; shown only in a legend, which is off
    Rgb seriesColor{255, 0, 0};
    int decimals = 0;  ///< 0 .. 10
    bool showValues = true;
    std::string_view tipText = "${v}";
};

/// The processor chart: 0..100 in 10 steps, a red bar.
ChartSettings processorChartSettings();
/// The memory chart: 0..3072 MB in 12 steps, an orange bar.
ChartSettings memoryChartSettings();

/// The settings of the chart of that form name ("CPU占用图", "内存占用图").
ChartSettings chartSettingsFor(std::string_view formName);

}  // namespace qv
