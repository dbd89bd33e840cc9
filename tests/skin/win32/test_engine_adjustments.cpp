#include <gtest/gtest.h>

#include <string>

#include "engine_support.h"
#include "look_support.h"

// The colour shift and the glass: the skin's palette moves, every text stays
// readable, and taking an adjustment back gives the skin as it was.

namespace qv::test {
namespace {

struct ShiftCase {
    const char* name;
    std::int32_t hue, saturation, value;
};

void PrintTo(const ShiftCase& c, std::ostream* out) { *out << c.name; }

class ColourShift : public ::testing::TestWithParam<ShiftCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine().complete()) << QV_ENGINE;
        files.installForUser(kSkin);
        engine().attach();
    }
    static constexpr int kSkin = 1;
    InstalledSkinFiles files;
};

TEST_P(ColourShift, MovesThePaletteAndKeepsTextReadable) {
    const ShiftCase& c = GetParam();
    const SkinTestWindow w;
    const Image before = capture(w.window());
    engine().adjustHsv(c.hue, c.saturation, c.value);
    const Image shifted = capture(w.window());
    keepPicture(shifted, std::string("skin_01_shift_") + c.name);

    skin::ColourTransform transform;
    transform.shift = {c.hue, std::clamp(c.saturation, -100, 100), std::clamp(c.value, -100, 100)};
    const skin::WindowLook look = expectedLook(kSkin, transform);
    const POINT face = w.facePoint();
    EXPECT_EQ(shifted.at(face.x, face.y), look.face);
    EXPECT_EQ(pixelOf(shifted, w.window(), w.edit(), backgroundPointOf(w.edit())), look.editFace);
    EXPECT_GT(differingShare(before, shifted), 0.3);
    for (const TestControl& control : w.textControls()) {
        EXPECT_GE(readControlText(w, control.handle).contrast, skin::kMinTextContrast) << control.name;
    }

    engine().adjustHsv(0, 0, 0);
    EXPECT_EQ(differingShare(before, capture(w.window())), 0.0) << "no shift is the skin as it was";
}

INSTANTIATE_TEST_SUITE_P(Shifts, ColourShift,
                         ::testing::Values(ShiftCase{"HueTurned", 150, 0, 0}, ShiftCase{"HueBackwards", -120, 0, 0},
                                           ShiftCase{"Saturated", 0, 100, 0}, ShiftCase{"Darker", 0, 0, -60},
                                           ShiftCase{"AllBlack", 0, 0, -100}, ShiftCase{"OutOfRange", 720 + 90, 500, -500}),
                         [](const ::testing::TestParamInfo<ShiftCase>& param) { return std::string(param.param.name); });

class GlassOn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine().complete()) << QV_ENGINE;
        files.installForUser(kSkin);
        engine().attach();
    }
    static skin::ColourTransform tinted() {
        skin::ColourTransform t;
        t.tint = skin::hueColour(200);
        t.tintPercent = 50;
        t.frostPercent = 20;
        return t;
    }
    static constexpr int kSkin = 2;
    InstalledSkinFiles files;
};

std::optional<BYTE> layeredOpacity(HWND window) {
    if (!(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED)) return std::nullopt;
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!::GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return std::nullopt;
    return alpha;
}

TEST_F(GlassOn, TintsTheSkinAndMakesTheWindowTranslucentUntilItGoesOff) {
    const SkinTestWindow w;
    const Image plainSkin = capture(w.window());
    engine().adjustAero(40, 200, 50, 20, 0, 0, 0, 0, 0);
    EXPECT_EQ(differingShare(plainSkin, capture(w.window())), 0.0) << "kept, not shown, while the glass is off";
    EXPECT_FALSE(layeredOpacity(w.window()));

    engine().setAero(1);
    const Image glass = capture(w.window());
    keepPicture(glass, "skin_02_glass");
    const POINT face = w.facePoint();
    EXPECT_EQ(glass.at(face.x, face.y), expectedLook(kSkin, tinted()).face);
    EXPECT_EQ(layeredOpacity(w.window()), std::optional<BYTE>(153));  // 60 % of 255
    for (const TestControl& control : w.textControls()) {
        EXPECT_GE(readControlText(w, control.handle).contrast, skin::kMinTextContrast) << control.name;
    }

    engine().setAero(0);
    EXPECT_FALSE(layeredOpacity(w.window()));
    EXPECT_EQ(differingShare(plainSkin, capture(w.window())), 0.0);
}

TEST_F(GlassOn, ThatTheProgramMadeLayeredKeepsItsOwnTransparency) {
    const SkinTestWindow w;
    ::SetWindowLongW(w.window(), GWL_EXSTYLE, ::GetWindowLongW(w.window(), GWL_EXSTYLE) | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(w.window(), 0, 200, LWA_ALPHA);
    engine().adjustAero(40, 0, 0, 0, 0, 0, 0, 0, 0);
    engine().setAero(1);
    engine().setAero(0);
    EXPECT_EQ(layeredOpacity(w.window()), std::optional<BYTE>(200));
}

}  // namespace
}  // namespace qv::test
