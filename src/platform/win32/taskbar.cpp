#include "platform/taskbar.h"

// On Windows a window is kept off the taskbar by its owner (a hidden tool
// window), which the Win32 front end gives it; nothing is asked of the
// desktop later.

namespace qv::platform {

bool keepOffTaskbar(std::uint64_t) { return false; }

}  // namespace qv::platform
