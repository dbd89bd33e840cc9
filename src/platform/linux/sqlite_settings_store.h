#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include "core/registry_names.h"
#include "platform/linux/sqlite_library.h"
#include "platform/linux/store_failure.h"
#include "platform/settings_store.h"

namespace qv::platform {

/// How long a call waits for another copy's write to finish.
inline constexpr std::chrono::milliseconds kStoreBusyTimeout{10000};

/// The settings store in one SQLite database file, in WAL mode with a busy
/// timeout, so that several running copies share it and a copy killed in the
/// middle of a write loses nothing it had finished. The file and its folder
/// are made when the first key is created; when opening fails, the call fails
/// and the next one tries again. The file is never reached through a symbolic
/// link, and nothing but a regular file is opened as the store. A file that
/// can be read but not written (or whose folder cannot take the write-ahead
/// log's files) is opened for reading alone. The connection, and the
/// process's reference to libsqlite3, live only while a key is open or a call
/// is under way.
class SqliteSettingsStore final : public SettingsStore {
public:
    explicit SqliteSettingsStore(std::filesystem::path databaseFile,
                                 std::chrono::milliseconds busyTimeout = kStoreBusyTimeout);
    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    std::optional<KeyHandle> openKey(RegistryRoot root, TextView path, KeyAccess access) override;
    std::optional<KeyHandle> createKey(RegistryRoot root, TextView path) override;
    void closeKey(KeyHandle key) override;
    std::optional<ValueInfo> queryValue(KeyHandle key, TextView name) override;
    std::optional<ValueInfo> readValue(KeyHandle key, TextView name,
                                       std::span<std::byte> buffer) override;
    bool setValue(KeyHandle key, TextView name, ValueType type,
                  std::span<const std::byte> data) override;
    bool deleteValue(KeyHandle key, TextView name) override;
    bool deleteKey(RegistryRoot root, TextView path) override;
    std::vector<Text> valueNames(KeyHandle key) override;
    std::vector<Text> subkeyNames(KeyHandle key) override;
    StoreFailure lastFailure() const override { return m_failure; }

private:
    struct OpenedKey {
        std::int64_t id;
        KeyAccess access;
    };

    /// Whether a call may make the database file: only calls that create keys
    /// do, so that reading leaves no trace.
    enum class Creation { IfMissing, Never };
    enum class OpenState { Ready, Absent, Failed };
    /// A connection for writing puts the file in WAL mode and prepares its
    /// layout; one for reading alone takes the file as it is.
    enum class Layout { PrepareForWriting, ReadAsItIs };
    class Use;
    OpenState ensureOpen(Creation creation);
    /// What is at the file's place allows opening it; Absent when nothing is.
    OpenState checkPlace(Creation creation);
    /// Opens `name` into m_db; the failure, unreported, when it cannot.
    std::optional<StoreFailure> openAndConfigure(const std::string& name, int flags, Layout layout);
    std::optional<StoreFailure> openForReadingAlone();
    /// Closes the connection and lets the library go when no key is open.
    void releaseWhenIdle();
    const SqliteFunctions& sqlite() const;
    std::optional<std::int64_t> findKey(RegistryRoot root, const std::vector<Text>& folded);
    KeyHandle addHandle(std::int64_t id, KeyAccess access);
    const OpenedKey* opened(KeyHandle key) const;
    /// The open key when it allows `needed`, after checking the value name.
    const OpenedKey* usableKey(KeyHandle key, KeyAccess needed, TextView valueName);
    /// Starts a call: the previous call's failure is forgotten.
    void beginCall(StoreAction action);
    bool refuseName(NameProblem problem);
    /// Records the database's failure of the current call and reports it.
    void failDatabase();
    void fail(StoreFailure failure);

    std::filesystem::path m_file;
    std::chrono::milliseconds m_busyTimeout;
    std::optional<SqliteLibrary> m_sqlite;
    sqlite3* m_db = nullptr;
    std::map<std::uint64_t, OpenedKey> m_keys;
    std::uint64_t m_nextHandle = 1;
    StoreAction m_action = StoreAction::Read;
    StoreFailure m_failure;
};

}  // namespace qv::platform
