/*
 * Drives the Windows bar chart as a real child window of the fixture's parent, checking its
 * tooltip, its repaints and what happens when its window dies first. The tip is read from outside
 * the chart: findTipWindow walks this thread's windows for a tooltips-class window owned by the
 * parent, and tipOf asks that window for its first tool's text and whether it is visible. Most
 * steps send mouse messages straight to the chart and look at the tip at once. One test moves the
 * real cursor and pumps messages with pumpUntil until the tip is as expected. The pixel tests hold
 * tipTextAt and the painted bar to exactly the same shape.
 */
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"  // before the common controls' header, which needs it

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "shell/win32/bar_chart_layout.h"
#include "shell/win32/bar_chart_painting.h"
#include "shell/win32/gdi_handles.h"
#include "ui/chart_template.h"

// The Windows bar chart as a window: the tip over its bar, its repaints and
// its life beside its parent.

namespace qv::test {
namespace {

using winshell::BarChart;

// The depth of the bar's top and side faces. The hit cases step by it, or by half of it, to land
// on those faces or on the empty corners beside them. For example, with a depth of 8 the top-face
// point would sit 4 pixels above bar.top.
constexpr int kDepth = winshell::kDepth;

// What tipOf reports. The defaults, hidden with empty text, also stand for "no tip window found".
struct TipState {
    bool shown = false;
    std::wstring text;
};

// Carries the wanted owner in, and the window found out, through the single LPARAM of
// EnumThreadWindows.
struct TipSearch {
    HWND owner;
    HWND found = nullptr;
};

// Returns TRUE to let the enumeration go on past windows that do not match. Returns FALSE to stop
// it at the first tooltips-class window owned by search->owner, with that window stored in found.
BOOL CALLBACK matchTipWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TipSearch*>(parameter);
    // A class name longer than 63 characters is cut short, so it can never equal the tooltips
    // class name and is skipped.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (std::wstring(name) != TOOLTIPS_CLASSW || ::GetWindow(window, GW_OWNER) != search->owner) return TRUE;
    search->found = window;
    return FALSE;
}

/// The tip window of the charts of `topLevel`: the system makes a popup's
/// owner the top-level window of the window it is made for.
HWND findTipWindow(HWND topLevel) {
    TipSearch search{topLevel};
    ::EnumThreadWindows(::GetCurrentThreadId(), matchTipWindow, reinterpret_cast<LPARAM>(&search));
    // Stays nullptr when no window matched, which tipOf takes as "no tip".
    return search.found;
}

// Only tool 0 is asked for, so only the first tool registered on the tip window counts. The buffer
// is zeroed, so text the control does not fill reads as empty.
TipState tipOf(HWND topLevel) {
    const HWND tip = findTipWindow(topLevel);
    if (!tip) return {};
    wchar_t text[1024] = {};
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The control copies the tool's text into this local buffer rather than returning a pointer.
    tool.lpszText = text;
    ::SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool));
    // IsWindowVisible returns a BOOL; the comparison turns it into bool for the EXPECT_EQ checks.
    return TipState{::IsWindowVisible(tip) != FALSE, text};
}

// Packs x into the low word and y into the high word, as mouse messages carry client coordinates.
// For example, (50, 80) becomes 0x00500032.
LPARAM pointParameter(POINT point) { return MAKELPARAM(point.x, point.y); }

/// Handles the messages of this thread until `done` holds or `deadline`
/// passes; whether it held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    // A steady clock, so a change of the wall clock neither stretches nor cuts the wait.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        // The remaining time is computed again each round. Once it is zero or less the function
        // gives up with false, without testing done one more time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
        MSG message;
        // Drains the whole queue before done is tested again, so the tooltip's own timer and show
        // messages get dispatched.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

