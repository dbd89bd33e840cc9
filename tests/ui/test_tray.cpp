/*
 * These tests cover the tray code: how raw mouse events map to tray actions, how tooltips are cut
 * to a byte limit, and how the icon entry adds, modifies and removes itself through a host. They
 * also cover the popup menu and its command dispatch, the contact link, and the exit path. Two
 * recording fakes stand in for the desktop. RecordingTray logs each host call as a string and
 * hands out rising icon handles, while ScriptedMenu returns a preset command and can run code
 * while its popup is open. Most tests compare those logs to an exact expected order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_state.h"
#include "fakes/virtual_framework.h"
#include "ui/tray.h"
#include "ui/tray_texts.h"

namespace qv {
namespace {

// Only the releases, the double click and the context-menu message produce an action; presses,
// moves and all middle-button events yield nothing.
TEST(TrayAction, OnlyReleasesDoubleClicksAndTheContextMenuCount) {
    struct Case {
        TrayMouse mouse;
        std::optional<TrayAction> expected;
    };
    const Case cases[] = {
        {TrayMouse::Move, std::nullopt},
        {TrayMouse::LeftPress, std::nullopt},
        {TrayMouse::RightPress, std::nullopt},
        {TrayMouse::MiddlePress, std::nullopt},
        {TrayMouse::MiddleRelease, std::nullopt},
        {TrayMouse::LeftRelease, TrayAction::LeftClick},
        {TrayMouse::LeftDoubleClick, TrayAction::DoubleClick},
        {TrayMouse::RightRelease, TrayAction::RightClick},
        {TrayMouse::ContextMenu, TrayAction::RightClick},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trayActionFor(c.mouse), c.expected) << static_cast<int>(c.mouse);
    }
    // The numeric values are pinned, so anything that passes the actions as integers keeps 1, 2
    // and 3.
    EXPECT_EQ(static_cast<int>(TrayAction::LeftClick), 1);
    EXPECT_EQ(static_cast<int>(TrayAction::DoubleClick), 2);
    EXPECT_EQ(static_cast<int>(TrayAction::RightClick), 3);
}

TEST(TrayTip, IsCutAfterByte62WithoutSplittingACharacter) {
    const std::string ascii62(62, 'a');
    const std::string han = "\xd6\xd0";  // "中"
    struct Case {
        const char* name;
        std::string tip;
        std::string expected;
    };
    // The cut keeps at most 62 bytes and backs up to a character boundary. With 61 ASCII bytes and
    // a two-byte character, the character would end on byte 63, so only the 61 bytes stay. With 60
    // bytes it ends exactly on byte 62 and is kept, and the trailing byte is dropped. An embedded
    // zero byte ends the text early.
    const Case cases[] = {
        {"our tip", "Veldrin_Quorvel1.0", "Veldrin_Quorvel1.0"},
        {"empty", "", ""},
        {"exactly 62", ascii62, ascii62},
        {"63 bytes", ascii62 + "b", ascii62},
        {"character ends on byte 62", std::string(60, 'a') + han + "z", std::string(60, 'a') + han},
        {"character would straddle the cut", std::string(61, 'a') + han,
         std::string(61, 'a')},
        {"an inner zero ends the text", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(cutTrayTip(c.tip), c.expected) << c.name;
}

/// A notification area whose calls are recorded.
struct RecordingTray final : TrayHost {
    std::vector<std::string> calls;
    // Handles start at 1 and rise by one for each non-empty image, which is why the expected logs
    // name icons 1 and 2.
    IconHandle nextIcon = 1;

    // Empty bytes stand for data with no image, so no handle is made.
    std::optional<IconHandle> makeIcon(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) return std::nullopt;
        return nextIcon++;
    }
    void destroyIcon(IconHandle icon) override { calls.push_back("destroy " + std::to_string(icon)); }
    void add(IconHandle icon, const Text& tip) override {
        calls.push_back("add " + std::to_string(icon) + " " + tip);
    }
    void modify(IconHandle icon, const Text& tip) override {
        calls.push_back("modify " + std::to_string(icon) + " " + tip);
    }
    void remove() override { calls.push_back("remove"); }
};

const std::vector<std::uint8_t> kSomeIcon{1, 2, 3};

TEST(TrayEntry, AddsOnceThenModifiesAndReleasesTheOldIcon) {
    RecordingTray host;
    TrayEntry entry(host);
    entry.SetTrayIcon(kSomeIcon, "tip");
    entry.SetTrayIcon(kSomeIcon, "tip2");
    // The new icon 2 is made and shown through modify before the old icon 1 is destroyed, so the
    // shown entry never refers to a released handle.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"add 1 tip", "modify 2 tip2", "destroy 1"}));
    EXPECT_EQ(entry.icon(), IconHandle{2});
}

TEST(TrayEntry, RemovesOnlyWhatItShows) {
    RecordingTray host;
    TrayEntry entry(host);
    entry.RemoveTrayIcon();
    EXPECT_TRUE(host.calls.empty());

    entry.SetTrayIcon(kSomeIcon, "tip");
    entry.RemoveTrayIcon();
    entry.RemoveTrayIcon();
    // The second remove logs nothing, because the entry no longer holds an icon. On removal, the
    // entry is taken off the host before its icon is destroyed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"add 1 tip", "remove", "destroy 1"}));
    EXPECT_FALSE(entry.icon());
}

TEST(TrayEntry, BytesWithoutAnImageRemoveTheEntry) {
    RecordingTray host;
    TrayEntry entry(host);
    entry.SetTrayIcon({}, "tip");
    EXPECT_TRUE(host.calls.empty());
    entry.SetTrayIcon(kSomeIcon, "tip");
    // An empty image on a shown entry acts like RemoveTrayIcon; on an entry that shows nothing, it
    // makes no call.
    entry.SetTrayIcon({}, "tip");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"add 1 tip", "remove", "destroy 1"}));
}

TEST(TrayEntry, TipIsCutBeforeItReachesTheDesktop) {
    RecordingTray host;
    TrayEntry entry(host);
    entry.SetTrayIcon(kSomeIcon, std::string(70, 'x'));
    // Seventy bytes of tip reach the host as 62.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"add 1 " + std::string(62, 'x')}));
}

/// A menu that answers with a chosen command and records what it was shown;
/// `whileOpen` runs as the user's doing while the menu is open.
struct ScriptedMenu final : TrayMenuHost {
    std::optional<TrayCommand> answer;
    // The pointer position the menu is placed from; the tests expect the menu five pixels up and
    // to the left of it.
    Point where{300, 200};
    Point shownAt;
    std::vector<std::string> calls;
    std::vector<std::string> captions;
    std::function<void()> whileOpen;

    Point pointer() const override { return where; }
    void bringWindowToFront() override { calls.push_back("front"); }
    std::optional<TrayCommand> popUp(std::span<const TrayMenuItem> items, Point topRight) override {
        calls.push_back("menu");
        shownAt = topRight;
        for (const TrayMenuItem& item : items) captions.emplace_back(item.caption);
        // std::exchange clears the callback before calling it, so a nested popUp started from
        // inside whileOpen does not run it a second time.
        if (whileOpen) std::exchange(whileOpen, nullptr)();
        calls.push_back("closed");
        return answer;
    }

    // The handlers are in the order show window, open contact link, exit, and each one logs its
    // name.
    TrayCommandHandlers recordingHandlers() {
        return {[this] { calls.push_back("show"); }, [this] { calls.push_back("contact"); },
                [this] { calls.push_back("exit"); }};
    }
};

TEST(TrayMenu, EveryActionOpensTheSameMenuAndRunsTheChosenCommandAfterIt) {
    struct Case {
        TrayAction action;
        std::optional<TrayCommand> chosen;
        std::string ran;
    };
    const Case cases[] = {
        {TrayAction::LeftClick, TrayCommand::ShowMainWindow, "show"},
        {TrayAction::DoubleClick, TrayCommand::OpenContactLink, "contact"},
        {TrayAction::RightClick, TrayCommand::ExitProgram, "exit"},
        {TrayAction::RightClick, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        ScriptedMenu menu;
        menu.answer = c.chosen;
        TrayMenu trayMenu(menu, menu.recordingHandlers());
        trayMenu.OnTrayEvent(c.action);

        // The window is brought to front before the menu opens, and the chosen handler runs only
        // after "closed"; with no choice, nothing follows it.
        std::vector<std::string> expected{"front", "menu", "closed"};
        if (!c.ran.empty()) expected.push_back(c.ran);
        EXPECT_EQ(menu.calls, expected) << static_cast<int>(c.action);
        // The pointer at (300, 200) gives a top-right corner of (295, 195), five less on each
        // axis.
        EXPECT_EQ(menu.shownAt, (Point{295, 195}));
        EXPECT_EQ(menu.captions,
                  (std::vector<std::string>{std::string(texts::kMenuShowWindow),
                                            std::string(texts::kMenuContact), "-",
                                            std::string(texts::kMenuExit)}));
    }
}

TEST(TrayMenu, AnActionWhileTheMenuIsOpenLeavesThatMenuOpen) {
    // The second click of a double click, or another click on the icon,
    // comes while the menu of the first is open.
    for (const TrayAction again : {TrayAction::DoubleClick, TrayAction::LeftClick, TrayAction::RightClick}) {
        ScriptedMenu menu;
        menu.answer = TrayCommand::ShowMainWindow;
        TrayMenu trayMenu(menu, menu.recordingHandlers());
        bool openMeanwhile = false;
        // This runs inside popUp, so open() reports the state while the menu is showing. The
        // nested event must not pop up a second menu, and the log keeps a single "menu".
        menu.whileOpen = [&] {
            openMeanwhile = trayMenu.open();
            trayMenu.OnTrayEvent(again);
        };
        trayMenu.OnTrayEvent(TrayAction::LeftClick);

        EXPECT_TRUE(openMeanwhile);
        EXPECT_EQ(menu.calls, (std::vector<std::string>{"front", "menu", "closed", "show"}))
            << static_cast<int>(again);
        EXPECT_FALSE(trayMenu.open());
    }
}

TEST(TrayMenu, TheChosenCommandRunsAfterTheMenuHasClosed) {
    ScriptedMenu menu;
    menu.answer = TrayCommand::OpenContactLink;
    TrayMenu* opened = nullptr;
    bool openWhileRunning = true;
    TrayCommandHandlers handlers = menu.recordingHandlers();
    // The handler reaches open() through a pointer filled in after construction, because the
    // handlers are handed to TrayMenu before it exists.
    handlers.openContactLink = [&] { openWhileRunning = opened->open(); };
    TrayMenu trayMenu(menu, handlers);
    opened = &trayMenu;
    trayMenu.OnTrayEvent(TrayAction::RightClick);
    EXPECT_FALSE(openWhileRunning) << "a click on the icon meanwhile opens the menu anew";
}

// There are four items, and the third is the separator with no command; the menu test expects its
// caption to be "-".
TEST(TrayMenu, SeparatorHasNoCommand) {
    const auto items = trayMenuItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FALSE(items[2].command);
    EXPECT_EQ(items[0].command, TrayCommand::ShowMainWindow);
    EXPECT_EQ(items[1].command, TrayCommand::OpenContactLink);
    EXPECT_EQ(items[3].command, TrayCommand::ExitProgram);
}

// The link must be the fixed scheme prefix followed by one or more digits and nothing else.
TEST(ContactLink, IsTheSchemeAndTheDigitsOfTheAccount) {
    const Text link = contactLink();
    const std::string prefix = "tencent://Message/?Uin=";
    ASSERT_EQ(link.rfind(prefix, 0), 0u);
    const std::string digits = link.substr(prefix.size());
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << link;
}

TEST(ExitProgram, RemovesTheIconThenEndsInOrderWithCodeZero) {
    VirtualEventLoop loop;
    // The fake framework turns the process exit into a thrown test::ProcessExit, so the test can
    // check the exit code and keep running.
    test::VirtualFramework framework(loop, [] {}, std::chrono::seconds{1});
    SharedState state;
    Application application(framework, state);
    RecordingTray host;
    TrayEntry entry(host);
    entry.SetTrayIcon(kSomeIcon, "tip");
    bool released = false;
    // This release hook checks the order: when library releases run, the icon must already be
    // gone.
    application.addLibraryRelease([&] {
        released = true;
        EXPECT_FALSE(entry.icon()) << "the icon goes before the orderly end";
    });

    try {
        ExitProgram(entry, application);
        FAIL() << "ExitProgram returned";
    } catch (const test::ProcessExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_TRUE(released);
    // The last host call is the destroy of icon 1, which follows the remove.
    EXPECT_EQ(host.calls.back(), "destroy 1");
}

}  // namespace
}  // namespace qv
