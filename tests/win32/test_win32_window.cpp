/*
 * Creates the main window for real through MainWindow and checks its frame, layout, control
 * properties, message routing, painting and timers, as well as how the assembled program starts
 * and ends. The Window fixture needs the test desktop. It registers the window classes and creates
 * a hidden tool popup as the owner before the MainWindow, then destroys the two in the reverse
 * order. controls() wraps the window and three Timers in MainWindowControls, the property view the
 * program's rules write through. pumpMessages does the message loop's work wherever a result
 * arrives only through posted messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/assembly.h"
#include "core/texts.h"
#include "platform/win32/wide_text.h"
#include "shell/win32/front_end.h"
#include "shell/win32/main_window.h"
#include "shell/win32/timers.h"
#include "ui/window_template.h"
#include "window_display.h"

// The window program's window on Win32, as real windows (under Wine on a
// desktop with the null graphics driver, window_display.h).

namespace qv::winshell {
namespace {

// Text longer than 255 characters is cut off; the window texts checked here are shorter.
std::wstring windowText(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

RECT placeIn(HWND child, HWND container) {
    RECT rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(HWND_DESKTOP, container, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

/// Runs the thread's queued messages, as the loop would between handlers.
void pumpMessages() {
    MSG message;
    // Returns as soon as the queue is empty and never waits for new messages.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

struct Window : ::testing::Test {
    HWND owner = nullptr;
    std::unique_ptr<MainWindow> window;
    TimerWindow timerWindow;
    Timer trim{timerWindow.makeTimerBackend(), kTrimTimerTemplatePeriod};
    // Period 0 starts it stopped, as the timers test shows a zero period gives no ticks.
    Timer refresh{timerWindow.makeTimerBackend(), 0};
    Timer watch{timerWindow.makeTimerBackend(), kWatchTimerTemplatePeriod};

    void SetUp() override {
        ASSERT_TRUE(test::onTestDesktop());
        registerWindowClasses(::GetModuleHandleW(nullptr));
        // A zero-size popup with the tool-window style and no WS_VISIBLE, used only as the main
        // window's owner.
        owner = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
        window = std::make_unique<MainWindow>(owner);
        ASSERT_TRUE(window->handle());
    }
    void TearDown() override {
        // The window goes before its owner, because destroying an owner also destroys the windows
        // it owns.
        window.reset();
        ::DestroyWindow(owner);
    }
    MainWindowControls controls() { return window->controls({trim, refresh, watch}); }
};

TEST_F(Window, TheFrameIsFixedWithMinimiseAndCloseOwnedByAHiddenToolWindowAndCentred) {
    const HWND main = window->handle();
    const LONG style = ::GetWindowLongW(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the user cannot resize it";
    EXPECT_FALSE(::IsWindowVisible(main)) << "made hidden";
    EXPECT_EQ(::GetWindow(main, GW_OWNER), owner);
    RECT outer;
    ::GetWindowRect(main, &outer);
    // Outer size, frame included. For example, on a 1024-pixel-wide screen the left edge is (1024
    // - 458) / 2 = 283.
    EXPECT_EQ(outer.right - outer.left, 458);
    EXPECT_EQ(outer.bottom - outer.top, 256);
    EXPECT_EQ(outer.left, (::GetSystemMetrics(SM_CXSCREEN) - 458) / 2);
    EXPECT_EQ(outer.top, (::GetSystemMetrics(SM_CYSCREEN) - 256) / 2);
    EXPECT_EQ(windowText(main), L"Quorvel1.0");
}

TEST_F(Window, EveryControlStandsAtItsPlaceInItsContainerWithItsText) {
    for (const ControlTemplate& control : windowControls()) {
        const HWND handle = window->control(std::string(control.formName));
        // Transparent labels are skipped before the handle check, because they need no window of
        // their own.
        if (control.kind == ControlKind::TransparentLabel) continue;  // reached through its box only
        ASSERT_TRUE(handle) << control.formName;
        // An empty container means the control sits directly in the main window's client area.
        const HWND container = control.container.empty() ? window->handle()
                                                         : window->control(std::string(control.container));
        EXPECT_EQ(::GetParent(handle), container) << control.formName;
        const RECT place = placeIn(handle, container);
        EXPECT_EQ(place.left, control.place.left) << control.formName;
        EXPECT_EQ(place.top, control.place.top) << control.formName;
        EXPECT_EQ(place.right - place.left, control.place.width) << control.formName;
        EXPECT_EQ(place.bottom - place.top, control.place.height) << control.formName;
        if (control.kind != ControlKind::Chart) {
            // If the template text fails to convert, "?" takes its place so the comparison fails
            // instead of throwing.
            EXPECT_EQ(windowText(handle), platform::win32::gbkToWide(control.text).value_or(L"?"))
                << control.formName;
        }
    }
    RECT client;
    ::GetClientRect(window->handle(), &client);
    // The client area must be at least as wide as the extent of all the controls.
    EXPECT_GE(client.right, kControlsExtent.width) << "the client area holds the rightmost control";
}

TEST_F(Window, PropertiesReadAndWriteTheControlsWithoutRaisingClicks) {
    int clicks = 0;
    window->setEvents({.autostartClicked = [&] { ++clicks; }});
    MainWindowControls c = controls();
    c.标签4.setCaption("\xb1\xea\xc7\xa9");  // "标签"
    EXPECT_EQ(c.标签4.caption(), "\xb1\xea\xc7\xa9");
    c.编辑框1.setText("12");
    EXPECT_EQ(c.编辑框1.text(), "12");
    EXPECT_EQ(c.编辑框2.text(), "40") << "the template's text";
    c.编辑框2.setDisabled(true);
    EXPECT_TRUE(c.编辑框2.disabled());
    EXPECT_FALSE(::IsWindowEnabled(window->control("编辑框2")));
    c.单选框3.setChecked(true);
    c.单选框4.setChecked(true);
    // The radio buttons are not grouped, so checking one leaves the other checked.
    EXPECT_TRUE(c.单选框3.checked()) << "writing one radio button leaves the other as it was";
    c.选择框3.setChecked(true);
    // Lets any notification the write posted be dispatched before the clicks are counted.
    pumpMessages();
    EXPECT_TRUE(c.选择框3.checked());
    EXPECT_EQ(clicks, 0) << "writing Checked raises no click";
}

TEST_F(Window, AClickOnTheAutostartBoxToggledItBeforeItsHandlerRuns) {
    bool checkedInHandler = false;
    std::string contacted;
    MainWindowControls c = controls();
    window->setEvents({.autostartClicked = [&] { checkedInHandler = c.选择框3.checked(); },
                       .contactClicked = [&] { contacted = "yes"; }});
    ::SendMessageW(window->control("选择框3"), BM_CLICK, 0, 0);
    ::SendMessageW(window->control("按钮1"), BM_CLICK, 0, 0);
    // BM_CLICK is handled synchronously, and the box's check state had already changed when
    // autostartClicked read it.
    EXPECT_TRUE(checkedInHandler);
    EXPECT_EQ(contacted, "yes");
}

TEST_F(Window, PressesOnLabelsAndGroupBoxesFallThroughToTheWindowWhileEditsKeepThem) {
    const auto hit = [](HWND control) {
        RECT rect;
        ::GetWindowRect(control, &rect);
        // Hit-tests a screen point 2 pixels inside the control's top-left corner; HTTRANSPARENT
        // hands the press to the window beneath.
        return ::SendMessageW(control, WM_NCHITTEST, 0, MAKELPARAM(rect.left + 2, rect.top + 2));
    };
    for (const char* name : {"标签3", "标签13", "分组框1", "分组框4"}) EXPECT_EQ(hit(window->control(name)), HTTRANSPARENT) << name;
    for (const char* name : {"编辑框1", "按钮1", "选择框3"}) EXPECT_NE(hit(window->control(name)), HTTRANSPARENT) << name;
}

TEST_F(Window, VisibilityAndPositionFollowTheirRules) {
    MainWindowControls c = controls();
    c.window.setPosition(1);
    // While the window is hidden, setPosition(1) neither shows it nor moves it.
    EXPECT_FALSE(c.window.visible()) << "Position acts on a shown window only";
    c.window.setVisible(true);
    EXPECT_TRUE(c.window.visible());
    ::SetWindowPos(window->handle(), nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    c.window.setPosition(2);
    EXPECT_EQ(c.window.position(), 2);
    c.window.setPosition(1);
    // After setPosition(1), position reads 0.
    EXPECT_EQ(c.window.position(), 0) << "restored";
    RECT outer;
    ::GetWindowRect(window->handle(), &outer);
    EXPECT_EQ(outer.left, (::GetSystemMetrics(SM_CXSCREEN) - 458) / 2) << "and centred again";
    c.window.setVisible(false);
    EXPECT_FALSE(::IsWindowVisible(window->handle()));
}

// Shown from the tray, the window takes the foreground and the keyboard;
// a hidden window is never brought forward.
TEST_F(Window, ItTakesTheForegroundOnlyWhileShown) {
    MainWindowControls c = controls();
    c.window.bringToForeground();
    // A hidden window does not take the foreground.
    EXPECT_NE(::GetForegroundWindow(), window->handle()) << "a hidden window came forward";
    c.window.setVisible(true);
    c.window.bringToForeground();
    EXPECT_EQ(::GetForegroundWindow(), window->handle());
}

TEST_F(Window, MovesAndMinimisingAreToldAfterTheSystemsOwnHandling) {
    int told = 0;
    window->setEvents({.positionChanged = [&] { ++told; }});
    ::ShowWindow(window->handle(), SW_SHOW);
    pumpMessages();
    // Reset after showing, since the show itself may already have reported a change.
    told = 0;
    ::ShowWindow(window->handle(), SW_MINIMIZE);
    // SW_MINIMIZE is sent synchronously, but positionChanged fires only from a message that
    // pumpMessages dispatches.
    EXPECT_EQ(told, 0) << "not yet: after the system's own handling";
    pumpMessages();
    EXPECT_GE(told, 1);
    EXPECT_TRUE(::IsIconic(window->handle()));
}

TEST_F(Window, ClosingDestroysTheWindowAndTellsTheProgram) {
    bool destroyed = false;
    window->setEvents({.willBeDestroyed = [&] { destroyed = true; }});
    ::SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    // WM_CLOSE is sent, so the window is already destroyed and willBeDestroyed has run when the
    // call returns.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(::IsWindow(window->handle()));
}

// ---- labels as drawn ----

/// The pixels of a label painted into a bitmap of its own size.
struct Painted {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    // Pixels are stored row by row, so (x, y) sits at y * width + x.
    COLORREF at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    int count(COLORREF colour) const {
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
};

Painted paintOf(HWND control) {
    RECT rect;
    ::GetClientRect(control, &rect);
    // Sized to the client area, because only the client is printed below.
    Painted painted{rect.right, rect.bottom, {}};
    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, painted.width, painted.height);
    const HGDIOBJ previous = ::SelectObject(dc, bitmap);
    ::SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    for (int y = 0; y < painted.height; ++y)
        for (int x = 0; x < painted.width; ++x) painted.pixels.push_back(::GetPixel(dc, x, y) & 0xFFFFFF);
    ::SelectObject(dc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return painted;
}

TEST_F(Window, LabelsDrawTheirColoursTheEngravedCopyAndTheFrame) {
    MainWindowControls c = controls();
    c.标签22.setCaption("1536  M");
    c.标签5.setCaption("2047  M");
    c.标签4.setCaption("\xd7\xd4\xb6\xaf");  // "自动"
    struct Case {
        const char* name;
        COLORREF text;
        bool engraved;
    };
    const Case cases[] = {
        {"标签22", RGB(255, 0, 0), true},
        {"标签5", RGB(0, 128, 0), true},
        {"标签4", RGB(144, 0, 255), false},
        {"标签13", RGB(88, 48, 224), true},
    };
    for (const Case& c2 : cases) {
        const Painted painted = paintOf(window->control(c2.name));
        EXPECT_GT(painted.count(c2.text), 0) << c2.name << ": the text colour";
        EXPECT_EQ(painted.count(RGB(255, 255, 255)) > 0, c2.engraved) << c2.name << ": the white copy";
        // The rightmost pixel of the middle row is taken as background, beyond the text.
        EXPECT_EQ(painted.at(painted.width - 1, painted.height / 2), ::GetSysColor(COLOR_BTNFACE))
            << c2.name << ": the button face behind it";
    }
    const Painted heading = paintOf(window->control("标签1"));
    // Opposite corners that are both black show the frame goes all the way round.
    EXPECT_EQ(heading.at(0, 0), RGB(0, 0, 0)) << "the heading's single black frame";
    EXPECT_EQ(heading.at(heading.width - 1, heading.height - 1), RGB(0, 0, 0));
}

TEST_F(Window, LabelsAndBoxesTakeTheirFaceFromTheirParentSoThatASkinCanGiveIt) {
    // The face of the two chart and figure groups is their own lighter one.
    const Painted figures = paintOf(window->control("分组框1"));
    EXPECT_EQ(figures.at(figures.width / 2, figures.height / 2), RGB(236, 236, 236));
    // A parent that answers WM_CTLCOLORSTATIC with another brush repaints them.
    static HBRUSH red = ::CreateSolidBrush(RGB(200, 0, 0));
    static WNDPROC original = nullptr;
    const HWND box = window->control("分组框1");
    original = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        box, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            // The group box's replacement procedure answers WM_CTLCOLORSTATIC with the red brush;
            // every other message goes to the original.
            if (m == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(red);
            return ::CallWindowProcW(original, w, m, wp, lp);
        })));
    const Painted label = paintOf(window->control("标签3"));
    // The label paints its background with the brush its parent returned.
    EXPECT_EQ(label.at(label.width - 1, label.height / 2), RGB(200, 0, 0));
    ::SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
}

// ---- the system's timers ----

TEST(WindowsTimers, TickOnTheLoopAndRestartOnlyOnANewPeriod) {
    ASSERT_TRUE(test::onTestDesktop());
    TimerWindow timers;
    int ticks = 0;
    Timer timer(timers.makeTimerBackend(), 0);
    timer.setTickHandler([&] { ++ticks; });
    timer.setPeriod(10);
    // Ten seconds is the upper bound on the wait, so a timer that never ticks fails the test
    // instead of hanging it.
    const DWORD deadline = ::GetTickCount() + 10000;
    while (ticks < 3 && ::GetTickCount() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        pumpMessages();
    }
    EXPECT_GE(ticks, 3);
    timer.setPeriod(0);
    const int stopped = ticks;
    ::Sleep(50);  // what a stopped timer would have ticked meanwhile
    pumpMessages();
    EXPECT_EQ(ticks, stopped);
}

// ---- the front end running the assembled program ----

TEST(WindowsFrontEnd, TheProgramStartsHiddenAndEndsWithCodeZeroWhenItsWindowIsClosed) {
    ASSERT_TRUE(test::onTestDesktop());
    Win32FrontEnd frontEnd;
    bool hiddenAfterStart = false;
    AssembledProgram program(frontEnd, {.wire = [](Wiring&) {}, .afterCreation = [&] {
                                            // Checked before the window is shown, which happens
                                            // only in the next step.
                                            hiddenAfterStart = !::IsWindowVisible(frontEnd.window()->handle());
                                            // The user shows it from the tray and presses Esc in a box.
                                            VisibilityRules::ShowMainWindow(program.controls().window);
                                            const HWND edit = frontEnd.window()->control("编辑框1");
                                            ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
                                        }});
    EXPECT_EQ(program.run(), 0);
    // When there is no tray, starting hidden is not required.
    EXPECT_TRUE(hiddenAfterStart || program.rules().tray() == TrayAvailability::Missing);
    EXPECT_FALSE(::IsWindow(frontEnd.window()->handle())) << "Esc closed the window";
    // Once the window is gone, the tray entry no longer has an icon.
    EXPECT_FALSE(program.trayEntry()->icon()) << "and the icon went with it";
}

}  // namespace
}  // namespace qv::winshell
