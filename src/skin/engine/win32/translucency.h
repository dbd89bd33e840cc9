#pragma once

#include <cstdint>

#include "skin/engine/win32/windows_api.h"

// Menus and windows made see-through, and the glass.
//
// A pop-up menu (a window of class "#32768", created by the thread that
// opens the menu) takes the menu transparency, a top-level window the
// window transparency of the glass, as layered windows (WS_EX_LAYERED with
// SetLayeredWindowAttributes). A window the engine made layered goes back
// when its transparency returns to 0; a window the program made layered
// itself is left as it is. With the glass on, top-level windows also get the
// blur of the desktop window manager behind them where it composes.

namespace qv::skin::engine {

/// The opacity (0..255) of `transparencyPercent` (0..100).
std::uint8_t opacityOf(std::int32_t transparencyPercent);

/// Gives `window` the transparency (and glass) the engine holds now.
void applyTranslucency(HWND window);

}  // namespace qv::skin::engine
