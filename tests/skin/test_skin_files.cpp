/*
 * Tests the platform FileSystem that makeFileSystem builds over a drive_c folder inside a fresh
 * temporary directory. The MappedFiles fixture supplies that directory and a write helper that
 * turns text blocks into ByteSpans for WriteFileBytes. The tests cover how localPath maps drive
 * paths: case is taken from existing folders, there is no escape above the drive, and other drive
 * letters get sibling folders. They also cover case-insensitive lookup in FileExists, and how
 * WriteFileBytes creates, truncates, replaces or refuses files, including locked files, devices,
 * links, pipes, sockets, an interrupted write, and a file system made without a drive.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iterator>

#include "platform/files.h"
#include "skin_test_support.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

class MappedFiles : public ::testing::Test {
protected:
    test::TempDir dir;
    // Drive C maps below this folder; the empty-path test expects it not to exist until something
    // is written into it.
    fs::path root = dir / "drive_c";
    std::unique_ptr<FileSystem> files = makeFileSystem(root.string());

    // The byte vectors live in storage for the whole call, so the ByteSpans built from them never
    // point at freed data.
    bool write(TextView path, std::initializer_list<std::string> blocks) {
        std::vector<std::vector<std::uint8_t>> storage;
        for (const auto& b : blocks) storage.push_back(test::bytesOf(b));
        std::vector<ByteSpan> spans(storage.begin(), storage.end());
        return files->WriteFileBytes(path, spans);
    }
};

struct MappingCase {
    const char* windowsPath;
    const char* below;  // relative to the temporary directory
};

class PathMapping : public MappedFiles, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(PathMapping, LandsWhereExpected) {
    // SYSTEM32 exists on disk only in this spelling, so the first two cases check that the disk's
    // case wins over the path text, while the folders of New\Dir, which do not exist, keep the
    // spelling given.
    fs::create_directories(root / "Windows" / "SYSTEM32");
    EXPECT_EQ(files->localPath(GetParam().windowsPath), (dir.path() / GetParam().below).string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathMapping,
    ::testing::Values(
        // existing directories keep their spelling on disk, whatever the text's case
        MappingCase{"C:\\WINDOWS\\system32\\JiaH.dll", "drive_c/Windows/SYSTEM32/JiaH.dll"},
        MappingCase{"c:/windows/System32/skinh.she", "drive_c/Windows/SYSTEM32/skinh.she"},
        MappingCase{"C:\\New\\Dir\\x", "drive_c/New/Dir/x"},
        MappingCase{"C:\\..\\..\\etc\\passwd", "drive_c/etc/passwd"},  // never above the drive
        MappingCase{"C:\\.\\WINDOWS\\\\x", "drive_c/Windows/x"},
        MappingCase{"D:\\data\\x", "drive_d/data/x"}));

// A path with no drive letter is kept as a host path, with only its backslashes turned into
// slashes.
TEST_F(MappedFiles, PathsWithoutDriveAreNativeWithSlashes) {
    EXPECT_EQ(files->localPath("/opt/quorvel\\JiaH.dll"), "/opt/quorvel/JiaH.dll");
}

TEST_F(MappedFiles, ExistingFileIsFoundIgnoringCase) {
    test::writeBytes(root / "WINDOWS" / "system32" / "JIAH.DLL", {1});
    EXPECT_TRUE(files->FileExists("C:\\WINDOWS\\system32\\JiaH.dll"));
    EXPECT_FALSE(files->FileExists("C:\\WINDOWS\\system32\\skinh.she"));
    EXPECT_FALSE(files->FileExists(""));
}

TEST_F(MappedFiles, DirectoryCountsAsExisting) {
    fs::create_directories(root / "WINDOWS" / "system32" / "JiaH.dll");
    EXPECT_TRUE(files->FileExists("C:\\WINDOWS\\system32\\JiaH.dll"));
}

TEST_F(MappedFiles, WriteCreatesDirectoriesAndWritesBlocksInOrder) {
    EXPECT_TRUE(write("C:\\WINDOWS\\system32\\skinh.she", {"ab", "", "cd", "e"}));
    EXPECT_EQ(test::readText(root / "WINDOWS" / "system32" / "skinh.she"), "abcde");
}

TEST_F(MappedFiles, WriteTruncatesAndNoBlocksLeavesAnEmptyFile) {
    ASSERT_TRUE(write("C:\\f", {"a long first content"}));
    EXPECT_TRUE(write("C:\\f", {"short"}));
    EXPECT_EQ(test::readText(root / "f"), "short");
    EXPECT_TRUE(write("C:\\f", {}));
    EXPECT_EQ(fs::file_size(root / "f"), 0u);
}

// Case-insensitive matching applies to writes too: the existing SKINH.SHE is overwritten in place
// and no second file appears.
TEST_F(MappedFiles, WriteIntoExistingFileOfOtherCaseReplacesThatFile) {
    test::writeBytes(root / "SKINH.SHE", {1, 2, 3});
    EXPECT_TRUE(write("C:\\skinh.she", {"x"}));
    EXPECT_EQ(test::readText(root / "SKINH.SHE"), "x");
    EXPECT_FALSE(fs::exists(root / "skinh.she"));
}

TEST_F(MappedFiles, EmptyPathFailsAndTouchesNothing) {
    EXPECT_FALSE(write("", {"x"}));
    // Not even the drive folder is created when the path is rejected.
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(MappedFiles, DirectoryInTheWayFailsAndStays) {
    fs::create_directories(root / "JiaH.dll" / "inside");
    EXPECT_FALSE(write("C:\\JiaH.dll", {"x"}));
    EXPECT_TRUE(fs::is_directory(root / "JiaH.dll" / "inside"));
}

TEST_F(MappedFiles, FileInPlaceOfADirectoryFails) {
    test::writeBytes(root / "plain", {7});
    EXPECT_FALSE(write("C:\\plain\\x", {"x"}));
    EXPECT_EQ(test::readBytes(root / "plain"), std::vector<std::uint8_t>{7});
}

TEST_F(MappedFiles, FileHeldByAnotherWriterFailsAndKeepsItsBytes) {
    test::writeBytes(root / "held", {1, 2, 3});
    // An exclusive flock on another descriptor marks the file as held; the write must return
    // failure while the lock stands, leaving the bytes alone.
    const int holder = ::open((root / "held").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(write("C:\\held", {"x"}));
    ::close(holder);
    EXPECT_EQ(test::readBytes(root / "held"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A device is never opened for writing, let alone replaced.
TEST_F(MappedFiles, ADeviceAtThePathFailsTheWriteAndStays) {
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    const std::array<ByteSpan, 1> blocks{ByteSpan(bytes)};
    // A host path with no drive letter maps to itself, so this targets the character device
    // directly.
    EXPECT_FALSE(files->WriteFileBytes("/dev/full", blocks));
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A write that fails half-way (here: beyond the file size limit, in a
// child) reports failure and leaves the old file whole.
TEST_F(MappedFiles, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
    ASSERT_TRUE(write("C:\\skinh.she", {"the old skin"}));
    // The child caps file size at 4096 and writes 2048 plus 4096 bytes, so the write crosses the
    // cap part-way. SIGXFSZ is ignored so that the write returns an error instead of killing the
    // child.
    constexpr rlim_t kLimit = 4096;
    // Child exit 0 means the write reported failure, 1 that it claimed success, and 2 that the
    // limit could not be set.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        ::_exit(write("C:\\skinh.she", {std::string(kLimit / 2, 'a'), std::string(kLimit, 'b')}) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was reported";
    EXPECT_EQ(test::readText(root / "skinh.she"), "the old skin");
    // A single entry under the drive folder shows that nothing besides skinh.she was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1) << "no temporary left";
}

// What another program left at the name is replaced, not followed or
// opened: a link (its target keeps its bytes), a pipe nobody reads (the
// write never waits on it), a socket.
TEST_F(MappedFiles, ALinkPipeOrSocketAtTheNameIsReplacedNotFollowed) {
    // The target lies outside root, so the remove_all before each case keeps it while the planted
    // name is cleared.
    const fs::path target = dir / "target";
    const struct {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& target);
    } cases[] = {
        {"link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
        {"dangling link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to.string() + "-none", at); }},
        {"pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"socket", [](const fs::path& at, const fs::path&) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // snprintf truncates the path to fit sun_path and always terminates it.
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
             ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(s);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty drive folder and a fresh target holding "not ours".
        fs::remove_all(root);
        fs::create_directories(root);
        test::writeBytes(target, test::bytesOf("not ours"));
        c.plant(root / "skinh.she", target);
        EXPECT_TRUE(write("C:\\skinh.she", {"skin"})) << c.what;
        // symlink_status does not follow links, so a link still sitting at the name would fail
        // this check.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "skinh.she"))) << c.what;
        EXPECT_EQ(test::readText(root / "skinh.she"), "skin") << c.what;
        EXPECT_EQ(test::readText(target), "not ours") << c.what;
        // A dangling link must not have its missing target created by the write.
        EXPECT_FALSE(fs::exists(target.string() + "-none")) << c.what;
    }
}

// Without a drive (a process started with raised rights has none) drive
// paths name nothing: nothing is found, nothing written.
TEST(NoDrive, DrivePathsNameNothing) {
    test::TempDir dir;
    const auto before = fs::current_path();
    // Switching to an empty working folder makes any drive path wrongly treated as relative show
    // up there.
    fs::current_path(dir.path());
    // An empty root gives a file system with no drive at all.
    const auto files = makeFileSystem("");
    const std::array<std::uint8_t, 1> bytes{1};
    const std::array<ByteSpan, 1> blocks{ByteSpan(bytes)};
    EXPECT_EQ(files->localPath("C:\\WINDOWS\\system32\\skinh.she"), "");
    EXPECT_FALSE(files->WriteFileBytes("C:\\WINDOWS\\system32\\skinh.she", blocks));
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was made in the working folder";
    // Restores the working folder for the tests that follow.
    fs::current_path(before);
}

}  // namespace
}  // namespace qv::platform
