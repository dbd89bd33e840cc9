/*
 * Paints the bar chart into a device context back to front (background, walls, dotted grid, axes,
 * bar, texts, then an optional frame), so each layer covers the ones before it. Every position
 * comes from the ChartLayout functions, so the pixels drawn are the ones barRegion reports for
 * hit-testing. Each pen, brush and region is created for the one call that uses it and held in
 * Brush, Pen, Region and Selection objects scoped to that call. The shades of the walls and bar
 * faces come from mixing the background or series colour toward white or black.
 */
#include "shell/win32/bar_chart_painting.h"

#include <algorithm>
#include <cmath>

namespace qv::winshell {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// How far the walls are shaded from the background: the back wall lit, the
// floor darker than the left wall, as if the light came from the front left.
constexpr double kBackWallLight = 0.4;
// Shares of the way toward black: a background channel of 240 becomes 240 - 240 × 0.12 = 211.2,
// rounded to 211, on the floor.
constexpr double kLeftWallShadow = 0.06;
constexpr double kFloorShadow = 0.12;
constexpr double kTopFaceLight = 0.4;
constexpr double kSideFaceShadow = 0.35;

Brush solidBrush(Rgb rgb) { return Brush(::CreateSolidBrush(colorOf(rgb))); }

Pen solidPen(Rgb rgb) { return Pen(::CreatePen(PS_SOLID, 1, colorOf(rgb))); }

/// Every other pixel: the grid stays light enough to read the bar against.
Pen dottedPen(Rgb rgb) {
    // PS_ALTERNATE is accepted only for a cosmetic pen one pixel wide, which is why the pen is
    // built with ExtCreatePen rather than CreatePen.
    const LOGBRUSH brush{BS_SOLID, colorOf(rgb), 0};
    return Pen(::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr));
}

Region polygonRegion(const Quad& quad) { return Region(::CreatePolygonRgn(quad.data(), 4, WINDING)); }

void fillRect(HDC dc, const RECT& rect, Rgb rgb) {
    const Brush brush = solidBrush(rgb);
    ::FillRect(dc, &rect, brush.get());
}

void line(HDC dc, int fromX, int fromY, int toX, int toY) {
    ::MoveToEx(dc, fromX, fromY, nullptr);
    ::LineTo(dc, toX, toY);
}

// The outline comes from whatever pen the caller has selected; paintWalls selects the grid pen
// before calling this.
void outlinedQuad(HDC dc, const Quad& quad, Rgb fill) {
    const Brush brush = solidBrush(fill);
    const Selection selected(dc, brush.get());
    ::Polygon(dc, quad.data(), 4);
}

// Rectangle leaves out the right and bottom edges. backWall's bottom is plot.bottom + 1 - d, so
// the wall's last row is the X axis row moved back. In a flat chart the outline lies on the axes'
// column and row, which paintAxes draws over afterwards in the darker axis colour.
void paintWalls(HDC dc, const ChartPicture& picture) {
    const ChartLayout& layout = picture.layout;
    const Pen outline = solidPen(kGridColor);
    const Selection pen(dc, outline.get());
    const Brush backBrush = solidBrush(mixed(picture.background, kWhite, kBackWallLight));
    const Selection brush(dc, backBrush.get());
    const RECT back = backWall(layout);
    ::Rectangle(dc, back.left, back.top, back.right, back.bottom);
    if (layout.depth == 0) return;
    outlinedQuad(dc, leftWall(layout), mixed(picture.background, kBlack, kLeftWallShadow));
    outlinedQuad(dc, floorFace(layout), mixed(picture.background, kBlack, kFloorShadow));
}

/// The steps below the top one, dotted across the back wall and, in 3-D,
/// along the left wall to the Y axis.
void paintGrid(HDC dc, const ChartLayout& layout) {
    const Pen dotted = dottedPen(kGridColor);
    const Selection pen(dc, dotted.get());
    const int d = layout.depth;
    const RECT back = backWall(layout);
    // Steps 0 and `divisions` are skipped because they fall on the back wall's bottom and top
    // outline rows.
    for (int step = 1; step < layout.divisions; ++step) {
        const int y = stepRow(layout, step);
        // Starting one pixel inside each side keeps the dots off the wall's outline; LineTo also
        // leaves out its end pixel.
        line(dc, back.left + 1, y - d, back.right - 1, y - d);
        if (d > 0) line(dc, layout.axisX, y, layout.axisX + d, y - d);
    }
}

void paintAxes(HDC dc, const ChartLayout& layout) {
    const Pen solid = solidPen(kAxisLineColor);
    const Selection pen(dc, solid.get());
    // The Y axis runs to plot.bottom + 1 because LineTo stops one pixel short, so the corner pixel
    // on the X axis row is included.
    line(dc, layout.axisX, layout.plot.top, layout.axisX, layout.plot.bottom + 1);
    line(dc, layout.axisX, layout.plot.bottom, layout.plot.right, layout.plot.bottom);
}

