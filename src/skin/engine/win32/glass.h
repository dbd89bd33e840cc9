#pragma once

#include "skin/engine/win32/windows_api.h"

// The desktop window manager's glass, through dwmapi.dll loaded at run time
// from the system folder: systems without it (and Wine, whose manager does
// not compose) start the engine all the same, and the glass is then only the
// tint and frost of the skin's colours.
//
// The glass is the blur behind a window (DwmEnableBlurBehindWindow), seen
// through the window's transparency. The frame is not extended into the
// client area (DwmExtendFrameIntoClientArea): GDI writes no alpha, so
// everything the program draws there, its text included, would turn to
// glass.

namespace qv::skin::engine {

/// Switches the blur behind `window` on or off; false when the manager is
/// missing, does not compose, or refuses.
bool enableBlurBehind(HWND window, bool on);

}  // namespace qv::skin::engine
