// quorvel.exe started as a user starts it, with the skin settings of each
// case in the registry: what it writes into the system folder and the
// per-user folder, which engine it binds, and the calls it makes, which a
// stand-in engine beside the program records (the program's folder comes
// first, so the stand-in answers even where the program has just written
// our engine into the system folder).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "program_start.h"
#include "runtime/binder.h"
#include "win32_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const std::string kGlassSwitch = "Aero\xcc\xd8\xd0\xa7";  // "Aero特效"
const std::vector<std::uint8_t> kForeign = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
const std::vector<std::uint8_t> kPrevious = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

std::vector<std::uint8_t> builtSkin(int id) {
    const std::string name = (id < 10 ? "skin_0" : "skin_") + std::to_string(id) + ".she";
    return fileBytes(fs::path(QV_SKIN_DIR) / name);
}

std::vector<std::uint8_t> ourEngine() { return fileBytes(QV_ENGINE_PAYLOAD); }

/// One registry value of a case: a number (REG_DWORD) or a text (REG_SZ).
struct Setting {
    std::string name;
    std::uint32_t number = 0;
    const char* text = nullptr;
};

/// What a file at one of the program's names is after the start.
struct FileState {
    enum Kind { Absent, Bytes, Folder } kind = Absent;
    std::vector<std::uint8_t> bytes;
};
FileState absent() { return {}; }
FileState holding(std::vector<std::uint8_t> bytes) { return {FileState::Bytes, std::move(bytes)}; }
FileState folder() { return {FileState::Folder, {}}; }

void expectState(const fs::path& path, const FileState& expected, const char* which) {
    switch (expected.kind) {
        case FileState::Absent: EXPECT_FALSE(fs::exists(path)) << which; break;
        case FileState::Folder: EXPECT_TRUE(fs::is_directory(path)) << which; break;
        case FileState::Bytes:
            ASSERT_TRUE(fs::is_regular_file(path)) << which;
            EXPECT_TRUE(fileBytes(path) == expected.bytes) << which << ": " << fileBytes(path).size()
                                                           << " bytes, expected " << expected.bytes.size();
            break;
    }
}

void plantState(const fs::path& path, const FileState& planted) {
    switch (planted.kind) {
        case FileState::Absent: break;
        case FileState::Folder: fs::create_directories(path / "inside"); break;
        case FileState::Bytes: writeFileBytes(path, planted.bytes); break;
    }
}

/// A start of the program: its settings, what is at its names before and
/// after, and what the stand-in beside it recorded.
struct StartCase {
    const char* what;
    std::vector<Setting> settings;
    FileState libraryBefore, skinBefore;
    FileState libraryAfter, skinAfter, perUserSkinAfter;
    std::vector<std::string> calls;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }
};

/// The places of one start: a program folder with quorvel.exe (and the
/// stand-in engine where a case wants it), a per-user folder
/// (%LOCALAPPDATA%) and the call log, all in a temporary folder; the system
/// folder's files taken over.
class ProgramStart : public ::testing::Test {
protected:
    ProgramStart() {
        fs::create_directories(programFolder());
        fs::copy_file(QV_PROGRAM, programFolder() / "quorvel.exe");
    }

    fs::path programFolder() const { return temporary.path() / "program"; }
    fs::path localAppData() const { return temporary.path() / "local"; }
    fs::path perUserFolder() const { return localAppData() / "Quorvel1.0" / "system32"; }
    fs::path callLog() const { return temporary.path() / "calls.log"; }

    void placeStandInBeside() const { fs::copy_file(QV_RECORDING_ENGINE, programFolder() / "JiaH.dll"); }

    void apply(const std::vector<Setting>& values) const {
        for (const Setting& value : values) {
            if (value.text) settings.setText(value.name, value.text);
            else settings.setNumber(value.name, value.number);
        }
    }

    std::vector<std::string> environment() const {
        return {"QV_RECORDING_LOG=" + utf8(callLog().wstring()), "LOCALAPPDATA=" + utf8(localAppData().wstring())};
    }

    std::vector<std::string> recordedCalls() const {
        std::vector<std::string> lines;
        std::string line;
        for (const std::uint8_t byte : fileBytes(callLog())) {
            if (byte == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (byte != '\r') {
                line += static_cast<char>(byte);
            }
        }
        return lines;
    }

    SystemFolderFiles system;
    SkinSettings settings;
    TempFolder temporary;
};

class StartWithStandIn : public ProgramStart, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartWithStandIn, WritesTheFilesAndMakesTheCalls) {
    const StartCase& c = GetParam();
    placeStandInBeside();
    plantState(SystemFolderFiles::library(), c.libraryBefore);
    plantState(SystemFolderFiles::skinFile(), c.skinBefore);
    apply(c.settings);

    WindowProgram program(programFolder(), environment());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitUntilStarted());
    EXPECT_EQ(program.closeMainWindow(), DWORD{0});

    expectState(SystemFolderFiles::library(), c.libraryAfter, "JiaH.dll in the system folder");
    expectState(SystemFolderFiles::skinFile(), c.skinAfter, "skinh.she in the system folder");
    expectState(perUserFolder() / "skinh.she", c.perUserSkinAfter, "skinh.she in the per-user folder");
    EXPECT_FALSE(fs::exists(perUserFolder() / "JiaH.dll")) << "the system folder took the engine or kept one";
    EXPECT_EQ(recordedCalls(), c.calls);
}

const std::vector<std::string> kFiveCalls = {"SkinH_Attach()", "SkinH_AdjustHSV(0, 0, 0)", "SkinH_SetMenuAlpha(0)",
                                             "SkinH_SetAero(1)", "SkinH_AdjustAero(0, 0, 0, 0, 0, 0, 0, 0, 0)"};
