/*
 * Checks the window placement and visibility logic without real windows: centredOrigin's
 * arithmetic, writePosition and readPosition against a host that records its state calls, and
 * VisibilityRules against PlainWindow. writePosition is driven through the WindowStateHost
 * interface, so each case reads back which show calls it made and in what order. The
 * VisibilityRules tests set a PlainWindow's visibility and position first, then apply one rule and
 * read the resulting state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/plain_controls.h"
#include "ui/visibility.h"

namespace qv {
namespace {

// The expectations fit an outer window size of 458 by 256: (1025 − 458) / 2 = 283.5 gives 283, and
// (401 − 458) / 2 = −28.5 gives −28 where flooring would give −29.
TEST(CentredOrigin, TruncatesEachQuotientTowardZero) {
    struct Case {
        Size screen;
        Point expected;
    };
    const Case cases[] = {
        {{1024, 768}, {283, 256}},
        {{1025, 769}, {283, 256}},   // odd remainders dropped
        {{458, 256}, {0, 0}},
        {{400, 200}, {-29, -28}},    // larger than the screen
        {{401, 201}, {-28, -27}},    // toward zero, not down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centredOrigin(c.screen, kWindowOuterSize), c.expected)
            << c.screen.width << "x" << c.screen.height;
    }
}

/// A window whose state changes are recorded in order.
struct RecordingWindow final : WindowStateHost {
    // The flags start as a shown, normal window; each case overrides them before calling
    // writePosition.
    bool isShown = true;
    bool isMinimised = false;
    bool isMaximised = false;
    std::vector<std::string> calls;

    bool shown() const override { return isShown; }
    bool minimised() const override { return isMinimised; }
    bool maximised() const override { return isMaximised; }
    void showNormal() override { calls.push_back("normal"); }
    void showMinimised() override { calls.push_back("minimise"); }
    void showMaximised() override { calls.push_back("maximise"); }
    void centre() override { calls.push_back("centre"); }
};

// Positions 0 to 3 mean normal, restore, minimise and maximise, and values outside are clamped, so
// −7 acts as 0 and 99 as 3. Restore issues "normal" before "centre" only when the window was
// minimised or maximised, and a hidden window gets no calls at all.
TEST(WritePosition, AppliesTheClampedStateOnlyWhileShown) {
    struct Case {
        const char* name;
        bool shown, minimised, maximised;
        std::int32_t position;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"hidden ignores restore", false, true, false, 1, {}},
        {"hidden ignores minimise", false, false, false, 2, {}},
        {"normal", true, true, false, 0, {"normal"}},
        {"restore from minimised", true, true, false, 1, {"normal", "centre"}},
        {"restore from maximised", true, false, true, 1, {"normal", "centre"}},
        {"normal window is only centred", true, false, false, 1, {"centre"}},
        {"minimise", true, false, false, 2, {"minimise"}},
        {"maximise", true, false, false, 3, {"maximise"}},
        {"below range is normal", true, false, false, -7, {"normal"}},
        {"above range is maximise", true, false, false, 99, {"maximise"}},
    };
    for (const Case& c : cases) {
        // A fresh window per case keeps the calls of one case out of the next.
        RecordingWindow window;
        window.isShown = c.shown;
        window.isMinimised = c.minimised;
        window.isMaximised = c.maximised;
        writePosition(window, c.position);
        EXPECT_EQ(window.calls, c.expected) << c.name;
    }
}

TEST(ReadPosition, MinimisedWinsOverMaximised) {
    RecordingWindow window;
    EXPECT_EQ(readPosition(window), kPositionNormal);
    window.isMaximised = true;
    EXPECT_EQ(readPosition(window), kPositionMaximised);
    window.isMinimised = true;
    EXPECT_EQ(readPosition(window), kPositionMinimised);
}

// Only the case with a tray and a minimised window hides it; without a tray a minimised window
// stays visible.
TEST(VisibilityRules, MinimisingHidesOnlyWhenATrayHoldsTheIcon) {
    struct Case {
        TrayAvailability tray;
        std::int32_t state;
        bool visibleAfter;
    };
    const Case cases[] = {
        {TrayAvailability::Available, kPositionMinimised, false},
        {TrayAvailability::Available, kPositionNormal, true},
        {TrayAvailability::Available, kPositionMaximised, true},
        {TrayAvailability::Missing, kPositionMinimised, true},
    };
    for (const Case& c : cases) {
        PlainWindow window;
        window.setVisible(true);
        window.setPosition(c.state);
        VisibilityRules(c.tray).OnPositionChanged(window);
        EXPECT_EQ(window.visible(), c.visibleAfter) << static_cast<int>(c.tray) << " " << c.state;
    }
}

TEST(VisibilityRules, ShowMainWindowRestoresCentresAndBringsAMinimisedHiddenWindowForward) {
    PlainWindow window;
    window.setVisible(true);
    // The window is minimised while visible and only then hidden, the state it is in when it sits
    // in the tray.
    window.setPosition(kPositionMinimised);
    window.setVisible(false);

    VisibilityRules::ShowMainWindow(window);

    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.position(), kPositionNormal);
    EXPECT_EQ(window.centredCount(), 1);
    EXPECT_TRUE(window.foreground()) << "shown from the tray, it takes the keyboard";
}

TEST(VisibilityRules, WithoutATrayTheWindowIsShownAfterCreation) {
    PlainWindow withTray, withoutTray;
    VisibilityRules(TrayAvailability::Available).afterCreation(withTray);
    VisibilityRules(TrayAvailability::Missing).afterCreation(withoutTray);
    EXPECT_FALSE(withTray.visible());
    EXPECT_FALSE(withTray.foreground());
    EXPECT_TRUE(withoutTray.visible());
    EXPECT_EQ(withoutTray.centredCount(), 1);
    EXPECT_TRUE(withoutTray.foreground());
}

TEST(VisibilityRules, DestructionHides) {
    PlainWindow window;
    window.setVisible(true);
    // OnWillBeDestroyed is static, like ShowMainWindow, so it needs no tray setting.
    VisibilityRules::OnWillBeDestroyed(window);
    EXPECT_FALSE(window.visible());
}

}  // namespace
}  // namespace qv
