#pragma once

#include <string>

// Where the running program's file lies, as the kernel names it in
// /proc/self/exe: the bytes the file system holds (UTF-8 in practice).

namespace qv::platform::linux_files {

/// The full path of the running program; empty when the kernel cannot tell.
std::string executableFilePath();

/// The folder of the running program, without a trailing slash ("/" for a
/// program in the root); empty when unknown.
std::string executableDirectory();

}  // namespace qv::platform::linux_files
