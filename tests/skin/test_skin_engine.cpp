// Our engine loaded into a real Qt program (offscreen): installed into a
// temporary drive by the real installer, bound by the real binder, and seen
// on a window of the same kinds of controls as the main window.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "core/texts.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "skin/format/colour.h"
#include "skin/format/skin_file.h"
#include "skin/skin_installer.h"
#include "skin/skin_texts.h"
#include "skin_test_support.h"
#include "shell/qt/main_window.h"
#include "ui/window_template.h"

namespace qv::skin {
namespace {

namespace fs = std::filesystem;

// The single QApplication made in main, reached through the core instance; valid only while main's
// app lives.
QApplication& application() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

/// A window of the main window's kinds of controls.
class StandInWindow final : public QWidget {
public:
    // A fixed size and fixed geometry keep screenshots comparable, and leave the area right of and
    // below the controls as bare window face for bareSpot.
    StandInWindow() {
        setFixedSize(458, 256);
        auto* group = new QGroupBox("Memory", this);
        group->setGeometry(10, 10, 280, 170);
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(new QLabel("Physical memory: 2047  M", group));
        layout->addWidget(new QLineEdit("5", group));
        auto* interval = new QRadioButton("Interval", group);
        interval->setChecked(true);
        layout->addWidget(interval);
        layout->addWidget(new QRadioButton("Threshold", group));
        layout->addWidget(new QCheckBox("Autostart", group));
        auto* button = new QPushButton("Contact", this);
        button->setGeometry(310, 20, 120, 30);
        auto* label = new QLabel("Status line", this);
        label->setGeometry(10, 200, 300, 20);
    }
};

/// One drive, one engine for the whole run: the engine stays loaded once
/// bound, and each test installs again with its own settings.
struct Installation {
    // Built in declaration order: the drive folder, then the file system and libraries mapped onto
    // it, then the binder that reports into fatalMessages, then the engine bound through it.
    test::TempDir dir;
    fs::path root = dir / "drive_c";
    std::unique_ptr<platform::FileSystem> files = platform::makeFileSystem(root.string());
    std::unique_ptr<platform::Libraries> libraries = platform::makeLibraries(root.string());
    std::vector<Text> fatalMessages;
    runtime::ExternalFunctionBinder binder{*libraries, engineFunctionTable(),
                                           [this](const Text& m) { fatalMessages.push_back(m); }, {}};
    BoundSkinEngine engine{binder};
    SharedState state;
    std::map<std::string, std::int32_t> settings;
    // Captured when main creates the installation, after the Windows style is set and before any
    // skin, so tests compare against these for the plain look.
    QPalette plainPalette = QApplication::palette();
    QString plainStyle = application().style()->name();

