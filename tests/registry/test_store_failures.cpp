// The settings store's bounds, its layout on disk, and each way its file can
// fail: every failure has a kind, is told in one line on standard error, and
// loses nothing that was stored before.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/registry_names.h"
#include "platform/linux/sqlite_settings_store.h"
#include "registry/registry.h"
#include "registry/store_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::StoreFailureKind;

// The uid and gid that the root-only test hands the store files to and switches its child to.
constexpr uid_t kNobody = 65534;

// Builds `times` copies of one character.
std::string repeated(char c, std::size_t times) { return std::string(times, c); }

std::string pathOf(const std::string& name, std::size_t depth) {
    std::string path = name;
    for (std::size_t i = 1; i < depth; ++i) path += "\\" + name;
    return path;
}

// Counts newline characters, so a one-line report counts 1 only if it ends in '\n'.
std::size_t linesIn(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Members are set up in declaration order. `file` uses `home`, so `home` must come first. `file`
// is the path where the tests expect openSettingsStore to keep its file under that folder.
struct StoreFolder : ::testing::Test {
    test::TempDir home;
    fs::path file = home.path() / "Quorvel1.0" / "settings.db";
    std::unique_ptr<platform::SettingsStore> store = platform::openSettingsStore(home.path());

    // Sums every entry in the store's folder, so any write-ahead files beside the store are
    // counted too. The directory iterator throws if the folder does not exist.
    std::uintmax_t bytesOnDisk() const {
        std::uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) total += entry.file_size();
        return total;
    }
};

// ---------------------------------------------------------------------------
// Bounds

TEST_F(StoreFolder, NamesBeyondTheRegistrysBoundsAreRefusedAndNothingIsMade) {
    const struct {
        const char* what;
        std::string keyPath;
        std::string valueName;
    } cases[] = {
        {"key name of 256 characters", "Software\\" + repeated('k', 256), "V"},
        {"513 keys deep", pathOf("k", 513), "V"},
        {"value name of 16384 characters", "Software", repeated('v', 16384)},
        {"80 KB in one name", repeated('k', 80 * 1024), "V"},
    };
    // Each case is expected to be refused as InvalidName with a detail text. Refusing it must not
    // create any key on the way there.
    for (const auto& c : cases) {
        EXPECT_FALSE(test::putRaw(*store, RegistryRoot::CurrentUser, c.keyPath, c.valueName,
                                  platform::ValueType::Sz, "x"))
            << c.what;
        EXPECT_EQ(store->lastFailure().kind, StoreFailureKind::InvalidName) << c.what;
        EXPECT_FALSE(store->lastFailure().detail.empty()) << c.what;
    }
    // The 513-deep and 80 KB paths both start with "k", so finding no "k" key shows that no part
    // of them was made.
    EXPECT_FALSE(test::keyExists(*store, RegistryRoot::CurrentUser, "k")) << "no key was made part of the way";
}

// Each key keeps its own name only: the deepest, longest path the bounds
// allow costs what its names cost, not what 512 whole paths would.
TEST_F(StoreFolder, TheDeepestLongestKeyCostsWhatItsNamesCost) {
    // The path is 512 names of 255 bytes each plus 511 separators, or 131071 bytes. The bound is 8
    // times that, about 1 MB. Storing each key's whole path would cost the sum of 512 growing
    // prefixes, about 33 MB.
    const std::string longest = pathOf(repeated('k', 255), 512);  // 131 KB
    ASSERT_TRUE(test::putRaw(*store, RegistryRoot::CurrentUser, longest, "V", platform::ValueType::Sz, "deep"));
    EXPECT_EQ(test::readRaw(*store, RegistryRoot::CurrentUser, longest, "V"), "deep");
    const std::uintmax_t kLinearBound = 8 * longest.size();  // one path's worth, rows and index twice over
    EXPECT_LT(bytesOnDisk(), kLinearBound) << "a store of the whole paths would hold about 33 MB";
    // A path 300 names deep is an ancestor of the stored key. It is spelled with 'K', so the store
    // must find it by folded names.
    EXPECT_TRUE(test::keyExists(*store, RegistryRoot::CurrentUser, pathOf(repeated('K', 255), 300)))
        << "found by its names, whatever their case";
}

// ---------------------------------------------------------------------------
// The layout on disk

