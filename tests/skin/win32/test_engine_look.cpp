/*
 * Installs each built skin as the per-user file, attaches the engine, creates a SkinTestWindow and
 * checks pixels of its capture against expectedLook. Captures are kept under a prefix that marks
 * builds with themed controls. SkinnedWindow provides the common setup, and EverySkin runs its
 * tests for ids 1 to 29. The remaining tests cover differences between skins, windows created
 * before the attach, windows of another thread and the pressed button, plus, under
 * QV_THEMED_CONTROLS, the removal and return of themes on captions. In each test the file is
 * written before the attach.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine_support.h"
#include "look_support.h"

#ifdef QV_THEMED_CONTROLS
#include <commctrl.h>
#include <uxtheme.h>
#endif

// Our engine skinning a window built as the program builds its own, seen in
// its pictures: every skin in its own colours, every text readable, the
// program's lighter and darker faces kept lighter and darker.

namespace qv::test {
namespace {

using skin::Rgba;

// Pads to two digits, for example 5 gives "skin_05" and 12 gives "skin_12".
std::string skinName(int id) { return std::string(id < 10 ? "skin_0" : "skin_") + std::to_string(id); }

#ifdef QV_THEMED_CONTROLS
// The version 6 controls (the manifest asks for them) are registered here.
const bool commonControls = [] {
    // `sizeof controls` fills dwSize as the call requires. ICC_STANDARD_CLASSES covers the
    // standard classes, such as buttons, edits and statics.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    return ::InitCommonControlsEx(&controls) != FALSE;
}();
// Keeps themed captures apart from unthemed ones that are saved under the same skin names.
const std::string kPicturePrefix = "themed_";
#else
const std::string kPicturePrefix;
#endif

// Every kept picture goes through here so the prefix is never left off.
void keep(const Image& image, const std::string& name) { keepPicture(image, kPicturePrefix + name); }

class SkinnedWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine().complete()) << QV_ENGINE; }
    // Writes the per-user file, attaches, and only then builds the window, so the capture shows
    // that skin.
    Image attachAndCapture(int id) {
        files.installForUser(id);
        engine().attach();
        const SkinTestWindow window;
        return capture(window.window());
    }
    InstalledSkinFiles files;
};

class EverySkin : public SkinnedWindow, public ::testing::WithParamInterface<int> {};

TEST_P(EverySkin, PaintsFacesEditsAndButtonsInTheSkinsColours) {
    const int id = GetParam();
    files.installForUser(id);
    engine().attach();
    const SkinTestWindow w;
    const Image image = capture(w.window());
    keep(image, skinName(id));
    const skin::WindowLook look = expectedLook(id);

    const POINT face = w.facePoint();
    EXPECT_EQ(image.at(face.x, face.y), look.face);
    // pixelOf takes a point in the control's own coordinates and reads it from the capture of the
    // whole window.
    EXPECT_EQ(pixelOf(image, w.window(), w.label(), backgroundPointOf(w.label())), look.face);
    EXPECT_EQ(pixelOf(image, w.window(), w.edit(), backgroundPointOf(w.edit())), look.editFace);
    RECT button{};
    ::GetClientRect(w.button(), &button);
    // Column 0 at half the button's height lies on the frame, (4, 1) just under its top edge, and
    // (4, bottom - 2) just above its bottom edge.
    EXPECT_EQ(pixelOf(image, w.window(), w.button(), POINT{0, button.bottom / 2}), look.buttonFrame);
    EXPECT_EQ(pixelOf(image, w.window(), w.button(), POINT{4, 1}), look.buttonTop);
    EXPECT_EQ(pixelOf(image, w.window(), w.button(), POINT{4, button.bottom - 2}), look.buttonFace);
}

TEST_P(EverySkin, KeepsTheProgramsLighterAndDarkerFacesDistinct) {
    const int id = GetParam();
    files.installForUser(id);
    engine().attach();
    const SkinTestWindow w;
    const Image image = capture(w.window());
    const POINT facePoint = w.facePoint();
    const Rgba face = image.at(facePoint.x, facePoint.y);
    const Rgba lighter = pixelOf(image, w.window(), w.lighterPanel(), backgroundPointOf(w.lighterPanel()));
    const Rgba chart = pixelOf(image, w.window(), w.chartPanel(), backgroundPointOf(w.chartPanel()));

    // The program's lighter panel is lighter than the system's face; its
    // chart panel (236 grey) lighter or darker depending on the system.
    const Rgba lighterGiven{255, 255, 255, 255}, chartGiven{236, 236, 236, 255};
    // Checks the premise the next line rests on. If white were not lighter than the system face,
    // "kept lighter" would have nothing to test.
    ASSERT_GT(skin::luma(lighterGiven), skin::luma(systemFace()));
    EXPECT_GE(skin::luma(lighter) - skin::luma(face), skin::kMinFaceStep);
    // Positive when the 236 grey is lighter than the system face. For example, a system face of
    // luma 240 gives -4, so the chart must end up at least kMinFaceStep darker than the skin's
    // face.
    const int chartSide = skin::luma(chartGiven) - skin::luma(systemFace());
    const int chartMoved = skin::luma(chart) - skin::luma(face);
    if (chartSide == 0) {
        EXPECT_EQ(chart, face);
    } else {
        // The product is positive only when both differences have the same sign, so the chart
        // stays on the same side of the face.
        EXPECT_GT(chartSide * chartMoved, 0) << "the chart panel's side of the face changed";
        EXPECT_GE(std::abs(chartMoved), skin::kMinFaceStep);
    }
    const Rgba lookFace = expectedLook(id).face;
    // Beyond the direction checks, the exact colour must match mapRelativeFace for this skin's
    // face.
    EXPECT_EQ(lighter, skin::mapRelativeFace(lighterGiven, systemFace(), lookFace));
    EXPECT_EQ(chart, skin::mapRelativeFace(chartGiven, systemFace(), lookFace));
}

TEST_P(EverySkin, KeepsEveryControlsTextReadable) {
    const int id = GetParam();
    files.installForUser(id);
    engine().attach();
    const SkinTestWindow w;
    for (const TestControl& control : w.textControls()) {
        const TextReading reading = readControlText(w, control.handle);
        // More than 10 text pixels, so a control with blank or nearly blank text fails.
        EXPECT_GT(reading.textPixels, 10) << control.name << " shows no text";
        EXPECT_GE(reading.contrast, skin::kMinTextContrast) << control.name;
    }
}

// A disabled edit box draws its text in the system's grey, whatever the
// engine answers: the background it gets keeps that grey at least as
// readable as the plain look does.
TEST_P(EverySkin, KeepsADisabledEditBoxsGreyTextAsReadableAsThePlainLook) {
    // Nothing has been installed at this point, so the attach finds no skin file and the reading
    // is of the plain look.
    engine().attach();  // no skin file yet: the plain look
    // The lambda's scope destroys this window before the skin is installed and a new window is
    // made.
    const TextReading plain = [] {
        const SkinTestWindow w;
        return readControlText(w, w.disabledEdit());
    }();
    files.installForUser(GetParam());
    engine().attach();
    const SkinTestWindow w;
    const TextReading reading = readControlText(w, w.disabledEdit());
    EXPECT_GT(reading.textPixels, 10) << "the disabled edit box shows no text";
    // The skinned contrast may only match or exceed the plain one.
    EXPECT_GE(reading.contrast, plain.contrast);
}

// Range is half-open: ids 1 to 29.
INSTANTIATE_TEST_SUITE_P(Skins, EverySkin, ::testing::Range(1, 30),
                         [](const ::testing::TestParamInfo<int>& param) { return skinName(param.param); });

TEST_F(SkinnedWindow, SkinsOneTwoAndTwentyNineLookDifferentFromEachOtherAndFromThePlainLook) {
    const Image plain = plainCapture();
    keep(plain, "plain");
    // Each call overwrites the per-user file and attaches again, so the three captures are of
    // three different skins.
    const Image one = attachAndCapture(1), two = attachAndCapture(2), twentyNine = attachAndCapture(29);
    for (const auto& [name, a, b] : {std::tuple{"1 and 2", &one, &two}, std::tuple{"1 and 29", &one, &twentyNine},
                                     std::tuple{"2 and 29", &two, &twentyNine}, std::tuple{"plain and 1", &plain, &one},
                                     std::tuple{"plain and 2", &plain, &two},
                                     std::tuple{"plain and 29", &plain, &twentyNine}}) {
        // More than half of the pixels must differ for every pair.
        EXPECT_GT(differingShare(*a, *b), 0.5) << name;
    }
}

TEST_F(SkinnedWindow, WindowsThatExistedBeforeTheAttachAreSkinnedToo) {
    files.installForUser(29);
    // The window is created before the attach, the reverse of the other tests.
    const SkinTestWindow w;
    engine().attach();
    const POINT face = w.facePoint();
    EXPECT_EQ(capture(w.window()).at(face.x, face.y), expectedLook(29).face);
}

TEST_F(SkinnedWindow, WindowsOfOtherThreadsAreLeftAlone) {
    files.installForUser(29);
    engine().attach();
    bool ownProcedure = false;
    Rgba face{};
    // A window made on another thread after the attach.
    std::thread other([&] {
        const SkinTestWindow w;
        // An unchanged window procedure, equal to the class's, shows the engine did not subclass
        // this window.
        ownProcedure = ::GetWindowLongPtrW(w.window(), GWLP_WNDPROC) ==
                       static_cast<LONG_PTR>(::GetClassLongPtrW(w.window(), GCLP_WNDPROC));
        const POINT at = w.facePoint();
        face = capture(w.window()).at(at.x, at.y);
    });
    // Joined before reading `ownProcedure` and `face`, which the thread writes through its
    // captures.
    other.join();
    EXPECT_TRUE(ownProcedure);
    EXPECT_EQ(face, systemFace());
}

TEST_F(SkinnedWindow, APressedButtonShowsThePressedFace) {
    files.installForUser(1);
    engine().attach();
    const SkinTestWindow w;
    ::SendMessageW(w.button(), BM_SETSTATE, TRUE, 0);
    const Image image = capture(w.window());
    // Point (4, 2) lies inside the pushed button's face.
    EXPECT_EQ(pixelOf(image, w.window(), w.button(), POINT{4, 2}), expectedLook(1).buttonPressed);
    keep(image, "skin_01_pressed_button");
}

#ifdef QV_THEMED_CONTROLS
// Themed captions would stay in the theme's dark text on a dark skin.
TEST_F(SkinnedWindow, ThemedCaptionsGoWithoutTheThemeWhileSkinnedAndGetItBack) {
    files.installForUser(29);
    engine().attach();
    const SkinTestWindow w;
    // Without a theme on the button there is nothing to test, so the test stops.
    ASSERT_NE(::GetWindowTheme(w.button()), nullptr) << "no theme on this system";
    for (const HWND caption : {w.groupBox(), w.check(), w.radio()}) EXPECT_EQ(::GetWindowTheme(caption), nullptr);

    // Four bytes that are no skin, dated 120 seconds ahead so they beat the skin written earlier.
    // The next attach then finds no skin and should give the themes back.
    InstalledSkinFiles::write(files.userFile(), {'n', 'o', 'n', 'e'}, 120);
    engine().attach();
    for (const HWND caption : {w.groupBox(), w.check(), w.radio()}) EXPECT_NE(::GetWindowTheme(caption), nullptr);
}
#endif

}  // namespace
}  // namespace qv::test
