#pragma once

#include <filesystem>
#include <string_view>

#include "platform/linux/sqlite_statement.h"
#include "platform/settings_store.h"

// The settings store's failures in the program's terms, and the one line on
// standard error that tells the user each of them.

namespace qv::platform {

/// What the failed call was doing.
enum class StoreAction { Read, Change };

/// A failure of the database, classified by its result code and errno.
StoreFailure failureOfDatabase(const sqlite::DatabaseError& error, const std::filesystem::path& file);

/// A failure of a system call on `file` (errno `error`), classified as far
/// as the errno tells; `kind` where it tells nothing more.
StoreFailure failureOfSystem(int error, const std::filesystem::path& file, StoreFailureKind kind);

/// "<program>: cannot read the settings store FILE: it is corrupt (DETAIL)".
std::string failureLine(const StoreFailure& failure, StoreAction action, std::string_view what);

/// Prints failureLine on standard error, unless this process reported the
/// very same failure last (a start-up that reads a dozen settings from a
/// broken store, or a write that first tried to read, says so once).
void reportFailure(const StoreFailure& failure, StoreAction action, std::string_view what);

}  // namespace qv::platform
