/*
 * Tests that the runtime binder finds the skin engine library in the expected places and binds
 * each function on first use. A recording engine is copied as JiaH.dll into a temporary drive tree
 * and logs every call to a file that the fixture reads back. RelocatedLibraries maps Windows paths
 * onto that tree, records the names it tries to load and counts releases. The cases cover search
 * order (program folder, mapped system32, then the per-user folder), a module that lacks a
 * function, the installer's call sequence for various registry numbers, and the fatal exit in a
 * child process through a real Application.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>

#include "core/application.h"
#include "core/texts.h"
#include "fakes/relocated_libraries.h"
#include "platform/libraries.h"
#include "runtime/binder.h"
#include "skin/skin_engine.h"
#include "skin/skin_installer.h"
#include "skin/skin_texts.h"
#include "skin_test_support.h"

namespace qv::skin {
namespace {

using runtime::bindingFailureMessage;
using runtime::ExternalFunctionBinder;

namespace fs = std::filesystem;

using test::RelocatedLibraries;

// Uses dladdr to find the shared object that holds the address and returns its folder; returns an
// empty string when dladdr cannot place the address.
std::string directoryOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    return fs::path(info.dli_fname).parent_path().string();
}

/// The setting of the test: a drive, a program directory, the call log.
class Binder : public ::testing::Test {
protected:
    // Each test gets the program folder made up front, and the log path goes into the environment
    // so the loaded recording engine appends there; the destructor removes it again.
    Binder() {
        fs::create_directories(programDir);
        ::setenv("QV_RECORDING_LOG", log.c_str(), 1);
    }
    ~Binder() override { ::unsetenv("QV_RECORDING_LOG"); }

    // Copies a built engine under the one name the table asks for, replacing any earlier copy in
    // that folder.
    void installEngine(const char* built, const fs::path& directory) {
        fs::create_directories(directory);
        fs::copy_file(built, directory / "JiaH.dll", fs::copy_options::overwrite_existing);
    }
    fs::path systemDir() const { return root / "WINDOWS" / "system32"; }

    /// The recorded calls, the temporary folder written as "<dir>".
    std::vector<std::string> calls() const {
        // Splits the log at newlines; a trailing line without a newline would be dropped, but
        // record ends every call with one. Only the first occurrence of the temporary path on each
        // line becomes <dir>.
        std::vector<std::string> lines;
        std::string text = test::readText(log), line;
        for (char c : text) {
            if (c != '\n') { line += c; continue; }
            if (const auto at = line.find(dir.path().string()); at != std::string::npos)
                line.replace(at, dir.path().string().size(), "<dir>");
            lines.push_back(line);
            line.clear();
        }
        return lines;
    }

    // Made on first use from the drive root and the program folder; after that every binder in the
    // test shares this instance, so loads and releases add up across them.
    RelocatedLibraries& libraries() {
        if (!m_libraries) m_libraries.emplace(root.string(), programDir.string());
        return *m_libraries;
    }

    // The fatal callback collects messages instead of ending the process, and each release the
    // binder hands over is kept until releaseAll runs it. lastFolders is the list searched after
    // the system's places.
    ExternalFunctionBinder makeBinder(std::vector<Text> lastFolders = {}) {
        return ExternalFunctionBinder(
            libraries(), engineFunctionTable(), [this](const Text& message) { fatalMessages.push_back(message); },
            [this](std::function<void()> release) { releases.push_back(std::move(release)); },
            std::move(lastFolders));
    }

    /// A per-user folder as Windows names it, on the mapped drive.
    static constexpr TextView kPerUserText = "C:\\Users\\me\\AppData\\Local\\Quorvel1.0\\system32";
    // The folder named by kPerUserText, as it lies under the temporary drive root.
    fs::path perUserDir() const { return root / "Users" / "me" / "AppData" / "Local" / "Quorvel1.0" / "system32"; }

    // Runs every release callback the binder handed over, then drops them so none can run twice.
    void releaseAll() {
        for (auto& r : releases) r();
        releases.clear();
    }

    // Declared first because root, programDir and log below are built from it in declaration
    // order.
    test::TempDir dir;
    fs::path root = dir / "drive_c";
    fs::path programDir = dir / "program";
    fs::path log = dir / "calls.log";
    std::vector<Text> fatalMessages;
    std::vector<std::function<void()>> releases;
    std::optional<RelocatedLibraries> m_libraries;
};

// Building a binder loads nothing: entries have neither address nor module until a function is
// first asked for.
TEST_F(Binder, TheEngineTableListsItsFiveFunctionsUnbound) {
    const auto table = engineFunctionTable();
    const char* names[] = {"SkinH_Attach", "SkinH_AdjustHSV", "SkinH_SetMenuAlpha", "SkinH_SetAero",
                           "SkinH_AdjustAero"};
    ASSERT_EQ(table.size(), 5u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].library, "JiaH.dll") << i;
        EXPECT_EQ(table[i].function, names[i]) << i;
    }
    auto binder = makeBinder();
    for (auto id : {EngineFunction::SkinH_Attach, EngineFunction::SkinH_AdjustAero}) {
        EXPECT_FALSE(binder.entry(id).address || binder.entry(id).module);
    }
}

// Two attaches and one menu alpha use two different functions, so two entries bind and each hands
// over one release; the second attach reuses the first binding. An attach with an empty path still
// logs a file call, with an empty name.
TEST_F(Binder, EachEntryBindsOnceAndIsReleasedOnce) {
    installEngine(QV_RECORDING_ENGINE, systemDir());
    auto binder = makeBinder();
    BoundSkinEngine engine(binder);
    engine.attach((dir / "a.she").string());
    engine.attach("");
    engine.setMenuAlpha(4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"QuorvelSkin_UseFile(<dir>/a.she)", "SkinH_Attach()",
                                                  "QuorvelSkin_UseFile()", "SkinH_Attach()",
                                                  "SkinH_SetMenuAlpha(4)"}));
    EXPECT_TRUE(binder.entry(EngineFunction::SkinH_Attach).module);
    // AdjustHSV was never called, so its entry stays unbound.
    EXPECT_FALSE(binder.entry(EngineFunction::SkinH_AdjustHSV).address);
    ASSERT_EQ(releases.size(), 2u);  // one per bound entry
    releaseAll();
    // Each release callback let go of one module load.
    EXPECT_EQ(libraries().releases, 2);
    EXPECT_TRUE(fatalMessages.empty());
}

TEST_F(Binder, ProgramDirectoryComesBeforeTheSystemDirectory) {
    installEngine(QV_RECORDING_ENGINE, systemDir());
    installEngine(QV_RECORDING_ENGINE, programDir);
    auto binder = makeBinder();
    // Asking for an address binds on demand. The program folder is tried first, by its full path
    // joined with a backslash, and the copy there wins.
    const void* attach = binder.address(EngineFunction::SkinH_Attach);
    EXPECT_EQ(directoryOf(attach), programDir.string());
    ASSERT_FALSE(libraries().loads.empty());
    EXPECT_EQ(libraries().loads.front(), programDir.string() + "\\JiaH.dll");
    releaseAll();
}

// With no copy in the program folder, the second attempt uses the bare name, which the relocated
// libraries resolve to the mapped system32.
TEST_F(Binder, BareNameFindsTheMappedSystemDirectory) {
    installEngine(QV_RECORDING_ENGINE, systemDir());
    auto binder = makeBinder();
    EXPECT_EQ(directoryOf(binder.address(EngineFunction::SkinH_Attach)), systemDir().string());
    EXPECT_EQ(libraries().loads,
              (std::vector<Text>{programDir.string() + "\\JiaH.dll", "JiaH.dll"}));
    releaseAll();
}

// The per-user folder comes after every place the system searches: a copy
// there is found only where there is none in the program's folder or the
// system folder.
struct SearchCase {
    const char* what;
    friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }
    bool inProgram, inSystem, inPerUser;
    const char* boundFrom;  // "program", "system", "per-user" or nullptr: the fatal error
    // How many of the three places (program, bare name, per-user) are tried, in order, before one
    // loads or all fail.
    std::size_t loads;
};

class LastFolder : public Binder, public ::testing::WithParamInterface<SearchCase> {
protected:
    // Any name other than program or system maps to the per-user folder.
    fs::path placeOf(std::string_view where) const {
        if (where == "program") return programDir;
        if (where == "system") return systemDir();
        return perUserDir();
    }
};

// Each case puts copies where its flags say, gives the per-user folder as the last place to
// search, and checks that the places tried are the first c.loads of the three. For example,
// "system and per user" tries the program path, then the bare name, and binds from system32 after
// 2 loads.
TEST_P(LastFolder, IsSearchedAfterTheSystemsPlaces) {
    const SearchCase& c = GetParam();
    if (c.inProgram) installEngine(QV_RECORDING_ENGINE, programDir);
    if (c.inSystem) installEngine(QV_RECORDING_ENGINE, systemDir());
    if (c.inPerUser) installEngine(QV_RECORDING_ENGINE, perUserDir());
    auto binder = makeBinder({Text(kPerUserText)});
    const void* attach = binder.address(EngineFunction::SkinH_Attach);
    const std::vector<Text> allPlaces = {programDir.string() + "\\JiaH.dll", "JiaH.dll",
                                         Text(kPerUserText) + "\\JiaH.dll"};
    EXPECT_EQ(libraries().loads, std::vector<Text>(allPlaces.begin(), allPlaces.begin() + c.loads));
    // With no copy anywhere there is no address and exactly one fatal message naming the library
    // and the function; no release was handed over, so there is nothing to run.
    if (!c.boundFrom) {
        EXPECT_EQ(attach, nullptr);
        EXPECT_EQ(fatalMessages, std::vector<Text>{bindingFailureMessage("JiaH.dll", "SkinH_Attach")});
        return;
    }
    EXPECT_EQ(directoryOf(attach), placeOf(c.boundFrom).string());
    EXPECT_TRUE(fatalMessages.empty());
    releaseAll();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastFolder,
    ::testing::Values(SearchCase{"only per user", false, false, true, "per-user", 3},
                      SearchCase{"system and per user", false, true, true, "system", 2},
                      SearchCase{"program and per user", true, false, true, "program", 1},
                      SearchCase{"everywhere", true, true, true, "program", 1},
                      SearchCase{"nowhere", false, false, false, nullptr, 3}),
    [](const auto& p) {
        // gtest accepts only letters, digits and underscores in test names, so every other
        // character of the case text becomes '_'.
        std::string name = p.param.what;
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The partial engine in the program folder loads and becomes the module, so the full copy in
// system32 is never tried. SetAero therefore stays unbound and is fatal, and that module is
// released at once because nothing was bound from it.
TEST_F(Binder, FirstModuleThatLoadsIsTheOnlyOneAsked) {
    installEngine(QV_RECORDING_PARTIAL_ENGINE, programDir);  // lacks the glass calls
    installEngine(QV_RECORDING_ENGINE, systemDir());
    auto binder = makeBinder();
    EXPECT_EQ(binder.address(EngineFunction::SkinH_SetAero), nullptr);
    ASSERT_EQ(fatalMessages.size(), 1u);
    EXPECT_EQ(fatalMessages[0], bindingFailureMessage("JiaH.dll", "SkinH_SetAero"));
    EXPECT_EQ(libraries().loads.size(), 1u);
    EXPECT_EQ(libraries().releases, 1);  // the module that lacked it goes back
    EXPECT_TRUE(releases.empty());
}

// A path with a drive letter is loaded from the mapped drive without any search. "tools" finds the
// folder "Tools", so the mapping matches folder names regardless of case, and the program folder's
// copy is ignored.
TEST_F(Binder, NameWithDriveIsLoadedAsGiven) {
    installEngine(QV_RECORDING_ENGINE, root / "Tools");
    installEngine(QV_RECORDING_ENGINE, programDir);
    platform::ModuleHandle module = libraries().loadLibrary("C:\\tools\\JiaH.dll");
    ASSERT_TRUE(module);
    EXPECT_EQ(directoryOf(libraries().findFunction(module, "SkinH_Attach")), (root / "Tools").string());
    libraries().releaseLibrary(module);
}

TEST_F(Binder, BareNameWithABackslashInsideAGbkCharacterIsStillBare) {
    installEngine(QV_RECORDING_ENGINE, systemDir());
    fs::rename(systemDir() / "JiaH.dll", systemDir() / "\xe4\xb9\x97.dll");  // "乗.dll"; GBK 81 5C
    // The trail byte 5C of this pair must not be read as a separator, so the name still counts as
    // bare and is looked up in system32.
    platform::ModuleHandle module = libraries().loadLibrary("\x81\x5c.dll");
    ASSERT_TRUE(module);
    libraries().releaseLibrary(module);
}

// The message holds both names, and with an empty library name it still names the function.
TEST_F(Binder, MessageNamesLibraryAndFunction) {
    const Text message = bindingFailureMessage("JiaH.dll", "SkinH_Attach");
    EXPECT_NE(message.find("JiaH.dll"), Text::npos);
    EXPECT_NE(message.find("SkinH_Attach"), Text::npos);
    EXPECT_NE(bindingFailureMessage("", "OpenProcess").find("OpenProcess"), Text::npos);
}

// The installer with the recording engine as the carried library: written
// into the mapped system directory, then found there by the binder.
class BoundInstall : public Binder {
protected:
    /// With `perUser`, the installer and the binder know the per-user folder.
    void install(std::map<std::string, std::int32_t> numbers, bool perUser = false) {
        // The recording engine's bytes are the library the installer carries, and every skin
        // payload is empty.
        const auto library = test::readBytes(QV_RECORDING_ENGINE);
        std::array<Bytes, kSkinCount> skins{};
        TablePayloads payloads(library, skins);
        auto files = platform::makeFileSystem(root.string());
        const std::optional<Text> perUserFolder = perUser ? std::optional<Text>(kPerUserText) : std::nullopt;
        auto binder = makeBinder(perUser ? std::vector<Text>{Text(kPerUserText)} : std::vector<Text>{});
        BoundSkinEngine engine(binder);
        SharedState state;
        // A setting is looked up by the part of the registry path after its last backslash; names
        // missing from the map get the installer's fallback.
        RegistryNumberReader reader = [&](std::int32_t, TextView path, std::int32_t fallback) {
            const std::string name(path.substr(path.rfind('\\') + 1));
            return numbers.count(name) ? numbers[name] : fallback;
        };
        // The per-user folder goes to the installer only when perUser is set, matching the last
        // folder given to the binder.
        SkinServices services{state, reader, *files, payloads, engine, perUserFolder};
        InstallSkin(qv::texts::kSkinModuleName, services);
        // Any fatal message fails the case. The bound modules are released here, before the
        // fixture removes its directory.
        EXPECT_TRUE(fatalMessages.empty());
        releaseAll();
    }
};

struct SequenceCase {
    const char* what;
    friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.what; }
    std::map<std::string, std::int32_t> numbers;
    std::vector<std::string> calls;
};

class EngineCallSequence : public BoundInstall, public ::testing::WithParamInterface<SequenceCase> {};

// Each case runs a whole install and compares the full log: the installer names the skin file it
// wrote, attaches, then sets colours, menu alpha and, unless glass is switched off, the two glass
// calls.
TEST_P(EngineCallSequence, IsExactlyAsExpected) {
    install(GetParam().numbers);
    EXPECT_EQ(calls(), GetParam().calls);
}

const std::string kGlassSwitch = "Aero\xcc\xd8\xd0\xa7";
// The first call of a system-folder install names the skin file written next to the engine in the
// mapped system32.
const std::string kToldTheSkin = "QuorvelSkin_UseFile(<dir>/drive_c/WINDOWS/system32/skinh.she)";

// Glass values 0 and 2 both drop the two glass calls, while no setting keeps them. Aero1 and Aero5
// land in the first and seventh of AdjustAero's nine arguments, SDID, BHDID and LDID fill
// AdjustHSV in that order, and SkinID 0 makes no call at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCallSequence,
    ::testing::Values(
        SequenceCase{"no settings", {},
                     {kToldTheSkin, "SkinH_Attach()", "SkinH_AdjustHSV(0, 0, 0)", "SkinH_SetMenuAlpha(0)", "SkinH_SetAero(1)",
                      "SkinH_AdjustAero(0, 0, 0, 0, 0, 0, 0, 0, 0)"}},
        SequenceCase{"glass 0", {{kGlassSwitch, 0}},
                     {kToldTheSkin, "SkinH_Attach()", "SkinH_AdjustHSV(0, 0, 0)", "SkinH_SetMenuAlpha(0)"}},
        SequenceCase{"glass 2", {{kGlassSwitch, 2}},
                     {kToldTheSkin, "SkinH_Attach()", "SkinH_AdjustHSV(0, 0, 0)", "SkinH_SetMenuAlpha(0)"}},
        SequenceCase{"Aero1 10 and Aero5 50", {{"Aero1", 10}, {"Aero5", 50}},
                     {kToldTheSkin, "SkinH_Attach()", "SkinH_AdjustHSV(0, 0, 0)", "SkinH_SetMenuAlpha(0)", "SkinH_SetAero(1)",
                      "SkinH_AdjustAero(10, 0, 0, 0, 0, 0, 50, 0, 0)"}},
        SequenceCase{"negative colours", {{"SDID", -20}, {"BHDID", 30}, {"LDID", 5}},
                     {kToldTheSkin, "SkinH_Attach()", "SkinH_AdjustHSV(-20, 30, 5)", "SkinH_SetMenuAlpha(0)", "SkinH_SetAero(1)",
                      "SkinH_AdjustAero(0, 0, 0, 0, 0, 0, 0, 0, 0)"}},
        SequenceCase{"skin 0", {{"SkinID", 0}}, {}}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A system folder that refuses every write (a file stands where its folder
// should be): the installer writes the engine and the skin into the per-user
// folder, the binder finds the engine there, and the engine is told that
// skin file.
TEST_F(BoundInstall, ARefusedSystemFolderLeavesEverythingInThePerUserFolder) {
    test::writeBytes(root / "WINDOWS", {1});
    install({{"SkinID", 7}}, true);
    EXPECT_EQ(test::readBytes(perUserDir() / "JiaH.dll"), test::readBytes(QV_RECORDING_ENGINE));
    EXPECT_TRUE(fs::exists(perUserDir() / "skinh.she"));
    const std::vector<std::string> told = calls();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(),
              "QuorvelSkin_UseFile(<dir>/drive_c/Users/me/AppData/Local/Quorvel1.0/system32/skinh.she)");
    // Six calls in all, as with no settings: the file name, attach, colours, menu alpha and both
    // glass calls.
    EXPECT_EQ(told.size(), 6u);
}

// A SkinID below one stops the installer before it loads the engine or writes anything; not even
// the drive root is created.
TEST_F(BoundInstall, SkinBelowOneNeverLoadsTheEngine) {
    install({{"SkinID", -3}});
    EXPECT_TRUE(libraries().loads.empty());
    EXPECT_FALSE(fs::exists(root));
}

// The fatal end in a child process: a real Application whose framework
// prints the box to stderr and ends the process with the code it is given.
class ExitingFramework final : public Framework {
public:
    void initialise() override {}
    void loadMainWindow() override {}
    void runEventLoop() override {}
    void requestQuit() override {}
    // Writes to stderr, where the EXPECT_EXIT pattern looks for the message.
    void showFatalError(const Text& message) override {
        std::fprintf(stderr, "fatal box: %s\n", message.c_str());
    }
    // _Exit ends the child at once, running no destructors or atexit handlers.
    [[noreturn]] void exitProcess(int code) override { std::_Exit(code); }
};

// Runs only inside the death test's child. Fatal binding goes through Application::fatal, and the
// calls follow an install up to setAero; reaching the end exits with 0, which both tests treat as
// a failure.
void attachWithApplication(const std::string& driveRoot, const std::string& programDir,
                           std::vector<std::int32_t> hsv) {
    ExitingFramework framework;
    SharedState state;
    Application application(framework, state);
    RelocatedLibraries libraries(driveRoot, programDir);
    ExternalFunctionBinder binder(
        libraries, engineFunctionTable(), [&](const Text& m) { application.fatal(m); },
        [&](std::function<void()> r) { application.addLibraryRelease(std::move(r)); });
    BoundSkinEngine engine(binder);
    engine.attach("");
    engine.adjustHsv(hsv[0], hsv[1], hsv[2]);
    engine.setMenuAlpha(0);
    engine.setAero(1);
    std::_Exit(0);
}

using BinderDeathTest = Binder;

// With no engine, attach is the first call and is fatal. Exit code 255 is -1 as an unsigned byte,
// and the log stays empty.
TEST_F(BinderDeathTest, NoEngineAnywhereEndsAtAttachWithMinusOne) {
    EXPECT_EXIT(attachWithApplication(root.string(), programDir.string(), {1, 2, 3}),
                ::testing::ExitedWithCode(255), "fatal box: .*JiaH\\.dll.*SkinH_Attach");
    EXPECT_TRUE(calls().empty());
}

// The partial engine has the first three functions, which run and log; SetAero, which it lacks,
// ends the process.
TEST_F(BinderDeathTest, EngineLackingAFunctionEndsThereAfterTheEarlierCalls) {
    installEngine(QV_RECORDING_PARTIAL_ENGINE, systemDir());
    EXPECT_EXIT(attachWithApplication(root.string(), programDir.string(), {1, 2, 3}),
                ::testing::ExitedWithCode(255), "fatal box: .*JiaH\\.dll.*SkinH_SetAero");
    EXPECT_EQ(calls(), (std::vector<std::string>{"SkinH_Attach()", "SkinH_AdjustHSV(1, 2, 3)",
                                                  "SkinH_SetMenuAlpha(0)"}));
}

#ifdef QV_REAL_ENGINE
// Without a QApplication every call of the real engine does nothing.
TEST_F(Binder, RealEngineWithoutApplicationIsHarmless) {
    // The skin file starts with the .SHE magic and continues with text that is not a valid skin.
    installEngine(QV_REAL_ENGINE, systemDir());
    test::writeBytes(systemDir() / "skinh.she", test::bytesOf(".SHE garbage"));
    auto binder = makeBinder();
    BoundSkinEngine engine(binder);
    engine.attach((systemDir() / "skinh.she").string());
    engine.adjustHsv(-500, 500, INT32_MIN);
    engine.setMenuAlpha(INT32_MAX);
    engine.setAero(1);
    engine.adjustAero({INT32_MIN, INT32_MAX, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_TRUE(fatalMessages.empty());
    releaseAll();
}
#endif

}  // namespace
}  // namespace qv::skin
