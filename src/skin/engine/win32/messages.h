#pragma once

#include "skin/engine/win32/subclass.h"

namespace qv::skin::engine {

/// What a skinned window does with a message: the skin's colours where the
/// engine has a look, the window's own procedure for everything else.
LRESULT handleMessage(const Message& message);

}  // namespace qv::skin::engine
