/*
 * Tests the platform file system on path texts in the program's GBK encoding, mapped to local
 * paths as they stand. WriteFileBytes joins its byte blocks and replaces the whole file. It makes
 * missing folders, replaces a symbolic link instead of writing through it, fails and keeps the old
 * bytes when the file is held open, and never leaves a temporary file behind. FileExists is also
 * true for folders. The last tests change LOCALAPPDATA for this process, call perUserSystemFolder,
 * and restore the variable before any assertion can end the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/codec.h"
#include "platform/files.h"
#include "win32_support.h"

// Files by the program's path texts, used as they stand.

namespace qv {
namespace {

namespace fs = std::filesystem;

// The process ID in the file name keeps runs that happen at the same time from writing the same
// file.
TEST(Files, WritesIntoTheSystemFolderByTheFixedTextAndFindsWhatIsThere) {
    const auto files = platform::makeFileSystem(platform::defaultDriveRoot());
    const std::string name = "quorvel-test-" + std::to_string(::GetCurrentProcessId()) + ".she";
    const fs::path onDisk = test::systemFolder() / name;
    const Text path = "C:\\WINDOWS\\system32\\" + name;
    // Comparing as fs::path checks that localPath keeps the fixed system-folder text unchanged.
    ASSERT_EQ(fs::path(test::wide(files->localPath(path))), fs::path(test::wide("C:\\WINDOWS\\system32\\" + name)));

    const std::uint8_t first[] = {'.', 'S', 'H', 'E'};
    const std::uint8_t second[] = {1, 2, 3};
    // The empty middle block adds nothing, so the file holds 4 + 0 + 3 = 7 bytes.
    const platform::ByteSpan blocks[] = {first, {}, second};
    EXPECT_FALSE(files->FileExists(path));
    ASSERT_TRUE(files->WriteFileBytes(path, blocks));
    EXPECT_TRUE(files->FileExists(path));
    std::ifstream written(onDisk, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string(".SHE\x01\x02\x03"));
    written.close();

    // Written again it holds exactly the new bytes.
    const platform::ByteSpan shorter[] = {second};
    // Rewriting with 3 bytes must leave a 3-byte file, not the old 7 bytes with only the start
    // overwritten.
    ASSERT_TRUE(files->WriteFileBytes(path, shorter));
    EXPECT_EQ(fs::file_size(onDisk), 3u);
    fs::remove(onDisk);
}

TEST(Files, AFolderCountsAsThereAndCannotBeWritten) {
    const auto files = platform::makeFileSystem(platform::defaultDriveRoot());
    test::TempFolder folder;
    // A wide path goes to UTF-8 and then to GBK, the encoding WriteFileBytes and FileExists take.
    const Text path = platform::utf8ToGbk(test::utf8(folder.path().wstring()));
    EXPECT_TRUE(files->FileExists(path));
    const std::uint8_t byte[] = {1};
    const platform::ByteSpan blocks[] = {byte};
    EXPECT_FALSE(files->WriteFileBytes(path, blocks));
    // An empty path text is a failed write too.
    EXPECT_FALSE(files->WriteFileBytes("", blocks));
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

/// A temporary folder and the file system, with the path texts of its files.
class FilesInAFolder : public ::testing::Test {
protected:
    test::TempFolder folder;
    // Built when the fixture is constructed, one per test.
    std::unique_ptr<platform::FileSystem> files = platform::makeFileSystem(platform::defaultDriveRoot());

    // Only names GBK can represent survive this conversion, so the test names stay plain ASCII.
    Text textOf(const fs::path& path) const { return platform::utf8ToGbk(test::utf8(path.wstring())); }
    bool write(const fs::path& path, std::string_view bytes) const {
        const platform::ByteSpan blocks[] = {
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}};
        return files->WriteFileBytes(textOf(path), blocks);
    }
    static std::string contentsOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// Every name left in `where`: no temporary file may stay behind.
    static std::vector<std::wstring> namesIn(const fs::path& where) {
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator(where)) names.push_back(entry.path().filename().wstring());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Three missing folder levels are created. The deepest folder must then hold only the written
// file.
TEST_F(FilesInAFolder, WritingMakesTheMissingFolders) {
    const fs::path deep = folder.path() / "Quorvel1.0" / "system32" / "skinh.she";
    ASSERT_TRUE(write(deep, ".SHE"));
    EXPECT_EQ(contentsOf(deep), ".SHE");
    EXPECT_EQ(namesIn(deep.parent_path()), std::vector<std::wstring>{L"skinh.she"});
}

// A plain file has the name a folder needs, so the write fails, and that file keeps its bytes.
TEST_F(FilesInAFolder, AFileWhereAFolderShouldBeFailsTheWrite) {
    ASSERT_TRUE(write(folder.path() / "Quorvel1.0", "a file"));
    EXPECT_FALSE(write(folder.path() / "Quorvel1.0" / "system32" / "skinh.she", ".SHE"));
    EXPECT_EQ(contentsOf(folder.path() / "Quorvel1.0"), "a file");
}

// A symbolic link at the name is replaced by the file; what it named keeps
// its bytes.
TEST_F(FilesInAFolder, ALinkAtTheNameIsReplacedNeverFollowed) {
    const fs::path target = folder.path() / "target", link = folder.path() / "skinh.she";
    ASSERT_TRUE(write(target, "not ours"));
    // Flag 0 asks for a link to a file. The system may refuse to make the link without extra
    // rights, so a failure skips the test instead of failing it.
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << ::GetLastError();
    }
    ASSERT_TRUE(write(link, ".SHE new"));
    EXPECT_EQ(contentsOf(target), "not ours");
    EXPECT_EQ(contentsOf(link), ".SHE new");
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // No reparse attribute means a regular file now stands where the link was.
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Held open by a reader that does not let it be replaced: the write fails,
// the file keeps its bytes and no temporary file stays.
TEST_F(FilesInAFolder, AFileHeldOpenKeepsItsBytes) {
    const fs::path path = folder.path() / "skinh.she";
    ASSERT_TRUE(write(path, "old"));
    // Sharing only reading refuses any other open that would write, delete or rename this file, so
    // it cannot be replaced while this handle is open.
    const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write(path, "new bytes"));
    ::CloseHandle(held);
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"skinh.she"});
}

// LOCALAPPDATA is restored before the first assertion, so a failing check cannot leave it pointing
// at the temporary folder. An empty previous value deletes the variable instead.
TEST(PerUserSystemFolder, IsTheLocalApplicationDataFoldersQuorvelSystem32) {
    test::TempFolder local;
    const std::wstring previous = test::environmentValue(L"LOCALAPPDATA");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", local.path().c_str()));
    const auto folder = platform::perUserSystemFolder();
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", previous.empty() ? nullptr : previous.c_str());
    ASSERT_TRUE(folder);
    // The folder comes back in GBK and goes through UTF-8 to a wide path for the comparison.
    EXPECT_EQ(fs::path(test::wide(platform::gbkToUtf8(*folder))), local.path() / "Quorvel1.0" / "system32");
}

// With the variable deleted, the shell's folder is used. Its exact place depends on the machine,
// so only the suffix is checked, and that the path is longer than that suffix placed right under a
// drive root.
TEST(PerUserSystemFolder, WithoutTheVariableIsTheShellsFolder) {
    const std::wstring previous = test::environmentValue(L"LOCALAPPDATA");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr));
    const auto folder = platform::perUserSystemFolder();
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", previous.empty() ? nullptr : previous.c_str());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->ends_with("\\Quorvel1.0\\system32")) << *folder;
    EXPECT_GT(folder->size(), std::string_view("C:\\Quorvel1.0\\system32").size());
}

}  // namespace
}  // namespace qv
