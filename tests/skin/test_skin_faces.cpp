/*
 * Checks the colour helpers a skinned window look is built from. mapRelativeFace carries a colour
 * chosen against one face over to another face. faceWithRoom and moveLuma shift brightness, and
 * readableOn, faceReadingText and readableKeepingHue pick text or face colours that meet a
 * contrast minimum. Where several answers would pass, the tests state properties through luma and
 * contrastRatio rather than exact colours. The last group loads every built skin file from
 * QV_SKIN_DIR, builds a WindowLook from its palette under eight colour transforms, and checks each
 * text/face pair and the lighter and darker face steps.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "skin/format/faces.h"
#include "skin/format/skin_file.h"
#include "skin_test_support.h"

// The colours a window engine paints with: faces carried over from the
// system's into the skin's with their relations kept, and text that stays
// readable on them, for every built skin under every kind of shift.

namespace qv::skin {
namespace {

// The two ends of the brightness range: a mapped face that cannot move far enough on its side is
// accepted only if it stopped at one of these.
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
// Button faces of the systems' own looks.
constexpr Rgba kWineFace{245, 245, 245, 255};
constexpr Rgba kClassicFace{212, 208, 200, 255};
constexpr Rgba kLunaFace{236, 233, 216, 255};

// One relative-face case: given is the program's colour as chosen against systemFace, and skinFace
// is the face it must be carried onto.
struct RelativeFaceCase {
    const char* name;
    Rgba given;
    Rgba systemFace;
    Rgba skinFace;
};

// Lets gtest show each case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const RelativeFaceCase& c, std::ostream* out) { *out << c.name; }

class RelativeFace : public ::testing::TestWithParam<RelativeFaceCase> {};

// The direction and at least the amount of the program's difference, or as
// far as the skin's face can go.
TEST_P(RelativeFace, KeepsTheProgramsDirectionAndAmount) {
    const RelativeFaceCase& c = GetParam();
    const Rgba mapped = mapRelativeFace(c.given, c.systemFace, c.skinFace);
    // The signed brightness step the program put between its colour and the system face; a
    // {236,236,236} box on kWineFace is darker, so given is negative there.
    const int given = luma(c.given) - luma(c.systemFace);
    const int moved = luma(mapped) - luma(c.skinFace);
    // A colour with the system face's exact brightness must come back as the skin face itself, not
    // merely something close to it.
    if (given == 0) {
        EXPECT_EQ(mapped, c.skinFace);
        return;
    }
    // The skin's step must reach at least kMinFaceStep even when the program's step was smaller,
    // so a barely lighter box still shows; falling short is allowed only when the result is
    // already white or black.
    const int wanted = std::max(std::abs(given), kMinFaceStep);
    const Rgba end = given > 0 ? kWhite : kBlack;
    EXPECT_TRUE((given > 0 ? moved >= wanted : moved <= -wanted) || mapped == end)
        << "program's difference " << given << ", skin's " << moved;
    // A positive product means both steps have the same sign: lighter stays lighter and darker
    // stays darker.
    EXPECT_GT(given * moved, 0) << "the difference changed its direction";
}

// FaceItself gives a zero step, the Slightly cases test the kMinFaceStep floor on a dark skin
// face, the roomed faces come from faceWithRoom so both directions have space, and
// FarLighterThanThereIsRoom asks a mid grey for a black-to-white step, so it must end at white.
INSTANTIATE_TEST_SUITE_P(
    Faces, RelativeFace,
    ::testing::Values(
        RelativeFaceCase{"FaceItself", kWineFace, kWineFace, Rgba{18, 18, 18, 255}},
        RelativeFaceCase{"ChartBoxOnWine", Rgba{236, 236, 236, 255}, kWineFace, Rgba{238, 242, 247, 255}},
        RelativeFaceCase{"ChartBoxOnLuna", Rgba{236, 236, 236, 255}, kLunaFace, Rgba{212, 208, 200, 255}},
        RelativeFaceCase{"WhiteOnClassic", kWhite, kClassicFace, Rgba{18, 18, 18, 255}},
        RelativeFaceCase{"SlightlyLighterOnDark", Rgba{250, 250, 250, 255}, kWineFace, Rgba{18, 18, 18, 255}},
        RelativeFaceCase{"SlightlyDarkerOnDark", Rgba{240, 240, 240, 255}, kWineFace, Rgba{18, 18, 18, 255}},
        RelativeFaceCase{"LighterOnRoomedWhite", kWhite, kClassicFace, faceWithRoom(kWhite)},
        RelativeFaceCase{"DarkerOnRoomedBlack", Rgba{128, 128, 128, 255}, kClassicFace, faceWithRoom(kBlack)},
        RelativeFaceCase{"FarLighterThanThereIsRoom", kWhite, kBlack, Rgba{120, 120, 120, 255}}));

// These saturated colours are passed through untouched, even onto a near-black skin face, instead
// of being shifted like a face.
TEST(RelativeFace, AColourOfItsOwnStaysTheProgramsColour) {
    for (const Rgba own : {Rgba{255, 0, 0, 255}, Rgba{0, 128, 0, 255}, Rgba{47, 111, 181, 255}}) {
        EXPECT_EQ(mapRelativeFace(own, kWineFace, Rgba{18, 18, 18, 255}), own);
    }
}

// faceWithRoom must return a face that moveLuma can push kMinFaceStep both lighter and darker; the
// near-white and near-black inputs are the ones it has to move.
TEST(FaceWithRoom, LeavesRoomForADistinctFaceEitherWay) {
    for (const Rgba face : {kWhite, Rgba{250, 250, 250, 255}, kBlack, Rgba{5, 5, 5, 255}, Rgba{18, 18, 18, 255},
                            Rgba{255, 240, 227, 255}, Rgba{128, 64, 200, 255}}) {
        const Rgba roomy = faceWithRoom(face);
        EXPECT_GE(luma(moveLuma(roomy, kMinFaceStep)) - luma(roomy), kMinFaceStep);
        EXPECT_GE(luma(roomy) - luma(moveLuma(roomy, -kMinFaceStep)), kMinFaceStep);
        // Only as far as needed: a face with room stays as it is.
        if (luma(face) >= kMinFaceStep && luma(face) <= 255 - kMinFaceStep) {
            EXPECT_EQ(roomy, face);
        }
    }
}

// Dark text on a pale face already reads and is kept; a 120 grey on a 110 grey falls back to
// white, and a 200 grey on a 230 grey falls back to black.
TEST(ReadableText, IsTheSkinsTextWhileReadableAndBlackOrWhiteOtherwise) {
    EXPECT_EQ(readableOn(Rgba{28, 38, 51, 255}, Rgba{238, 242, 247, 255}), (Rgba{28, 38, 51, 255}));
    EXPECT_EQ(readableOn(Rgba{120, 120, 120, 255}, Rgba{110, 110, 110, 255}), kWhite);
    EXPECT_EQ(readableOn(Rgba{200, 200, 200, 255}, Rgba{230, 230, 230, 255}), kBlack);
}

// A disabled edit box's grey text (Wine's #A0A0A0, Windows 10's #6D6D6D)
// on the faces the skins give it: the face moves away from the grey on its
// own side just far enough, or to white or black where nothing on that side
// is far enough; a face that reads already stays.
struct MutedTextCase {
    const char* name;
    Rgba text;
    Rgba face;
    Rgba expected;  // {0,0,0,0}: moved, and reading at the minimum
};

void PrintTo(const MutedTextCase& c, std::ostream* out) { *out << c.name; }

class MutedText : public ::testing::TestWithParam<MutedTextCase> {};

// The contrast ratio asked of faceReadingText; every moved face is checked against it with
// contrastRatio.
constexpr double kMutedMinimum = 2.5;

TEST_P(MutedText, ReadsOnTheFaceMovedAwayFromIt) {
    const MutedTextCase& c = GetParam();
    const Rgba face = faceReadingText(c.face, c.text, kMutedMinimum);
    if (c.expected != Rgba{0, 0, 0, 0}) {
        EXPECT_EQ(face, c.expected);
        return;
    }
    EXPECT_GE(contrastRatio(c.text, face), kMutedMinimum);
    // The face must move away from the text: lighter when it started at least as light as the
    // text, darker otherwise.
    EXPECT_EQ(luma(face) > luma(c.face), luma(c.face) >= luma(c.text)) << "moved towards the text";
    // Stepping the moved face 2 luma back toward where it started must fall below the minimum,
    // which shows it went no further than needed.
    EXPECT_LT(contrastRatio(c.text, moveLuma(face, luma(face) > luma(c.face) ? -2 : 2)), kMutedMinimum)
        << "moved further than needed";
}

// Faces that already read are pinned exactly. The pale 170 grey on silver is pinned to white,
// because nothing lighter short of white is far enough. The zero-expected cases are checked only
// by the properties above.
INSTANTIATE_TEST_SUITE_P(
    Faces, MutedText,
    ::testing::Values(MutedTextCase{"PaleGreyOnSilverGoesAsFarAsWhite", {170, 170, 170, 255}, {174, 171, 164, 255},
                                    {255, 255, 255, 255}},
                      MutedTextCase{"WineGreyOnSilverGetsLighter", {160, 160, 160, 255}, {174, 171, 164, 255},
                                    {0, 0, 0, 0}},
                      MutedTextCase{"WineGreyOnObsidianStays", {160, 160, 160, 255}, {0, 0, 0, 255},
                                    {0, 0, 0, 255}},
                      MutedTextCase{"WindowsGreyOnSilverStays", {109, 109, 109, 255}, {212, 208, 200, 255},
                                    {212, 208, 200, 255}},
                      MutedTextCase{"WindowsGreyOnMidGreyGetsLighter", {109, 109, 109, 255},
                                    {150, 150, 150, 255}, {0, 0, 0, 0}},
                      MutedTextCase{"WineGreyOnDarkGreyGetsDarker", {160, 160, 160, 255}, {110, 110, 110, 255},
                                    {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<MutedTextCase>& param) { return std::string(param.param.name); });

// The program's own label colours (red figures, green totals, purple and
// olive notes) on faces they were not chosen for.
struct ColouredTextCase {
    const char* name;
    Rgba text;
    Rgba face;
};

void PrintTo(const ColouredTextCase& c, std::ostream* out) { *out << c.name; }

class ColouredText : public ::testing::TestWithParam<ColouredTextCase> {};

TEST_P(ColouredText, BecomesReadableAndKeepsItsLeadingChannel) {
    const ColouredTextCase& c = GetParam();
    // The result must reach kMinTextContrast on every face, and a colour that already reads there
    // must come back unchanged.
    const Rgba shown = readableKeepingHue(c.text, c.face);
    EXPECT_GE(contrastRatio(shown, c.face), kMinTextContrast);
    if (contrastRatio(c.text, c.face) >= kMinTextContrast) {
        EXPECT_EQ(shown, c.text);
        return;
    }
    // Index of the largest channel, with ties going to red and then green; brightening or
    // darkening may change the channels but not which one leads.
    auto leading = [](Rgba colour) {
        if (colour.r >= colour.g && colour.r >= colour.b) return 0;
        return colour.g >= colour.b ? 1 : 2;
    };
    EXPECT_EQ(leading(shown), leading(c.text)) << "the colour lost its hue";
}

// Dark program colours on an 18-grey face, bright ones on pale or white faces, and red on a mid
// grey, where neither direction has much room.
INSTANTIATE_TEST_SUITE_P(
    ProgramColours, ColouredText,
    ::testing::Values(ColouredTextCase{"GreenOnObsidian", {0, 128, 0, 255}, {18, 18, 18, 255}},
                      ColouredTextCase{"PurpleOnObsidian", {144, 0, 255, 255}, {18, 18, 18, 255}},
                      ColouredTextCase{"BlueVioletOnObsidian", {88, 48, 224, 255}, {18, 18, 18, 255}},
                      ColouredTextCase{"OliveOnObsidian", {128, 128, 0, 255}, {18, 18, 18, 255}},
                      ColouredTextCase{"RedOnPorcelain", {255, 0, 0, 255}, {238, 242, 247, 255}},
                      ColouredTextCase{"YellowOnWhite", {220, 200, 0, 255}, {255, 255, 255, 255}},
                      ColouredTextCase{"RedOnMidGrey", {255, 0, 0, 255}, {128, 128, 128, 255}}),
    [](const ::testing::TestParamInfo<ColouredTextCase>& param) { return std::string(param.param.name); });

// Every built skin, under shifts that bend its colours most.
struct LookCase {
    const char* name;
    ColourTransform transform;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

// Builds a transform that only shifts hue, saturation and value; the cases use a 180 hue turn and
// ±100 saturation or value as the hardest shifts.
ColourTransform shifted(std::int32_t hue, std::int32_t saturation, std::int32_t value) {
    ColourTransform t;
    t.shift = {hue, saturation, value};
    return t;
}

// Builds a glass transform: a tint toward hueColour(tintHue) at tint percent, plus frostPercent
// frosting.
ColourTransform glass(std::int32_t tintHue, std::int32_t tint, std::int32_t frost) {
    ColourTransform t;
    t.tint = hueColour(tintHue);
    t.tintPercent = tint;
    t.frostPercent = frost;
    return t;
}

// Loads skin_01.she to skin_29.she, zero-padding ids below 10. A file that is missing or fails
// parseSkinFile is skipped here, so the test's size check is what reports it.
std::vector<SkinFile> builtSkins() {
    std::vector<SkinFile> skins;
    for (int id = 1; id <= 29; ++id) {
        const std::string name = std::string(id < 10 ? "skin_0" : "skin_") + std::to_string(id) + ".she";
        if (auto skin = parseSkinFile(test::readBytes(std::filesystem::path(QV_SKIN_DIR) / name))) {
            skins.push_back(std::move(*skin));
        }
    }
    return skins;
}

class EveryBuiltSkin : public ::testing::TestWithParam<LookCase> {};

TEST_P(EveryBuiltSkin, KeepsEveryTextReadableAndLighterFacesLighter) {
    const std::vector<SkinFile> skins = builtSkins();
    ASSERT_EQ(skins.size(), 29u);
    for (const SkinFile& skin : skins) {
        SCOPED_TRACE(skin.name);
        // The look is rebuilt from the raw palette under this case's transform, so each transform
        // is judged on its own.
        const WindowLook look = makeWindowLook(skin.palette, GetParam().transform);
        EXPECT_GE(contrastRatio(look.text, look.face), kMinTextContrast);
        EXPECT_GE(contrastRatio(look.editText, look.editFace), kMinTextContrast);
        // Button text must read on all three button states, not just the resting face.
        for (const Rgba buttonFace : {look.buttonFace, look.buttonTop, look.buttonPressed}) {
            EXPECT_GE(contrastRatio(look.buttonText, buttonFace), kMinTextContrast);
        }
        // White and a {236,236,236} box are a lighter and a darker colour relative to kWineFace.
        // On the look's face they must each stay kMinFaceStep away on their own side, and the
        // look's text must be made readable on the lighter one.
        const Rgba lighter = mapRelativeFace(kWhite, kWineFace, look.face);
        const Rgba darker = mapRelativeFace(Rgba{236, 236, 236, 255}, kWineFace, look.face);
        EXPECT_GE(luma(lighter) - luma(look.face), kMinFaceStep);
        EXPECT_GE(luma(look.face) - luma(darker), kMinFaceStep);
        EXPECT_GE(contrastRatio(readableOn(look.text, lighter), lighter), kMinTextContrast);
    }
}

// AsBuilt uses a default transform; the others push value and saturation to their limits, turn the
// hue, or apply full tint or full frost.
INSTANTIATE_TEST_SUITE_P(Transforms, EveryBuiltSkin,
                         ::testing::Values(LookCase{"AsBuilt", {}}, LookCase{"HueTurned", shifted(180, 0, 0)},
                                           LookCase{"AllBlack", shifted(0, 0, -100)},
                                           LookCase{"AllBright", shifted(0, 0, 100)},
                                           LookCase{"Greyed", shifted(0, -100, 0)},
                                           LookCase{"FullySaturated", shifted(-90, 100, 0)},
                                           LookCase{"TintedGlass", glass(200, 100, 0)},
                                           LookCase{"FrostedGlass", glass(30, 40, 100)}));

TEST(WindowLook, RolesTheSkinLeavesOutComeFromTheOnesItHas) {
    Palette onlyWindow;
    // Palette is indexed by ColourRole, and only Window is set here, so every other face and the
    // text must be derived from it.
    onlyWindow[static_cast<std::size_t>(ColourRole::Window)] = Rgba{40, 40, 48, 255};
    const WindowLook look = makeWindowLook(onlyWindow, {});
    EXPECT_EQ(look.face, (Rgba{40, 40, 48, 255}));
    EXPECT_EQ(look.buttonFace, look.face);
    EXPECT_EQ(look.editFace, look.face);
    EXPECT_EQ(look.text, kWhite);  // black would not be readable on it

    // With only Button set, the window face is taken from the button colour instead.
    Palette onlyButton;
    onlyButton[static_cast<std::size_t>(ColourRole::Button)] = Rgba{200, 210, 220, 255};
    EXPECT_EQ(makeWindowLook(onlyButton, {}).face, (Rgba{200, 210, 220, 255}));
}

}  // namespace
}  // namespace qv::skin
