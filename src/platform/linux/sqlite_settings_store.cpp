/*
 * Keeps registry-like keys and values in one SQLite file, loading the library and opening the
 * connection lazily within each call and releasing both once no key handle remains. Every public
 * call starts with beginCall, which clears the last failure, then checks its names before any
 * connection is made. Next comes a Use, whose ensureOpen checks the file's place and opens it for
 * writing, preparing the layout. Calls that must not create the file fall back to a read-only open
 * and then an immutable URI. Key paths are folded name by name and walked row by row from the root
 * row; handles in m_keys map to row ids and access rights.
 */
#include "platform/linux/sqlite_settings_store.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/linux/sqlite_schema.h"
#include "platform/linux/sqlite_statement.h"

namespace qv::platform {
namespace {

using sqlite::DatabaseError;
using sqlite::Statement;
using sqlite::Step;
using sqlite::Transaction;

constexpr std::string_view kWhat = "the settings store";
// With this flag the open fails when the file name is a symbolic link, backing up the lstat check
// in checkPlace.
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;

// Called only for entries that lstat found and that are not regular files; anything that is not a
// link, folder, pipe or socket is reported as a device.
const char* kindOfEntry(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link is there";
    if (S_ISDIR(mode)) return "a folder is there";
    if (S_ISFIFO(mode)) return "a named pipe is there";
    if (S_ISSOCK(mode)) return "a socket is there";
    return "a device is there";
}

bool useWriteAheadLog(const SqliteFunctions& sqlite, sqlite3* db) {
    Statement pragma(sqlite, db, "PRAGMA journal_mode=WAL");
    return pragma.step() == Step::Row && pragma.text(0) == "wal";
}

/// The file as an SQLite URI that asks for no locking and no change
/// detection: a store that nobody can write (not even the write-ahead log's
/// files can be made beside it) is read as it stands.
std::string immutableUri(const std::string& path) {
    // Bytes outside letters, digits and "/-._~" become %XX, high nibble first: a space (0x20)
    // becomes "%20". This way a "?" or "#" in the path cannot end the file name early.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        // The cast keeps bytes of 0x80 and above non-negative, as isalnum requires.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = std::isalnum(byte) || std::strchr("/-._~", c) != nullptr;
        if (plain) {
            uri += c;
            continue;
        }
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0x0F];
    }
    // The parameter follows the encoded path, so nothing in the path itself can add or change
    // parameters.
    return uri + "?immutable=1";
}

/// Whether a store opened for reading alone can be read: its tables must be
/// those of the current layout, which it cannot be given now.
bool readableLayout(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error) {
    // Current and Unmarked can be read as they stand. Empty and Older would need tables made or
    // converted, which a read-only connection cannot do, so they are refused with a message.
    // Unreadable keeps the reason layoutOf gave.
    switch (sqlite::layoutOf(sqlite, db, error)) {
        case sqlite::LayoutState::Current:
        case sqlite::LayoutState::Unmarked: return true;
        case sqlite::LayoutState::Unreadable: return false;
        case sqlite::LayoutState::Older:
        case sqlite::LayoutState::Empty: break;
    }
    error.message = "the store's layout can only be prepared by a copy that may write it";
    return false;
}

// These are the kinds after which a read-only attempt may still succeed; Corrupt or Locked, for
// example, end the open. Checked once after the read-write open and once after the plain read-only
// open.
bool fallsBackToReading(StoreFailureKind kind) {
    return kind == StoreFailureKind::ReadOnly || kind == StoreFailureKind::CannotOpen;
}

// nullopt when the path cannot be split. The names are folded so that lookups and unique matches
// compare folded forms, while createKey keeps the caller's spelling separately.
std::optional<std::vector<Text>> foldedNames(TextView path) {
    auto names = splitKeyPath(untilZero(path));
    if (!names) return std::nullopt;
    for (auto& name : *names) name = foldRegistryName(name);
    return names;
}

