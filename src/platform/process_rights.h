#pragma once

// The rights a program was started with.

namespace qv::platform {

/// Whether this process was started with rights its caller lacks (setuid,
/// setgid or capabilities given to the program file). A program that loads
/// plugins, libraries or skins, or reads its environment, must never run
/// so: the caller chose all of those.
bool startedWithRaisedRights();

}  // namespace qv::platform