    // Replaces the settings the reader serves, then installs again with the built-in payloads;
    // processEvents lets queued events run before a test checks palette, style or pixels.
    void install(std::map<std::string, std::int32_t> values) {
        settings = std::move(values);
        RegistryNumberReader reader = [this](std::int32_t, TextView path, std::int32_t fallback) {
            const auto it = settings.find(std::string(path.substr(path.rfind('\\') + 1)));
            return it == settings.end() ? fallback : it->second;
        };
        SkinServices services{state, reader, *files, BuiltInSkinPayloads(), engine};
        InstallSkin(qv::texts::kSkinModuleName, services);
        QApplication::processEvents();
    }
    // Where an install without a per-user folder writes the skin: the mapped system32.
    fs::path skinFile() const { return root / "WINDOWS" / "system32" / "skinh.she"; }
};

// Set by main before RUN_ALL_TESTS and cleared after it; installation() dereferences it without a
// check.
Installation* g_installation = nullptr;

Installation& installation() { return *g_installation; }

// Both optionals are dereferenced, so only ids whose payload parses may be passed.
SkinFile builtInSkin(std::int32_t id) { return *parseSkinFile(*BuiltInSkinPayloads().skinFile(id)); }

// The expected colour of a palette role: the skin's colour after transform t (none by default),
// with alpha dropped.
QColor colourOf(const SkinFile& skin, ColourRole role, const ColourTransform& t = {}) {
    const Rgba c = t.apply(*skin.palette[static_cast<std::size_t>(role)]);
    return QColor(c.r, c.g, c.b);
}

// Shows and grabs the window and saves the image by name in the screenshot folder. The image is
// returned as RGB32 so pixels compare as plain values.
QImage screenshot(QWidget& window, const std::string& name) {
    window.show();
    QApplication::processEvents();
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    fs::create_directories(QV_SCREENSHOT_DIR);
    image.save(QString::fromStdString(std::string(QV_SCREENSHOT_DIR) + "/" + name + ".png"));
    return image;
}

// The share of pixels that differ, from 0 to 1; images of different sizes count as wholly
// different. For example, 30 differing pixels out of 100 give 0.3.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

// A spot of bare window face: no control covers it.
QPoint bareSpot(const QWidget& window) {
    // Scans from the bottom-right corner in steps of 3 and returns the first point with no child
    // widget, or (0,0) if every point checked is covered.
    for (int y = window.height() - 3; y > 0; y -= 3) {
        for (int x = window.width() - 3; x > 0; x -= 3) {
            if (!window.childAt(x, y)) return {x, y};
        }
    }
    return {0, 0};
}

/// The engine in a program that has a window, made or not yet shown: the
/// look is applied as soon as it is asked for.
class RealEngine : public ::testing::Test {
protected:
    // Every test uses the one shared installation, and TearDown fails the test if any step
    // reported a fatal binding message.
    Installation& inst = installation();
    QWidget programWindow;
    void TearDown() override { EXPECT_TRUE(inst.fatalMessages.empty()); }
};

// First in the file: the engine stays loaded for the whole run, and it keeps
// the look back only until the first window needs it.
TEST(EngineBeforeAnyWindow, KeepsTheLookUntilTheFirstWidgetOfAWindowIsPolished) {
    Installation& inst = installation();
    // Depends on gtest running this test first in the file, before any other test has made a
    // window.
    ASSERT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "must run before windows are made";
    QWidget trayIcon;  // what the toolkit's tray icon is made of
    trayIcon.setObjectName(QStringLiteral("QSystemTrayIconSys"));
    inst.install({{"SkinID", 29}});
    trayIcon.show();
    QApplication::processEvents();
    // Showing only the tray widget leaves both the style sheet and the palette untouched.
    EXPECT_TRUE(application().styleSheet().isEmpty()) << "a tray icon alone needs no look";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), inst.plainPalette.color(QPalette::Window));

    QMenu menu;  // the tray's menu is often the first window
    menu.addAction("Show");
    // Polishing the menu is the first time a real window needs the look, so the held-back style
    // sheet and palette are applied now.
    menu.ensurePolished();
    EXPECT_FALSE(application().styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              colourOf(builtInSkin(29), ColourRole::Window));
    EXPECT_STREQ(menu.style()->metaObject()->className(), "QStyleSheetStyle")
        << "the first widget is polished by the skinned style itself";

    StandInWindow window;
    // The bare face of the window shows skin 29's window colour.
    const QImage shot = screenshot(window, "first_window_skin_29");
    EXPECT_EQ(QColor(shot.pixel(bareSpot(window))), colourOf(builtInSkin(29), ColourRole::Window));
    EXPECT_TRUE(inst.fatalMessages.empty());
    inst.install({{"SkinID", 40}});  // the plain look again, for the tests after this one
}

// Each of the three skins colours the bare face and the highlight from its own palette, and
// differs from the plain look and from the other two in more than 30% of pixels.
TEST_F(RealEngine, SkinsOneTwoAnd29LookDifferentAndUseTheirPalette) {
    MainWindow window{TaskbarPresence::Listed};
    const QImage plain = screenshot(window, "plain");
    std::map<int, QImage> shots;
    for (int id : {1, 2, 29}) {
        inst.install({{"SkinID", id}});
        shots[id] = screenshot(window, "skin_" + std::to_string(id));
        EXPECT_EQ(QColor(shots[id].pixel(bareSpot(window))), colourOf(builtInSkin(id), ColourRole::Window)) << id;
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
                  colourOf(builtInSkin(id), ColourRole::Highlight)) << id;
        EXPECT_GT(differingShare(plain, shots[id]), 0.3) << id;
    }
    EXPECT_GT(differingShare(shots[1], shots[2]), 0.3);
    EXPECT_GT(differingShare(shots[1], shots[29]), 0.3);
    EXPECT_GT(differingShare(shots[2], shots[29]), 0.3);
}