// An integer midpoint, truncated. For example, RECT{10, 20, 31, 61} gives (20, 40).
POINT middleOf(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// Processor settings with only the tip template and the number of decimals replaced.
ChartSettings withTip(std::string_view tipTemplate, int decimals) {
    ChartSettings settings = processorChartSettings();
    settings.tipText = tipTemplate;
    settings.decimals = decimals;
    return settings;
}

using BarChartTip = ChartWindowTest;
using BarChartMessages = ChartWindowTest;

// The hit area is the front face, with its left and top edges in and its right and bottom edges
// out, plus the top face above it and the side face to its right. The two corners left open beside
// those slanted faces give no tip.
TEST_F(BarChartTip, TextOnlyOverTheBarAndItsFaces) {
    const auto chart = makeChart(processorChartSettings(), 45);
    const RECT bar = chart->barRect();
    const POINT middle = middleOf(bar);
    struct Case {
        const char* where;
        POINT point;
        const char* tip;
    };
    // The corner cases sit one pixel inside the depth square at the bar's top left and bottom
    // right. There the slanted faces leave no paint, so they must give no tip even though they are
    // within kDepth of the bar.
    const Case cases[] = {
        {"front face", middle, "45"},
        {"front face's top left pixel", POINT{bar.left, bar.top}, "45"},
        {"front face's bottom right pixel", POINT{bar.right - 1, bar.bottom - 1}, "45"},
        {"top face", POINT{middle.x, bar.top - kDepth / 2}, "45"},
        {"side face", POINT{bar.right + kDepth / 2, middle.y}, "45"},
        {"corner left of the top face", POINT{bar.left, bar.top - kDepth + 1}, ""},
        {"corner below the side face", POINT{bar.right + kDepth - 1, bar.bottom - 1}, ""},
        {"above the bar", POINT{middle.x, bar.top - kDepth - 6}, ""},
        {"left of the bar", POINT{bar.left - 3, middle.y}, ""},
        {"the X axis below the bar", POINT{middle.x, bar.bottom}, ""},
        {"the labels", POINT{6, middle.y}, ""},
        {"the frame", POINT{0, 0}, ""},
    };
    // Streaming c.where names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(chart->tipTextAt(c.point), c.tip) << c.where;

    // At zero there is no bar at all, so the tip stays empty even on the plot's bottom row, where
    // a bar would start.
    chart->setValue(0);
    EXPECT_EQ(chart->tipTextAt(middle), "") << "no bar, no tip";
    EXPECT_EQ(chart->tipTextAt(POINT{middle.x, chart->plotRect().bottom - 1}), "");
}

// Each ${v} in the template becomes the value with the given number of decimals, every occurrence
// alike. All other bytes, GBK included, are copied as they stand, and a template without ${v}
// comes out unchanged. For example, 12.345 with 2 decimals gives "12.35".
TEST_F(BarChartTip, TextFollowsTheTemplateAndTheDecimals) {
    struct Case {
        std::string_view tipTemplate;
        int decimals;
        double value;
        const char* tip;  ///< GBK
    };
    const Case cases[] = {
        {"${v}", 0, 45, "45"},
        {"\xd5\xbc\xd3\xc3 ${v}%", 1, 45, "\xd5\xbc\xd3\xc3 45.0%"},  // 占用
        {"${v} / ${v}", 2, 12.345, "12.35 / 12.35"},
        {"CPU", 0, 45, "CPU"},
    };
    for (const Case& c : cases) {
        const auto chart = makeChart(withTip(c.tipTemplate, c.decimals), c.value);
        EXPECT_EQ(chart->tipTextAt(middleOf(chart->barRect())), c.tip);
    }
}

// Checks every pixel of the painted chart: it must be in one of the three face colours exactly
// when tipTextAt gives text there. The cases cover a value past the memory chart's top and a small
// memory bar.
TEST_F(BarChartTip, AreaIsExactlyWhereTheBarIsPainted) {
    struct Case {
        const char* what;
        ChartSettings settings;
        double value;
    };
    const Case cases[] = {
        {"processor at 45", processorChartSettings(), 45},
        {"memory above its top", memoryChartSettings(), 4000},
        {"memory at 1", memoryChartSettings(), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = makeChart(c.settings, c.value);
        const auto canvas = painted(*chart);
        // The front face is the series colour; the other two are derived from it. The check relies
        // on nothing else in the chart being painted in these three colours.
        const Rgb faces[] = {c.settings.seriesColor, winshell::topFaceColor(c.settings.seriesColor),
                             winshell::sideFaceColor(c.settings.seriesColor)};
        int disagreements = 0;
        for (int y = 0; y < canvas->height(); ++y) {
            for (int x = 0; x < canvas->width(); ++x) {
                const Rgb pixel = canvas->pixel(x, y);
                const bool paintedBar = pixel == faces[0] || pixel == faces[1] || pixel == faces[2];
                const bool tip = !chart->tipTextAt(POINT{x, y}).empty();
                if (paintedBar == tip) continue;
                // Every disagreement is counted, but only the first five are reported, so one
                // shifted edge does not flood the output. The count is checked afterwards.
                if (++disagreements <= 5) ADD_FAILURE() << x << "," << y << (tip ? " tip off the bar" : " bar without tip");
            }
        }
        EXPECT_EQ(disagreements, 0);
    }
}

// A tip appears only on a hover, never on a plain move. Once shown it follows moves within the bar
// and takes new values. It hides when the bar shrinks away from the pointer and returns when the
// bar comes back under it. A leave hides it for good, whatever the value does next. The steps run
// in order, each starting from the state the one before it left.
TEST_F(BarChartTip, WindowShowsWhileThePointerRestsOverTheBar) {
    const auto chart = makeChart(withTip("\xd5\xbc\xd3\xc3 ${v}%", 0), 45);  // 占用
    const HWND window = chart->handle();
    const RECT bar = chart->barRect();
    const POINT over = middleOf(bar);
    // A second point a few pixels from the first, still inside the bar.
    const POINT overToo{over.x + 2, over.y + 3};
    const POINT beside{bar.left - 3, over.y};
    enum class Act { Move, Rest, Leave, SetValue };
    struct Step {
        const char* what;
        Act act;
        POINT point;
        double value;
        bool shown;
        const wchar_t* text;  ///< of a shown tip
    };
    const Step steps[] = {
        {"moving onto the bar", Act::Move, over, 0, false, L""},
        {"resting on the bar", Act::Rest, over, 0, true, L"\u5360\u7528 45%"},
        {"moving on the bar", Act::Move, overToo, 0, true, L"\u5360\u7528 45%"},
        {"a new value under the pointer", Act::SetValue, {}, 60, true, L"\u5360\u7528 60%"},
        {"moving off the bar", Act::Move, beside, 0, false, L""},
        {"resting beside the bar", Act::Rest, beside, 0, false, L""},
        {"the bar grows under the resting pointer", Act::SetValue, {}, 60.0001, false, L""},
        {"moving back onto the bar", Act::Move, over, 0, false, L""},
        {"resting there again", Act::Rest, over, 0, true, L"\u5360\u7528 60%"},
        {"the bar shrinks away from the pointer", Act::SetValue, {}, 0, false, L""},
        {"the bar comes back under the pointer", Act::SetValue, {}, 45, true, L"\u5360\u7528 45%"},
        {"leaving the chart", Act::Leave, {}, 0, false, L""},
        {"the value changes after leaving", Act::SetValue, {}, 50, false, L""},
    };
    // SendMessageW returns only after the chart has handled the message, so the tip can be checked
    // right away. The Leave step ignores step.point.
    for (const Step& step : steps) {
        switch (step.act) {
        case Act::Move:
            ::SendMessageW(window, WM_MOUSEMOVE, 0, pointParameter(step.point));
            break;
        case Act::Rest:
            ::SendMessageW(window, WM_MOUSEHOVER, 0, pointParameter(step.point));
            break;
        case Act::Leave:
            ::SendMessageW(window, WM_MOUSELEAVE, 0, 0);
            break;
        case Act::SetValue:
            chart->setValue(step.value);
            break;
        }
        // Looked up through the parent, because the tip window's owner is the top-level window.
        const TipState tip = tipOf(parent());
        EXPECT_EQ(tip.shown, step.shown) << step.what;
        // Text is compared only for a shown tip; a hidden tip may still hold its last text.
        if (step.shown) {
            EXPECT_EQ(tip.text, step.text) << step.what;
        }
    }
}

// Moves the real cursor, so the system itself sends the moves and, after its hover delay, the
// hover messages. pumpUntil dispatches them and waits up to ten seconds for the tip to reach the
// expected state. The last point is 20 pixels past the chart's width, outside the window.
TEST_F(BarChartTip, ThePointerItselfBringsTheTipAndTakesItAway) {
    const auto chart = makeChart(processorChartSettings(), 45);
    const RECT bar = chart->barRect();
    struct Case {
        const char* where;
        POINT point;
        bool shown;
    };
    // the system's own moves and rests, each awaited until the tip is as
    // it should be there
    const Case cases[] = {
        {"resting over the bar", middleOf(bar), true},
        {"moved beside the bar", POINT{bar.left - 3, middleOf(bar).y}, false},
        {"resting on the top face", POINT{middleOf(bar).x, bar.top - kDepth / 2}, true},
        {"moved out of the chart", POINT{kChartPlace.width + 20, 5}, false},
    };
    for (const Case& c : cases) {
        // The cases are in the chart's client coordinates; SetCursorPos needs screen coordinates.
        POINT screen = c.point;
        ::ClientToScreen(chart->handle(), &screen);
        ASSERT_TRUE(::SetCursorPos(screen.x, screen.y));
        EXPECT_TRUE(pumpUntil([&] { return tipOf(parent()).shown == c.shown; }, std::chrono::seconds(10))) << c.where;
        if (c.shown) {
            EXPECT_EQ(tipOf(parent()).text, L"45") << c.where;
        }
    }
}

// RDW_INVALIDATE marks the whole window and RDW_UPDATENOW has it painted before RedrawWindow
// returns. The window's pixels, read through its DC, are then compared one by one with painted(),
// which must give the same picture.
TEST_F(BarChartMessages, ARepaintOfTheWindowIsTheWholePaint) {
    const auto chart = makeChart(memoryChartSettings(), 1536);
    const HWND window = chart->handle();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PixelCanvas onScreen(kChartPlace.width, kChartPlace.height);
    const winshell::WindowDc windowDc(window);
    onScreen.copyFrom(windowDc.get(), kChartPlace.width, kChartPlace.height);
    const auto expected = painted(*chart);
    int different = 0;
    for (int y = 0; y < kChartPlace.height; ++y) {
        for (int x = 0; x < kChartPlace.width; ++x) different += !(onScreen.pixel(x, y) == expected->pixel(x, y));
    }
    EXPECT_EQ(different, 0) << "pixels of the window unlike paint()'s";
}

// The canvas is first filled with a colour the chart does not use. A nonzero result tells the
// system the background is taken care of. Every pixel left as it was shows that all drawing is
// left to the paint.
TEST_F(BarChartMessages, ErasingTheBackgroundLeavesEveryPixelToThePaint) {
    const auto chart = makeChart(memoryChartSettings(), 1536);
    const Rgb untouched{1, 2, 3};
    const PixelCanvas canvas(kChartPlace.width, kChartPlace.height, untouched);
    const LRESULT erased = ::SendMessageW(chart->handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    EXPECT_NE(erased, 0) << "the system would erase it otherwise";
    int touched = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) touched += !(canvas.pixel(x, y) == untouched);
    }
    EXPECT_EQ(touched, 0);
}

// Equal class atoms mean both charts were made from one registered window class.
TEST_F(BarChartMessages, ChartsShareOneWindowClassAndLiveAtTheirPlace) {
    const auto processor = makeChart(processorChartSettings(), 45, Rect{6, 34, 100, 150});
    const auto memory = makeChart(memoryChartSettings(), 1536, Rect{109, 34, 100, 150});
    ASSERT_NE(processor->handle(), nullptr);
    ASSERT_NE(memory->handle(), nullptr);
    EXPECT_EQ(::GetClassWord(processor->handle(), GCW_ATOM), ::GetClassWord(memory->handle(), GCW_ATOM));
    struct Case {
        const BarChart& chart;
        Rect place;
    };
    const Case cases[] = {{*processor, Rect{6, 34, 100, 150}}, {*memory, Rect{109, 34, 100, 150}}};
    for (const Case& c : cases) {
        EXPECT_EQ(::GetParent(c.chart.handle()), parent());
        // GetWindowRect gives screen coordinates. MapWindowPoints with no source window treats the
        // RECT as two points and maps them into the parent's client coordinates, the same
        // coordinates as the Rect given to makeChart.
        RECT window{};
        ::GetWindowRect(c.chart.handle(), &window);
        ::MapWindowPoints(nullptr, parent(), reinterpret_cast<POINT*>(&window), 2);
        EXPECT_EQ(window.left, c.place.left);
        EXPECT_EQ(window.top, c.place.top);
        EXPECT_EQ(window.right - window.left, c.place.width);
        EXPECT_EQ(window.bottom - window.top, c.place.height);
        EXPECT_TRUE(::GetWindowLongW(c.chart.handle(), GWL_STYLE) & WS_CHILD);
    }
}

// Destroying the parent destroys the chart's child window while the chart object still lives. The
// chart must then report a null handle, accept a new value without a window, and be destroyed
// afterwards.
TEST_F(BarChartMessages, AChartOutlivedByItsWindowLetsItGo) {
    auto chart = makeChart(processorChartSettings(), 45);
    const HWND window = chart->handle();
    ::SendMessageW(window, WM_MOUSEMOVE, 0, pointParameter(middleOf(chart->barRect())));
    ::SendMessageW(window, WM_MOUSEHOVER, 0, pointParameter(middleOf(chart->barRect())));
    // The tip is made to show first, so the windows go away while it is up.
    ASSERT_TRUE(tipOf(parent()).shown);
    ::DestroyWindow(parent());
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(chart->handle(), nullptr) << "the chart knows its window is gone";
    chart->setValue(60);  // nothing to repaint, nothing to show
    EXPECT_EQ(chart->value(), 60);
    chart.reset();
}

}  // namespace
}  // namespace qv::test
