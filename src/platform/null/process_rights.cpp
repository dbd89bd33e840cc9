#include "platform/process_rights.h"

// A platform without raised rights.

namespace qv::platform {

bool startedWithRaisedRights() { return false; }

}  // namespace qv::platform
