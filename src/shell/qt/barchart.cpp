/*
 * Draws a single-bar chart widget in Qt. Every paint, rectangle query and tooltip recomputes a
 * ChartLayout from the widget's rectangle, the settings and the current value. Painting then runs
 * in order: background, walls, grid, axis with step labels, bar, value text and border. With a
 * depth set, back points are drawn shifted right and up by the depth to suggest a third dimension.
 * setSettings clamps the settings and setValue clamps the value before either asks for a repaint.
 */
#include "shell/qt/barchart.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "monitor/chart_scale.h"
#include "shell/qt/fonts.h"

namespace qv {
namespace {

constexpr int kPadding = 4;      // between the frame and the drawing
constexpr int kLabelGap = 4;     // between the step labels and the axis
constexpr int kDepth = 8;        // of the back wall and the bar's faces
constexpr double kBarShare = 0.5;
constexpr int kAxisFontHeight = 10;  // 宋体 pixels
const QColor kGridColor{128, 128, 128};
const QColor kAxisLineColor{64, 64, 64};

/// Where everything goes for a chart of this size, settings and value.
struct ChartLayout {
    QRect plot;   // front plane of the plot
    int depth = 0;
    QRect bar;    // front face; empty when the bar is
    // stepY and paintGrid take the count of labels minus one as the number of divisions, so this
    // count sets where each step falls.
    std::vector<std::int64_t> labels;
    int labelWidth = 0;
    int textHeight = 0;
};

ChartLayout layoutChart(const QRect& area, const BarChartSettings& settings, double value) {
    ChartLayout layout;
    const QFontMetrics metrics(settings.axisFont);
    layout.labels = ChartStepLabels(settings.maxValue, settings.divisions);
    for (auto label : layout.labels) {
        // The widest label sets the left margin, so every label right-aligns in one column.
        layout.labelWidth = std::max(layout.labelWidth, metrics.horizontalAdvance(QString::number(label)));
    }
    layout.textHeight = metrics.height();
    layout.depth = settings.threeD ? kDepth : 0;

    const int left = area.left() + kPadding + layout.labelWidth + kLabelGap;
    // The right side leaves room for the back wall, which is shifted right by the depth.
    const int right = area.right() - kPadding - layout.depth;
    // room for the value text above a full bar and half a label below the axis
    const int top = area.top() + kPadding + layout.textHeight + layout.depth;
    const int bottom = area.bottom() - kPadding - layout.textHeight / 2;
    // The max calls keep the corners in order on a widget too small for the margins, giving a
    // one-pixel-wide or one-pixel-high plot instead of an inverted one.
    layout.plot = QRect(QPoint(left, top), QPoint(std::max(left, right), std::max(top, bottom)));

    // Half the plot width, at least 1 pixel: a 201-pixel plot gives a 100-pixel bar.
    const int barWidth = std::max(1, static_cast<int>(layout.plot.width() * kBarShare));
    // ChartBarFraction times the plot height, rounded half away from zero: a fraction of 0.5 on a
    // 201-pixel plot gives 101 pixels.
    const int barHeight = static_cast<int>(
        std::lround(ChartBarFraction(value, settings.maxValue) * layout.plot.height()));
    // The depth is counted into the centring, so the bar and its side face together sit in the
    // middle of the plot.
    const int barLeft = layout.plot.left() + (layout.plot.width() - barWidth - layout.depth) / 2;
    // The bar's bottom row is the plot's bottom row. A zero height gives an empty rectangle, which
    // paintBar and tipTextAt skip.
    layout.bar = QRect(barLeft, layout.plot.bottom() + 1 - barHeight, barWidth, barHeight);
    return layout;
}

/// Front plane y of step k.
int stepY(const ChartLayout& layout, int k) {
    const int divisions = static_cast<int>(layout.labels.size()) - 1;
    // Step k sits k/divisions of the way up, measured over height-1 so that the last step lands on
    // the plot's top row. Ten divisions on a 101-pixel plot put step 3 at 30 pixels above the
    // bottom.
    return layout.plot.bottom() -
           static_cast<int>(std::lround(static_cast<double>(k) * (layout.plot.height() - 1) / divisions));
}

// The front points come first, as given, then the back points moved right and up by the depth, all
// in one polygon; listing the back points in reverse closes a face.
QPolygon shifted(std::initializer_list<QPoint> front, int depth, std::initializer_list<QPoint> back) {
    QPolygon polygon;
    for (const auto& point : front) polygon << point;
    for (const auto& point : back) polygon << point + QPoint(depth, -depth);
    return polygon;
}

/// The whole bar, faces included.
QPolygon barOutline(const ChartLayout& layout) {
    const QRect& bar = layout.bar;
    // QRect's right and bottom are inclusive, so one is added to reach the outer edge of the last
    // pixel.
    const QPoint topRight = bar.topRight() + QPoint(1, 0);
    const QPoint bottomRight = bar.bottomRight() + QPoint(1, 1);
    // The outline runs up the front left edge, along the back top edge and down the back right
    // edge to the front bottom right. With depth 0 it is just the bar's rectangle.
    return shifted({QPoint(bar.left(), bar.bottom() + 1), bar.topLeft()}, layout.depth, {bar.topLeft(), topRight})
           << bottomRight + QPoint(layout.depth, -layout.depth) << bottomRight;
}

void paintWalls(QPainter& painter, const ChartLayout& layout, const QColor& background) {
    const QRect& plot = layout.plot;
    const int d = layout.depth;
    painter.setPen(kGridColor);
    painter.setBrush(background.lighter(112));
    // The back wall is the plot moved by the depth; with no depth it is the plot itself, and no
    // side wall or floor is drawn.
    painter.drawRect(plot.translated(d, -d));
    if (d == 0) return;
    painter.setBrush(background.darker(104));
    // The left wall and the floor are drawn a little darker than the back wall, to shade them
    // apart.
    painter.drawPolygon(shifted({plot.bottomLeft(), plot.topLeft()}, d, {plot.topLeft(), plot.bottomLeft()}));
    painter.setBrush(background.darker(110));
    painter.drawPolygon(
        shifted({plot.bottomLeft(), plot.bottomRight()}, d, {plot.bottomRight(), plot.bottomLeft()}));
}

void paintGrid(QPainter& painter, const ChartLayout& layout) {
    const int d = layout.depth;
    const int divisions = static_cast<int>(layout.labels.size()) - 1;
    painter.setPen(QPen(kGridColor, 1, Qt::DotLine));
    // Only inner steps get a dotted line: the first step lies on the axis and the last on the top
    // edge of the back wall.
    for (int k = 1; k < divisions; ++k) {
        const int y = stepY(layout, k);
        painter.drawLine(layout.plot.left() + d, y - d, layout.plot.right() + d, y - d);
        // With depth, a short diagonal joins each grid line on the back wall to its step on the
        // front left edge.
        if (d > 0) painter.drawLine(layout.plot.left(), y, layout.plot.left() + d, y - d);
    }
}

void paintAxis(QPainter& painter, const ChartLayout& layout, const BarChartSettings& settings) {
    painter.setPen(kAxisLineColor);
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.topLeft());
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.bottomRight());
    painter.setFont(settings.axisFont);
    painter.setPen(settings.axisColor);
    const int labelLeft = layout.plot.left() - kLabelGap - layout.labelWidth;
    for (std::size_t k = 0; k < layout.labels.size(); ++k) {
        const int y = stepY(layout, static_cast<int>(k));
        // Each label box is centred on its step's y, which is why layoutChart reserves textHeight
        // above the plot and half of it below.
        const QRect box(labelLeft, y - layout.textHeight / 2, layout.labelWidth, layout.textHeight);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(layout.labels[k]));
    }
}

