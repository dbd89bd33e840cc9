/*
 * Tests that the settings store loads the SQLite library at run time only while it needs it, and
 * unloads it afterwards. Each test watches two signs: whether a file whose path contains
 * libsqlite3 appears in /proc/self/maps, and the count returned by sqliteLibraryUsers. An open
 * key, another store's open key, or a hold from holdSettingsStores keeps the library loaded, and
 * closing the last of them is expected to drop it. Failed loads are provoked by pointing
 * setSqliteLibraryFile at a missing or incomplete library. The fixture's TearDown points it back
 * at kSqliteLibraryFile so the next test starts from the real library.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "platform/linux/sqlite_library.h"
#include "platform/linux/sqlite_settings_store.h"
#include "registry/store_support.h"

namespace qv {
namespace {

using platform::KeyAccess;
using platform::RegistryRoot;
using platform::ValueType;

/// Whether a mapping of a file whose path contains `fragment` is in this process.
bool mapped(const std::string& fragment) {
    // Linux-specific. If the maps file cannot be opened, getline fails at once and the function
    // returns false.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // A plain substring test on the whole line, so any mapped path containing the fragment
        // counts, whatever directory or version suffix it has.
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

// Matching "libsqlite3" without a version catches any build of the library, however its file is
// suffixed.
bool sqliteMapped() { return mapped("libsqlite3"); }

/// Puts the real library back for the next test, whatever this one loaded.
struct LoadingTest : ::testing::Test {
    // TearDown runs even after a failed expectation, so a test that set a missing library cannot
    // leave the next test without SQLite.
    void TearDown() override { platform::setSqliteLibraryFile(platform::kSqliteLibraryFile); }
};

TEST_F(LoadingTest, TheTestItselfDoesNotCarrySqlite) {
    // Without this every "no longer mapped" check below would be meaningless.
    EXPECT_FALSE(sqliteMapped());
}

// `run` returns whether the operation gave the outcome expected of it, and `label` names it in the
// trace.
struct Operation {
    const char* label;
    std::function<bool(platform::SettingsStore&)> run;
};

TEST_F(LoadingTest, EveryOperationLeavesNoLibraryBehind) {
    test::TempDir home;
    auto store = platform::openSettingsStore(home.path());
    // The steps share one store and depend on their order. The first read finds no file and
    // returns the default 7, and the first write makes the file. The raw read expects
    // std::string("x", 2), which is 'x' plus its terminating zero. The key is deleted only after
    // its value is. Deleting a missing key is expected to fail.
    const Operation operations[] = {
        {"read of a store with no file", [](auto& s) { return ReadRegistryNumber(s, 3, "Software\\Q\\N", 7) == 7; }},
        {"first write makes the file", [](auto& s) { return WriteRegistryText(s, 3, "Software\\Q\\V", "x"); }},
        {"second write", [](auto& s) { return WriteRegistryText(s, 3, "Software\\Q\\W", "y"); }},
        {"exists", [](auto& s) { return RegistryValueExists(s, 3, "Software\\Q\\V"); }},
        {"raw read", [](auto& s) { return test::readRaw(s, RegistryRoot::CurrentUser, "Software\\Q", "V") == std::string("x", 2); }},
        {"missing key", [](auto& s) { return !test::keyExists(s, RegistryRoot::CurrentUser, "Software\\None"); }},
        {"delete a value", [](auto& s) { return DeleteRegistryItem(s, 3, "Software\\Q\\V"); }},
        {"delete a missing key", [](auto& s) { return !s.deleteKey(RegistryRoot::CurrentUser, "Software\\None"); }},
        {"delete a key", [](auto& s) { return s.deleteKey(RegistryRoot::CurrentUser, "Software\\Q"); }},
        {"key is gone", [](auto& s) { return !test::keyExists(s, RegistryRoot::CurrentUser, "Software\\Q"); }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.label);
        EXPECT_TRUE(operation.run(*store));
        // Checked after every step: each call on its own is expected to load the library and let
        // it go again.
        EXPECT_FALSE(sqliteMapped());
        EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
    }
}

TEST_F(LoadingTest, TheLibraryStaysWhileAKeyIsOpen) {
    test::TempDir home;
    auto store = platform::openSettingsStore(home.path());
    ASSERT_TRUE(WriteRegistryText(*store, 3, "Software\\Q\\V", "x"));

    // The open key is expected to keep the library mapped until closeKey is called.
    const auto key = store->openKey(RegistryRoot::CurrentUser, "Software\\Q", KeyAccess::Read);
    ASSERT_TRUE(key);
    EXPECT_TRUE(sqliteMapped());
    EXPECT_TRUE(store->queryValue(*key, "V"));
    // The failed query for a missing value comes before the third query, which then checks that
    // the key still works.
    EXPECT_FALSE(store->queryValue(*key, "missing"));
    EXPECT_TRUE(store->queryValue(*key, "V")) << "a failed call must not drop an open key's connection";
    store->closeKey(*key);
    // Closing the only open key is expected to unmap the library at once.
    EXPECT_FALSE(sqliteMapped());
}

// Two stores on two separate files, each holding one key, so two users are counted.
TEST_F(LoadingTest, TwoStoresShareOneLoadUntilBothAreDone) {
    test::TempDir homeA;
    test::TempDir homeB;
    platform::SqliteSettingsStore first(homeA.path() / "settings.db");
    platform::SqliteSettingsStore second(homeB.path() / "settings.db");

    const auto firstKey = first.createKey(RegistryRoot::CurrentUser, "Software\\A");
    const auto secondKey = second.createKey(RegistryRoot::CurrentUser, "Software\\B");
    ASSERT_TRUE(firstKey && secondKey);
    EXPECT_EQ(platform::sqliteLibraryUsers(), 2);

    first.closeKey(*firstKey);
    EXPECT_EQ(platform::sqliteLibraryUsers(), 1);
    EXPECT_TRUE(sqliteMapped());
    const std::string data = "still here";
    EXPECT_TRUE(second.setValue(*secondKey, "V", ValueType::Binary, std::as_bytes(std::span(data))));
    // The value was written to the second store's file, so the first store has none. readRaw loads
    // and releases on its own, which leaves the count at 1.
    EXPECT_EQ(test::readRaw(first, RegistryRoot::CurrentUser, "Software\\A", "V"), std::nullopt);
    EXPECT_EQ(platform::sqliteLibraryUsers(), 1);

    second.closeKey(*secondKey);
    EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
    EXPECT_FALSE(sqliteMapped());
    EXPECT_EQ(test::readRaw(second, RegistryRoot::CurrentUser, "Software\\B", "V"), data);
}

TEST_F(LoadingTest, AHoldKeepsTheLibraryAcrossCallsAndLetsItGoAfterwards) {
    test::TempDir home;
    auto store = platform::openSettingsStore(home.path());
    // The hold counts as one user by itself, and calls made while it lives neither add to that
    // count nor drop it.
    auto hold = platform::holdSettingsStores();
    EXPECT_EQ(platform::sqliteLibraryUsers(), 1);
    EXPECT_EQ(ReadRegistryNumber(*store, 3, "Software\\Q\\SkinID", 2), 2);
    EXPECT_TRUE(WriteRegistryText(*store, 3, "Software\\Q\\V", "x"));
    EXPECT_TRUE(RegistryValueExists(*store, 3, "Software\\Q\\V"));
    EXPECT_EQ(platform::sqliteLibraryUsers(), 1) << "no call let it go";
    EXPECT_TRUE(sqliteMapped());
    hold.reset();
    EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
    EXPECT_FALSE(sqliteMapped());
    // With the hold gone, calls go back to loading and unloading by themselves.
    EXPECT_TRUE(RegistryValueExists(*store, 3, "Software\\Q\\V"));
    EXPECT_FALSE(sqliteMapped());

    platform::setSqliteLibraryFile("libquorvel-no-such-sqlite.so");
    // The load fails, so the hold counts nothing, and a value written earlier cannot be read.
    // TearDown restores the library file afterwards.
    auto failedHold = platform::holdSettingsStores();  // holds nothing
    EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
    EXPECT_FALSE(RegistryValueExists(*store, 3, "Software\\Q\\V"));
}

TEST_F(LoadingTest, AStoreDestroyedWithKeysOpenLetsTheLibraryGo) {
    test::TempDir home;
    {
        platform::SqliteSettingsStore store(home.path() / "settings.db");
        // The key from createKey is never closed, so only the store's destruction can release its
        // use of the library.
        ASSERT_TRUE(store.createKey(RegistryRoot::CurrentUser, "Software\\A"));
        EXPECT_TRUE(sqliteMapped());
    }
    EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
    EXPECT_FALSE(sqliteMapped());
}

/// One statement's first column as an integer, through the store's own load.
std::optional<std::int64_t> queryNumber(const std::filesystem::path& file, const char* sql) {
    auto load = platform::loadSqliteLibrary();
    if (!load.library) return std::nullopt;
    const auto& sqlite = **load.library;
    sqlite3* db = nullptr;
    std::optional<std::int64_t> number;
    if (sqlite.open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite.prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            const int rc = sqlite.step(statement);
            if (rc == SQLITE_ROW) number = sqlite.column_int64(statement, 0);
            if (rc == SQLITE_DONE) number = 0;
        }
        sqlite.finalize(statement);
    }
    sqlite.close(db);
    return number;
}

// The store writes user_version 2. The test then resets it to 0 to stand for an older file. The
// store must still read and write that file and set the mark back to 2. The five parent-0 rows
// show that the roots were not inserted a second time when the mark was missing.
TEST_F(LoadingTest, AFileWithoutTheSchemaMarkIsStillUsedAndGainsIt) {
    // Files made before the mark was kept have user_version 0.
    test::TempDir home;
    const auto file = home.path() / "settings.db";
    platform::SqliteSettingsStore store(file);
    ASSERT_TRUE(WriteRegistryText(store, 3, "Software\\Q\\V", "x"));
    EXPECT_EQ(queryNumber(file, "PRAGMA user_version"), 2);
    ASSERT_EQ(queryNumber(file, "PRAGMA user_version = 0"), 0);

    EXPECT_TRUE(RegistryValueExists(store, 3, "Software\\Q\\V"));
    EXPECT_TRUE(WriteRegistryText(store, 3, "Software\\Q\\W", "y"));
    EXPECT_EQ(queryNumber(file, "PRAGMA user_version"), 2);
    EXPECT_EQ(queryNumber(file, "SELECT count(*) FROM settings_keys WHERE parent = 0"), 5)
        << "the roots, once each";
    EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
}

// The full set of functions the loader is expected to name, in the order the expected messages
// list them.
const std::vector<std::string> kAllFunctions = {
    "sqlite3_open_v2",      "sqlite3_close",        "sqlite3_exec",        "sqlite3_prepare_v2",
    "sqlite3_finalize",     "sqlite3_bind_int64",   "sqlite3_bind_blob64", "sqlite3_bind_zeroblob",
    "sqlite3_step",         "sqlite3_column_int64", "sqlite3_column_blob", "sqlite3_column_bytes",
    "sqlite3_column_text",  "sqlite3_changes",      "sqlite3_busy_timeout", "sqlite3_shutdown",
    "sqlite3_reset",        "sqlite3_extended_errcode", "sqlite3_errmsg",  "sqlite3_system_errno",
};

// Builds the expected message, so that lacking("f", {"a", "b"}) gives "f lacks a, b".
std::string lacking(const std::string& file, const std::vector<std::string>& names) {
    std::string text = file + " lacks ";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
    return text;
}

struct FailedLoad {
    const char* label;
    std::string file;
    std::string expectedError;  // the whole text, or its start when the rest is dlerror's
    // When false, only the start of the error is compared, because dlerror's own text follows it.
    bool wholeText;
};

// Three failures are covered: a path that does not exist, a real library that has none of the
// functions, and the library named by QUORVEL_LACKING_LIBRARY, which is expected to lack exactly
// the seven functions listed.
std::vector<FailedLoad> failedLoads() {
    const std::string absent = "/nonexistent/libsqlite3.so.0";
    const std::string partial = QUORVEL_LACKING_LIBRARY;
    return {
        {"no such file", absent, "cannot load " + absent + ": " + absent, false},
        {"another library", "libz.so.1", lacking("libz.so.1", kAllFunctions), true},
        {"some functions", partial,
         lacking(partial, {"sqlite3_bind_zeroblob", "sqlite3_column_text", "sqlite3_shutdown", "sqlite3_reset",
                           "sqlite3_extended_errcode", "sqlite3_errmsg", "sqlite3_system_errno"}),
         true},
    };
}

// The loader only names what is missing; the store that asked reports it.
TEST_F(LoadingTest, AFailedLoadNamesWhatIsMissingAndKeepsNothing) {
    for (const auto& load : failedLoads()) {
        SCOPED_TRACE(load.label);
        platform::setSqliteLibraryFile(load.file);
        ::testing::internal::CaptureStderr();
        const auto result = platform::loadSqliteLibrary();
        const std::string reported = ::testing::internal::GetCapturedStderr();

        EXPECT_FALSE(result.library);
        if (load.wholeText) {
            EXPECT_EQ(result.error, load.expectedError);
        } else {
            // rfind(prefix, 0) == 0 is a starts-with test. The size check below makes sure
            // dlerror's text really follows the prefix.
            EXPECT_EQ(result.error.rfind(load.expectedError, 0), 0u) << result.error;
            EXPECT_GT(result.error.size(), load.expectedError.size()) << "dlerror's text is missing";
        }
        // The loader itself is expected to print nothing. Each check here runs for every failure
        // case.
        EXPECT_EQ(reported, "");
        EXPECT_EQ(platform::sqliteLibraryUsers(), 0);
        EXPECT_FALSE(mapped(std::filesystem::path(load.file).filename()));
    }
}

TEST_F(LoadingTest, AStoreWithoutItsLibraryFailsCleanlyAndRecoversLater) {
    test::TempDir home;
    auto store = platform::openSettingsStore(home.path());
    for (const auto& load : failedLoads()) {
        SCOPED_TRACE(load.label);
        platform::setSqliteLibraryFile(load.file);
        ::testing::internal::CaptureStderr();
        // The four calls each fail or fall back to their default, yet only one line is expected on
        // standard error for all of them. No folder or file may appear under home.
        EXPECT_FALSE(WriteRegistryText(*store, 3, "Software\\Q\\V", "x"));
        EXPECT_EQ(ReadRegistryNumber(*store, 3, "Software\\Q\\N", 7), 7);
        EXPECT_FALSE(RegistryValueExists(*store, 3, "Software\\Q\\V"));
        EXPECT_FALSE(DeleteRegistryItem(*store, 3, "Software\\Q\\V"));
        const std::string reported = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find(load.expectedError), std::string::npos) << reported;
        EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << "four calls, one line: " << reported;
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing made without the library";
    }

    // Restored here, not just in TearDown, so that the same store can be shown to work again
    // within this test.
    platform::setSqliteLibraryFile(platform::kSqliteLibraryFile);
    EXPECT_TRUE(WriteRegistryText(*store, 3, "Software\\Q\\V", "x"));
    EXPECT_TRUE(RegistryValueExists(*store, 3, "Software\\Q\\V"));
    EXPECT_FALSE(sqliteMapped());
}

}  // namespace
}  // namespace qv
