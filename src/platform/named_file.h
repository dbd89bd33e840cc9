#pragma once

#include <string>
#include <string_view>

// A file the user names by its path (UTF-8, as typed) and the program
// rewrites again and again, for others to read: the metrics file. Written
// through a temporary file in the same folder renamed over it, so that a
// reader sees the old file or the new one, never half of one.

namespace qv::platform {

/// Whether a write went through, and the system's reason when not.
struct NamedFileWrite {
    bool written = false;
    std::string reason;  // empty when written
};

/// Replaces the file at `path` by one holding `bytes`, readable by everyone
/// (others collect it). Never follows a symbolic link: a link at `path` is
/// replaced by the file, its target left alone. A folder or a device at
/// `path` stays and fails the write.
NamedFileWrite replaceNamedFile(const std::string& path, std::string_view bytes);

}  // namespace qv::platform