const std::vector<std::string> kWithoutGlass(kFiveCalls.begin(), kFiveCalls.begin() + 3);

std::vector<StartCase> startCases() {
    const FileState ours = holding(ourEngine());
    return {
        {"no settings", {}, absent(), absent(), ours, holding(builtSkin(2)), absent(), kFiveCalls},
        {"skin 0", {{"SkinID", 0}}, absent(), absent(), absent(), absent(), absent(), {}},
        {"skin -1", {{"SkinID", 0xFFFFFFFFu}}, absent(), absent(), absent(), absent(), absent(), {}},
        {"skin 1", {{"SkinID", 1}}, absent(), absent(), ours, holding(builtSkin(1)), absent(), kFiveCalls},
        {"skin 29", {{"SkinID", 29}}, absent(), absent(), ours, holding(builtSkin(29)), absent(), kFiveCalls},
        {"skin 30", {{"SkinID", 30}}, absent(), holding(kPrevious), ours, holding({}), absent(), kFiveCalls},
        {"skin 74", {{"SkinID", 74}}, absent(), holding(kPrevious), ours, holding({}), absent(), kFiveCalls},
        {"skin 75", {{"SkinID", 75}}, absent(), holding(builtSkin(5)), ours, holding(builtSkin(5)), absent(),
         kFiveCalls},
        {"skin as the text 5", {{"SkinID", 0, "5"}}, absent(), absent(), ours, holding(builtSkin(2)), absent(),
         kFiveCalls},
        {"an engine of another make in the system folder", {}, holding(kForeign), absent(), holding(kForeign),
         holding(builtSkin(2)), absent(), kFiveCalls},
        {"a folder at the engine's name", {}, folder(), absent(), folder(), holding(builtSkin(2)), absent(),
         kFiveCalls},
        {"a folder at the skin file's name", {{"SkinID", 29}}, absent(), folder(), ours, folder(),
         holding(builtSkin(29)), kFiveCalls},
        {"glass 0", {{kGlassSwitch, 0}}, absent(), absent(), ours, holding(builtSkin(2)), absent(), kWithoutGlass},
        {"glass 2", {{kGlassSwitch, 2}}, absent(), absent(), ours, holding(builtSkin(2)), absent(), kWithoutGlass},
        {"Aero1 10 and Aero5 50",
         {{"Aero1", 10}, {"Aero5", 50}},
         absent(),
         absent(),
         ours,
         holding(builtSkin(2)),
         absent(),
         {"SkinH_Attach()", "SkinH_AdjustHSV(0, 0, 0)", "SkinH_SetMenuAlpha(0)", "SkinH_SetAero(1)",
          "SkinH_AdjustAero(10, 0, 0, 0, 0, 0, 50, 0, 0)"}},
        {"negative colours and a menu transparency",
         {{"SDID", static_cast<std::uint32_t>(-20)}, {"BHDID", 30}, {"LDID", 5}, {"CDTMID", 40}},
         absent(),
         absent(),
         ours,
         holding(builtSkin(2)),
         absent(),
         {"SkinH_Attach()", "SkinH_AdjustHSV(-20, 30, 5)", "SkinH_SetMenuAlpha(40)", "SkinH_SetAero(1)",
          "SkinH_AdjustAero(0, 0, 0, 0, 0, 0, 0, 0, 0)"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, StartWithStandIn, ::testing::ValuesIn(startCases()), [](const auto& p) {
    std::string name = p.param.what;
    for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

/// Without a stand-in: where the program finds our engine.
struct EngineCase {
    const char* what;
    FileState libraryBefore, perUserLibraryBefore;
    bool fromPerUserFolder;
    friend void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.what; }
};

class EngineFound : public ProgramStart, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineFound, WhereTheBinderLooks) {
    const EngineCase& c = GetParam();
    plantState(SystemFolderFiles::library(), c.libraryBefore);
    plantState(perUserFolder() / "JiaH.dll", c.perUserLibraryBefore);

    WindowProgram program(programFolder(), environment());
    ASSERT_TRUE(program.waitUntilStarted());
    const fs::path expected = c.fromPerUserFolder ? perUserFolder() / "JiaH.dll" : SystemFolderFiles::library();
    const auto loaded = program.modulesNamed(L"JiaH.dll");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(fs::equivalent(loaded.front(), expected)) << loaded.front() << " loaded, expected " << expected;
    EXPECT_EQ(program.closeMainWindow(), DWORD{0});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFound,
    ::testing::Values(EngineCase{"written into the system folder", absent(), absent(), false},
                      EngineCase{"per user behind a folder at the system's name", folder(), holding(ourEngine()),
                                 true},
                      EngineCase{"the system's before the per-user copy", absent(), holding(ourEngine()), false}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A folder at the engine's name in the system folder is never replaced, so
// with no engine beside the program or in the per-user folder there is none
// anywhere: the fatal error, naming the library and the function, and exit
// code -1 once the box is confirmed.
TEST_F(ProgramStart, NoEngineAnywhereIsTheFatalErrorNamingIt) {
    plantState(SystemFolderFiles::library(), folder());
    WindowProgram program(programFolder(), environment());
    const auto text = program.waitForBoxText();
    ASSERT_TRUE(text);
    const Text message = runtime::bindingFailureMessage("JiaH.dll", "SkinH_Attach");
    EXPECT_EQ(*text, platform::win32::gbkToWide(message).value_or(L"?"));
    program.confirmBox();
    EXPECT_EQ(program.waitForExit(), DWORD{0xFFFFFFFF});
    EXPECT_TRUE(fs::is_directory(SystemFolderFiles::library()));
    EXPECT_FALSE(fs::exists(perUserFolder() / "JiaH.dll"));
}

}  // namespace
}  // namespace qv::test
