#pragma once

#include <optional>
#include <string>
#include <vector>

#include "skin/format/skin_file.h"

// Where the engine finds skinh.she, and reading it.
//
// The program writes the chosen skin to "C:\WINDOWS\system32\skinh.she" (the
// system folder). Where that write is refused (a standard user may not write
// into the system folder) it writes the same bytes to
// "%LOCALAPPDATA%\Quorvel1.0\system32\skinh.she" instead. Either copy can be
// left over from an earlier run, by the same user or another one, so the
// engine reads the copy written last: that is the skin the program chose
// this time. Of two copies written at the same moment the system folder's
// is read, as the program writes there first.

namespace qv::skin::engine {

/// The places, in the order above: the system folder's file, then the
/// per-user one (when the per-user folder is known).
std::vector<std::wstring> skinFileCandidates();

/// The path among `paths` of the regular file written last; on equal times
/// the earlier in the list. Nothing when none of them is a regular file.
std::optional<std::wstring> newestFile(const std::vector<std::wstring>& paths);

/// The skin in the regular file at `path`; nothing when it is missing, not
/// a file on a disk (a pipe or device could hold the caller up), larger than
/// a skin may be, or not well formed.
std::optional<SkinFile> readSkinFile(const std::wstring& path);

/// The skin the program installed: the newest candidate, read. Nothing (the
/// plain look) when there is none or it is not a skin, even when the older
/// copy is one: the older copy is a choice the program no longer stands by.
std::optional<SkinFile> readInstalledSkin();

}  // namespace qv::skin::engine
