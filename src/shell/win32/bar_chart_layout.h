#pragma once

#include <array>

#include "platform/win32/windows_api.h"
#include "ui/chart_template.h"

// Where everything the bar chart draws goes, in client coordinates, for a
// client size, the chart's settings, its value and what its axis font
// measures.
// Painting, hit-testing and the chart's public rectangles all come from here,
// so that what is drawn and what is reported cannot drift apart.
//
// The geometry, from the outside in (SimSun's figures on a Chinese Windows;
// a substitute font measures a little larger, and everything follows it):
//
//   kEdge       1 px frame + 2 px padding on every side
//   labels      right-aligned, ending kLabelGap px left of the Y axis; the
//               ink of each label's digits is centred on its step's row
//   Y axis      the column just left of the plot; X axis: the row just
//               below it (the origin's step row)
//   plot        what a full bar fills. Its top leaves room above for the
//               value text of a full bar over its top face: one text line,
//               kValueGap and the depth. Its bottom leaves room for the lower
//               half of the "0" label's ink. Its right leaves the depth for
//               the back wall and the bar's side face.
//   back wall   the plot's outline moved kDepth px right and up (3-D only),
//               joined to the front by a left wall and a floor
//   bar         half the plot's width, centred in it, rising from the X axis
//               to ChartBarFraction of the plot's height; in 3-D a top face
//               and a right-hand side face kDepth px deep
//
// A 100 x 150 chart with 12 steps gets a plot of about 122 rows: a step
// every 10 rows for 7 or 8 rows of digit ink, so that no two labels touch.
// Where the steps come closer than the ink's height plus one row, only every
// labelStride-th step is labelled.

namespace qv::winshell {

inline constexpr int kEdge = 3;
inline constexpr int kLabelGap = 3;
inline constexpr int kDepth = 6;
inline constexpr int kValueGap = 1;

/// What the axis font measures, taken once per chart: the layout follows
/// the font the system actually picked for 宋体.
struct AxisFontMetrics {
    int lineHeight = 0;  ///< a line of text (tmHeight): the value text's height
    int inkAbove = 0;    ///< rows of a digit's ink above the baseline
    int inkBelow = 0;    ///< rows of a digit's ink below it (none in most fonts)
    int labelWidth = 0;  ///< the widest step label
    int inkHeight() const { return inkAbove + inkBelow; }
};

struct ChartLayout {
    RECT plot{};      ///< what a full bar fills
    int axisX = 0;    ///< the Y axis' column (plot.left - 1); the X axis is row plot.bottom
    int depth = 0;    ///< of the back wall and the bar's faces; 0 when flat
    RECT bar{};       ///< the bar's front face; no rows at 0
    int divisions = 1;
    int labelStride = 1;  ///< every this many steps has its label
    int labelRight = 0;   ///< the labels end here
};

ChartLayout layoutChart(SIZE client, const ChartSettings& settings, double value, const AxisFontMetrics& metrics);

/// The row of step k: the X axis for 0, the plot's top row for `divisions`.
int stepRow(const ChartLayout& layout, int step);

/// The baseline that centres a label's digit ink on its step's row.
int labelBaseline(const ChartLayout& layout, const AxisFontMetrics& metrics, int step);

bool hasBar(const ChartLayout& layout);

using Quad = std::array<POINT, 4>;

/// The bar's top face: its front face's top edge and the same edge moved
/// back by the depth.
Quad barTopFace(const ChartLayout& layout);
/// The bar's side face: its front face's right edge and the same edge moved
/// back by the depth.
Quad barSideFace(const ChartLayout& layout);

/// The back wall (the plot's outline moved back), the left wall and the
/// floor, each as its outline; in a flat chart the back wall is the plot.
RECT backWall(const ChartLayout& layout);
Quad leftWall(const ChartLayout& layout);
Quad floorFace(const ChartLayout& layout);

}  // namespace qv::winshell
