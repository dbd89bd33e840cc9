#pragma once

#include "skin/engine/win32/windows_api.h"

// With the themed common controls (a program whose manifest asks for
// version 6 of comctl32), group boxes, check boxes and radio buttons draw
// their captions in the theme's text colour, whatever the parent answers to
// WM_CTLCOLORSTATIC: dark text on a dark skin. While the engine has a look,
// those controls are drawn without the theme (SetWindowTheme with a name no
// theme has, uxtheme.dll loaded at run time), as the system's own controls are,
// so that their text takes the skin's colour; they get the theme back when
// the plain look returns. Controls without a theme are not changed by it.

namespace qv::skin::engine {

/// Takes the theme off `window`'s caption while `skinned`, or gives it
/// back; nothing for other windows.
void followLookWithThemedText(HWND window, bool skinned);

}  // namespace qv::skin::engine
