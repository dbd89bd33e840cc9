#pragma once

#include <string>
#include <vector>

#include "shell/win32/bar_chart_layout.h"
#include "shell/win32/gdi_handles.h"

// One whole repaint of the bar chart into a device context, from its layout
// and what was measured and converted beforehand.

namespace qv::winshell {

inline constexpr Rgb kGridColor{128, 128, 128};
inline constexpr Rgb kAxisLineColor{64, 64, 64};

struct ChartPicture {
    SIZE client{};
    const ChartSettings& settings;
    const ChartLayout& layout;
    const AxisFontMetrics& metrics;
    HFONT axisFont = nullptr;
    const std::vector<std::wstring>& labels;  ///< one per step, from the origin up
    std::wstring valueText;
    Rgb background;
};

void paintChart(HDC dc, const ChartPicture& picture);

/// The bar's front face, and in 3-D its top and side faces: the very pixels
/// the bar is painted on. Null when the bar has no rows.
Region barRegion(const ChartLayout& layout);

/// `share` (0..1) of the way from `from` to `towards`: the faces' and walls'
/// shades of their colours.
Rgb mixed(Rgb from, Rgb towards, double share);
/// The top face is lit, the side face in shadow.
Rgb topFaceColor(Rgb series);
Rgb sideFaceColor(Rgb series);

COLORREF colorOf(Rgb rgb);
Rgb rgbOf(COLORREF color);

}  // namespace qv::winshell