/// The colour most of the pixels have: a control's face, whatever is written
/// or framed on it.
QRgb mostCommon(const std::map<QRgb, int>& counts) {
    // Ties go to the smallest colour value, because the map is ordered by colour and max_element
    // keeps the first maximum.
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

QRgb faceOf(const QImage& shot, const QWidget& control) {
    std::map<QRgb, int> counts;
    // The control's origin in window coordinates, because the shot covers the whole window.
    const QPoint origin = control.mapTo(control.window(), QPoint(0, 0));
    for (int y = 0; y < control.height(); ++y) {
        for (int x = 0; x < control.width(); ++x) ++counts[shot.pixel(origin + QPoint(x, y))];
    }
    return mostCommon(counts);
}

/// The face of a group where none of its controls covers it, below the band
/// of its title (which stands on the window's face).
QRgb bareFaceOf(const QImage& shot, const QWidget& group) {
    constexpr int kTitleBand = 13;  // the template's controls start below it
    std::map<QRgb, int> counts;
    const QPoint origin = group.mapTo(group.window(), QPoint(0, 0));
    // Points covered by any child are skipped, so the text and frames of the group's controls do
    // not count.
    for (int y = kTitleBand; y < group.height(); ++y) {
        for (int x = 0; x < group.width(); ++x) {
            if (!group.childAt(x, y)) ++counts[shot.pixel(origin + QPoint(x, y))];
        }
    }
    return mostCommon(counts);
}

// Weighted brightness on a 0 to 255 scale with integer division: pure white gives 255 and pure red
// gives 76.
int lightness(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

// Prints colours as r,g,b so a failed comparison shows readable values.
std::string rgbText(QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

// For each skin from 1 to 29, every label's face must equal the face of its parent. Only skins 1,
// 2 and 29 save screenshots; the others are grabbed without saving.
TEST_F(RealEngine, EverySkinPutsTheLabelsOnTheirGroupsFaceAndTheChartAndFigureGroupsOnALighterOne) {
    MainWindow window{TaskbarPresence::Listed};
    for (int id = 1; id <= 29; ++id) {
        inst.install({{"SkinID", id}});
        const bool kept = id == 1 || id == 2 || id == 29;
        const QImage shot = kept ? screenshot(window, "faces_skin_" + std::to_string(id))
                                 : (window.show(), QApplication::processEvents(),
                                    window.grab().toImage().convertToFormat(QImage::Format_RGB32));
        const QRgb windowFace = shot.pixel(bareSpot(window));
        for (const ControlTemplate& control : windowControls()) {
            if (control.kind != ControlKind::Label) continue;
            const QWidget* label = window.control(std::string(control.formName));
            const QWidget* under = label->parentWidget();
            // A label placed directly on the window is compared with the bare window face, and any
            // other label with its group's bare face.
            const QRgb face = under == &window ? windowFace : bareFaceOf(shot, *under);
            EXPECT_EQ(rgbText(faceOf(shot, *label)), rgbText(face))
                << "skin " << id << ": " << control.formName << " on " << under->objectName().toStdString();
        }
        // Distinctly lighter than the window, as far as there is room above it,
        // and lighter than the groups without a face of their own.
        const int room = 255 - lightness(windowFace);
        // The group named 分组框2 is the reference for a plain group face; 分组框1 and 分组框3 must be
        // lighter than it.
        const QRgb plainGroupFace = bareFaceOf(shot, *window.control("分组框2"));
        for (const char* name : {"分组框1", "分组框3"}) {
            const QRgb face = bareFaceOf(shot, *window.control(name));
            // The required lift is 12, or half the room above the window's lightness when that is
            // smaller; for example, a window of 240 leaves room 15 and requires 7.
            EXPECT_GE(lightness(face) - lightness(windowFace), std::min(12, room / 2))
                << "skin " << id << ": " << name << " " << rgbText(face) << " on a window of "
                << rgbText(windowFace);
            EXPECT_GT(lightness(face), lightness(plainGroupFace))
                << "skin " << id << ": " << name << " " << rgbText(face) << " beside "
                << rgbText(plainGroupFace);
        }
    }
    // Back to an empty skin id, so later tests start from the plain look.
    inst.install({{"SkinID", 40}});
}

TEST_F(RealEngine, HueShiftTurnsPaletteAndStyleSheet) {
    // SDID, BHDID and LDID give the HSV shift 120, 20, -10, which must change both the palette and
    // the style sheet; installing skin 3 again without them restores the unshifted colour.
    inst.install({{"SkinID", 3}, {"SDID", 120}, {"BHDID", 20}, {"LDID", -10}});
    ColourTransform t;
    t.shift = HsvShift{120, 20, -10};
    const SkinFile skin = builtInSkin(3);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), colourOf(skin, ColourRole::Window, t));
    EXPECT_EQ(application().styleSheet().toStdString(), transformStyleSheet(skin.styleSheet, t));
    inst.install({{"SkinID", 3}});
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), colourOf(skin, ColourRole::Window));
}

