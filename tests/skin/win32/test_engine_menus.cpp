/*
 * Opens a two-item pop-up menu with TrackPopupMenu from a window the test owns, after SetUp has
 * attached skin 1. While the menu waits for input, it reads whether the menu window is layered and
 * with what alpha. The owner's window procedure finds the OpenMenu record through GWLP_USERDATA,
 * fills it on the first WM_ENTERIDLE and closes the menu, and a timer closes it if that never
 * comes. Each MenuCase sets the menu and glass values on the engine before opening, then compares
 * the opacity that was read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine_support.h"
#include "test_window.h"

// Menu transparency on the program's pop-up menus: a menu opened by the
// skinned thread is a layered window of the engine's opacity while it is
// open.

namespace qv::test {
namespace {

constexpr UINT_PTR kDeadlineTimer = 1;
// Twenty seconds before the timer gives up on the menu.
constexpr UINT kDeadlineMilliseconds = 20000;

struct OpenMenu {
    // Set on the first WM_ENTERIDLE for a menu.
    bool seen = false;
    // Set when the timer had to close the menu.
    bool deadlinePassed = false;
    std::optional<BYTE> opacity;  ///< nothing: not layered
};

// The menu's owner: when the open menu waits for input (WM_ENTERIDLE names
// its window) it reads the menu window and closes the menu; the timer is
// only a deadline for a menu that never gets that far.
LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive during CreateWindowExW, before the record is stored, hence the
    // checks on `open`.
    auto* open = reinterpret_cast<OpenMenu*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // `seen` limits the reading to the first idle message, since more can come before EndMenu
    // takes effect.
    if (open && message == WM_ENTERIDLE && wParam == MSGF_MENU && !open->seen) {
        const auto menu = reinterpret_cast<HWND>(lParam);
        open->seen = true;
        BYTE alpha = 0;
        DWORD flags = 0;
        // Only an alpha set with LWA_ALPHA counts. A layered menu without it leaves `opacity`
        // empty, the same as an opaque one.
        if ((::GetWindowLongW(menu, GWL_EXSTYLE) & WS_EX_LAYERED) &&
            ::GetLayeredWindowAttributes(menu, nullptr, &alpha, &flags) && (flags & LWA_ALPHA)) {
            open->opacity = alpha;
        }
        ::EndMenu();
    }
    // The deadline path closes the menu without reading it, so `seen` stays false.
    if (open && message == WM_TIMER && wParam == kDeadlineTimer) {
        open->deadlinePassed = true;
        ::EndMenu();
    }
    // Every message, including the handled ones, also goes on to the default procedure.
    return ::DefWindowProcW(window, message, wParam, lParam);
}

OpenMenu openAndReadMenu() {
    // Registered once per process, because the static keeps the atom for later calls.
    static const ATOM owner = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = ownerProcedure;
        c.hInstance = ::GetModuleHandleW(nullptr);
        c.lpszClassName = L"QuorvelSkinTestMenuOwner";
        return ::RegisterClassW(&c);
    }();
    OpenMenu open;
    // The class atom is passed in place of the class name through the cast.
    const HWND window = ::CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(owner)), L"Owner",
                                          WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&open));
    ::ShowWindow(window, SW_SHOW);
    // TrackPopupMenu with TPM_RETURNCMD blocks until EndMenu or the timer closes the menu.
    const HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, 1, L"Optimise now");
    ::AppendMenuW(menu, MF_STRING, 2, L"Exit");
    ::SetTimer(window, kDeadlineTimer, kDeadlineMilliseconds, nullptr);
    ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 60, 60, 0, window, nullptr);
    ::KillTimer(window, kDeadlineTimer);
    ::DestroyMenu(menu);
    ::DestroyWindow(window);
    // The window holding `&open` is destroyed before `open` is returned, so the procedure can no
    // longer write to it.
    return open;
}

struct MenuCase {
    const char* name;
    // Handed to setMenuAlpha, in percent.
    std::int32_t menuTransparency;
    // Switches glass on with setAero(1), or off with setAero(0).
    bool glass;
    // The first argument of adjustAero.
    std::int32_t glassTransparency;
    // The seventh argument of adjustAero.
    std::int32_t menuGlass;
    std::optional<BYTE> opacity;
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class PopupMenu : public ::testing::TestWithParam<MenuCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine().complete()) << QV_ENGINE;
        files.installForUser(1);
        engine().attach();
    }
    InstalledSkinFiles files;
};

TEST_P(PopupMenu, TakesTheEnginesOpacity) {
    const MenuCase& c = GetParam();
    engine().setMenuAlpha(c.menuTransparency);
    // Glass values are set before setAero.
    engine().adjustAero(c.glassTransparency, 0, 0, 0, 0, 0, c.menuGlass, 0, 0);
    engine().setAero(c.glass ? 1 : 0);
    const OpenMenu open = openAndReadMenu();
    ASSERT_TRUE(open.seen) << "the menu never opened";
    // A menu that needed the deadline to close fails even if its opacity matched.
    EXPECT_FALSE(open.deadlinePassed);
    EXPECT_EQ(open.opacity, c.opacity);
}

// The expected values equal 255 × (100 − t) / 100, rounded: 30 gives 178.5, hence 179; 90 gives
// 26; 250 is held to 90; below 0 means not layered. With glass on and menuGlass 1, t is the higher
// of the two values: 10 and 50 give 128, while 60 and 20 give 102. Otherwise the menu's own 10
// gives 230.
INSTANTIATE_TEST_SUITE_P(
    Transparencies, PopupMenu,
    ::testing::Values(MenuCase{"Opaque", 0, false, 0, 0, std::nullopt},
                      MenuCase{"ThirtyPercent", 30, false, 0, 0, BYTE{179}},
                      MenuCase{"TheMost", 90, false, 0, 0, BYTE{26}},
                      MenuCase{"BeyondTheMostIsTheMost", 250, false, 0, 0, BYTE{26}},
                      MenuCase{"BelowNoneIsNone", -40, false, 0, 0, std::nullopt},
                      MenuCase{"GlassLendsMenusItsHigherTransparency", 10, true, 50, 1, BYTE{128}},
                      MenuCase{"GlassLendsNothingWhenLower", 60, true, 20, 1, BYTE{102}},
                      MenuCase{"GlassKeepsItsTransparencyToItself", 10, true, 50, 0, BYTE{230}},
                      MenuCase{"GlassOffLendsNothing", 10, false, 50, 1, BYTE{230}}),
    [](const ::testing::TestParamInfo<MenuCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
