/*
 * Builds real BarChart windows through ChartWindowTest and checks the stored value, its clamping
 * and repaint marking, the bar's geometry from plotRect and barRect, and the painted pixels:
 * frame, background, bar and faces, dotted grid, axis labels and value text. Label and value text
 * are found by the exact axis colour and compared as ink shapes against text rendered in the
 * template's font, so only the glyphs matter, not where they sit. Each settings helper changes one
 * field of a copied template so that each case varies one thing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "chart_fixture.h"
#include "shell/win32/bar_chart_layout.h"
#include "ui/chart_template.h"

// The Windows bar chart as real windows draw it: the value it stores, where
// the bar goes, and the pixels of a paint.

namespace qv::test {
namespace {

using winshell::BarChart;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The dotted grid lines must be drawn in exactly this grey.
constexpr Rgb kGrid{128, 128, 128};

int heightOf(const RECT& rect) { return rect.bottom - rect.top; }

SIZE clientSize(const BarChart& chart) {
    RECT client{};
    ::GetClientRect(chart.handle(), &client);
    return SIZE{client.right, client.bottom};
}

/// Step k's row as the chart's geometry has it: the X axis, the row below
/// the plot, for 0; the plot's top row for the last.
int stepRow(const RECT& plot, int divisions, int step) {
    // Step k lies k/divisions of the plot height above the plot's bottom, rounded to the nearest
    // row: with a 100-row plot and 10 divisions, step 3 is 30 rows above plot.bottom.
    return plot.bottom - static_cast<int>(std::lround(static_cast<double>(step) * heightOf(plot) / divisions));
}

/// Left of the Y axis, which is the column left of the plot.
RECT labelColumn(const BarChart& chart) {
    // Ending at plot.left − 1 leaves the Y axis column out, so the axis line adds no ink to the
    // label runs.
    return RECT{0, 0, chart.plotRect().left - 1, clientSize(chart).cy};
}

/// Right of the Y axis, where the value text is the only text.
RECT rightOfTheAxis(const BarChart& chart) {
    const SIZE size = clientSize(chart);
    return RECT{chart.plotRect().left, 0, size.cx, size.cy};
}

int sum(Rgb rgb) { return rgb.red + rgb.green + rgb.blue; }

bool lighter(Rgb shade, Rgb color) {
    // Every channel must be at least as high and the sum strictly higher, so an equal colour is
    // neither lighter nor darker.
    return shade.red >= color.red && shade.green >= color.green && shade.blue >= color.blue && sum(shade) > sum(color);
}

bool darker(Rgb shade, Rgb color) {
    return shade.red <= color.red && shade.green <= color.green && shade.blue <= color.blue && sum(shade) < sum(color);
}

ChartSettings withDivisions(ChartSettings settings, double maxValue, int divisions) {
    settings.maxValue = maxValue;
    settings.divisions = divisions;
    return settings;
}

ChartSettings withDecimals(ChartSettings settings, int decimals) {
    settings.decimals = decimals;
    return settings;
}

ChartSettings withoutValues(ChartSettings settings) {
    settings.showValues = false;
    return settings;
}

ChartSettings flatOnWhite(bool threeD) {
    ChartSettings settings = processorChartSettings();
    settings.threeD = threeD;
    settings.backColor = Rgb{255, 255, 255};
    settings.showBorder = false;
    return settings;
}

ChartSettings withBackground(std::optional<Rgb> background) {
    ChartSettings settings = memoryChartSettings();
    settings.backColor = background;
    return settings;
}

std::vector<std::string> labelTexts(int maxValue, int divisions, int stride = 1) {
    std::vector<std::string> texts;
    // The step size is divided first, in integers: 3072 / 12 = 256 gives 0, 256, … 3072, and 4000
    // / 40 = 100 gives 0 to 4000 in hundreds.
    for (int step = 0; step <= divisions; step += stride) texts.push_back(std::to_string(maxValue / divisions * step));
    return texts;
}

using BarChartWindow = ChartWindowTest;

TEST_F(BarChartWindow, StoresItsValueClampedAsEveryChartDoes) {
    struct Case {
        double written;
        double stored;
        const char* text;
    };
    // The stored value is clamped to 0 to 10 000 000 with NaN stored as 0, and the processor
    // settings show no decimals, so 3072.4 reads "3072".
    const Case cases[] = {
        {-1, 0, "0"},
        {kNaN, 0, "0"},
        {12'000'000, 10'000'000, "10000000"},
        {45, 45, "45"},
        {-kInfinity, 0, "0"},
        {kInfinity, 10'000'000, "10000000"},
        {10'000'000, 10'000'000, "10000000"},
        {3072.4, 3072.4, "3072"},
    };
    // One chart serves every case, since each case writes its value afresh.
    const auto chart = makeChart(processorChartSettings());
    for (const Case& c : cases) {
        chart->setValue(c.written);
        EXPECT_EQ(chart->value(), c.stored) << c.written;
        EXPECT_EQ(chart->valueText(), c.text) << c.written;
    }
}

TEST_F(BarChartWindow, ANewValueMarksTheWholeChartForRepainting) {
    struct Case {
        double before;
        double written;
        bool repaint;
    };
    // Repainting follows the stored value, not the written one: −1 clamps to the 0 already stored
    // and 12 000 000 to the 10 000 000 already stored, so neither repaints, while NaN after 45
    // stores 0 and does.
    const Case cases[] = {
        {0, 45, true},         {45, 45, false},       {45, 45.5, true},   {0, -1, false},
        {0, kNaN, false},      {45, kNaN, true},      {10'000'000, 12'000'000, false},
    };
    const auto chart = makeChart(processorChartSettings());
    for (const Case& c : cases) {
        chart->setValue(c.before);
        ::ValidateRect(chart->handle(), nullptr);
        chart->setValue(c.written);
        RECT update{};
        EXPECT_EQ(::GetUpdateRect(chart->handle(), &update, FALSE) != FALSE, c.repaint) << c.before << " to " << c.written;
        if (!c.repaint) continue;
        // The whole client area, as large as kChartPlace, must be invalid, not just the bar.
        EXPECT_EQ(update.right - update.left, kChartPlace.width);
        EXPECT_EQ(update.bottom - update.top, kChartPlace.height);
    }
}

TEST_F(BarChartWindow, BarRisesFromTheAxisInProportionToItsValue) {
    struct Case {
        const char* what;
        ChartSettings settings;
        double value;
        double share;
        const char* text;
    };
    // The memory chart's top is 3072 and the processor's is 100, so 768 is a quarter and 45 is
    // 0.45; values above the top fill the plot but keep their own text.
    const Case cases[] = {
        {"memory at half", memoryChartSettings(), 1536, 0.5, "1536"},
        {"memory above its top", memoryChartSettings(), 4000, 1.0, "4000"},
        {"memory at a quarter", memoryChartSettings(), 768, 0.25, "768"},
        {"memory at its top", memoryChartSettings(), 3072, 1.0, "3072"},
        {"memory empty", memoryChartSettings(), 0, 0.0, "0"},
        {"processor at 45", processorChartSettings(), 45, 0.45, "45"},
        {"processor far above", processorChartSettings(), 12'000'000, 1.0, "10000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = makeChart(c.settings, c.value);
        const RECT plot = chart->plotRect();
        const RECT bar = chart->barRect();
        EXPECT_EQ(chart->valueText(), c.text);
        EXPECT_EQ(bar.bottom, plot.bottom) << "the bar stands on the X axis";
        // Half a pixel of tolerance allows for rounding the bar's height to whole rows.
        EXPECT_NEAR(heightOf(bar), c.share * heightOf(plot), 0.5);
        if (c.share == 1.0) {
            EXPECT_EQ(bar.top, plot.top);
        }
        EXPECT_GT(bar.left, plot.left);
        EXPECT_LT(bar.right, plot.right);

        // what is painted follows barRect: the bar's colour from its top to
        // the axis down its middle, and only there
        const auto canvas = painted(*chart);
        const int middle = (bar.left + bar.right) / 2;
        for (int y = bar.top; y < bar.bottom; ++y) {
            EXPECT_EQ(canvas->pixel(middle, y), c.settings.seriesColor) << "row " << y;
        }
        EXPECT_NE(canvas->pixel(middle, bar.top - 1), c.settings.seriesColor) << "above the bar";
        EXPECT_NE(canvas->pixel(middle, bar.bottom), c.settings.seriesColor) << "the X axis";
    }
}

TEST_F(BarChartWindow, AxisLabelsOfBothCharts) {
    struct Case {
        const char* what;
        ChartSettings settings;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"processor", processorChartSettings(), {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {"memory",
         memoryChartSettings(),
         {"0", "256", "512", "768", "1024", "1280", "1536", "1792", "2048", "2304", "2560", "2816", "3072"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = makeChart(c.settings);
        const auto canvas = painted(*chart);
        const RECT plot = chart->plotRect();
        // inkRowRuns gives runs from the bottom up, so run k is expected to be label k, with 0 at
        // the X axis.
        const auto runs = inkRowRuns(*canvas, labelColumn(*chart), c.settings.axisColor);
        ASSERT_EQ(runs.size(), c.labels.size());
        for (std::size_t k = 0; k < runs.size(); ++k) {
            SCOPED_TRACE(c.labels[k]);
            const Ink drawn = inkOf(*canvas, runs[k], c.settings.axisColor);
            EXPECT_EQ(drawn.shape, textInk(c.labels[k], c.settings.axisColor).shape) << "the label's text";
            // bottom is exclusive, so the middle of ink rows 140 to 146 is (140 + 147 − 1) / 2 =
            // 143.
            const double inkMiddle = (runs[k].top + runs[k].bottom - 1) / 2.0;
            EXPECT_NEAR(inkMiddle, stepRow(plot, c.settings.divisions, static_cast<int>(k)), 1.0)
                << "centred on its step";
            EXPECT_GE(runs[k].left, winshell::kEdge) << "inside the frame";
        }
    }
}

TEST_F(BarChartWindow, NoTwoAxisLabelsTouch) {
    struct Case {
        const char* what;
        ChartSettings settings;
        Rect place;
        std::vector<std::string> labels;  ///< every label that may be drawn, bottom up
        bool all;                         ///< each of them is drawn
    };
    const Case cases[] = {
        {"processor", processorChartSettings(), kChartPlace, labelTexts(100, 10), true},
        {"memory", memoryChartSettings(), kChartPlace, labelTexts(3072, 12), true},
        {"memory in a lower control", memoryChartSettings(), Rect{6, 34, 100, 110}, labelTexts(3072, 12), false},
        {"forty steps", withDivisions(processorChartSettings(), 4000, 40), kChartPlace, labelTexts(4000, 40), false},
    };
    // The digits together are as tall as any single label's ink can be, so a taller run means two
    // labels ran together; only the exact colour is matched, so the colour chosen does not change
    // the height.
    const int oneLabelsInk = heightOf(textInk("0123456789", Rgb{0, 96, 192}).bounds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = makeChart(c.settings, 0.0, c.place);
        const auto canvas = painted(*chart);
        const auto runs = inkRowRuns(*canvas, labelColumn(*chart), c.settings.axisColor);
        // A lower control or many more steps may leave labels out, so only the full-size processor
        // and memory cases expect every label.
        if (c.all) {
            EXPECT_EQ(runs.size(), c.labels.size());
        }
        EXPECT_GE(runs.size(), 2u) << "at least the origin and one step";
        // each run of ink rows is one whole label, the next one up the scale
        std::size_t next = 0;
        for (const RECT& run : runs) {
            EXPECT_LE(heightOf(run), oneLabelsInk) << "two labels run together";
            const InkShape shape = inkOf(*canvas, run, c.settings.axisColor).shape;
            while (next < c.labels.size() && textInk(c.labels[next], c.settings.axisColor).shape != shape) ++next;
            EXPECT_LT(next, c.labels.size()) << "a run of ink that is no label, or out of order";
            ++next;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            for (std::size_t j = i + 1; j < runs.size(); ++j) {
                RECT common{};
                // IntersectRect is false when two rectangles share no pixel, so each pair of runs
                // must be disjoint.
                EXPECT_FALSE(::IntersectRect(&common, &runs[i], &runs[j])) << "labels " << i << " and " << j;
            }
        }
    }
}

TEST_F(BarChartWindow, PaintDrawsFrameBarFacesAndDottedGrid) {
    struct Case {
        const char* what;
        ChartSettings settings;
        double value;
    };
    const Case cases[] = {
        {"processor at 45", processorChartSettings(), 45},
        {"memory at half", memoryChartSettings(), 1536},
        {"memory above its top", memoryChartSettings(), 4000},
    };
    const Rgb buttonFace = rgbOfSystemColor(COLOR_BTNFACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = makeChart(c.settings, c.value);
        const auto canvas = painted(*chart);
        const int w = canvas->width();
        const int h = canvas->height();
        const RECT plot = chart->plotRect();
        const RECT bar = chart->barRect();
        const Rgb series = c.settings.seriesColor;

        // The four corners and the middle of each edge must all be in the border colour.
        for (const POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}, POINT{w / 2, 0},
                              POINT{w / 2, h - 1}, POINT{0, h / 2}, POINT{w - 1, h / 2}}) {
            EXPECT_EQ(canvas->pixel(p), c.settings.borderColor) << "frame at " << p.x << "," << p.y;
        }
        // One pixel in from the frame shows the background, the button face for these settings.
        EXPECT_EQ(canvas->pixel(1, 1), buttonFace) << "inside the frame";
        EXPECT_EQ(canvas->pixel(w - 2, h - 2), buttonFace);

        int offColour = 0;
        for (int y = bar.top; y < bar.bottom; ++y) {
            for (int x = bar.left; x < bar.right; ++x) offColour += !(canvas->pixel(x, y) == series);
        }
        EXPECT_EQ(offColour, 0) << "pixels of barRect not in the bar's colour";
        // Two rows above the bar and two columns to its right lie on the top face and the side
        // face.
        const Rgb top = canvas->pixel((bar.left + bar.right) / 2, bar.top - 2);
        const Rgb side = canvas->pixel(bar.right + 2, (bar.top + bar.bottom) / 2);
        EXPECT_TRUE(lighter(top, series)) << "top face " << describe(top);
        EXPECT_TRUE(darker(side, series)) << "side face " << describe(side);

        // the lowest step's grid line on the back wall, left of the bar:
        // every other pixel grey, and nothing grey on the rows beside it
        const int gridRow = stepRow(plot, c.settings.divisions, 1) - winshell::kDepth;
        const int from = plot.left + winshell::kDepth + 1;
        int dots = 0;
        for (int x = from; x < bar.left; ++x) {
            const bool dot = canvas->pixel(x, gridRow) == kGrid;
            dots += dot;
            if (dot) {
                EXPECT_FALSE(canvas->pixel(x + 1, gridRow) == kGrid) << "solid at " << x;
            }
            EXPECT_FALSE(canvas->pixel(x, gridRow - 1) == kGrid) << "grey above the grid line at " << x;
            EXPECT_FALSE(canvas->pixel(x, gridRow + 1) == kGrid) << "grey below the grid line at " << x;
        }
        // Alternate pixels give dots on at least half the columns: 20 columns need 10 dots.
        EXPECT_GE(dots, (bar.left - from) / 2) << "a dotted line, row " << gridRow;
    }
}

TEST_F(BarChartWindow, ValueTextSitsAboveTheBar) {
    struct Case {
        const char* what;
        ChartSettings settings;
        double value;
        const char* text;  ///< empty: no value text
    };
    const Case cases[] = {
        {"memory at half", memoryChartSettings(), 1536, "1536"},
        {"memory above its top shows its true value", memoryChartSettings(), 4000, "4000"},
        {"processor at 45", processorChartSettings(), 45, "45"},
        {"processor empty", processorChartSettings(), 0, "0"},
        {"two decimals", withDecimals(processorChartSettings(), 2), 45.5, "45.50"},
        {"the largest value", processorChartSettings(), 12'000'000, "10000000"},
        {"values hidden", withoutValues(memoryChartSettings()), 1536, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = makeChart(c.settings, c.value);
        const auto canvas = painted(*chart);
        const RECT bar = chart->barRect();
        // the only text right of the Y axis
        const Ink value = inkOf(*canvas, rightOfTheAxis(*chart), c.settings.axisColor);
        if (*c.text == '\0') {
            EXPECT_TRUE(value.empty());
            continue;
        }
        EXPECT_EQ(value.shape, textInk(c.text, c.settings.axisColor).shape);
        // Bounds are bottom-exclusive, so the text's last row must lie above the top face, which
        // rises kDepth rows above bar.top.
        EXPECT_LT(value.bounds.bottom, bar.top - winshell::kDepth) << "above the bar's top face";
        EXPECT_GE(value.bounds.top, 1) << "inside the frame";
        EXPECT_LT(value.bounds.right, canvas->width() - 1) << "inside the frame";
    }
}

TEST_F(BarChartWindow, OnlyAThreeDimensionalChartHasFacesBesideTheBar) {
    struct Case {
        bool threeD;
        bool faces;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threeD ? "3-D" : "flat");
        const auto chart = makeChart(flatOnWhite(c.threeD), 50);
        const auto canvas = painted(*chart);
        const RECT bar = chart->barRect();
        // shades of red, the top face's and the side face's, outside the bar
        int reddish = 0;
        for (int y = 0; y < canvas->height(); ++y) {
            for (int x = 0; x < canvas->width(); ++x) {
                const POINT p{x, y};
                if (::PtInRect(&bar, p)) continue;
                const Rgb pixel = canvas->pixel(p);
                // A pixel counts when its red is more than 40 above its green and its green equals
                // its blue; the bar's own pixels are skipped, so only face pixels count.
                reddish += pixel.red > pixel.green + 40 && pixel.green == pixel.blue;
            }
        }
        EXPECT_EQ(reddish > 0, c.faces) << reddish << " pixels";
        // The border is off and the background white, so the corner pixel is white.
        EXPECT_EQ(canvas->pixel(0, 0), Rgb(255, 255, 255)) << "no frame";
        const POINT besideTheBar{bar.right + 2, (bar.top + bar.bottom) / 2};
        // A tip is given beside the bar only where the chart draws faces.
        EXPECT_EQ(chart->tipTextAt(besideTheBar).empty(), !c.faces);
    }
}

TEST_F(BarChartWindow, BackgroundIsTheButtonFaceUnlessTheSettingsGiveOne) {
    struct Case {
        std::optional<Rgb> background;
        Rgb painted;
    };
    const Case cases[] = {
        {std::nullopt, rgbOfSystemColor(COLOR_BTNFACE)},
        {Rgb{255, 255, 255}, Rgb{255, 255, 255}},
        {Rgb{10, 20, 30}, Rgb{10, 20, 30}},
    };
    for (const Case& c : cases) {
        const auto chart = makeChart(withBackground(c.background), 1536);
        const auto canvas = painted(*chart);
        // The points lie just inside the frame at two corners and on the left edge well below the
        // top.
        for (const POINT p : {POINT{1, 1}, POINT{canvas->width() - 2, canvas->height() - 2}, POINT{1, 80}}) {
            EXPECT_EQ(canvas->pixel(p), c.painted) << describe(c.painted) << " at " << p.x << "," << p.y;
        }
    }
}

}  // namespace
}  // namespace qv::test
