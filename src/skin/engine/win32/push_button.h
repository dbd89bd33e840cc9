#pragma once

#include "skin/engine/win32/subclass.h"
#include "skin/format/faces.h"

namespace qv::skin::engine {

/// Paints a plain push button in the skin's colours, for WM_PAINT (into
/// the window) or WM_PRINTCLIENT (into the HDC in wParam): a face running
/// from the skin's lighter button colour at the top to its button colour,
/// an outline (two lines for the default button), the text in the button's
/// font, pressed (a darker face, the text a pixel down and right),
/// disabled (muted text) and focused (the dotted rectangle) as the system
/// shows them.
void paintPushButton(const Message& message, const WindowLook& look);

}  // namespace qv::skin::engine
