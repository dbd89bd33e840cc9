#pragma once

#include <filesystem>
#include <string>

#include "platform/process_rights.h"

// Where the user's own folders are, and whether the environment may say so.
// A process started with raised rights (setuid, setgid or file capabilities:
// the kernel marks it AT_SECURE) and root running with a HOME that is not
// its own (as `sudo -E` leaves it) both have an environment chosen by
// someone else: the folders it names are not theirs to load code or skins
// from, nor to write settings into.

namespace qv::platform {

enum class EnvironmentTrust { Trusted, Untrusted };

/// Who may choose the process's folders through its environment.
EnvironmentTrust environmentTrust();

/// A variable of the environment, empty when it is unset, empty or the
/// environment is not trusted.
std::string trustedVariable(const char* name);

/// The user's home folder: $HOME when it is an absolute path in a trusted
/// environment, else the password entry's folder of the effective user,
/// else "/".
std::filesystem::path homeFolder();

}  // namespace qv::platform
