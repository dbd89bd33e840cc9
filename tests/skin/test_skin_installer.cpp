/*
 * Drives InstallSkin through a fixture that maps a temporary drive folder as its file system,
 * serves skin bytes from an in-memory table, reads settings from a fake and records each engine
 * call as a text. Each test arranges the settings, any files already on disk and the per-user
 * folder, then calls install(), sometimes more than once in one fixture. It then checks the
 * written bytes, the path given to attach, the order of engine calls and the order of setting
 * reads. kDefaultCalls is the call list the installer makes when no setting is stored.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>

#include "core/texts.h"
#include "skin/skin_installer.h"
#include "skin/skin_texts.h"
#include "skin_test_support.h"

namespace qv::skin {
namespace {

namespace fs = std::filesystem;

/// Records the engine calls, one text each.
class RecordingEngine final : public SkinEngine {
public:
    // The path is recorded apart from the call list, so tests can check where the engine was
    // pointed.
    void attach(const std::string& skinFile) override {
        calls.push_back("attach");
        skinFiles.push_back(skinFile);
    }
    void adjustHsv(std::int32_t h, std::int32_t s, std::int32_t v) override {
        calls.push_back("hsv " + std::to_string(h) + " " + std::to_string(s) + " " + std::to_string(v));
    }
    void setMenuAlpha(std::int32_t a) override { calls.push_back("menu " + std::to_string(a)); }
    void setAero(std::int32_t on) override { calls.push_back("aero " + std::to_string(on)); }
    // Every argument is appended in order, so the text shows which of the nine positions a setting
    // filled.
    void adjustAero(const AeroArguments& a) override {
        std::string text = "glass";
        for (auto v : a) text += " " + std::to_string(v);
        calls.push_back(text);
    }
    std::vector<std::string> calls;
    std::vector<std::string> skinFiles;
};

/// Settings by value name under the skin module; a text value reads as
/// absent, as a value of the wrong type does.
struct FakeSettings {
    std::map<std::string, std::int32_t> numbers;
    // reader() never consults this map, so a value placed here reads as absent and the caller's
    // fallback comes back.
    std::map<std::string, std::string> texts;
    // Value names in the order they were read, with the module prefix stripped; tests compare this
    // whole sequence.
    std::vector<std::string> reads;

    // The returned reader captures this, so the FakeSettings must outlive every use; install()
    // builds a fresh reader on each call.
    RegistryNumberReader reader() {
        return [this](std::int32_t root, TextView path, std::int32_t fallback) {
            const std::string prefix = SkinSettingPath(qv::texts::kSkinModuleName, "");
            // Every read must use root 3 and a path under the module's key; SkinSettingPath with
            // an empty value name gives that prefix.
            EXPECT_EQ(root, 3);
            EXPECT_EQ(path.substr(0, prefix.size()), prefix);
            const std::string name(path.substr(prefix.size()));
            reads.push_back(name);
            const auto it = numbers.find(name);
            // An absent name returns the fallback the installer passed, which is how the
            // no-settings defaults come about.
            return it == numbers.end() ? fallback : it->second;
        };
    }
};

// Each id gets distinct content, so comparing a file's text tells which skin was written.
std::string skinText(std::int32_t id) { return ".SHE skin " + std::to_string(id); }

class Installer : public ::testing::Test {
public:
    Installer() {
        // One text per id from 1 to kSkinCount; the copy into the array below puts id N at index
        // N-1.
        for (std::int32_t id = 1; id <= kSkinCount; ++id) m_skinStore.push_back(test::bytesOf(skinText(id)));
        std::array<Bytes, kSkinCount> skins;
        for (std::size_t i = 0; i < skins.size(); ++i) skins[i] = m_skinStore[i];
        // Emplaced in the constructor body, after m_library and m_skinStore are already filled.
        payloads.emplace(Bytes(m_library), skins);
    }

    void install() {
        // SkinServices is rebuilt on each call and takes the current perUserFolder, so a test may
        // set that before install().
        SkinServices services{state, settings.reader(), *files, *payloads, engine, perUserFolder};
        InstallSkin(qv::texts::kSkinModuleName, services);
    }

    // The layout under root where the tests expect the installer's system and per-user files to
    // land.
    fs::path library() const { return root / "WINDOWS" / "system32" / "JiaH.dll"; }
    fs::path skinFile() const { return root / "WINDOWS" / "system32" / "skinh.she"; }
    fs::path perUserDir() const { return root / "Users" / "me" / "AppData" / "Local" / "Quorvel1.0" / "system32"; }
    fs::path perUserLibrary() const { return perUserDir() / "JiaH.dll"; }
    fs::path perUserSkinFile() const { return perUserDir() / "skinh.she"; }

    /// None: the installer knows no per-user folder (as on Linux).
    std::optional<Text> perUserFolder;

    test::TempDir dir;
    // Declared after dir so dir exists first; root itself is not created, letting tests check that
    // nothing at all was written.
    fs::path root = dir / "drive_c";
    std::unique_ptr<platform::FileSystem> files = platform::makeFileSystem(root.string());
    // The explicit length 17 keeps the embedded zero byte and the five bytes after it, so
    // byte-exact checks cover them.
    std::vector<std::uint8_t> m_library = test::bytesOf(std::string("\x7f" "ELF engine\0bytes", 17));
    std::vector<std::vector<std::uint8_t>> m_skinStore;
    std::optional<TablePayloads> payloads;
    SharedState state;
    FakeSettings settings;
    RecordingEngine engine;
};

// Calls with every setting absent: attach, colours and menu at 0, the glass switch on at 1, and
// all nine glass arguments 0.
const std::vector<std::string> kDefaultCalls = {"attach", "hsv 0 0 0", "menu 0", "aero 1",
                                                "glass 0 0 0 0 0 0 0 0 0"};

TEST_F(Installer, NoSettingsWritesLibraryAndSkinTwoAndAttaches) {
    // A stale module name proves that install() overwrites the shared state.
    state.SkinModuleName = "old name";
    install();
    EXPECT_EQ(state.SkinModuleName, qv::texts::kSkinModuleName);
    EXPECT_EQ(test::readBytes(library()), m_library);
    EXPECT_EQ(test::readText(skinFile()), skinText(2));
    EXPECT_EQ(engine.calls, kDefaultCalls);
    // SkinID twice by the installer, once more by the settings
    EXPECT_EQ(std::vector<std::string>(settings.reads.begin(), settings.reads.begin() + 3),
              (std::vector<std::string>{"SkinID", "SkinID", "SkinID"}));
}

class InstallerBySkinId : public Installer, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(InstallerBySkinId, BelowOneWritesNothingAndCallsNothing) {
    settings.numbers["SkinID"] = GetParam();
    install();
    // Not even the drive folder is made, and SkinID is the only value read.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(settings.reads, std::vector<std::string>{"SkinID"});
}
INSTANTIATE_TEST_SUITE_P(Ids, InstallerBySkinId, ::testing::Values(0, -1, INT32_MIN));

TEST_F(Installer, EverySkinFromOneTo29IsWrittenExactly) {
    test::writeBytes(skinFile(), test::bytesOf(std::string(100, 'o')));  // longer: must be truncated
    // The installs repeat in one fixture, so each id must replace the previous id's bytes.
    for (std::int32_t id = 1; id <= kSkinCount; ++id) {
        settings.numbers["SkinID"] = id;
        install();
        ASSERT_EQ(test::readText(skinFile()), skinText(id)) << id;
    }
}

class InstallerEmptySkin : public Installer, public ::testing::WithParamInterface<std::int32_t> {};

// These ids empty an existing file to zero bytes, unlike ids of 75 and above, which leave it
// untouched.
TEST_P(InstallerEmptySkin, LeavesAnEmptyFileAndStillAttaches) {
    test::writeBytes(skinFile(), test::bytesOf("previous"));
    settings.numbers["SkinID"] = GetParam();
    install();
    EXPECT_TRUE(fs::exists(skinFile()));
    EXPECT_EQ(fs::file_size(skinFile()), 0u);
    EXPECT_EQ(engine.calls, kDefaultCalls);
}
INSTANTIATE_TEST_SUITE_P(Ids, InstallerEmptySkin, ::testing::Values(30, 52, 74));

class InstallerUnknownSkin : public Installer, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(InstallerUnknownSkin, LeavesTheSkinFileButWritesLibraryAndAttaches) {
    // The first install writes skin 2; removing the library then shows that the second install
    // still writes it although its skin id is unknown.
    install();  // skin 2 first
    fs::remove(library());
    settings.numbers["SkinID"] = GetParam();
    engine.calls.clear();
    install();
    EXPECT_EQ(test::readText(skinFile()), skinText(2));
    EXPECT_EQ(test::readBytes(library()), m_library);
    EXPECT_EQ(engine.calls, kDefaultCalls);
}
INSTANTIATE_TEST_SUITE_P(Ids, InstallerUnknownSkin, ::testing::Values(75, 1000, INT32_MAX));

TEST_F(Installer, UnknownSkinWithNoSkinFileLeavesItAbsent) {
    settings.numbers["SkinID"] = 75;
    install();
    EXPECT_FALSE(fs::exists(skinFile()));
    EXPECT_TRUE(fs::exists(library()));
}

TEST_F(Installer, SkinIdStoredAsTextReadsAsAbsent) {
    // A text value for SkinID falls back to skin 2, just as an absent one does.
    settings.texts["SkinID"] = "5";
    install();
    EXPECT_EQ(test::readText(skinFile()), skinText(2));
}

TEST_F(Installer, ExistingLibraryFileIsNeverReplaced) {
    test::writeBytes(library(), test::bytesOf("someone else's"));
    install();
    EXPECT_EQ(test::readText(library()), "someone else's");
    EXPECT_EQ(test::readText(skinFile()), skinText(2));
    EXPECT_EQ(engine.calls, kDefaultCalls);
}

TEST_F(Installer, ExistingLibraryDirectoryIsLeftAndTheStartGoesOn) {
    fs::create_directories(library() / "keep");
    install();
    EXPECT_TRUE(fs::is_directory(library() / "keep"));
    EXPECT_EQ(engine.calls, kDefaultCalls);
}

TEST_F(Installer, TheEngineIsToldTheSkinFileWhereItWasWritten) {
    install();
    EXPECT_EQ(engine.skinFiles, std::vector<std::string>{skinFile().string()});
}

// Whatever another program left at the skin file's name, the start goes on
// at once: a link is replaced (its target keeps its bytes), a pipe is
// replaced without ever being opened, a directory stays and the engine is
// still attached.
TEST_F(Installer, WhatIsPlantedAtTheSkinFileNeitherBlocksNorIsFollowed) {
    // The target lies outside the skin file's folder; its content must survive whatever is
    // planted.
    const fs::path target = dir / "target";
    const struct {
        const char* what;
        // A plain function pointer: the lambdas below capture nothing, so they convert to it.
        void (*plant)(const fs::path& at, const fs::path& target);
        bool replaced;
    } cases[] = {
        {"symbolic link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }, true},
        {"named pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, true},
        {"directory", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "inside"); }, false},
    };
    for (const auto& c : cases) {
        // Clears what the previous case planted, a directory included, before planting anew.
        fs::remove_all(skinFile());
        fs::create_directories(skinFile().parent_path());
        test::writeBytes(target, test::bytesOf("not ours"));
        c.plant(skinFile(), target);
        engine.calls.clear();
        install();
        EXPECT_EQ(test::readText(target), "not ours") << c.what;
        // symlink_status looks at the entry itself, so a link left in place would not count as a
        // regular file.
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(skinFile())), c.replaced) << c.what;
        if (c.replaced) {
            EXPECT_EQ(test::readText(skinFile()), skinText(2)) << c.what;
        }
        EXPECT_EQ(engine.calls, kDefaultCalls) << c.what;
    }
}

TEST_F(Installer, FailedWritesStillAttach) {
    test::writeBytes(root / "WINDOWS", {1});  // a file where the directory should be
    install();
    // Attach is still made although neither file could be written.
    EXPECT_EQ(engine.calls, kDefaultCalls);
}

// Where a write into the system folder is refused, the same bytes go into
// the per-user folder; where it succeeds, nothing goes there. An engine or a
// folder already at the library's name is kept in either folder.
struct FallbackCase {
    const char* what;
    // Lets gtest print the case name instead of the struct's raw bytes.
    friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.what; }
    std::int32_t skinId;
    // Run before install(); nullptr means nothing is planted.
    void (*plant)(const Installer& at);
    // Where each file is expected; Nowhere skips the content check for that file.
    enum Where { Nowhere, System, PerUser } library, skin;
    /// What was planted at the per-user library's name, and must stay.
    enum Planted { NothingPlanted, ForeignEngine, Folder } planted;
};

const std::string kForeign = "someone else's";

// A plain file named WINDOWS stops system32 from being created, so every write into the system
// folder fails.
void refuseTheSystemFolder(const Installer& at) { test::writeBytes(at.root / "WINDOWS", {1}); }

class PerUserFallback : public Installer, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(PerUserFallback, WritesWhereTheSystemFolderRefused) {
    const FallbackCase& c = GetParam();
    // Given as a drive path; the expected paths show it landing under root/Users.
    perUserFolder = "C:\\Users\\me\\AppData\\Local\\Quorvel1.0\\system32";
    settings.numbers["SkinID"] = c.skinId;
    if (c.plant) c.plant(*this);
    install();
    // Only called with System or PerUser, because Nowhere is ruled out before each call.
    const auto libraryAt = [&](FallbackCase::Where where) { return where == FallbackCase::System ? library() : perUserLibrary(); };
    const auto skinAt = [&](FallbackCase::Where where) { return where == FallbackCase::System ? skinFile() : perUserSkinFile(); };
    if (c.library != FallbackCase::Nowhere) {
        EXPECT_EQ(test::readBytes(libraryAt(c.library)), m_library);
    }
    if (c.skin != FallbackCase::Nowhere) {
        EXPECT_EQ(test::readText(skinAt(c.skin)), skinText(c.skinId));
        // Attach is told the folder the skin file actually went to.
        EXPECT_EQ(engine.skinFiles, std::vector<std::string>{skinAt(c.skin).string()});
    } else {
        // With no skin file written anywhere, attach still gets the system path.
        EXPECT_EQ(engine.skinFiles, std::vector<std::string>{skinFile().string()});
    }
    // The per-user skin file may appear only when that fallback was used.
    if (c.skin != FallbackCase::PerUser) {
        EXPECT_FALSE(fs::exists(perUserSkinFile()));
    }
    switch (c.planted) {
        case FallbackCase::NothingPlanted:
            if (c.library != FallbackCase::PerUser) {
                EXPECT_FALSE(fs::exists(perUserLibrary()));
            }
            break;
        case FallbackCase::ForeignEngine: EXPECT_EQ(test::readText(perUserLibrary()), kForeign); break;
        case FallbackCase::Folder: EXPECT_TRUE(fs::is_directory(perUserLibrary() / "keep")); break;
    }
    EXPECT_EQ(engine.calls, kDefaultCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerUserFallback,
    ::testing::Values(
        FallbackCase{"system folder writable", 29, nullptr, FallbackCase::System, FallbackCase::System,
                     FallbackCase::NothingPlanted},
        FallbackCase{"system folder refused", 29, refuseTheSystemFolder, FallbackCase::PerUser,
                     FallbackCase::PerUser, FallbackCase::NothingPlanted},
        FallbackCase{"refused and an engine of another make per user", 3,
                     [](const Installer& at) {
                         refuseTheSystemFolder(at);
                         test::writeBytes(at.perUserLibrary(), test::bytesOf(kForeign));
                     },
                     FallbackCase::Nowhere, FallbackCase::PerUser, FallbackCase::ForeignEngine},
        FallbackCase{"refused and a folder at the library's name per user", 3,
                     [](const Installer& at) {
                         refuseTheSystemFolder(at);
                         fs::create_directories(at.perUserLibrary() / "keep");
                     },
                     FallbackCase::Nowhere, FallbackCase::PerUser, FallbackCase::Folder},
        FallbackCase{"engine in the system folder, skin file refused there", 5,
                     [](const Installer& at) {
                         // A foreign library in the system folder plus a directory at the skin's
                         // name: the skin goes per user, while NothingPlanted with library Nowhere
                         // demands that no per-user library appears.
                         test::writeBytes(at.library(), test::bytesOf(kForeign));
                         fs::create_directories(at.skinFile() / "inside");
                     },
                     FallbackCase::Nowhere, FallbackCase::PerUser, FallbackCase::NothingPlanted},
        FallbackCase{"refused and a skin id without a file", 75, refuseTheSystemFolder, FallbackCase::PerUser,
                     FallbackCase::Nowhere, FallbackCase::NothingPlanted}),
    [](const auto& p) {
        std::string name = p.param.what;
        // Test names may hold only letters, digits and underscores, so everything else becomes
        // '_'; the unsigned char cast keeps isalnum defined for bytes above 127.
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(Installer, ARefusedSystemFolderWithoutAPerUserFolderWritesNothingAndStillAttaches) {
    refuseTheSystemFolder(*this);
    install();
    // Without a per-user folder there is no fallback, so no Users folder is made.
    EXPECT_FALSE(fs::exists(root / "Users"));
    EXPECT_EQ(engine.skinFiles, std::vector<std::string>{skinFile().string()});
    EXPECT_EQ(engine.calls, kDefaultCalls);
}

TEST_F(Installer, NoSkinWritesNothingInThePerUserFolderEither) {
    perUserFolder = "C:\\Users\\me\\AppData\\Local\\Quorvel1.0\\system32";
    refuseTheSystemFolder(*this);
    settings.numbers["SkinID"] = 0;
    install();
    // Skin 0 stops the install before any fallback is tried.
    EXPECT_FALSE(fs::exists(root / "Users"));
    EXPECT_TRUE(engine.calls.empty());
}

struct SettingsCase {
    const char* what;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.what; }
    std::map<std::string, std::int32_t> numbers;
    std::vector<std::string> calls;
    std::vector<std::string> reads;  // after the three SkinID reads
};

class SettingsApplied : public Installer, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsApplied, MakeTheCallsInOrder) {
    settings.numbers = GetParam().numbers;
    install();
    EXPECT_EQ(engine.calls, GetParam().calls);
    // The first three reads are the SkinID reads checked elsewhere, so only the rest are compared.
    EXPECT_EQ(std::vector<std::string>(settings.reads.begin() + 3, settings.reads.end()), GetParam().reads);
}

const std::vector<std::string> kAllReads = {"SDID",  "BHDID", "LDID",  "CDTMID", "Aero\xcc\xd8\xd0\xa7", "Aero1",
                                            "Aero2", "Aero3", "Aero4", "Aero5",  "Aero6",                "Aero7"};
// The first five names: the four colour values and the glass switch; Aero1 to Aero7 are read only
// when the switch leads to the glass calls.
const std::vector<std::string> kReadsWithoutGlass(kAllReads.begin(), kAllReads.begin() + 5);

// From 'every glass value': Aero1 to Aero4 fill positions 0 to 3 and Aero5 to Aero7 fill positions
// 6 to 8, while 4 and 5 stay 0, giving glass 1 2 3 4 0 0 5 6 7; switch values 0 and 2 both stop
// after the menu call.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsApplied,
    ::testing::Values(
        SettingsCase{"none", {}, kDefaultCalls, kAllReads},
        SettingsCase{"glass off", {{"Aero\xcc\xd8\xd0\xa7", 0}}, {"attach", "hsv 0 0 0", "menu 0"}, kReadsWithoutGlass},
        SettingsCase{"glass two", {{"Aero\xcc\xd8\xd0\xa7", 2}}, {"attach", "hsv 0 0 0", "menu 0"}, kReadsWithoutGlass},
        SettingsCase{"glass values 1 and 5",
                     {{"Aero1", 10}, {"Aero5", 50}},
                     {"attach", "hsv 0 0 0", "menu 0", "aero 1", "glass 10 0 0 0 0 0 50 0 0"},
                     kAllReads},
        SettingsCase{"every glass value",
                     {{"Aero1", 1}, {"Aero2", 2}, {"Aero3", 3}, {"Aero4", 4}, {"Aero5", 5}, {"Aero6", 6}, {"Aero7", 7}},
                     {"attach", "hsv 0 0 0", "menu 0", "aero 1", "glass 1 2 3 4 0 0 5 6 7"},
                     kAllReads},
        SettingsCase{"negative colours pass unchanged",
                     {{"SDID", -20}, {"BHDID", 30}, {"LDID", 5}, {"CDTMID", -7}},
                     {"attach", "hsv -20 30 5", "menu -7", "aero 1", "glass 0 0 0 0 0 0 0 0 0"},
                     kAllReads}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(SkinSettingPath, JoinsRootModuleAndValueName) {
    // The empty-name form of this path, ending in a backslash, is the prefix FakeSettings strips.
    EXPECT_EQ(SkinSettingPath(qv::texts::kSkinModuleName, "SkinID"),
              "Software\\Microsoft\\VUruvi\\\xc6\xa4\xb7\xf4\xc4\xa3\xbf\xe9\\SkinID");
}

}  // namespace
}  // namespace qv::skin
