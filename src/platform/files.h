#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/text.h"

// Files addressed by Windows path texts ("C:\WINDOWS\system32\skinh.she").
// Off Windows the drive "C:\" is a per-user directory; the texts themselves
// stay as the program writes them.

namespace qv::platform {

using ByteSpan = std::span<const std::uint8_t>;

class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// True when anything, file or directory, exists under `path`.
    virtual bool FileExists(TextView path) const = 0;
    /// Replaces `path` by a file holding the blocks in order, whole or not at
    /// all: readers see the old file or the new one, and a failed write
    /// leaves the old file as it was. A symbolic link or pipe at `path` is
    /// replaced, never followed or opened; a directory or device stays and
    /// fails the write, and so does a file another program holds locked. False
    /// for an empty path and for any failure (reported on standard error with
    /// the system's reason).
    virtual bool WriteFileBytes(TextView path, std::span<const ByteSpan> blocks) const = 0;
    /// The local path (UTF-8) that `path` stands for, spelled as on disk
    /// where it already exists; empty when it stands for nothing here (an
    /// empty path, or a drive path without a drive). Writing creates its
    /// missing directories.
    virtual std::string localPath(TextView path) const = 0;
};

/// The directory that stands for drive "C:\": $QUORVEL_DRIVE_C when set, else
/// $XDG_DATA_HOME/Quorvel1.0/drive_c, else ~/.local/share/Quorvel1.0/drive_c
/// (the home folder as the settings store finds it). Where the environment
/// is someone else's choice (root with another user's HOME) only the last is
/// used, under the user's own home; a process started with raised rights
/// has no drive at all (empty).
std::string defaultDriveRoot();

/// The file system with drive "C:\" at `driveRoot` (a local UTF-8 directory,
/// created when first written into; empty: no drive, so drive paths name
/// nothing). Drive letters match case-insensitively,
/// and so does every part of a path that already exists on disk; backslashes
/// become slashes. Other drive letters live next to it as drive_<letter>.
std::unique_ptr<FileSystem> makeFileSystem(std::string driveRoot);

/// Where the program keeps its own copies of what it writes into the system
/// folder "C:\WINDOWS\system32" when that write is refused (a standard user
/// on Windows may not write there): a folder of the user's, as a path text
/// of this file system without a trailing separator. On Windows
/// "%LOCALAPPDATA%\Quorvel1.0\system32". None where the system folder is
/// the user's own already (Linux, whose drive "C:\" is per user; the null
/// layer), and none where the user's folder has no GBK spelling.
std::optional<Text> perUserSystemFolder();

}  // namespace qv::platform
