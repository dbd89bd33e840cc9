#include "shell/win32/bar_chart.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "monitor/chart_scale.h"
#include "platform/win32/wide_text.h"
#include "shell/win32/axis_font.h"
#include "shell/win32/bar_chart_layout.h"
#include "shell/win32/bar_chart_painting.h"
#include "shell/win32/gdi_handles.h"
#include "shell/win32/tracked_tip.h"

namespace qv::winshell {
namespace {

constexpr const wchar_t* kClassName = L"QuorvelBarChart";

/// Once per process, by the first chart.
void registerWindowClass(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // a new size is a new layout: the whole chart is redrawn
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        // IDC_ARROW is a resource number, spelt for the narrow functions here
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // no background brush: every repaint covers every pixel
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExW(&windowClass);
    }();
    (void)atom;
}

/// The settings as the chart can draw them: the arithmetic's own ranges.
ChartSettings keptInRange(ChartSettings settings) {
    settings.maxValue = std::isnan(settings.maxValue) ? 0.0 : std::clamp(settings.maxValue, 0.0, kChartMaxValueLimit);
    settings.divisions = std::clamp(settings.divisions, kChartMinDivisions, kChartMaxDivisions);
    settings.decimals = std::clamp(settings.decimals, 0, kChartMaxDecimals);
    return settings;
}

std::wstring wideOf(TextView gbk) {
    return platform::win32::gbkToWide(gbk, platform::win32::Unconvertible::Replace).value_or(std::wstring());
}

std::vector<std::wstring> stepLabels(const ChartSettings& settings) {
    std::vector<std::wstring> labels;
    for (const std::int64_t label : ChartStepLabels(settings.maxValue, settings.divisions)) {
        labels.push_back(wideOf(std::to_string(label)));
    }
    return labels;
}

POINT pointOf(LPARAM lParam) {
    // signed: a captured pointer can be left of or above the window
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

bool samePoint(const std::optional<POINT>& known, POINT point) {
    return known && known->x == point.x && known->y == point.y;
}

}  // namespace

/// What every repaint draws with, made once for the chart's settings; and
/// the tip with what it knows of the pointer.
struct BarChart::Drawing {
    explicit Drawing(const ChartSettings& settings)
        : axisFont(createAxisFont(settings.axisFont)),
          labels(stepLabels(settings)),
          metrics(measureAxisFont(axisFont.get(), labels)) {}

    Font axisFont;
    std::vector<std::wstring> labels;
    AxisFontMetrics metrics;
    std::unique_ptr<TrackedTip> tip;
    std::optional<POINT> pointer;  ///< where it was last seen over the chart
    bool rested = false;           ///< it has not moved since it rested there
};

BarChart::BarChart(HWND parent, Rect place, const ChartSettings& settings)
    : m_settings(keptInRange(settings)), m_drawing(std::make_unique<Drawing>(m_settings)) {
    registerWindowClass(&BarChart::windowProcedure);
    // m_window is set by the first message the new window receives
    ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, place.left, place.top,
                      place.width, place.height, parent, nullptr, ::GetModuleHandleW(nullptr), this);
    if (m_window) m_drawing->tip = std::make_unique<TrackedTip>(m_window);
}

BarChart::~BarChart() {
    if (m_window) ::DestroyWindow(m_window);
}

void BarChart::setValue(double value) {
    const double stored = ClampChartValue(value);
    if (stored == m_value) return;
    m_value = stored;
    if (m_window) ::InvalidateRect(m_window, nullptr, FALSE);
    refreshTip();
}

std::string BarChart::valueText() const { return ChartValueText(m_value, m_settings.decimals); }

RECT BarChart::barRect() const { return layout().bar; }

RECT BarChart::plotRect() const { return layout().plot; }

std::string BarChart::tipTextAt(POINT point) const {
    const Region bar = barRegion(layout());
    if (!bar || !::PtInRegion(bar.get(), point.x, point.y)) return {};
    return ChartTipText(m_settings.tipText, valueText());
}

