#include "platform/linux/sqlite_schema.h"

#include "platform/linux/sqlite_statement.h"

namespace qv::platform::sqlite {
namespace {

constexpr const char* kCurrentLayout = R"sql(
CREATE TABLE IF NOT EXISTS settings_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  root INTEGER NOT NULL,
  parent INTEGER NOT NULL,
  folded BLOB NOT NULL,
  name BLOB NOT NULL,
  UNIQUE(root, parent, folded));
CREATE INDEX IF NOT EXISTS settings_keys_parent ON settings_keys(parent);
CREATE TABLE IF NOT EXISTS settings_values(
  key INTEGER NOT NULL REFERENCES settings_keys(id) ON DELETE CASCADE,
  folded BLOB NOT NULL,
  name BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded));
INSERT OR IGNORE INTO settings_keys(root, parent, folded, name) VALUES
  (1, 0, x'', x''), (2, 0, x'', x''), (3, 0, x'', x''), (4, 0, x'', x''), (5, 0, x'', x'');
PRAGMA user_version = 2;
)sql";

// The first layout kept each key's folded whole path; a key's own folded
// name is the end of it, as long as its spelled name (folding keeps the
// length); the roots have none (substr gives NULL for an empty blob). The
// values keep their key ids.
constexpr const char* kCarryOver = R"sql(
CREATE TABLE settings_keys_carried(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  root INTEGER NOT NULL,
  parent INTEGER NOT NULL,
  folded BLOB NOT NULL,
  name BLOB NOT NULL,
  UNIQUE(root, parent, folded));
INSERT INTO settings_keys_carried(id, root, parent, folded, name)
  SELECT id, root, parent,
         CASE WHEN length(name) = 0 THEN x'' ELSE substr(path, length(path) - length(name) + 1) END, name
  FROM settings_keys;
DROP TABLE settings_keys;
ALTER TABLE settings_keys_carried RENAME TO settings_keys;
CREATE INDEX settings_keys_parent ON settings_keys(parent);
PRAGMA user_version = 2;
)sql";

/// Runs `sql` as one write transaction when the layout is still `expected`;
/// true when the layout is current afterwards, whoever made it so.
bool changeLayout(const SqliteFunctions& sqlite, sqlite3* db, LayoutState expected, const char* sql,
                  DatabaseError& error) {
    Transaction transaction(sqlite, db);
    if (!transaction.open()) {
        error = takeError(sqlite, db);
        return false;
    }
    const LayoutState state = layoutOf(sqlite, db, error);
    if (state == LayoutState::Current) return true;  // another copy was quicker
    if (state != expected) {
        error.message = "the store's layout changed while it was being prepared";
        return false;
    }
    if (execute(sqlite, db, sql) && transaction.commit()) return true;
    error = takeError(sqlite, db);
    return false;
}

bool carryOver(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error) {
    // Foreign keys stay off while the keys' table is rebuilt under the values
    // (the pragma cannot change inside a transaction).
    if (!execute(sqlite, db, "PRAGMA foreign_keys=OFF")) {
        error = takeError(sqlite, db);
        return false;
    }
    const bool carried = changeLayout(sqlite, db, LayoutState::Older, kCarryOver, error);
    execute(sqlite, db, "PRAGMA foreign_keys=ON");
    return carried;
}

std::int64_t userVersion(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error) {
    Statement version(sqlite, db, "PRAGMA user_version");
    if (version.step() == Step::Row) return version.integer(0);
    error = takeError(sqlite, db);
    return -1;
}

/// 1 when settings_keys has a column of that name, 0 when not (or there is
/// no such table), -1 when the file could not be asked.
int keyColumnCount(const SqliteFunctions& sqlite, sqlite3* db, const char* column, DatabaseError& error) {
    Statement query(sqlite, db, "SELECT count(*) FROM pragma_table_info('settings_keys') WHERE name = ?1");
    query.bind(1, TextView(column));
    if (query.step() == Step::Row) return query.integer(0) > 0 ? 1 : 0;
    error = takeError(sqlite, db);
    return -1;
}

}  // namespace

LayoutState layoutOf(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error) {
    const std::int64_t version = userVersion(sqlite, db, error);
    if (version < 0) return LayoutState::Unreadable;
    if (version >= kLayoutVersion) return LayoutState::Current;
    if (version == 1) return LayoutState::Older;
    const int hasPaths = keyColumnCount(sqlite, db, "path", error);
    if (hasPaths != 0) return hasPaths > 0 ? LayoutState::Older : LayoutState::Unreadable;
    const int hasNames = keyColumnCount(sqlite, db, "folded", error);
    if (hasNames < 0) return LayoutState::Unreadable;
    return hasNames > 0 ? LayoutState::Unmarked : LayoutState::Empty;
}

bool prepareLayout(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error) {
    switch (const LayoutState state = layoutOf(sqlite, db, error)) {
        case LayoutState::Current: return true;
        case LayoutState::Older: return carryOver(sqlite, db, error);
        case LayoutState::Unmarked:
        case LayoutState::Empty: return changeLayout(sqlite, db, state, kCurrentLayout, error);
        case LayoutState::Unreadable: return false;
    }
    return false;
}

}  // namespace qv::platform::sqlite