void fillQuad(HDC dc, const Quad& quad, Rgb rgb) {
    const Region region = polygonRegion(quad);
    const Brush brush = solidBrush(rgb);
    ::FillRgn(dc, region.get(), brush.get());
}

void paintBar(HDC dc, const ChartLayout& layout, Rgb series) {
    if (!hasBar(layout)) return;
    fillRect(dc, layout.bar, series);
    if (layout.depth == 0) return;
    fillQuad(dc, barTopFace(layout), topFaceColor(series));
    fillQuad(dc, barSideFace(layout), sideFaceColor(series));
}

void paintLabels(HDC dc, const ChartPicture& picture) {
    const ChartLayout& layout = picture.layout;
    ::SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    // Labels are indexed up to `divisions`, so `labels` needs divisions + 1 entries. The top step
    // is labelled only when the stride divides it: with 12 divisions and a stride of 5, only steps
    // 0, 5 and 10 are labelled.
    for (int step = 0; step <= layout.divisions; step += layout.labelStride) {
        const std::wstring& label = picture.labels[static_cast<std::size_t>(step)];
        ::TextOutW(dc, layout.labelRight, labelBaseline(layout, picture.metrics, step), label.c_str(),
                   static_cast<int>(label.size()));
    }
}

/// Centred over the bar with its side face, on the line above its top face;
/// moved sideways where it would leave the chart.
void paintValue(HDC dc, const ChartPicture& picture) {
    const ChartLayout& layout = picture.layout;
    const std::wstring& text = picture.valueText;
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // Adding the depth centres the text over the front and side faces together: a bar from 40 to
    // 90 with depth 6 centres at 68.
    const int centre = (layout.bar.left + layout.bar.right + layout.depth) / 2;
    const int rightmost = static_cast<int>(picture.client.cx) - kEdge - static_cast<int>(extent.cx);
    // std::max is applied last, so when the text is wider than the chart, its left edge stays at
    // kEdge and the text runs off the right side.
    const int left = std::max(kEdge, std::min(centre - static_cast<int>(extent.cx) / 2, rightmost));
    const int bottom = layout.bar.top - layout.depth - kValueGap;
    ::SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    ::TextOutW(dc, left, bottom, text.c_str(), static_cast<int>(text.size()));
}

void paintTexts(HDC dc, const ChartPicture& picture) {
    // A transparent background keeps the text from painting boxes over the walls and grid beneath
    // it.
    const Selection font(dc, picture.axisFont);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colorOf(picture.settings.axisColor));
    paintLabels(dc, picture);
    if (picture.settings.showValues) paintValue(dc, picture);
}

void paintFrame(HDC dc, const ChartPicture& picture) {
    // FrameRect draws the client area's outermost pixels, the one-pixel frame counted in kEdge.
    const RECT all{0, 0, picture.client.cx, picture.client.cy};
    const Brush brush = solidBrush(picture.settings.borderColor);
    ::FrameRect(dc, &all, brush.get());
}

}  // namespace

void paintChart(HDC dc, const ChartPicture& picture) {
    fillRect(dc, RECT{0, 0, picture.client.cx, picture.client.cy}, picture.background);
    paintWalls(dc, picture);
    paintGrid(dc, picture.layout);
    paintAxes(dc, picture.layout);
    paintBar(dc, picture.layout, picture.settings.seriesColor);
    paintTexts(dc, picture);
    if (picture.settings.showBorder) paintFrame(dc, picture);
}

Region barRegion(const ChartLayout& layout) {
    if (!hasBar(layout)) return nullptr;
    const RECT& bar = layout.bar;
    // CreateRectRgn, like FillRect, leaves out the right and bottom edges, so this region covers
    // exactly the front face's painted pixels.
    Region whole(::CreateRectRgn(bar.left, bar.top, bar.right, bar.bottom));
    if (layout.depth == 0) return whole;
    const Region top = polygonRegion(barTopFace(layout));
    const Region side = polygonRegion(barSideFace(layout));
    ::CombineRgn(whole.get(), whole.get(), top.get(), RGN_OR);
    ::CombineRgn(whole.get(), whole.get(), side.get(), RGN_OR);
    return whole;
}

Rgb mixed(Rgb from, Rgb towards, double share) {
    const auto channel = [share](std::uint8_t a, std::uint8_t b) {
        // The uint8_t operands are promoted to int, so b - a may be negative. With a share between
        // 0 and 1, the result stays between a and b: from 100 toward 255 at 0.4 gives 162.
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * share));
    };
    return Rgb{channel(from.red, towards.red), channel(from.green, towards.green), channel(from.blue, towards.blue)};
}

Rgb topFaceColor(Rgb series) { return mixed(series, kWhite, kTopFaceLight); }

Rgb sideFaceColor(Rgb series) { return mixed(series, kBlack, kSideFaceShadow); }

COLORREF colorOf(Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

Rgb rgbOf(COLORREF color) {
    return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
}

}  // namespace qv::winshell