void BarChart::paint(HDC dc) const {
    const ChartLayout chart = layout();
    const Rgb background = m_settings.backColor.value_or(rgbOf(::GetSysColor(COLOR_BTNFACE)));
    paintChart(dc, ChartPicture{.client = clientSize(),
                                .settings = m_settings,
                                .layout = chart,
                                .metrics = m_drawing->metrics,
                                .axisFont = m_drawing->axisFont.get(),
                                .labels = m_drawing->labels,
                                .valueText = wideOf(valueText()),
                                .background = background});
}

SIZE BarChart::clientSize() const {
    RECT client{};
    if (m_window) ::GetClientRect(m_window, &client);
    return SIZE{client.right, client.bottom};
}

ChartLayout BarChart::layout() const { return layoutChart(clientSize(), m_settings, m_value, m_drawing->metrics); }

/// The chart is drawn whole into a bitmap and copied in one go: the window
/// never shows a half-drawn chart, so nothing flickers.
void BarChart::paintBuffered() {
    PAINTSTRUCT paintStruct{};
    const HDC dc = ::BeginPaint(m_window, &paintStruct);
    const SIZE size = clientSize();
    if (dc && size.cx > 0 && size.cy > 0) {
        const MemoryDc buffer(dc);
        const Bitmap bitmap(::CreateCompatibleBitmap(dc, size.cx, size.cy));
        if (buffer.get() && bitmap) {
            const Selection selected(buffer.get(), bitmap.get());
            paint(buffer.get());
            ::BitBlt(dc, 0, 0, size.cx, size.cy, buffer.get(), 0, 0, SRCCOPY);
        }
    }
    ::EndPaint(m_window, &paintStruct);
}

void BarChart::onPointerMoved(POINT point) {
    // the system repeats a move where nothing moved (a window appearing
    // under the pointer, for one): no move, no new rest
    if (samePoint(m_drawing->pointer, point)) return;
    m_drawing->pointer = point;
    m_drawing->rested = false;
    refreshTip();
    // a rest is reported once per request: ask again after every move, and
    // for the pointer's leaving
    TRACKMOUSEEVENT request{sizeof request, TME_HOVER | TME_LEAVE, m_window, HOVER_DEFAULT};
    ::TrackMouseEvent(&request);
}

void BarChart::onPointerRested(POINT point) {
    m_drawing->pointer = point;
    m_drawing->rested = true;
    refreshTip();
}

void BarChart::onPointerLeft() {
    m_drawing->pointer.reset();
    m_drawing->rested = false;
    refreshTip();
}

/// After the pointer or the bar changed: the tip shows the text for where
/// the pointer is now, or goes.
void BarChart::refreshTip() {
    TrackedTip* tip = m_drawing->tip.get();
    if (!tip) return;
    const std::string text = m_drawing->pointer ? tipTextAt(*m_drawing->pointer) : std::string();
    if (text.empty()) {
        tip->hide();
        return;
    }
    if (!tip->shown() && !m_drawing->rested) return;
    POINT screen = *m_drawing->pointer;
    ::ClientToScreen(m_window, &screen);
    tip->show(wideOf(text), screen);
}

LRESULT CALLBACK BarChart::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* chart = static_cast<BarChart*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        chart->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(chart));
    }
    auto* chart = reinterpret_cast<BarChart*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!chart) return ::DefWindowProcW(window, message, wParam, lParam);
    return chart->onMessage(message, wParam, lParam);
}

LRESULT BarChart::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = m_window;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel; erasing first would flicker
    case WM_PAINT:
        paintBuffered();
        return 0;
    case WM_MOUSEMOVE:
        onPointerMoved(pointOf(lParam));
        return 0;
    case WM_MOUSEHOVER:
        onPointerRested(pointOf(lParam));
        return 0;
    case WM_MOUSELEAVE:
        onPointerLeft();
        return 0;
    case WM_DESTROY:
        m_drawing->tip.reset();
        break;
    case WM_NCDESTROY:
        // the parent can take the window with it before this object goes
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qv::winshell