void paintBar(QPainter& painter, const ChartLayout& layout, const QColor& color) {
    const QRect& bar = layout.bar;
    // An empty bar paints nothing here; paintValue still draws the value text.
    if (bar.height() <= 0) return;
    painter.fillRect(bar, color);
    const int d = layout.depth;
    if (d == 0) return;
    painter.setPen(Qt::NoPen);
    const QPoint topRight = bar.topRight() + QPoint(1, 0);
    const QPoint bottomRight = bar.bottomRight() + QPoint(1, 1);
    painter.setBrush(color.lighter(130));
    // The top face is drawn lighter and the side face darker than the front.
    painter.drawPolygon(shifted({bar.topLeft(), topRight}, d, {topRight, bar.topLeft()}));
    painter.setBrush(color.darker(140));
    painter.drawPolygon(shifted({topRight, bottomRight}, d, {bottomRight, topRight}));
}

void paintValue(QPainter& painter, const ChartLayout& layout, const BarChartSettings& settings,
                const QString& text) {
    painter.setFont(settings.axisFont);
    painter.setPen(settings.axisColor);
    // The text's bottom sits a pixel above the bar's top face, which rises by the depth. The box
    // reaches the depth to the left and twice the depth past the bar's right edge.
    const int bottom = layout.bar.top() - layout.depth - 1;
    const QRect box(layout.bar.left() - layout.depth, bottom - layout.textHeight,
                    layout.bar.width() + 3 * layout.depth, layout.textHeight);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
}

}  // namespace

