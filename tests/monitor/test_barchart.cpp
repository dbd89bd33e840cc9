/*
 * Checks the bar chart in two layers: first the pure helpers for step labels, bar fraction, value
 * text and tip placeholders, then a BarChart widget that is given settings, a size and a value,
 * grabbed to an RGB32 image and probed pixel by pixel. The widget tests read the geometry back
 * through plotRect and barRect, so the pixel positions follow the chart's own layout and are not
 * fixed numbers. Each rendered image is also saved as a PNG in the artifacts folder. main picks
 * the offscreen platform when none is set and creates the QApplication before any test runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

#include <cmath>
#include <limits>

#include "monitor/chart_scale.h"
#include "shell/qt/barchart.h"

namespace qv {
namespace {

// ---- the arithmetic ----

TEST(ChartStepLabels, RoundedSteps) {
    struct Case {
        double max;
        int divisions;
        std::vector<std::int64_t> labels;
    };
    // Each label is max × i ÷ divisions rounded to the nearest integer, with halves going up: 10
    // over 4 steps gives the exact labels 2.5, 5 and 7.5, shown as 3, 5 and 8, and 1000 over 3
    // gives 333.3 and 666.7, shown as 333 and 667.
    const Case cases[] = {
        {100, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {3072, 12, {0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072}},
        {1000, 3, {0, 333, 667, 1000}},
        {10, 4, {0, 3, 5, 8, 10}},
        {50, 0, {0, 50}},  // at least one step
    };
    for (const auto& c : cases) EXPECT_EQ(ChartStepLabels(c.max, c.divisions), c.labels) << c.max;
    // Asking for 500 divisions yields only 101 labels, so the count is capped at 100, just as a
    // zero count is raised to one step.
    EXPECT_EQ(ChartStepLabels(100, 500).size(), 101u) << "at most 100 steps";
}

TEST(ChartBarFraction, ShareOfThePlot) {
    struct Case {
        double value, max, fraction;
    };
    // The fraction is value ÷ max clamped to 0..1: 1536 of 3072 gives 0.5, 4000 of 3072 stays at
    // 1, and a zero maximum gives a full bar instead of a division by zero.
    const Case cases[] = {{1536, 3072, 0.5}, {0, 100, 0}, {100, 100, 1}, {4000, 3072, 1}, {0, 0, 1}, {25, 100, 0.25}};
    for (const auto& c : cases) EXPECT_EQ(ChartBarFraction(c.value, c.max), c.fraction) << c.value;
}

TEST(ChartValueText, FixedPointWithTheGivenDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Decimals are capped at 10, as the 20 asked for with 3.25 show; negative zero prints without
    // a sign, and ten million prints in full with no exponent.
    const Case cases[] = {{45.0, 0, "45"},       {1536, 0, "1536"},      {4000, 0, "4000"},
                          {45.0, 2, "45.00"},    {0.125, 1, "0.1"},      {-0.0, 0, "0"},
                          {10'000'000, 0, "10000000"}, {3.25, 20, "3.2500000000"}};
    for (const auto& c : cases) EXPECT_EQ(ChartValueText(c.value, c.decimals), c.text) << c.value;
}

TEST(ChartTipText, ReplacesEveryPlaceholder) {
    struct Case {
        const char* tip;
        const char* text;
    };
    // Only the exact token ${v} is replaced, wherever it occurs: in "$${v}}" the extra dollar and
    // brace stay around the 45, and the unclosed "${v" is left as it is.
    const Case cases[] = {{"${v}", "45"}, {"CPU ${v} / ${v}", "CPU 45 / 45"}, {"none", "none"},
                          {"$${v}}", "$45}"}, {"${v", "${v"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(ChartTipText(c.tip, "45"), c.text) << c.tip;
}

// ---- the widget ----

class BarChartWidget : public ::testing::Test {
protected:
    // RGB32 makes every pixel opaque, so pixelColor compares equal to plain QColor values. The PNG
    // goes to the artifacts folder, which is created if absent, so a failing case can be
    // inspected.
    static QImage render(BarChart& chart, const char* name) {
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString dir = QStringLiteral(QUORVEL_ARTIFACTS);
        QDir().mkpath(dir);
        image.save(dir + "/" + name + ".png");
        return image;
    }

    // Only red, green and blue are compared, each within the tolerance, so antialiased text edges
    // still count as the text colour.
    static bool near(QColor a, QColor b, int tolerance = 0) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // Counts exact matches from fromX to toX, with both ends included.
    static int countInRow(const QImage& image, int y, int fromX, int toX, QColor color) {
        int count = 0;
        for (int x = fromX; x <= toX; ++x) count += image.pixelColor(x, y) == color;
        return count;
    }

    // Walks the rectangle using QRect's inclusive right and bottom edges and counts the pixels
    // near the colour.
    static int countInRect(const QImage& image, const QRect& area, QColor color, int tolerance) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) count += near(image.pixelColor(x, y), color, tolerance);
        }
        return count;
    }

    // Google Test builds a new fixture for each test, so every test starts from a
    // default-constructed chart.
    BarChart chart;
};

TEST_F(BarChartWidget, DashboardSettings) {
    struct Case {
        BarChartSettings settings;
        double max;
        int divisions;
        QColor series;
        QString name;
    };
    // The two presets differ only in range, divisions, series colour and series name; every other
    // setting checked below is shared by both.
    const Case cases[] = {
        {BarChartSettings::processorChart(), 100, 10, QColor(255, 0, 0), QStringLiteral("销售金额")},
        {BarChartSettings::memoryChart(), 3072, 12, QColor(255, 128, 0), QString()},
    };
    for (const auto& c : cases) {
        const auto& s = c.settings;
        EXPECT_EQ(s.maxValue, c.max);
        EXPECT_EQ(s.divisions, c.divisions);
        EXPECT_EQ(s.seriesColor, c.series);
        EXPECT_EQ(s.seriesName, c.name);
        EXPECT_TRUE(s.showBorder);
        EXPECT_EQ(s.borderColor, QColor(128, 0, 128));
        // An invalid back colour means the preset sets no background of its own.
        EXPECT_FALSE(s.backColor.isValid());
        EXPECT_TRUE(s.threeD);
        EXPECT_EQ(s.axisColor, QColor(0, 96, 192));
        EXPECT_EQ(s.decimals, 0);
        EXPECT_TRUE(s.showValues);
        EXPECT_EQ(s.tipText, QStringLiteral("${v}"));
        // in the room of 10-pixel 宋体, whatever face stands in for it
        const QFontMetrics metrics(s.axisFont);
        // The font must fit a 10-pixel cell both in line height and in the advance of one
        // character from the CJK ideograph range, whichever installed face it resolves to.
        EXPECT_LE(metrics.lineSpacing(), 10);
        EXPECT_LE(metrics.horizontalAdvance(QChar(0x4E2D)), 10);
        EXPECT_TRUE(s.axisFont.bold());
    }
    // 宋体 is a Windows font: a CJK font of this machine must stand in for it
    const QString family = QFontInfo(BarChartSettings::defaultAxisFont()).family();
    // QFontInfo reports the face actually matched on this machine, and the family is printed on
    // failure to show which one was picked.
    EXPECT_TRUE(family.contains("WenQuanYi") || family.contains("SimSun") || family.contains("CJK"))
        << family.toStdString();
}

TEST_F(BarChartWidget, ValueIsClamped) {
    struct Case {
        double written, stored;
        const char* text;
    };
    // setValue clamps to 0..10,000,000 whatever the chart's own maximum is: a negative value or
    // NaN becomes 0, and 12,000,000 or infinity becomes the cap. valueText formats the stored
    // value.
    const Case cases[] = {{45, 45, "45"},
                          {-5, 0, "0"},
                          {std::numeric_limits<double>::quiet_NaN(), 0, "0"},
                          {12'000'000, 10'000'000, "10000000"},
                          {std::numeric_limits<double>::infinity(), 10'000'000, "10000000"}};
    for (const auto& c : cases) {
        chart.setValue(c.written);
        EXPECT_EQ(chart.value(), c.stored) << c.written;
        EXPECT_EQ(chart.valueText().toStdString(), c.text) << c.written;
    }
}

// setSettings brings the fields into the ranges the helpers accept: the maximum down to
// 10,000,000, divisions up to at least 1, and decimals down to 10.
TEST_F(BarChartWidget, SettingsAreKeptInRange) {
    BarChartSettings settings;
    settings.maxValue = 2e7;
    settings.divisions = 0;
    settings.decimals = 30;
    chart.setSettings(settings);
    EXPECT_EQ(chart.settings().maxValue, 10'000'000);
    EXPECT_EQ(chart.settings().divisions, 1);
    EXPECT_EQ(chart.settings().decimals, 10);
}

// The memory preset runs to 3072, so a value of 1536 should fill half the plot, with the bar
// standing on the plot's bottom edge.
TEST_F(BarChartWidget, MemoryBarAtHalfHeightWithGridAndBorder) {
    chart.setSettings(BarChartSettings::memoryChart());
    chart.resize(180, 240);
    chart.setValue(1536);
    const QImage image = render(chart, "memory_1536");
    const QRect plot = chart.plotRect();
    const QRect bar = chart.barRect();

    EXPECT_EQ(bar.bottom(), plot.bottom());
    EXPECT_NEAR(bar.height(), plot.height() / 2.0, 1.0);
    const QColor orange(255, 128, 0);
    // Sampling one pixel inside the top and bottom edges keeps the check off the bar's outline.
    EXPECT_EQ(image.pixelColor(bar.center().x(), bar.top() + 1), orange);
    EXPECT_EQ(image.pixelColor(bar.center().x(), bar.bottom() - 1), orange);
    // Twelve pixels above the bar's top lies beyond the 8-pixel top face of the 3D bar, so orange
    // there would mean the bar is too tall.
    EXPECT_NE(image.pixelColor(bar.center().x(), bar.top() - 12), orange) << "nothing above the bar's top";

    const QColor purple(128, 0, 128);
    // The four corners and the middle of the top edge all lie on the one-pixel purple border.
    for (QPoint corner : {QPoint(0, 0), QPoint(179, 0), QPoint(0, 239), QPoint(179, 239), QPoint(90, 0)}) {
        EXPECT_EQ(image.pixelColor(corner), purple) << corner.x() << "," << corner.y();
    }

    // the dotted grid line of the lowest step, left of the bar: dots and gaps
    const int depth = 8;
    // With 12 divisions the lowest step sits one twelfth of the plot span above its bottom, and
    // the grid row is raised by the same 8-pixel depth as the 3D faces. For a plot 181 pixels high
    // the span is 180, 180 ÷ 12 = 15, so the row is bottom − 15 − 8.
    const int stepRow = plot.bottom() - static_cast<int>(std::lround((plot.height() - 1) / 12.0)) - depth;
    // The scan starts right of the depth offset and stops just left of the bar, so the bar's own
    // colour never enters the count.
    const int dots = countInRow(image, stepRow, plot.left() + depth + 1, bar.left() - 1, QColor(128, 128, 128));
    EXPECT_GT(dots, 2);
    // Fewer grey pixels than the scanned width means there are gaps, so a solid line fails here.
    EXPECT_LT(dots, bar.left() - plot.left() - depth - 1) << "dotted, not solid";

    // the value text in the axis colour above the bar
    const QRect above(bar.left() - depth, bar.top() - depth - 20, bar.width() + 3 * depth, 20);
    // A tolerance of 40 per channel lets antialiased glyph pixels count, and more than five of
    // them means text was drawn.
    EXPECT_GT(countInRect(image, above, QColor(0, 96, 192), 40), 5);
    // With the preset's ${v} template, the tip at the bar's centre is just the value text.
    EXPECT_EQ(chart.tipTextAt(bar.center()), QStringLiteral("1536"));
}

TEST_F(BarChartWidget, TheAxisLabelsOfTheWindowsChartsStandApart) {
    // At the window's size: 11 labels on the processor chart, 13 on the
    // memory chart, each its own band of rows with a free row between.
    struct Case {
        BarChartSettings settings;
        int labels;
        const char* name;
    };
    const Case cases[] = {{BarChartSettings::processorChart(), 11, "axis_processor"},
                          {BarChartSettings::memoryChart(), 13, "axis_memory"}};
    const QColor axis(0, 96, 192);
    for (const Case& c : cases) {
        chart.setSettings(c.settings);
        chart.resize(100, 150);
        chart.setValue(0);
        const QImage image = render(chart, c.name);
        // The labels are drawn left of the plot, so only columns 1 up to just before
        // plotRect().left() are scanned, which keeps the border in column 0 out of the count.
        const int labelsRight = chart.plotRect().left() - 1;
        int bands = 0;
        bool inBand = false;
        for (int y = 0; y < image.height(); ++y) {
            const bool ink = countInRow(image, y, 1, labelsRight, axis) > 0;
            // A band starts at each inked row that follows a row with no ink, so two labels that
            // touch merge into one band and the count falls short.
            if (ink && !inBand) ++bands;
            inBand = ink;
        }
        EXPECT_EQ(bands, c.labels) << c.name;
    }
}

TEST_F(BarChartWidget, ValueAboveTheTopGivesAFullBarWithTheTrueValue) {
    chart.setSettings(BarChartSettings::memoryChart());
    chart.resize(180, 240);
    // 4000 is above the preset's 3072 top but below the setValue cap, so the bar is limited to the
    // full plot height while the value itself is kept whole.
    chart.setValue(4000);
    const QImage image = render(chart, "memory_4000");
    const QRect plot = chart.plotRect();
    const QRect bar = chart.barRect();
    EXPECT_EQ(bar.top(), plot.top());
    EXPECT_EQ(bar.bottom(), plot.bottom());
    EXPECT_EQ(image.pixelColor(bar.center().x(), plot.top() + 1), QColor(255, 128, 0));
    EXPECT_EQ(chart.valueText(), QStringLiteral("4000"));
    // This is the same box as in the half-height case. With the bar at the plot's top, finding
    // text here shows it is still drawn inside the widget rather than pushed off its top edge.
    const QRect above(bar.left() - 8, bar.top() - 8 - 20, bar.width() + 24, 20);
    EXPECT_GT(countInRect(image, above, QColor(0, 96, 192), 40), 5) << "the value text stays inside";
}

TEST_F(BarChartWidget, ZeroGivesAnEmptyBarAndNoTip) {
    chart.setSettings(BarChartSettings::processorChart());
    chart.resize(180, 240);
    // -1 is clamped to 0, so the bar has zero height, no red pixel appears anywhere in the plot,
    // and no tip is offered even over the plot's centre.
    chart.setValue(-1);
    const QImage image = render(chart, "processor_empty");
    EXPECT_EQ(chart.barRect().height(), 0);
    EXPECT_EQ(countInRect(image, chart.plotRect(), QColor(255, 0, 0), 0), 0);
    EXPECT_EQ(chart.valueText(), QStringLiteral("0"));
    EXPECT_TRUE(chart.tipTextAt(chart.plotRect().center()).isEmpty());
}

TEST_F(BarChartWidget, FlatChartHasNoDepthFaces) {
    BarChartSettings settings = BarChartSettings::processorChart();
    // With threeD off, the pixels 3 right of the bar and 3 above it, which a 3D bar's side and top
    // faces would cover, show the white background. With the border off, the corner is white too.
    settings.threeD = false;
    settings.backColor = QColor(255, 255, 255);
    settings.showBorder = false;
    chart.setSettings(settings);
    chart.resize(180, 240);
    chart.setValue(50);
    const QImage image = render(chart, "processor_flat");
    const QRect bar = chart.barRect();
    const QColor white(255, 255, 255);
    EXPECT_EQ(image.pixelColor(bar.center().x(), bar.center().y()), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(bar.right() + 3, bar.center().y()), white) << "no side face";
    EXPECT_EQ(image.pixelColor(bar.left() + 1, bar.top() - 3), white) << "no top face";
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255)) << "no border";
}

TEST_F(BarChartWidget, TipOnlyOverTheBar) {
    chart.setSettings(BarChartSettings::processorChart());
    chart.resize(180, 240);
    chart.setValue(45);
    const QRect bar = chart.barRect();
    struct Case {
        const char* where;
        QPoint point;
        bool tip;
    };
    // Hit-testing includes the top and side faces as well as the front, so points 3 above the top
    // and 4 right of the edge get a tip, while points further above, to the left, or on the axis
    // labels do not.
    const Case cases[] = {
        {"front face", bar.center(), true},
        {"top face", bar.topLeft() + QPoint(bar.width() / 2, -3), true},
        {"side face", QPoint(bar.right() + 4, bar.center().y()), true},
        {"above the bar", QPoint(bar.center().x(), bar.top() - 30), false},
        {"left of the bar", QPoint(bar.left() - 10, bar.center().y()), false},
        {"axis labels", QPoint(5, bar.bottom()), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chart.tipTextAt(c.point).isEmpty(), !c.tip) << c.where;
    }

    // New settings keep the stored value 45. The new template keeps its text around the
    // placeholder, and one decimal turns 45 into 45.0.
    BarChartSettings settings = BarChartSettings::processorChart();
    settings.tipText = QStringLiteral("占用 ${v}%");
    settings.decimals = 1;
    chart.setSettings(settings);
    EXPECT_EQ(chart.tipTextAt(chart.barRect().center()), QStringLiteral("占用 45.0%"));
}

TEST_F(BarChartWidget, HoverEventShowsAndHidesTheTip) {
    chart.setSettings(BarChartSettings::processorChart());
    chart.resize(180, 240);
    chart.setValue(45);
    chart.show();
    const QPoint overBar = chart.barRect().center();
    // A ToolTip help event sent synchronously at the bar's centre is handled like a hover and sets
    // the global QToolTip text.
    QHelpEvent over(QEvent::ToolTip, overBar, chart.mapToGlobal(overBar));
    QApplication::sendEvent(&chart, &over);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("45"));

    // A point 10 pixels left of the bar and 10 from the top lies outside every bar face, so this
    // event has to hide the tip.
    const QPoint away(chart.barRect().left() - 10, 10);
    QHelpEvent elsewhere(QEvent::ToolTip, away, chart.mapToGlobal(away));
    QApplication::sendEvent(&chart, &elsewhere);
    // the tip fades out: wait for it with a deadline
    QDeadlineTimer deadline(5000);
    // Each pass handles pending events for up to 50 ms, which gives the tip's fade-out timers a
    // chance to run.
    while (QToolTip::isVisible() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace
}  // namespace qv

// The application outlives every widget and tip window of the tests. Listing
// the tests happens without ctest's environment, so offscreen is the default.
int main(int argc, char** argv) {
    // The variable is set only when it is empty, so an environment that names a platform keeps it.
    // It is set before QApplication, which chooses its platform when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