/// A store as the first layout kept it: each key with its folded whole path.
void makeFirstLayoutStore(const fs::path& file) {
    // Opens the file directly with sqlite3, bypassing the store. The insert order gives the root
    // rows ids 1 to 5, with CurrentUser, root 3, at id 3. Software gets id 6 under parent 3, and
    // Vendor gets id 7 under 6. The value belongs to key 7. The file is marked user_version 1. A
    // failed ASSERT returns from this function early, leaving the file as far as it got.
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* sql = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE settings_keys(id INTEGER PRIMARY KEY AUTOINCREMENT, root INTEGER NOT NULL,
  parent INTEGER NOT NULL, path BLOB NOT NULL, name BLOB NOT NULL, UNIQUE(root, path));
CREATE INDEX settings_keys_parent ON settings_keys(parent);
CREATE TABLE settings_values(key INTEGER NOT NULL REFERENCES settings_keys(id) ON DELETE CASCADE,
  folded BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(key, folded));
INSERT INTO settings_keys(root, parent, path, name) VALUES
  (1, 0, x'', x''), (2, 0, x'', x''), (3, 0, x'', x''), (4, 0, x'', x''), (5, 0, x'', x'');
INSERT INTO settings_keys(root, parent, path, name) VALUES (3, 3, CAST('software' AS BLOB), CAST('Software' AS BLOB));
INSERT INTO settings_keys(root, parent, path, name)
  VALUES (3, 6, CAST('software\vendor' AS BLOB), CAST('Vendor' AS BLOB));
INSERT INTO settings_values VALUES (7, CAST('skinid' AS BLOB), CAST('SkinID' AS BLOB), 4, x'1d000000');
PRAGMA user_version = 1;
)sql";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(StoreFolder, AStoreOfTheFirstLayoutIsCarriedOverWithEverythingInIt) {
    makeFirstLayoutStore(file);
    // Mixed case in the path shows the carried-over keys are found by their folded names.
    EXPECT_EQ(ReadRegistryNumber(*store, 3, "software\\VENDOR\\skinid", 0), 29);
    ASSERT_TRUE(WriteRegistryText(*store, 3, "Software\\Vendor\\Inner\\Name", "new"));
    // "new" plus its terminating zero, 4 bytes. Inner is made under the carried-over Vendor.
    EXPECT_EQ(test::readRaw(*store, RegistryRoot::CurrentUser, "Software\\Vendor\\Inner", "Name"),
              std::string("new", 4));
    auto* listing = store.get();
    const auto key = listing->openKey(RegistryRoot::CurrentUser, "Software", platform::KeyAccess::Read);
    ASSERT_TRUE(key);
    EXPECT_EQ(listing->subkeyNames(*key), std::vector<Text>{"Vendor"}) << "spelled as made";
    listing->closeKey(*key);
    // The delete is expected to fail because Inner now sits under Vendor.
    EXPECT_FALSE(DeleteRegistryItem(*store, 3, "Software\\Vendor")) << "still has keys under it";
}

// ---------------------------------------------------------------------------
// Failures of the file

struct FailureCase {
    const char* what;
    // Runs after the store's folder exists and before any store is opened on it.
    std::function<void(const fs::path& file)> breakIt;
    StoreFailureKind kind;
};

TEST(StoreFailures, EachBrokenFileHasItsKindAndOneLine) {
    const FailureCase cases[] = {
        {"garbage in the file", [](const fs::path& f) { std::ofstream(f) << repeated('Z', 8192); },
         StoreFailureKind::Corrupt},
        {"a folder at the file", [](const fs::path& f) { fs::create_directory(f); }, StoreFailureKind::NotAFile},
        {"a named pipe at the file", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
         StoreFailureKind::NotAFile},
        {"a link to another store", [](const fs::path& f) {
             std::ofstream(f.parent_path() / "elsewhere.db") << "target";
             fs::create_symlink(f.parent_path() / "elsewhere.db", f);
         }, StoreFailureKind::NotAFile},
        {"a file at the folder", [](const fs::path& f) {
             // Removes the empty folder and puts a regular file in its place, so the store's file
             // cannot be made at all.
             fs::remove(f.parent_path());
             std::ofstream(f.parent_path()) << "x";
         }, StoreFailureKind::CannotOpen},
    };
    for (const auto& c : cases) {
        test::TempDir home;
        const fs::path file = home.path() / "Quorvel1.0" / "settings.db";
        fs::create_directories(file.parent_path());
        // Each case gets a fresh home, so no case's damage reaches the next.
        c.breakIt(file);
        auto store = platform::openSettingsStore(home.path());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(WriteRegistryText(*store, 3, "Software\\V", "x")) << c.what;
        // Read before ReadRegistryNumber, which could replace the recorded failure. The write and
        // the read together must still print only one line, and that line must contain the file's
        // path.
        const auto failure = store->lastFailure();
        EXPECT_EQ(ReadRegistryNumber(*store, 3, "Software\\N", 5), 5) << c.what;
        const std::string reported = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure.kind, c.kind) << c.what << ": " << reported;
        EXPECT_EQ(linesIn(reported), 1u) << c.what << ": " << reported;
        EXPECT_NE(reported.find(file.string()), std::string::npos) << c.what << ": " << reported;
        // Only the link case makes elsewhere.db. Its content must stay "target", so the store did
        // not write through the link.
        if (fs::exists(file.parent_path() / "elsewhere.db")) {
            std::ifstream target(file.parent_path() / "elsewhere.db");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "target") << c.what;
        }
    }
}

