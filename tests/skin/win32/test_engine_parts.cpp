/*
 * Tests newestFile, readSkinFile and skinFileCandidates directly, on files made in a temporary
 * folder for each process. TempFiles creates that folder on construction and removes it on
 * destruction, ignoring errors. It writes files and folders there with chosen times through
 * InstalledSkinFiles. The candidates test uses InstalledSkinFiles on its own to compare the
 * engine's two paths with the ones it sets up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_support.h"
#include "skin/engine/win32/skin_source.h"

// The engine's choice of skin file, on files of the test's own.

namespace qv::skin::engine {
namespace {

namespace fs = std::filesystem;
using test::InstalledSkinFiles;

class TempFiles : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at once out of each other's folders.
    TempFiles() : m_folder(fs::temp_directory_path() / ("quorvel-parts-" + std::to_string(::GetCurrentProcessId()))) {
        fs::create_directories(m_folder);
    }
    ~TempFiles() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // By default the file holds the single byte 'x', which is enough for the date tests.
    std::wstring file(const std::string& name, int secondsFromNow, std::vector<std::uint8_t> bytes = {'x'}) const {
        const fs::path path = m_folder / name;
        InstalledSkinFiles::write(path, bytes, secondsFromNow);
        return path.wstring();
    }
    std::wstring missing(const std::string& name) const { return (m_folder / name).wstring(); }
    std::wstring folder(const std::string& name, int secondsFromNow) const {
        fs::create_directories(m_folder / name);
        InstalledSkinFiles::dateAt(m_folder / name, secondsFromNow);
        return (m_folder / name).wstring();
    }

private:
    fs::path m_folder;
};

TEST_F(TempFiles, TheNewestRegularFileIsChosenAndTheFirstOnATie) {
    const std::wstring old = file("old", -100), recent = file("recent", -10), same = file("same", -10);
    // old and recent in either order give recent; on the tie, whichever of recent and same is
    // listed first wins.
    EXPECT_EQ(newestFile({old, recent}), recent);
    EXPECT_EQ(newestFile({recent, old}), recent);
    EXPECT_EQ(newestFile({recent, same}), recent);
    EXPECT_EQ(newestFile({same, recent}), same);
}

TEST_F(TempFiles, MissingFilesAndFoldersAreNoCandidates) {
    const std::wstring old = file("old", -100);
    EXPECT_EQ(newestFile({missing("none"), old}), old);
    // A folder dated 100 seconds ahead still loses to the older regular file.
    EXPECT_EQ(newestFile({folder("newer folder", 100), old}), old);
    EXPECT_EQ(newestFile({missing("none"), folder("folder", 0)}), std::nullopt);
    EXPECT_EQ(newestFile({}), std::nullopt);
}

TEST_F(TempFiles, ASkinIsReadFromARegularFileOfAllowedSizeOnly) {
    const std::vector<std::uint8_t> skin = test::builtSkin(1);
    ASSERT_FALSE(skin.empty());
    // A valid file reads to exactly what parseSkinFile makes of the same bytes.
    EXPECT_EQ(readSkinFile(file("skin", 0, skin)), parseSkinFile(skin));
    std::vector<std::uint8_t> tooLarge = skin;
    tooLarge.resize(kMaxSkinFileBytes + 1, ' ');
    EXPECT_EQ(readSkinFile(file("too large", 0, tooLarge)), std::nullopt);
    EXPECT_EQ(readSkinFile(missing("none")), std::nullopt);
    EXPECT_EQ(readSkinFile(folder("folder", 0)), std::nullopt);
    // The NUL device opens like a file but is not a regular file, so it must give nothing.
    EXPECT_EQ(readSkinFile(L"NUL"), std::nullopt);
}

TEST(SkinFileCandidates, AreTheSystemFoldersThenThePerUserFoldersCopy) {
    // The fixture's own paths are the ones skinFileCandidates must return.
    const InstalledSkinFiles files;  // points %LOCALAPPDATA% at a folder of its own
    const std::vector<std::wstring> candidates = skinFileCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    // The order matters: the system copy is first, which the tie tests elsewhere rely on.
    EXPECT_EQ(fs::path(candidates[0]), files.systemFile());
    EXPECT_EQ(fs::path(candidates[1]), files.userFile());
}

}  // namespace
}  // namespace qv::skin::engine
