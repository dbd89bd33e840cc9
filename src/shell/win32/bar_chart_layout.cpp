#include "shell/win32/bar_chart_layout.h"

#include <algorithm>
#include <cmath>

#include "monitor/chart_scale.h"

namespace qv::winshell {
namespace {

int heightOf(const RECT& rect) { return rect.bottom - rect.top; }
int widthOf(const RECT& rect) { return rect.right - rect.left; }

/// Rows of a label's ink above its step's row, and below it (the step's row
/// itself counted below): ink rows run from row - above to row + below - 1.
int inkRowsAboveStep(const AxisFontMetrics& metrics) { return metrics.inkHeight() / 2; }
int inkRowsFromStepDown(const AxisFontMetrics& metrics) { return metrics.inkHeight() - inkRowsAboveStep(metrics); }

RECT plotFor(SIZE client, int depth, const AxisFontMetrics& metrics) {
    const int axisX = kEdge + metrics.labelWidth + kLabelGap;
    RECT plot{};
    plot.left = axisX + 1;
    plot.right = std::max<int>(plot.left, client.cx - kEdge - depth);
    // a full bar's value text, one line high, sits over its top face
    plot.top = kEdge + metrics.lineHeight + kValueGap + depth;
    // the origin's label is centred on the X axis, the row below the plot
    plot.bottom = std::max<int>(plot.top, client.cy - kEdge - inkRowsFromStepDown(metrics));
    return plot;
}

RECT barFor(const RECT& plot, double fraction) {
    const int plotWidth = widthOf(plot);
    const int barWidth = std::max(1, plotWidth / 2);
    const int barHeight = static_cast<int>(std::lround(fraction * heightOf(plot)));
    RECT bar{};
    bar.left = plot.left + (plotWidth - barWidth) / 2;
    bar.right = bar.left + barWidth;
    bar.bottom = plot.bottom;
    bar.top = plot.bottom - barHeight;
    return bar;
}

/// The fewest steps between two labels whose ink keeps one row apart.
int strideFor(const RECT& plot, int divisions, const AxisFontMetrics& metrics) {
    const double rowsPerStep = static_cast<double>(heightOf(plot)) / divisions;
    for (int stride = 1; stride < divisions; ++stride) {
        // rounded step rows are never closer than the floor of their distance
        if (std::floor(stride * rowsPerStep) >= metrics.inkHeight() + 1) return stride;
    }
    return divisions;
}

}  // namespace

ChartLayout layoutChart(SIZE client, const ChartSettings& settings, double value, const AxisFontMetrics& metrics) {
    ChartLayout layout;
    layout.depth = settings.threeD ? kDepth : 0;
    layout.divisions = std::clamp(settings.divisions, kChartMinDivisions, kChartMaxDivisions);
    layout.plot = plotFor(client, layout.depth, metrics);
    layout.axisX = layout.plot.left - 1;
    layout.labelRight = layout.axisX - kLabelGap;
    layout.bar = barFor(layout.plot, ChartBarFraction(value, settings.maxValue));
    layout.labelStride = strideFor(layout.plot, layout.divisions, metrics);
    return layout;
}

int stepRow(const ChartLayout& layout, int step) {
    const double rowsPerStep = static_cast<double>(heightOf(layout.plot)) / layout.divisions;
    return layout.plot.bottom - static_cast<int>(std::lround(step * rowsPerStep));
}

int labelBaseline(const ChartLayout& layout, const AxisFontMetrics& metrics, int step) {
    const int inkTop = stepRow(layout, step) - inkRowsAboveStep(metrics);
    return inkTop + metrics.inkAbove;
}

bool hasBar(const ChartLayout& layout) { return layout.bar.bottom > layout.bar.top; }

Quad barTopFace(const ChartLayout& layout) {
    const RECT& bar = layout.bar;
    const int d = layout.depth;
    return {POINT{bar.left, bar.top}, POINT{bar.left + d, bar.top - d}, POINT{bar.right + d, bar.top - d},
            POINT{bar.right, bar.top}};
}

Quad barSideFace(const ChartLayout& layout) {
    const RECT& bar = layout.bar;
    const int d = layout.depth;
    return {POINT{bar.right, bar.top}, POINT{bar.right + d, bar.top - d}, POINT{bar.right + d, bar.bottom - d},
            POINT{bar.right, bar.bottom}};
}

RECT backWall(const ChartLayout& layout) {
    const int d = layout.depth;
    // the Y axis' column, the plot and the X axis' row, moved back
    return RECT{layout.axisX + d, layout.plot.top - d, layout.plot.right + d, layout.plot.bottom + 1 - d};
}

Quad leftWall(const ChartLayout& layout) {
    const int d = layout.depth;
    const int x = layout.axisX;
    return {POINT{x, layout.plot.bottom}, POINT{x, layout.plot.top}, POINT{x + d, layout.plot.top - d},
            POINT{x + d, layout.plot.bottom - d}};
}

Quad floorFace(const ChartLayout& layout) {
    const int d = layout.depth;
    const int y = layout.plot.bottom;
    return {POINT{layout.axisX, y}, POINT{layout.plot.right, y}, POINT{layout.plot.right + d, y - d},
            POINT{layout.axisX + d, y - d}};
}

}  // namespace qv::winshell
