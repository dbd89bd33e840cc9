/*
 * Tests that the assembled program runs a front end in the order start-up needs: the handlers are
 * wired, the tray icon is added, and the real window is made only when it is first shown.
 * VirtualFrontEnd stands in for the toolkit. It runs the loop in virtual time until a quit request
 * or runLimit, counts each buildMainWindow call, and keeps the built PlainMainWindow and the
 * WindowEvents it was given. RecordingTray logs its icon calls, answers every menu with its preset
 * choice and keeps the action handler, so a test can click as the user would. recordingWire swaps
 * the subsystem handlers for step names, so their order can be compared.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "core/texts.h"
#include "core/virtual_time.h"
#include "fakes/virtual_framework.h"
#include "ui/plain_controls.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using test::ProcessExit;

/// A notification area that records what it is asked and answers the menu
/// with a chosen command.
struct RecordingTray final : TrayIconHost {
    // Missing makes the program start without a tray, with its window shown and listed on the
    // taskbar, as WithoutANotificationAreaTheWindowIsShownAndListed checks.
    TrayAvailability available = TrayAvailability::Available;
    // Returned by every popUp call, whatever the items; nullopt answers with no command.
    std::optional<TrayCommand> choice;
    std::vector<std::string> calls;
    // Set by setActionHandler; tests call it to fire clicks, so the program must have set it
    // first, or the call on an empty std::function throws.
    std::function<void(TrayAction)> onAction;

    TrayAvailability availability() const override { return available; }
    void setActionHandler(std::function<void(TrayAction)> handler) override { onAction = std::move(handler); }
    std::optional<IconHandle> makeIcon(std::span<const std::uint8_t> bytes) override {
        // An empty icon resource makes no icon; the front end's three bytes always give handle 7.
        if (bytes.empty()) return std::nullopt;
        return IconHandle{7};
    }
    void destroyIcon(IconHandle) override { calls.push_back("destroy"); }
    // The tip is recorded with the call, so a test can check that the first call adds the
    // program's tip.
    void add(IconHandle, const Text& tip) override { calls.push_back("add " + tip); }
    void modify(IconHandle, const Text& tip) override { calls.push_back("modify " + tip); }
    void remove() override { calls.push_back("remove"); }
    Point pointer() const override { return {100, 100}; }
    void bringWindowToFront() override {}
    // The items and the point are ignored: only the preset choice decides what the menu does.
    std::optional<TrayCommand> popUp(std::span<const TrayMenuItem>, Point) override { return choice; }
};

// Collects message boxes and opened URLs instead of showing them.
struct SilentShell final : platform::Shell {
    void showMessageBox(const Text& text, const Text&) override { boxes.push_back(text); }
    void openUrl(const Text& url) override { urls.push_back(url); }
    std::vector<Text> boxes, urls;
};

/// A front end in virtual time whose "real" window is another in-memory one.
class VirtualFrontEnd final : public FrontEnd {
public:
    explicit VirtualFrontEnd(RecordingTray* tray) : m_tray(tray) {}

    void initialise() override {}
    // Ends on a quit request or once runLimit of virtual time has passed; running out of time is
    // treated as an orderly end by these tests.
    void runEventLoop() override { loop.runUntilQuit(runLimit); }
    void requestQuit() override { loop.requestQuit(); }
    void showFatalError(const Text& message) override { fatalMessages.push_back(message); }
    // Throws instead of ending the process, unwinding through program.run(), so runUntilExit can
    // read the code.
    [[noreturn]] void exitProcess(int code) override { throw ProcessExit{code}; }

    std::unique_ptr<TimerBackend> makeTimerBackend() override { return loop.makeTimerBackend(); }
    platform::Shell& shell() override { return m_shell; }
    TrayIconHost* tray() override { return m_tray; }
    std::span<const std::uint8_t> programIcon() override { return m_icon; }
    // Each call counts a build and keeps the events and the taskbar presence the program passed,
    // so tests can fire willBeDestroyed and check the presence. The window gets three timer
    // backends from the same loop, and its controls are returned tied to the program's timers.
    std::optional<MainWindowControls> buildMainWindow(WindowTimers timers, WindowEvents windowEvents,
                                                      TaskbarPresence presence) override {
        ++builds;
        events = std::move(windowEvents);
        taskbar = presence;
        built = std::make_unique<PlainMainWindow>(loop.makeTimerBackend(), loop.makeTimerBackend(),
                                                  loop.makeTimerBackend());
        return built->controls(timers);
    }

    VirtualEventLoop loop;
    // Tests shorten this to bound how many refresh ticks happen before the orderly end.
    VirtualEventLoop::Duration runLimit{milliseconds{5000}};
    int builds = 0;
    WindowEvents events;
    std::optional<TaskbarPresence> taskbar;
    // Null until the first build, so tests that dereference it rely on a build having happened.
    std::unique_ptr<PlainMainWindow> built;
    std::vector<Text> fatalMessages;

private:
    RecordingTray* m_tray;
    SilentShell m_shell;
    // Non-empty, so makeIcon succeeds.
    std::array<std::uint8_t, 3> m_icon{1, 2, 3};
};

/// The handlers of the subsystems, recorded instead of run.
std::function<void(Wiring&)> recordingWire(std::vector<std::string>& steps) {
    // The handlers hold a reference to steps, which must outlive the program.
    return [&steps](Wiring& wiring) {
        wiring.parts.setAutostartBox = [&steps] { steps.push_back("autostart box"); };
        wiring.parts.installSkin = [&steps](TextView) { steps.push_back("skin"); };
        wiring.parts.refreshDashboard = [&steps] { steps.push_back("dashboard"); };
        wiring.parts.onRefreshTick = [&steps] { steps.push_back("refresh tick"); };
    };
}

// Turns the ProcessExit thrown by exitProcess into a return value, for paths that end the process
// rather than the loop.
int runUntilExit(AssembledProgram& program) {
    try {
        return program.run();
    } catch (const ProcessExit& exit) {
        return exit.code;
    }
}

TEST(Assembly, TheWindowProgramStartsInTheTrayWithItsWindowInMemory) {
    RecordingTray tray;
    VirtualFrontEnd frontEnd(&tray);
    std::vector<std::string> steps;
    // With the 1500 ms limit set below, the loop has time for exactly one refresh tick, at 1000
    // ms, before it runs out.
    AssembledProgram program(frontEnd, {.wire = recordingWire(steps)});
    frontEnd.runLimit = milliseconds{1500};

    EXPECT_EQ(program.run(), 0) << "the loop ran out of time: the orderly end";
    EXPECT_EQ(steps, (std::vector<std::string>{"autostart box", "skin", "dashboard", "refresh tick"}));
    EXPECT_EQ(tray.calls.front(), "add Veldrin_Quorvel1.0");
    EXPECT_EQ(frontEnd.builds, 0) << "a window never shown is never made";
    // The program's controls belong to an in-memory window even though no real one was built.
    EXPECT_FALSE(program.controls().window.visible());
    EXPECT_EQ(program.controls().标签4.caption(), texts::kStartupStatus);
    EXPECT_EQ(program.controls().时钟3.period(), 500);
    EXPECT_EQ(program.application().state().releaseCount, 1u);
}

TEST(Assembly, ShowingFromTheTrayMakesTheWindowOnceOffTheTaskbar) {
    RecordingTray tray;
    tray.choice = TrayCommand::ShowMainWindow;
    VirtualFrontEnd frontEnd(&tray);
    AssembledProgram program(frontEnd, {.wire = [](Wiring&) {}});
    // load() does the start-up without running the loop, so the test can fire tray actions
    // directly.
    program.load();

    // Both clicks lead to showing the window; the second finds it built and only centres it again,
    // which gives one build and two centrings.
    tray.onAction(TrayAction::LeftClick);
    tray.onAction(TrayAction::RightClick);

    EXPECT_EQ(frontEnd.builds, 1);
    EXPECT_EQ(frontEnd.taskbar, TaskbarPresence::OffTaskbar);
    EXPECT_TRUE(frontEnd.built->window.visible());
    EXPECT_EQ(frontEnd.built->window.centredCount(), 2);
    EXPECT_EQ(frontEnd.built->标签4.caption(), program.window().controls().标签4.caption())
        << "the real window starts with what the handlers left";
}

TEST(Assembly, AHiddenWindowsFiguresAreBroughtUpToDateBeforeItIsShown) {
    RecordingTray tray;
    tray.choice = TrayCommand::ShowMainWindow;
    VirtualFrontEnd frontEnd(&tray);
    std::vector<std::string> steps;
    std::optional<HiddenWindowFigures> hidden;
    AssembledProgram program(frontEnd, {.wire = [&](Wiring& wiring) {
                                            // Keeps the hidden-figures mode the program chose for
                                            // the full window program.
                                            hidden = wiring.hiddenFigures;
                                            // Records whether the window was visible when the
                                            // refresh ran; it must run before the window shows.
                                            wiring.parts.refreshBeforeShowing = [&] {
                                                steps.push_back(program.controls().window.visible() ? "shown"
                                                                                                    : "hidden");
                                            };
                                        }});
    program.load();

    tray.onAction(TrayAction::LeftClick);

    EXPECT_EQ(hidden, HiddenWindowFigures::ReadOnesOnly);
    EXPECT_EQ(steps, std::vector<std::string>{"hidden"}) << "refreshed once, before the window shows";
    EXPECT_TRUE(program.controls().window.visible());
}

TEST(Assembly, TheTraysExitEndsAtOnceWithTheIconGone) {
    RecordingTray tray;
    tray.choice = TrayCommand::ExitProgram;
    VirtualFrontEnd frontEnd(&tray);
    // Fired from afterCreation, the tray action ends the process through exitProcess, so the
    // result is read through runUntilExit.
    AssembledProgram program(frontEnd, {.wire = [](Wiring&) {}, .afterCreation = [&] {
                                            tray.onAction(TrayAction::DoubleClick);
                                        }});
    EXPECT_EQ(runUntilExit(program), 0);
    // The icon must be removed before the process ends.
    EXPECT_NE(std::find(tray.calls.begin(), tray.calls.end(), "remove"), tray.calls.end());
    EXPECT_EQ(program.application().state().releaseCount, 1u);
}

TEST(Assembly, DestroyingTheWindowRemovesTheIconAndEndsTheLoop) {
    RecordingTray tray;
    VirtualFrontEnd frontEnd(&tray);
    frontEnd.runLimit = milliseconds{60000};
    // Shown from the tray, then closed by the user at the first refresh tick.
    AssembledProgram program(frontEnd, {.wire = [&](Wiring& wiring) {
                                            // The first refresh tick stands in for the user
                                            // closing the window. Firing willBeDestroyed must
                                            // remove the icon and request the quit.
                                            wiring.parts.onRefreshTick = [&] { frontEnd.events.willBeDestroyed(); };
                                        },
                                        .afterCreation = [&] {
                                            // Showing from afterCreation builds the real window,
                                            // so frontEnd.events is set before the tick fires.
                                            VisibilityRules::ShowMainWindow(program.controls().window);
                                        }});
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(frontEnd.loop.now(), milliseconds{1000}) << "the loop ended on the quit request";
    EXPECT_FALSE(program.trayEntry()->icon());
    EXPECT_FALSE(frontEnd.built->window.visible());
}

TEST(Assembly, WithoutANotificationAreaTheWindowIsShownAndListed) {
    RecordingTray tray;
    tray.available = TrayAvailability::Missing;
    VirtualFrontEnd frontEnd(&tray);
    // A short limit is enough: only the start-up has to run.
    frontEnd.runLimit = milliseconds{10};
    AssembledProgram program(frontEnd, {.wire = [](Wiring&) {}});
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(frontEnd.builds, 1);
    EXPECT_EQ(frontEnd.taskbar, TaskbarPresence::Listed);
    EXPECT_TRUE(frontEnd.built->window.visible());
}

TEST(Assembly, TheFiguresAndTheOptimiserAloneNeverMakeAWindow) {
    // No tray host at all: this scope must never ask for one.
    VirtualFrontEnd frontEnd(nullptr);
    frontEnd.runLimit = milliseconds{2500};
    std::vector<std::string> steps;
    std::vector<Text> statuses;
    int refreshes = 0;
    std::optional<HiddenWindowFigures> hidden;
    AssembledProgram program(frontEnd, {
                                           .scope = ProgramScope::FiguresAndOptimiser,
                                           .wire =
                                               [&](Wiring& wiring) {
                                                   hidden = wiring.hiddenFigures;
                                                   recordingWire(steps)(wiring);
                                               },
                                           .statusChanged = [&](const Text& t) { statuses.push_back(t); },
                                           .afterRefresh = [&] { ++refreshes; },
                                       });
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(frontEnd.builds, 0);
    EXPECT_EQ(program.trayEntry(), nullptr);
    EXPECT_EQ(statuses, std::vector<Text>{Text(texts::kStartupStatus)});
    // In 2500 ms of virtual time the refresh runs twice, while the status is set only once, at
    // start-up.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(hidden, HiddenWindowFigures::Refreshed) << "what it prints is refreshed in full";
}

}  // namespace
}  // namespace qv
