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

Text gbkPath(const fs::path& path) { return platform::utf8ToGbk(test::utf8(path.wstring())); }

/// A probe copy in the system folder for the test's length; the loader
/// keeps a loaded library's file, so the name is the test's own.
struct Binding : ::testing::Test {
    test::TempFolder program;
    /// The releases the binder hands out run at the end, against these.
    std::optional<RelocatedLibraries> librariesHeld;
    std::string name = "probe" + std::to_string(::GetCurrentProcessId()) + ".dll";
    std::vector<Text> fatalMessages;
    std::vector<std::function<void()>> releases;

    void SetUp() override { fs::copy_file(QV_PROBE_SYSTEM, test::systemFolder() / name); }
    RelocatedLibraries& libraries(Text programDirectory) { return librariesHeld.emplace(std::string{}, std::move(programDirectory)); }

    void TearDown() override {
        for (auto& release : releases) release();
        std::error_code ignored;
        fs::remove(test::systemFolder() / name, ignored);
    }

    int probeThrough(RelocatedLibraries& libraries, const Text& library, const char* function = "ProbeCopy") {
        const platform::NamedFunction table[] = {{library, function}};
        runtime::ExternalFunctionBinder binder(
            libraries, table, [this](const Text& message) { fatalMessages.push_back(message); },
            [this](std::function<void()> release) { releases.push_back(std::move(release)); });
        const auto probe = reinterpret_cast<ProbeFunction>(binder.address(std::size_t{0}));
        return probe ? probe() : 0;
    }
};

TEST_F(Binding, TheSystemFolderAnswersABareNameWhenTheProgramsFolderHasNone) {
    RelocatedLibraries& libraries = this->libraries(gbkPath(program.path()));
    EXPECT_EQ(probeThrough(libraries, name), 2);
    EXPECT_EQ(libraries.loads, (std::vector<Text>{gbkPath(program.path()) + "\\" + name, name}));
    EXPECT_TRUE(fatalMessages.empty());
}

TEST_F(Binding, TheProgramsFolderComesFirst) {
    fs::copy_file(QV_PROBE_PROGRAM, program.path() / name);
    RelocatedLibraries& libraries = this->libraries(gbkPath(program.path()));
    EXPECT_EQ(probeThrough(libraries, name), 1);
    EXPECT_EQ(libraries.loads.size(), 1u);
}

TEST_F(Binding, ANameWithADriveIsLoadedAsItStands) {
    fs::copy_file(QV_PROBE_PROGRAM, program.path() / name);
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
    EXPECT_EQ(libraries.releases, 1) << "the library that lacked the function went back";
    EXPECT_TRUE(releases.empty());
}

TEST_F(Binding, FunctionsWithoutALibraryComeFromTheKernelLibrary) {
    RelocatedLibraries& libraries = this->libraries("");
    const platform::NamedFunction table[] = {{{}, "GetCurrentProcessId"}};
    runtime::ExternalFunctionBinder binder(
        libraries, table, [this](const Text& message) { fatalMessages.push_back(message); },
        [this](std::function<void()> release) { releases.push_back(std::move(release)); });
    const auto own = reinterpret_cast<DWORD(WINAPI*)()>(binder.address(std::size_t{0}));
    ASSERT_TRUE(own);
    EXPECT_EQ(own(), ::GetCurrentProcessId());
    EXPECT_EQ(releases.size(), 1u);
}

}  // namespace
}  // namespace qv