struct OpacityCase {
    const char* what;
    std::map<std::string, std::int32_t> settings;
    double menuOpacity;
    double windowOpacity;
    friend void PrintTo(const OpacityCase& c, std::ostream* os) { *os << c.what; }
};

class MenuAndGlass : public RealEngine, public ::testing::WithParamInterface<OpacityCase> {};

// One window is shown before the install and another after it, so the opacity must reach both
// existing and new windows; the menu is popped up so that it gets an opacity of its own.
TEST_P(MenuAndGlass, GiveWindowsAndMenusTheirOpacity) {
    StandInWindow window;
    window.show();
    inst.install(GetParam().settings);
    QMenu menu;
    menu.addAction("Show");
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_NEAR(menu.windowOpacity(), GetParam().menuOpacity, 0.01);
    EXPECT_NEAR(window.windowOpacity(), GetParam().windowOpacity, 0.01);
    StandInWindow later;  // windows that appear later get it too
    later.show();
    QApplication::processEvents();
    EXPECT_NEAR(later.windowOpacity(), GetParam().windowOpacity, 0.01);
    menu.hide();
}

const std::string kGlass = "Aero\xcc\xd8\xd0\xa7";

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuAndGlass,
    ::testing::Values(OpacityCase{"defaults", {}, 1.0, 1.0},
                      OpacityCase{"menu 40", {{"CDTMID", 40}}, 0.6, 1.0},
                      OpacityCase{"menu clamped", {{"CDTMID", 500}}, 0.1, 1.0},
                      OpacityCase{"glass 30", {{"Aero1", 30}}, 1.0, 0.7},
                      OpacityCase{"glass clamped, menus too", {{"Aero1", 99}, {"Aero5", 1}}, 0.2, 0.2},
                      OpacityCase{"glass switched off", {{kGlass, 0}, {"Aero1", 30}}, 1.0, 1.0}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Dereferences the optional, so id must have a built-in payload.
std::vector<std::uint8_t> skinBytes(std::int32_t id) {
    const auto bytes = *BuiltInSkinPayloads().skinFile(id);
    return {bytes.begin(), bytes.end()};
}

// The program names the file it wrote; the engine reads that one, not the
// skinh.she beside itself (an installed engine lives elsewhere).
TEST_F(RealEngine, ReadsTheSkinFileItIsTold) {
    inst.install({{"SkinID", 7}});
    const fs::path told = inst.dir / "elsewhere" / "chosen.she";
    fs::create_directories(told.parent_path());
    test::writeBytes(told, skinBytes(26));
    inst.engine.attach(told.string());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), colourOf(builtInSkin(26), ColourRole::Window));
    inst.engine.attach(inst.skinFile().string());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), colourOf(builtInSkin(7), ColourRole::Window));
}

