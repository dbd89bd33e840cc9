#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

// Files the program reads and writes by a fixed name (the skin file, the
// engine, the autostart entry): never through a symbolic link, never
// anything but a regular file, and written whole or not at all.

namespace qv::platform::safefile {

using Block = std::span<const std::uint8_t>;

/// What a write does when another program holds the present file locked.
enum class WhenLocked { Refuse, Replace };

/// Temporary files older than this, left by a writer that was killed, are
/// cleared by the next write of the same file.
inline constexpr std::chrono::minutes kStaleTemporaryAge{1};

/// Replaces the file at `path` by one holding `blocks` in order (mode
/// `mode`), through a temporary file in the same folder renamed over it:
/// readers see the old file or the new one, never half of one, and a failed
/// write leaves the old file as it was. A symbolic link, named pipe or socket
/// at `path` is replaced, not followed or opened; a folder or a device stays
/// and fails the write (EISDIR, ENODEV). Returns 0 or the errno of the step
/// that failed; EBUSY when the present file is locked and `whenLocked` says
/// Refuse.
int replaceFile(const std::string& path, std::span<const Block> blocks, mode_t mode, WhenLocked whenLocked);

/// The contents of the regular file at `path`, at most `limit` bytes.
struct ReadFile {
    std::string bytes;
    int error = 0;  // ELOOP for a symbolic link, EINVAL for anything but a regular file
};
/// Reads without following a symbolic link and without ever waiting on a
/// pipe or a device: only a regular file is read.
ReadFile readRegularFile(const std::string& path, std::size_t limit);

}  // namespace qv::platform::safefile
