#include "platform/process_rights.h"

// A Windows program runs with the rights of whoever started it: elevation is
// that user's own choice, through the system's consent prompt, never a right
// the program file carries for a caller who lacks it.

namespace qv::platform {

bool startedWithRaisedRights() { return false; }

}  // namespace qv::platform