QFont BarChartSettings::defaultAxisFont() { return songTiFont(kAxisFontHeight, QFont::Bold); }

BarChartSettings BarChartSettings::processorChart() {
    BarChartSettings settings;
    settings.maxValue = 100.0;
    settings.divisions = 10;
    settings.seriesName = QStringLiteral("销售金额");
    settings.seriesColor = QColor(255, 0, 0);
    return settings;
}

BarChartSettings BarChartSettings::memoryChart() {
    BarChartSettings settings;
    settings.maxValue = 3072.0;
    settings.divisions = 12;
    settings.seriesColor = QColor(255, 128, 0);
    return settings;
}

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    // every pixel is painted, so nothing needs erasing first
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarChart::setSettings(const BarChartSettings& settings) {
    m_settings = settings;
    // std::clamp returns NaN unchanged, so NaN is caught after it and set to 0.
    m_settings.maxValue = std::clamp(m_settings.maxValue, 0.0, kChartMaxValueLimit);
    if (std::isnan(m_settings.maxValue)) m_settings.maxValue = 0.0;
    m_settings.divisions = std::clamp(m_settings.divisions, kChartMinDivisions, kChartMaxDivisions);
    m_settings.decimals = std::clamp(m_settings.decimals, 0, kChartMaxDecimals);
    // update() only schedules a repaint; the layout is recomputed at paint time.
    update();
}

void BarChart::setValue(double value) {
    const double stored = ClampChartValue(value);
    // Setting the same stored value asks for no repaint.
    if (stored == m_value) return;
    m_value = stored;
    update();
}

QString BarChart::valueText() const {
    return QString::fromStdString(ChartValueText(m_value, m_settings.decimals));
}

// Both rectangles come from a fresh layout, so they follow the current size and settings.
QRect BarChart::barRect() const { return layoutChart(rect(), m_settings, m_value).bar; }

QRect BarChart::plotRect() const { return layoutChart(rect(), m_settings, m_value).plot; }

QString BarChart::tipTextAt(const QPoint& position) const {
    const ChartLayout layout = layoutChart(rect(), m_settings, m_value);
    // There is no tip over an empty bar or outside the outline; the outline covers the
    // three-dimensional faces as well as the front.
    if (layout.bar.height() <= 0) return {};
    if (!barOutline(layout).containsPoint(position, Qt::OddEvenFill)) return {};
    return QString::fromStdString(
        ChartTipText(m_settings.tipText.toStdString(), valueText().toStdString()));
}

void BarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChartLayout layout = layoutChart(rect(), m_settings, m_value);
    // An invalid backColor falls back to the palette's button colour.
    const QColor background =
        m_settings.backColor.isValid() ? m_settings.backColor : palette().color(QPalette::Button);
    // WA_OpaquePaintEvent is set, so the whole rectangle is filled before anything else is drawn.
    painter.fillRect(rect(), background);
    paintWalls(painter, layout, background);
    paintGrid(painter, layout);
    paintAxis(painter, layout, m_settings);
    paintBar(painter, layout, m_settings.seriesColor);
    if (m_settings.showValues) paintValue(painter, layout, m_settings, valueText());
    if (m_settings.showBorder) {
        painter.setPen(m_settings.borderColor);
        painter.setBrush(Qt::NoBrush);
        // Adjusting by -1 keeps the one-pixel pen inside the widget, because the right and bottom
        // edges are inclusive.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

bool BarChart::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tipTextAt(help->pos());
    // With no text, any tip on screen is hidden and the event ignored, but returning true marks it
    // as handled here.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The bounds of the bar's outline are passed as the area, so Qt hides the tip once the cursor
    // leaves it.
    const QRect area = barOutline(layoutChart(rect(), m_settings, m_value)).boundingRect();
    QToolTip::showText(help->globalPos(), tip, this, area);
    return true;
}

}  // namespace qv
