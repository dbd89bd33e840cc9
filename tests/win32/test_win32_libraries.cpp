/*
 * Exercises runtime::ExternalFunctionBinder over a RelocatedLibraries fake, which records every
 * path it is asked to load. The test shows which copy of a probe library answers a one-entry
 * table. Binding copies the system probe into the system folder under a per-process name in SetUp.
 * TearDown runs every release the binder handed back, then deletes that copy. probeThrough calls
 * the resolved function and returns its number: 1 for the program folder's copy, 2 for the system
 * folder's and 3 for the per-user copy. It returns 0 when binding failed and a fatal message was
 * collected instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/codec.h"
#include "fakes/relocated_libraries.h"
#include "platform/libraries.h"
#include "runtime/binder.h"
#include "win32_support.h"

// The binder on the system's own loader: the program's folder first, then
// the standard search order (the system folder among its places); a name
// with a drive as it stands; a missing library or function is the fatal
// error naming both.

namespace qv {
namespace {

namespace fs = std::filesystem;

using ProbeFunction = int(WINAPI*)();

using test::RelocatedLibraries;

// Goes from the wide path to UTF-8 and then to GBK, because the binder and the fake take GBK Text.
Text gbkPath(const fs::path& path) { return platform::utf8ToGbk(test::utf8(path.wstring())); }

/// A probe copy in the system folder for the test's length; the loader
/// keeps a loaded library's file, so the name is the test's own.
struct Binding : ::testing::Test {
    test::TempFolder program;
    /// The releases the binder hands out run at the end, against these.
    std::optional<RelocatedLibraries> librariesHeld;
    // The process id in the name keeps two runs at the same time from copying onto one file in the
    // shared system folder.
    std::string name = "probe" + std::to_string(::GetCurrentProcessId()) + ".dll";
    // The binder's fatal-error callback fills this instead of ending the process, so tests can
    // check it is empty or holds exact messages.
    std::vector<Text> fatalMessages;
    // Each library the binder keeps loaded hands back a release here; TearDown runs them before it
    // removes the system copy.
    std::vector<std::function<void()>> releases;

    void SetUp() override { placeInSystemFolder(); }
    // copy_file throws when the target already exists, so the copy is placed at most once per
    // test. LastFolderBinding empties SetUp so its cases decide for themselves.
    void placeInSystemFolder() { fs::copy_file(QV_PROBE_SYSTEM, test::systemFolder() / name); }
    // emplace replaces any earlier fake, and the reference stays valid until the next call or the
    // end of the fixture. Each test calls it once.
    RelocatedLibraries& libraries(Text programDirectory) { return librariesHeld.emplace(std::string{}, std::move(programDirectory)); }

    void TearDown() override {
        // The releases run first, so the libraries they free are given back before their file is
        // deleted. A failed removal is ignored through the error_code.
        for (auto& release : releases) release();
        std::error_code ignored;
        fs::remove(test::systemFolder() / name, ignored);
    }

    int probeThrough(RelocatedLibraries& libraries, const Text& library, const char* function = "ProbeCopy",
                     std::vector<Text> lastFolders = {}) {
        // A single entry, so address(0) resolves exactly this library and function.
        const platform::NamedFunction table[] = {{library, function}};
        runtime::ExternalFunctionBinder binder(
            libraries, table, [this](const Text& message) { fatalMessages.push_back(message); },
            [this](std::function<void()> release) { releases.push_back(std::move(release)); },
            std::move(lastFolders));
        const auto probe = reinterpret_cast<ProbeFunction>(binder.address(std::size_t{0}));
        // A failed binding gives a null address, so this answers 0 rather than calling through it.
        return probe ? probe() : 0;
    }
};

TEST_F(Binding, TheSystemFolderAnswersABareNameWhenTheProgramsFolderHasNone) {
    RelocatedLibraries& libraries = this->libraries(gbkPath(program.path()));
    EXPECT_EQ(probeThrough(libraries, name), 2);
    // The program-folder path is tried first and fails, because no copy is there. The bare name
    // follows, and the system's search finds the system copy, which returns 2.
    EXPECT_EQ(libraries.loads, (std::vector<Text>{gbkPath(program.path()) + "\\" + name, name}));
    EXPECT_TRUE(fatalMessages.empty());
}

TEST_F(Binding, TheProgramsFolderComesFirst) {
    fs::copy_file(QV_PROBE_PROGRAM, program.path() / name);
    RelocatedLibraries& libraries = this->libraries(gbkPath(program.path()));
    EXPECT_EQ(probeThrough(libraries, name), 1);
    // The program-folder path succeeds, so the bare name is never tried.
    EXPECT_EQ(libraries.loads.size(), 1u);
}

TEST_F(Binding, ANameWithADriveIsLoadedAsItStands) {
    fs::copy_file(QV_PROBE_PROGRAM, program.path() / name);
    // The program directory is empty because the name itself carries the drive, and the fake sees
    // that full path as its only load.
    RelocatedLibraries& libraries = this->libraries("");
    EXPECT_EQ(probeThrough(libraries, gbkPath(program.path() / name)), 1);
    EXPECT_EQ(libraries.loads.size(), 1u);
}

TEST_F(Binding, AMissingFunctionOrLibraryIsTheFatalErrorNamingBoth) {
    RelocatedLibraries& libraries = this->libraries(gbkPath(program.path()));
    EXPECT_EQ(probeThrough(libraries, name, "NoSuchFunction"), 0);
    EXPECT_EQ(probeThrough(libraries, "quorvel-missing.dll", "ProbeCopy"), 0);
    ASSERT_EQ(fatalMessages.size(), 2u);
    EXPECT_EQ(fatalMessages[0], runtime::bindingFailureMessage(name, "NoSuchFunction"));
    EXPECT_EQ(fatalMessages[1], runtime::bindingFailureMessage("quorvel-missing.dll", "ProbeCopy"));
    // The library loaded for NoSuchFunction was freed when the lookup failed. The missing library
    // was never loaded, so the fixture got no releases at all.
    EXPECT_EQ(libraries.releases, 1) << "the library that lacked the function went back";
    EXPECT_TRUE(releases.empty());
}

// The last folders (the per-user folder of the skin engine) come after
// every place the system searches.
struct LastFolderCase {
    const char* what;
    friend void PrintTo(const LastFolderCase& c, std::ostream* os) { *os << c.what; }
    bool inProgram, inSystem, inPerUser;
    int answering;  // the copy that answers (1 program, 2 system, 3 per user); 0: the fatal error
    // How many of the three places were tried, in order: the program-folder path, the bare name,
    // then the per-user path.
    std::size_t loads;
};

class LastFolderBinding : public Binding, public ::testing::WithParamInterface<LastFolderCase> {
protected:
    // With this empty, the system copy exists only when a case sets inSystem.
    void SetUp() override {}  // each case places its own copies
    // Passed as the single last folder, searched after every place the system searches.
    test::TempFolder perUser;
};

TEST_P(LastFolderBinding, IsSearchedAfterTheSystemsPlaces) {
    const LastFolderCase& c = GetParam();
    if (c.inProgram) fs::copy_file(QV_PROBE_PROGRAM, program.path() / name);
    if (c.inSystem) placeInSystemFolder();
    if (c.inPerUser) fs::copy_file(QV_PROBE_PER_USER, perUser.path() / name);
    RelocatedLibraries& libraries = this->libraries(gbkPath(program.path()));
    EXPECT_EQ(probeThrough(libraries, name, "ProbeCopy", {gbkPath(perUser.path())}), c.answering);
    const std::vector<Text> places = {gbkPath(program.path()) + "\\" + name, name,
                                      gbkPath(perUser.path()) + "\\" + name};
    // Worked case: "nowhere" tries all three places, so loads is 3, answering is 0 and there is
    // one fatal message. "system and per user" stops at the bare name, so loads is 2.
    EXPECT_EQ(libraries.loads, std::vector<Text>(places.begin(), places.begin() + c.loads));
    EXPECT_EQ(fatalMessages.size(), c.answering == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastFolderBinding,
                         ::testing::Values(LastFolderCase{"only per user", false, false, true, 3, 3},
                                           LastFolderCase{"system and per user", false, true, true, 2, 2},
                                           LastFolderCase{"program and per user", true, false, true, 1, 1},
                                           LastFolderCase{"nowhere", false, false, false, 0, 3}),
                         [](const auto& p) {
                             std::string name = p.param.what;
                             // Test names accept only letters, digits and underscores, so "only
                             // per user" becomes only_per_user.
                             for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Binding, FunctionsWithoutALibraryComeFromTheKernelLibrary) {
    RelocatedLibraries& libraries = this->libraries("");
    // An empty library name sends the lookup to the kernel library.
    const platform::NamedFunction table[] = {{{}, "GetCurrentProcessId"}};
    runtime::ExternalFunctionBinder binder(
        libraries, table, [this](const Text& message) { fatalMessages.push_back(message); },
        [this](std::function<void()> release) { releases.push_back(std::move(release)); });
    const auto own = reinterpret_cast<DWORD(WINAPI*)()>(binder.address(std::size_t{0}));
    ASSERT_TRUE(own);
    // The resolved function must be the process's own GetCurrentProcessId, since the ids match.
    EXPECT_EQ(own(), ::GetCurrentProcessId());
    // Loading the kernel library still hands out one release.
    EXPECT_EQ(releases.size(), 1u);
}

}  // namespace
}  // namespace qv