TEST_F(StoreFolder, AStoreAnotherCopyHoldsLockedFailsAsLockedAndKeepsItsValues) {
    ASSERT_TRUE(WriteRegistryText(*store, 3, "Software\\V", "kept"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    // A second, raw connection takes the write lock and keeps it until the rollback.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // A busy wait of 0 ms makes the write fail at once as Locked instead of waiting.
    platform::SqliteSettingsStore impatient(file, std::chrono::milliseconds{0});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteRegistryText(impatient, 3, "Software\\V", "lost"));
    const auto failure = impatient.lastFailure();
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure.kind, StoreFailureKind::Locked) << reported;
    EXPECT_EQ(linesIn(reported), 1u) << reported;

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // "kept" plus its terminating zero, 5 bytes: the failed write left the earlier value in place.
    EXPECT_EQ(test::readRaw(*store, RegistryRoot::CurrentUser, "Software", "V"), std::string("kept", 5));
}

/// Runs `body` in a child process and returns its exit code: for limits and
/// users that must not touch the test itself.
int inChild(const std::function<int()>& body) {
    // The child leaves through _exit, which skips atexit handlers and stdio flushing, with the
    // body's result as its status. Returns -1 if fork or waitpid fails or the child ends by a
    // signal. Exit statuses keep only their low 8 bits.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A real full disk: a small file system of the child's own (a private
// mount namespace, so nothing else sees it), filled up but for a little room.
TEST(StoreFailures, AFullDiskFailsTheWriteAsDiskFullAndLosesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system in a namespace of its own";
    test::TempDir home;
    const int outcome = inChild([&] {
        // Making / recursively private keeps the tmpfs mount from spreading outside the child.
        // Status 100 asks the parent to skip the test.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 100;
        // A 512 KiB tmpfs over home hides the TempDir's contents only inside the child.
        if (::mount("tmpfs", home.path().c_str(), "tmpfs", 0, "size=512k") != 0) return 100;
        auto store = platform::openSettingsStore(home.path());
        if (!WriteRegistryText(*store, 3, "Software\\V", "kept")) return 101;
        // 400 KiB of filler leaves roughly 112 KiB free, too little for the 512 KiB value.
        std::ofstream(home.path() / "filler") << repeated('f', 400 * 1024);
        if (WriteRegistryText(*store, 3, "Software\\W", repeated('w', 512 * 1024))) return 102;
        const auto kind = store->lastFailure().kind;
        if (test::readRaw(*store, RegistryRoot::CurrentUser, "Software", "V") != std::string("kept", 5)) return 103;
        if (test::readRaw(*store, RegistryRoot::CurrentUser, "Software", "W")) return 104;
        // The failure kind's value comes back as the exit status. The statuses 100 to 104 are kept
        // for the child's own failed steps.
        return static_cast<int>(kind);
    });
    if (outcome == 100) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, static_cast<int>(StoreFailureKind::DiskFull));
}

// A store the user may read but not write, in a folder the user may not
// write either (so the write-ahead log's files cannot be made): it still
// reads, and a write fails as read-only.
TEST_F(StoreFolder, AReadOnlyStoreInAReadOnlyFolderStillReads) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the store to an unprivileged user";
    ASSERT_TRUE(WriteRegistryText(*store, 3, "Software\\V", "kept"));
    store.reset();  // the last connection goes: no write-ahead files are left
    // Ownership goes to kNobody for every entry under home and then for home itself, so the child
    // can reach the file but only as that user.
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(home.path().c_str(), kNobody, kNobody), 0);
    // The file is readable only, and the folder can be listed and entered but not written, so no
    // journal or write-ahead file can be created beside the store.
    fs::permissions(file, fs::perms::owner_read);
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(fs::directory_iterator(file.parent_path())->path(), file) << "only the store file is there";

    const int outcome = inChild([&] {
        // The gid is set before the uid, because once the uid is dropped the process may no longer
        // change its gid.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) return 100;
        auto plain = platform::openSettingsStore(home.path());
        if (test::readRaw(*plain, RegistryRoot::CurrentUser, "Software", "V") != std::string("kept", 5)) return 101;
        if (WriteRegistryText(*plain, 3, "Software\\V", "lost")) return 102;
        return static_cast<int>(plain->lastFailure().kind);
    });
    // Statuses 100 to 102 from the child's own steps also fail this expectation.
    EXPECT_EQ(outcome, static_cast<int>(StoreFailureKind::ReadOnly));
}

}  // namespace
}  // namespace qv
