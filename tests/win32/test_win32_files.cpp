#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/codec.h"
#include "platform/files.h"
#include "win32_support.h"

// Files by the program's path texts, used as they stand.

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(Files, WritesIntoTheSystemFolderByTheFixedTextAndFindsWhatIsThere) {
    const auto files = platform::makeFileSystem(platform::defaultDriveRoot());
    const std::string name = "quorvel-test-" + std::to_string(::GetCurrentProcessId()) + ".she";
    const fs::path onDisk = test::systemFolder() / name;
    const Text path = "C:\\WINDOWS\\system32\\" + name;
    ASSERT_EQ(fs::path(test::wide(files->localPath(path))), fs::path(test::wide("C:\\WINDOWS\\system32\\" + name)));

    const std::uint8_t first[] = {'.', 'S', 'H', 'E'};
    const std::uint8_t second[] = {1, 2, 3};
    const platform::ByteSpan blocks[] = {first, {}, second};
    EXPECT_FALSE(files->FileExists(path));
    ASSERT_TRUE(files->WriteFileBytes(path, blocks));
    EXPECT_TRUE(files->FileExists(path));
    std::ifstream written(onDisk, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string(".SHE\x01\x02\x03"));
    written.close();

    // Written again it holds exactly the new bytes.
    const platform::ByteSpan shorter[] = {second};
    ASSERT_TRUE(files->WriteFileBytes(path, shorter));
    EXPECT_EQ(fs::file_size(onDisk), 3u);
    fs::remove(onDisk);
}

TEST(Files, AFolderCountsAsThereAndCannotBeWritten) {
    const auto files = platform::makeFileSystem(platform::defaultDriveRoot());
    test::TempFolder folder;
    const Text path = platform::utf8ToGbk(test::utf8(folder.path().wstring()));
    EXPECT_TRUE(files->FileExists(path));
    const std::uint8_t byte[] = {1};
    const platform::ByteSpan blocks[] = {byte};
    EXPECT_FALSE(files->WriteFileBytes(path, blocks));
    EXPECT_FALSE(files->WriteFileBytes("", blocks));
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

}  // namespace
}  // namespace qv