// Names are bound as blobs by Statement, so they are read back as raw bytes of the given length.
Text blobText(std::span<const std::byte> bytes) {
    return Text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

/// Holds the connection for the length of one call. When the call leaves no
/// key open, the connection closes and the library goes with it; made before
/// any transaction or statement of the call, so that those end first.
class SqliteSettingsStore::Use {
public:
    // ensureOpen runs in the initializer. The destructor releases whatever the open state was, so
    // a failed or Absent open also lets the library go.
    Use(SqliteSettingsStore& store, Creation creation)
        : m_store(store), m_state(store.ensureOpen(creation)) {}
    ~Use() { m_store.releaseWhenIdle(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    // Absent is false too, with no failure recorded: an openKey on a store never made returns
    // nullopt while lastFailure stays None.
    explicit operator bool() const { return m_state == OpenState::Ready; }

private:
    SqliteSettingsStore& m_store;
    OpenState m_state;
};

SqliteSettingsStore::SqliteSettingsStore(std::filesystem::path databaseFile,
                                         std::chrono::milliseconds busyTimeout)
    : m_file(std::move(databaseFile)), m_busyTimeout(busyTimeout) {}

// The handles are dropped first; otherwise releaseWhenIdle would return at once while any key was
// still open, leaving the connection and library behind.
SqliteSettingsStore::~SqliteSettingsStore() {
    m_keys.clear();
    releaseWhenIdle();
}

void SqliteSettingsStore::beginCall(StoreAction action) {
    m_action = action;
    m_failure = {};
}

// Records the failure for lastFailure and prints it; refuseName records without printing.
void SqliteSettingsStore::fail(StoreFailure failure) {
    m_failure = std::move(failure);
    reportFailure(m_failure, m_action, kWhat);
}

void SqliteSettingsStore::failDatabase() { fail(failureOfDatabase(sqlite::takeError(sqlite(), m_db), m_file)); }

// True means refused, and callers return at once, before taking a Use, so a bad name never loads
// the library.
bool SqliteSettingsStore::refuseName(NameProblem problem) {
    if (problem == NameProblem::None) return false;
    // The caller's mistake, not the file's: told through the result alone.
    m_failure = {StoreFailureKind::InvalidName, m_file.string(), std::string(describeNameProblem(problem))};
    return true;
}

// lstat looks at the entry itself, so a symbolic link at the file's place is refused as NotAFile
// rather than followed. A missing file is Absent for Never calls. For IfMissing, the folders are
// made and the open creates the file. Other lstat errors map through failureOfSystem, e.g. EACCES
// becomes ReadOnly.
SqliteSettingsStore::OpenState SqliteSettingsStore::checkPlace(Creation creation) {
    struct stat entry {};
    if (::lstat(m_file.c_str(), &entry) == 0) {
        if (S_ISREG(entry.st_mode)) return OpenState::Ready;
        fail({StoreFailureKind::NotAFile, m_file.string(), kindOfEntry(entry.st_mode)});
        return OpenState::Failed;
    }
    if (errno != ENOENT) {
        fail(failureOfSystem(errno, m_file, StoreFailureKind::CannotOpen));
        return OpenState::Failed;
    }
    if (creation == Creation::Never) return OpenState::Absent;
    std::error_code error;  // a folder that cannot be made fails here, with its reason
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (!error) return OpenState::Ready;
    fail(failureOfSystem(error.value(), m_file.parent_path(), StoreFailureKind::CannotOpen));
    return OpenState::Failed;
}

// A connection kept open by a key handle is reused as it is. The library is loaded once and kept
// until releaseWhenIdle drops it.
SqliteSettingsStore::OpenState SqliteSettingsStore::ensureOpen(Creation creation) {
    if (m_db != nullptr) return OpenState::Ready;
    if (!m_sqlite) {
        auto load = loadSqliteLibrary();
        if (!load.library) {
            fail({StoreFailureKind::Unavailable, m_file.string(), load.error});
            return OpenState::Failed;
        }
        m_sqlite = std::move(load.library);
    }
    const OpenState place = checkPlace(creation);
    if (place != OpenState::Ready) return place;
    // CREATE is set only for IfMissing, so a file removed between lstat and this open makes a
    // Never call fail instead of leaving a new file behind.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | kNoFollow;
    if (creation == Creation::IfMissing) flags |= SQLITE_OPEN_CREATE;
    auto failure = openAndConfigure(m_file.string(), flags, Layout::PrepareForWriting);
    // Only calls that may not create the file fall back, because createKey needs to write.
    // Example: a file that can be read but not written fails with kind ReadOnly, and is then
    // opened for reading alone.
    if (failure && creation == Creation::Never && fallsBackToReading(failure->kind)) {
        failure = openForReadingAlone();
    }
    if (!failure) return OpenState::Ready;
    fail(std::move(*failure));
    return OpenState::Failed;
}

// The steps run in order and stop at the first failure. WAL is asked for only when writing, since
// a read-only connection cannot change the journal mode. foreign_keys is set on every connection
// because SQLite keeps it per connection. The failure is returned unreported, so a failure that a
// fallback then overcomes is never printed.
std::optional<StoreFailure> SqliteSettingsStore::openAndConfigure(const std::string& name, int flags,
                                                                  Layout layout) {
    sqlite3* db = nullptr;
    const bool opened = sqlite().open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK;
    m_db = db;  // even a failed open may leave a connection to close
    const bool forWriting = layout == Layout::PrepareForWriting;
    DatabaseError error;
    const bool ready = opened &&
                       sqlite().busy_timeout(db, static_cast<int>(m_busyTimeout.count())) == SQLITE_OK &&
                       (!forWriting || useWriteAheadLog(sqlite(), db)) &&
                       sqlite::execute(sqlite(), db, "PRAGMA foreign_keys=ON");
    // Taken here, before close, which would replace the connection's error.
    if (!ready) error = sqlite::takeError(sqlite(), db);
    if (ready && (forWriting ? sqlite::prepareLayout(sqlite(), db, error) : readableLayout(sqlite(), db, error))) {
        return std::nullopt;
    }
    // m_db is cleared only when the close succeeds; otherwise it keeps the connection for
    // releaseWhenIdle to close later.
    if (sqlite().close(m_db) == SQLITE_OK) m_db = nullptr;
    return failureOfDatabase(error, m_file);
}

// A plain read-only open comes first, so that another copy's later writes are still seen. Only a
// ReadOnly or CannotOpen failure, such as a folder that cannot take the write-ahead log's files,
// leads to the immutable URI. SQLITE_OPEN_URI makes the "file:" name be parsed as a URI.
std::optional<StoreFailure> SqliteSettingsStore::openForReadingAlone() {
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | kNoFollow;
    const auto failure = openAndConfigure(m_file.string(), flags, Layout::ReadAsItIs);
    if (!failure || !fallsBackToReading(failure->kind)) return failure;
    return openAndConfigure(immutableUri(m_file.string()), flags | SQLITE_OPEN_URI, Layout::ReadAsItIs);
}

// The library is reset only after the connection is closed, since the connection is closed through
// the library's functions.
void SqliteSettingsStore::releaseWhenIdle() {
    if (!m_keys.empty()) return;
    if (m_db != nullptr) {
        // Refused only while a statement is unfinished; the library must
        // then stay for the connection, which the next idle moment closes.
        if (sqlite().close(m_db) != SQLITE_OK) return;
        m_db = nullptr;
    }
    m_sqlite.reset();
}

// Valid only while m_sqlite holds the library: inside a Use whose open succeeded, or while a key
// handle keeps the connection.
const SqliteFunctions& SqliteSettingsStore::sqlite() const { return **m_sqlite; }

// One row per key name: the walk costs what the path's names cost.
std::optional<std::int64_t> SqliteSettingsStore::findKey(RegistryRoot root, const std::vector<Text>& folded) {
    // One statement is prepared for the whole walk and reset for each level. A path of two names
    // takes three lookups: the root row, the first name under it, and the second name under that.
    // An empty vector gives the root row's id.
    Statement find(sqlite(), m_db,
                   "SELECT id FROM settings_keys WHERE root = ?1 AND parent = ?2 AND folded = ?3");
    std::int64_t id = 0;  // the root's row is the one with parent 0 and no name
    for (std::size_t depth = 0; depth <= folded.size(); ++depth) {
        find.reset();
        find.bind(1, static_cast<std::int64_t>(root)).bind(2, id);
        // An empty TextView binds a zero-length blob, not NULL, so it matches the root row's empty
        // name.
        find.bind(3, depth == 0 ? TextView() : TextView(folded[depth - 1]));
        const Step step = find.step();
        // After recording the failure, the call still returns nullopt through the next line.
        if (step == Step::Error) failDatabase();
        if (step != Step::Row) return std::nullopt;
        id = find.integer(0);
    }
    return id;
}

// Handle numbers come from a counter that only increases, so a closed handle's number is not
// handed to a later key. Several handles may name the same row.
KeyHandle SqliteSettingsStore::addHandle(std::int64_t id, KeyAccess access) {
    const KeyHandle handle{m_nextHandle++};
    m_keys.emplace(handle.value, OpenedKey{id, access});
    return handle;
}

const SqliteSettingsStore::OpenedKey* SqliteSettingsStore::opened(KeyHandle key) const {
    const auto found = m_keys.find(key.value);
    return found == m_keys.end() ? nullptr : &found->second;
}

// Every value call begins its call here. An unknown handle, or one lacking the needed access,
// gives null with no failure recorded.
const SqliteSettingsStore::OpenedKey* SqliteSettingsStore::usableKey(KeyHandle key, KeyAccess needed,
                                                                     TextView valueName) {
    beginCall(needed == KeyAccess::Read ? StoreAction::Read : StoreAction::Change);
    if (refuseName(checkValueName(valueName))) return nullptr;
    const auto* open = opened(key);
    if (open == nullptr) return nullptr;
    const bool allowed = needed == KeyAccess::Read ? allowsRead(open->access) : allowsWrite(open->access);
    return allowed ? open : nullptr;
}

std::optional<KeyHandle> SqliteSettingsStore::openKey(RegistryRoot root, TextView path,
                                                      KeyAccess access) {
    // A Never open keeps opening keys from making a file. On a connection opened for reading
    // alone, a handle may still hold write access; its writes then fail in the database.
    beginCall(StoreAction::Read);
    if (refuseName(checkKeyPath(path))) return std::nullopt;
    const auto names = foldedNames(path);
    if (!names) return std::nullopt;
    const Use use(*this, Creation::Never);
    if (!use) return std::nullopt;
    const auto id = findKey(root, *names);
    if (!id) return std::nullopt;
    return addHandle(*id, access);
}

// The spelled names fill the name column and the folded names drive matching. Both come from the
// same path, so they have the same length.
std::optional<KeyHandle> SqliteSettingsStore::createKey(RegistryRoot root, TextView path) {
    beginCall(StoreAction::Change);
    if (refuseName(checkKeyPath(path))) return std::nullopt;
    const auto spelled = splitKeyPath(untilZero(path));
    const auto names = foldedNames(path);
    if (!names) return std::nullopt;
    const Use use(*this, Creation::IfMissing);
    if (!use) return std::nullopt;
    // The transaction makes the path appear whole or not at all: if a later level fails, the rows
    // inserted for earlier levels roll back.
    Transaction transaction(sqlite(), m_db);
    if (!transaction.open()) {
        failDatabase();
        return std::nullopt;
    }
    Statement insert(sqlite(), m_db,
                     "INSERT OR IGNORE INTO settings_keys(root, parent, folded, name) VALUES (?1, ?2, ?3, ?4)");
    Statement find(sqlite(), m_db,
                   "SELECT id FROM settings_keys WHERE root = ?1 AND parent = ?2 AND folded = ?3");
    // Each level first inserts, which is ignored when the table refuses a duplicate, and then
    // looks the row up either way. Example: creating X\Y where X exists keeps X's row and
    // spelling, takes its id, and adds only Y.
    auto id = findKey(root, {});
    for (std::size_t depth = 0; id && depth < names->size(); ++depth) {
        insert.reset();
        insert.bind(1, static_cast<std::int64_t>(root)).bind(2, *id).bind(3, TextView((*names)[depth]));
        insert.bind(4, TextView((*spelled)[depth]));
        find.reset();
        find.bind(1, static_cast<std::int64_t>(root)).bind(2, *id).bind(3, TextView((*names)[depth]));
        if (insert.step() != Step::Done || find.step() != Step::Row) {
            failDatabase();
            return std::nullopt;
        }
        id = find.integer(0);
    }
    // No root row means nullopt, with no failure recorded, and the destructor rolls the
    // transaction back.
    if (!id) return std::nullopt;
    if (!transaction.commit()) {
        failDatabase();
        return std::nullopt;
    }
    return addHandle(*id, KeyAccess::All);
}

// Erasing an unknown handle does nothing; closing the last handle closes the connection and lets
// the library go.
void SqliteSettingsStore::closeKey(KeyHandle key) {
    m_keys.erase(key.value);
    releaseWhenIdle();
}

// length(data) gives the size without copying the bytes. A missing value is nullopt with no
// failure recorded.
std::optional<ValueInfo> SqliteSettingsStore::queryValue(KeyHandle key, TextView name) {
    const auto* open = usableKey(key, KeyAccess::Read, name);
    if (open == nullptr) return std::nullopt;
    Statement query(sqlite(), m_db,
                    "SELECT type, length(data) FROM settings_values WHERE key = ?1 AND folded = ?2");
    query.bind(1, open->id).bind(2, TextView(foldRegistryName(untilZero(name))));
    const Step step = query.step();
    if (step == Step::Error) failDatabase();
    if (step != Step::Row) return std::nullopt;
    return ValueInfo{static_cast<ValueType>(query.integer(0)), static_cast<std::uint32_t>(query.integer(1))};
}

// A buffer that is too small gives nullopt without any failure recorded; queryValue gives the size
// needed. Empty data skips the copy, since blob() then has no pointer.
std::optional<ValueInfo> SqliteSettingsStore::readValue(KeyHandle key, TextView name,
                                                        std::span<std::byte> buffer) {
    const auto* open = usableKey(key, KeyAccess::Read, name);
    if (open == nullptr) return std::nullopt;
    Statement query(sqlite(), m_db, "SELECT type, data FROM settings_values WHERE key = ?1 AND folded = ?2");
    query.bind(1, open->id).bind(2, TextView(foldRegistryName(untilZero(name))));
    const Step step = query.step();
    if (step == Step::Error) failDatabase();
    if (step != Step::Row) return std::nullopt;
    const auto type = static_cast<ValueType>(query.integer(0));
    const auto data = query.blob(1);
    if (data.size() > buffer.size()) return std::nullopt;
    if (!data.empty()) std::memcpy(buffer.data(), data.data(), data.size());
    return ValueInfo{type, static_cast<std::uint32_t>(data.size())};
}

// The size is capped because ValueInfo reports it as 32 bits. On a conflict only type and data are
// replaced, so a value set again under a name that folds the same keeps its first spelling.
bool SqliteSettingsStore::setValue(KeyHandle key, TextView name, ValueType type,
                                   std::span<const std::byte> data) {
    const auto* open = usableKey(key, KeyAccess::Write, name);
    if (open == nullptr || data.size() > UINT32_MAX) return false;
    const TextView spelled = untilZero(name);
    Statement upsert(sqlite(), m_db,
                     "INSERT INTO settings_values(key, folded, name, type, data) "
                     "VALUES (?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.bind(1, open->id).bind(2, TextView(foldRegistryName(spelled))).bind(3, spelled);
    upsert.bind(4, static_cast<std::int64_t>(type)).bind(5, data);
    if (upsert.step() == Step::Done) return true;
    failDatabase();
    return false;
}

// True only when a row was removed; a missing value gives false with no failure recorded.
bool SqliteSettingsStore::deleteValue(KeyHandle key, TextView name) {
    const auto* open = usableKey(key, KeyAccess::Write, name);
    if (open == nullptr) return false;
    Statement remove(sqlite(), m_db, "DELETE FROM settings_values WHERE key = ?1 AND folded = ?2");
    remove.bind(1, open->id).bind(2, TextView(foldRegistryName(untilZero(name))));
    if (remove.step() == Step::Done) return sqlite().changes(m_db) > 0;
    failDatabase();
    return false;
}

// An empty path is refused so that the root row cannot be deleted. The immediate transaction holds
// the write lock from the lookup to the delete, so another copy cannot add a subkey in between. A
// key that still has subkeys is not deleted.
bool SqliteSettingsStore::deleteKey(RegistryRoot root, TextView path) {
    beginCall(StoreAction::Change);
    if (refuseName(checkKeyPath(path))) return false;
    const auto names = foldedNames(path);
    if (!names || names->empty()) return false;
    const Use use(*this, Creation::Never);
    if (!use) return false;
    Transaction transaction(sqlite(), m_db);
    if (!transaction.open()) {
        failDatabase();
        return false;
    }
    const auto id = findKey(root, *names);
    if (!id) return false;
    Statement children(sqlite(), m_db, "SELECT 1 FROM settings_keys WHERE parent = ?1 LIMIT 1");
    children.bind(1, *id);
    const Step child = children.step();
    if (child == Step::Error) failDatabase();
    if (child != Step::Done) return false;  // has keys under it, or failed
    Statement remove(sqlite(), m_db, "DELETE FROM settings_keys WHERE id = ?1");
    remove.bind(1, *id);
    if (remove.step() != Step::Done) {
        failDatabase();
        return false;
    }
    // Nothing was deleted, so the result is false and the transaction rolls back.
    if (sqlite().changes(m_db) == 0) return false;
    if (transaction.commit()) return true;
    failDatabase();
    return false;
}

// Ordering by rowid lists values in the order they were first set, since an update keeps a row's
// rowid. Names come back in their stored spelling. On an error, the names read so far are returned
// along with the recorded failure.
std::vector<Text> SqliteSettingsStore::valueNames(KeyHandle key) {
    const auto* open = usableKey(key, KeyAccess::Read, {});
    if (open == nullptr) return {};
    Statement query(sqlite(), m_db, "SELECT name FROM settings_values WHERE key = ?1 ORDER BY rowid");
    query.bind(1, open->id);
    std::vector<Text> names;
    Step step;
    while ((step = query.step()) == Step::Row) names.push_back(blobText(query.blob(0)));
    if (step == Step::Error) failDatabase();
    return names;
}

// Ordered by id, i.e. creation order. The id != ?1 test keeps a row whose parent is itself out of
// the list.
std::vector<Text> SqliteSettingsStore::subkeyNames(KeyHandle key) {
    const auto* open = usableKey(key, KeyAccess::Read, {});
    if (open == nullptr) return {};
    Statement query(sqlite(), m_db, "SELECT name FROM settings_keys WHERE parent = ?1 AND id != ?1 ORDER BY id");
    query.bind(1, open->id);
    std::vector<Text> names;
    Step step;
    while ((step = query.step()) == Step::Row) names.push_back(blobText(query.blob(0)));
    if (step == Step::Error) failDatabase();
    return names;
}

}  // namespace qv::platform
