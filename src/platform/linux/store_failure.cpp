/*
 * Turns errno values and SQLite result codes into the store's failure kinds, and prints each new
 * failure as one line on stderr. failureOfDatabase and failureOfSystem build a StoreFailure from a
 * database or system error. reportFailure formats it through failureLine, and skips a failure
 * equal in kind, file and detail to the last one printed. That record is shared by every store in
 * the process and guarded by a mutex.
 */
#include "platform/linux/store_failure.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace qv::platform {
namespace {

// An extended result code keeps its primary code in the low 8 bits: SQLITE_IOERR_WRITE (778) &
// 0xFF gives SQLITE_IOERR (10).
constexpr int kPrimaryCode = 0xFF;

// errno values with no case here, including 0, fall to `otherwise`, which the caller picks.
StoreFailureKind kindOfErrno(int error, StoreFailureKind otherwise) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return StoreFailureKind::DiskFull;
        case EROFS:
        case EACCES:
        case EPERM: return StoreFailureKind::ReadOnly;
        case ELOOP:
        case EISDIR:
        case ENXIO: return StoreFailureKind::NotAFile;
        default: return otherwise;
    }
}

// Errors that name a system call are told apart by errno. Example: SQLITE_IOERR_WRITE with ENOSPC
// gives DiskFull; with errno 0 it gives Other.
StoreFailureKind kindOfCode(int code, int systemError) {
    switch (code & kPrimaryCode) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return StoreFailureKind::Corrupt;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return StoreFailureKind::Locked;
        case SQLITE_READONLY: return StoreFailureKind::ReadOnly;
        case SQLITE_FULL: return StoreFailureKind::DiskFull;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: return kindOfErrno(systemError, StoreFailureKind::CannotOpen);
        case SQLITE_IOERR: return kindOfErrno(systemError, StoreFailureKind::Other);
        default: return StoreFailureKind::Other;
    }
}

// Other, and any value outside the switch, falls to the general reason.
std::string_view why(StoreFailureKind kind) {
    switch (kind) {
        case StoreFailureKind::None: return "no failure";
        case StoreFailureKind::InvalidName: return "the name is beyond the store's bounds";
        case StoreFailureKind::Unavailable: return "the database library cannot be loaded";
        case StoreFailureKind::NotAFile: return "it is not a regular file";
        case StoreFailureKind::CannotOpen: return "it cannot be opened";
        case StoreFailureKind::Corrupt: return "it is corrupt or not a settings store";
        case StoreFailureKind::Locked: return "another program holds it locked";
        case StoreFailureKind::ReadOnly: return "it is read-only";
        case StoreFailureKind::DiskFull: return "the disk is full";
        case StoreFailureKind::Other: break;
    }
    return "it failed";
}

}  // namespace

// A known system error is added to the detail, giving "<message>: <strerror text>".
StoreFailure failureOfDatabase(const sqlite::DatabaseError& error, const std::filesystem::path& file) {
    std::string detail = error.message;
    if (error.systemError != 0) detail += std::string(": ") + std::strerror(error.systemError);
    return {kindOfCode(error.code, error.systemError), file.string(), std::move(detail)};
}

StoreFailure failureOfSystem(int error, const std::filesystem::path& file, StoreFailureKind kind) {
    return {kindOfErrno(error, kind), file.string(), std::strerror(error)};
}

std::string failureLine(const StoreFailure& failure, StoreAction action, std::string_view what) {
    std::string line = program_invocation_short_name;
    line += action == StoreAction::Read ? ": cannot read " : ": cannot change ";
    line.append(what).append(" ").append(failure.file).append(": ").append(why(failure.kind));
    if (!failure.detail.empty()) line.append(" (").append(failure.detail).append(")");
    for (char& c : line) {
        if (c == '\n') c = ' ';  // one line, whatever the detail holds
    }
    return line;
}

// The comparison leaves out the action, so the same failure met while reading and then while
// changing prints once.
void reportFailure(const StoreFailure& failure, StoreAction action, std::string_view what) {
    struct LastReport {
        std::mutex mutex;
        StoreFailure failure;
    };
    // Never destroyed, so that a store released during exit still reports.
    static auto* last = new LastReport;
    const std::lock_guard lock(last->mutex);
    const StoreFailure& before = last->failure;
    if (failure.kind == before.kind && failure.file == before.file && failure.detail == before.detail) return;
    std::fprintf(stderr, "%s\n", failureLine(failure, action, what).c_str());
    last->failure = failure;
}

}  // namespace qv::platform
