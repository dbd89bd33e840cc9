#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/win32/windows_api.h"

// Files the program writes by a fixed name (the skin file, the engine):
// never through a reparse point (a symbolic link or a junction), never
// anything but a regular file, and written whole or not at all.

namespace qv::platform::win32 {

using Block = std::span<const std::uint8_t>;

/// Makes `folder` and the folders above it that are missing. 0, or the
/// system's error code of the step that failed (ERROR_DIRECTORY where a
/// file stands in the way).
DWORD makeFolders(const std::wstring& folder);

/// Replaces the file at `path` by one holding `blocks` in order, through a
/// temporary file in the same folder moved over it: readers see the old
/// file or the new one, and a failed write leaves the old file as it was.
/// A reparse point at `path` is replaced itself, never followed; a folder
/// or a device stays and fails the write, and so does a file another
/// program holds open without letting it be replaced. 0, or the system's
/// error code of the step that failed (ERROR_ACCESS_DENIED where the folder
/// may not be written).
DWORD replaceFile(const std::wstring& path, std::span<const Block> blocks);

/// The folder part of `path` (up to the last separator); empty for none.
std::wstring parentFolder(const std::wstring& path);

}  // namespace qv::platform::win32
