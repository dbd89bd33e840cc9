/*
 * Gives the bar chart tests a real, visible top-level parent window for each test, builds charts
 * inside it, paints a chart into an off-screen PixelCanvas, and renders reference text in the
 * template's axis font. SetUp must succeed before makeChart is used, since every chart is a child
 * of m_parent.
 */
#include "chart_fixture.h"

#include "shell/win32/gdi_handles.h"
#include "window_display.h"

namespace qv::test {
namespace {

constexpr const wchar_t* kParentClass = L"QuorvelTestParent";

void registerParentClass() {
    // The function-local static registers the class once per process; a failed registration leaves
    // the atom 0 and shows up as the CreateWindowExW failure asserted in SetUp.
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kParentClass;
        return ::RegisterClassExW(&windowClass);
    }();
    (void)atom;
}

SIZE clientSizeOf(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    // The client rectangle starts at (0, 0), so its right and bottom are the width and height.
    return SIZE{client.right, client.bottom};
}

}  // namespace

void ChartWindowTest::SetUp() {
    ASSERT_TRUE(onTestDesktop()) << "no desktop with a graphics driver to make windows on";
    registerParentClass();
    m_parent = ::CreateWindowExW(WS_EX_TOPMOST, kParentClass, L"Quorvel chart test", WS_POPUP | WS_VISIBLE, 40, 40,
                                 340, 240, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_parent, nullptr) << "error " << ::GetLastError();
}

void ChartWindowTest::TearDown() {
    if (m_parent) ::DestroyWindow(m_parent);
}

std::unique_ptr<winshell::BarChart> ChartWindowTest::makeChart(const ChartSettings& settings, double value,
                                                               Rect place) const {
    auto chart = std::make_unique<winshell::BarChart>(m_parent, place, settings);
    chart->setValue(value);
    return chart;
}

std::unique_ptr<PixelCanvas> ChartWindowTest::painted(const winshell::BarChart& chart) {
    const SIZE size = clientSizeOf(chart.handle());
    // Pixels the paint leaves untouched keep RGB(1, 2, 3).
    auto canvas = std::make_unique<PixelCanvas>(size.cx, size.cy, Rgb{1, 2, 3});
    chart.paint(canvas->dc());
    return canvas;
}

HFONT ChartWindowTest::templateAxisFont() {
    // 宋体, GB2312, 10 px characters, bold; unsmoothed, as the chart draws it
    static const winshell::Font font(::CreateFontW(-10, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                                   DEFAULT_PITCH | FF_DONTCARE, L"\u5b8b\u4f53"));
    // The static font is created once and kept until the process ends, so the returned handle
    // stays valid in every test.
    return font.get();
}

Ink ChartWindowTest::textInk(const std::string& text, Rgb color) {
    // Each byte becomes one wide character, so only ASCII text converts as itself.
    return inkOfText(std::wstring(text.begin(), text.end()), templateAxisFont(), color);
}

}  // namespace qv::test
