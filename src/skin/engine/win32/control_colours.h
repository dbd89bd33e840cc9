#pragma once

#include "skin/engine/win32/brush_cache.h"
#include "skin/engine/win32/subclass.h"
#include "skin/format/faces.h"

// The skin's colours for controls that ask their parent for them, and for
// window backgrounds.
//
// The contract with the window program. A control asks its parent for its
// background with WM_CTLCOLORSTATIC (WM_CTLCOLOREDIT for an edit box,
// WM_CTLCOLORBTN for a push button, WM_CTLCOLORDLG for a dialog): wParam is
// the control's HDC, lParam the control's HWND, and it fills its background
// with the brush that comes back. The program's own controls (its
// custom-drawn labels and group boxes) ask the same way. The parent's own
// answer, as if there were no engine, is the background the program means
// for that control: the button face (DefWindowProc's answer), or a colour
// of its own (RGB(236,236,236) for the two group boxes around the chart and
// the figures).
//
// The engine lets the parent answer first, then carries that answer over
// into the skin, keeping what the program meant: the button face becomes
// the skin's face; a neutral colour lighter or darker than the button face
// becomes the skin's face made lighter or darker by as much (at least
// kMinFaceStep, so that it stays distinct in every skin); a colour of its
// own (not neutral), a hollow or patterned brush stays the program's. Edit
// boxes and lists go the same way from the system's window colour to the
// skin's edit colour. The text colour in the HDC becomes the skin's when the
// parent left the system's default text colour there; a control that draws
// in a colour of its own sets it after the answer and keeps it, one that
// draws in the default colour takes GetTextColor() from the HDC as the
// answer left it. The HDC's background colour (for opaque text) is the
// background's.

namespace qv::skin::engine {

/// The answer to a WM_CTLCOLOR* question, in the skin's colours.
LRESULT answerControlColour(const Message& message, const WindowLook& look, BrushCache& brushes);

/// Erases the window's background (WM_ERASEBKGND) with the skin's face
/// when its class erases with a neutral colour; false for any other window,
/// which then erases as it always does.
bool eraseWithFace(const Message& message, const WindowLook& look, BrushCache& brushes);

}  // namespace qv::skin::engine