// Aero2 sets the hue of the tint and Aero3 its strength in percent; the expected colour is skin
// 26's window colour run through that tint.
TEST_F(RealEngine, GlassTintMovesColoursTowardsItsHue) {
    inst.install({{"SkinID", 26}, {"Aero2", 240}, {"Aero3", 50}});
    ColourTransform t;
    t.tint = hueColour(240);
    t.tintPercent = 50;
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), colourOf(builtInSkin(26), ColourRole::Window, t));
}

struct HostileCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }
};

class HostileSkinFile : public RealEngine, public ::testing::WithParamInterface<HostileCase> {};

// The skin file is removed before the install so that a leftover from an earlier case, such as a
// directory or a pipe, cannot get in the way. After the good install it is replaced by this case's
// form, and attaching it must bring the style sheet, style and palette back to the plain ones.
TEST_P(HostileSkinFile, FallsBackToThePlainLook) {
    fs::remove_all(inst.skinFile());
    inst.install({{"SkinID", 7}});
    ASSERT_FALSE(application().styleSheet().isEmpty());
    fs::remove_all(inst.skinFile());
    GetParam().make(inst.skinFile());
    inst.engine.attach(inst.skinFile().string());
    EXPECT_TRUE(application().styleSheet().isEmpty());
    EXPECT_EQ(application().style()->name(), inst.plainStyle);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), inst.plainPalette.color(QPalette::Window));
    StandInWindow window;
    screenshot(window, "hostile");  // paints without a fault
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileSkinFile,
    ::testing::Values(
        HostileCase{"missing", [](const fs::path&) {}},
        HostileCase{"empty", [](const fs::path& p) { test::writeBytes(p, {}); }},
        HostileCase{"truncated", [](const fs::path& p) {
            auto b = skinBytes(5);
            // Keeps only the first half of a valid skin.
            b.resize(b.size() / 2);
            test::writeBytes(p, b);
        }},
        HostileCase{"huge section length", [](const fs::path& p) {
            auto b = skinBytes(5);
            // Overwrites bytes 12 to 15 with 0xff, which the case name calls a section length.
            for (int i = 12; i < 16; ++i) b[i] = 0xff;
            test::writeBytes(p, b);
        }},
        HostileCase{"random bytes after the magic", [](const fs::path& p) {
            auto b = test::bytesOf(".SHE");
            // Fixed filler: i times 7919, shifted right by 3 and cut to a byte; for example, i = 1
            // gives 989, which becomes 0xdd.
            for (int i = 0; i < 4096; ++i) b.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
            test::writeBytes(p, b);
        }},
        HostileCase{"a directory", [](const fs::path& p) { fs::create_directories(p); }},
        HostileCase{"a symbolic link to a good skin", [](const fs::path& p) {
            test::writeBytes(p.parent_path() / "elsewhere.she", skinBytes(5));
            // The link points to a valid skin, yet the case expects the plain look.
            fs::create_symlink(p.parent_path() / "elsewhere.she", p);
        }},
        HostileCase{"a pipe nobody writes", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// An id in the 30 to 74 range installs an empty skin file, and an empty file gives the plain look.
TEST_F(RealEngine, EmptySkinIdsThirtyTo74GiveThePlainLook) {
    inst.install({{"SkinID", 40}});
    EXPECT_EQ(fs::file_size(inst.skinFile()), 0u);
    EXPECT_TRUE(application().styleSheet().isEmpty());
}

}  // namespace
}  // namespace qv::skin

// The application outlives every test and the installation, and goes before
// the toolkit's own statics.
int main(int argc, char** argv) {
    // Uses the offscreen platform unless the environment already names one, so the tests need no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));  // as the window program starts
    ::testing::InitGoogleTest(&argc, argv);
    // Made after the Windows style is set and before any test, so the palette and style it
    // captures are the plain ones; as a local declared after app, it is destroyed before app.
    qv::skin::Installation installation;
    qv::skin::g_installation = &installation;
    const int result = RUN_ALL_TESTS();
    // Cleared once the tests end; the installation is destroyed right after, still before app.
    qv::skin::g_installation = nullptr;
    return result;
}
