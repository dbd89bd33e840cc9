#include "shell/win32/bar_chart.h"

// A placeholder until the chart's own drawing lands: a child window that
// keeps its value.

namespace qv::winshell {

struct BarChart::Drawing {};

BarChart::BarChart(HWND parent, Rect place, const ChartSettings& settings) : m_settings(settings) {
    m_window = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, place.left, place.top,
                                 place.width, place.height, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

BarChart::~BarChart() = default;

void BarChart::setValue(double value) { m_value = ClampChartValue(value); }
std::string BarChart::valueText() const { return {}; }
RECT BarChart::barRect() const { return {}; }
RECT BarChart::plotRect() const { return {}; }
std::string BarChart::tipTextAt(POINT) const { return {}; }
void BarChart::paint(HDC) const {}
LRESULT CALLBACK BarChart::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}
LRESULT BarChart::onMessage(UINT, WPARAM, LPARAM) { return 0; }

}  // namespace qv::winshell
