#pragma once

#include "platform/linux/sqlite_statement.h"

// The layout of the settings store's database: each key is a row naming its
// parent and its own name only, so that a key costs what its own name costs
// (a path of n names writes n rows, not n paths). Stores of the first
// layout, which kept every key's whole path, are carried over in one
// transaction the first time a copy of this program opens them for writing.

namespace qv::platform::sqlite {

/// Marked in the file's user_version by the transaction that finishes the
/// layout, so that an open finds a finished layout with one read.
inline constexpr std::int64_t kLayoutVersion = 2;

enum class LayoutState {
    Current,     // ready for reading and writing
    Unmarked,    // the current tables, made before the mark was kept: readable
    Empty,       // a new, empty file: nothing stored yet
    Older,       // the first layout, carried over when the store may write
    Unreadable,  // the file could not be asked (the connection holds why)
};

/// What layout the open file has; `error` says why when it is Unreadable.
LayoutState layoutOf(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error);

/// Makes the current layout in an empty file, or carries an older one over;
/// false, with the reason in `error`, when that failed.
bool prepareLayout(const SqliteFunctions& sqlite, sqlite3* db, DatabaseError& error);

}  // namespace qv::platform::sqlite
