/*
 * Routes each message of a hooked window. WM_CREATE always gets the themed-text and translucency
 * settings after the original procedure runs. While the engine holds a look, control-colour
 * questions, background erases and plain push-button paints use the skin's colours. Every other
 * message goes to the window's original procedure. The look and the brush cache come from the
 * single engine state.
 */
#include "skin/engine/win32/messages.h"

#include "skin/engine/win32/control_colours.h"
#include "skin/engine/win32/engine_state.h"
#include "skin/engine/win32/push_button.h"
#include "skin/engine/win32/themed_text.h"
#include "skin/engine/win32/translucency.h"
#include "skin/engine/win32/window_class.h"

namespace qv::skin::engine {
namespace {

bool isControlColourQuestion(UINT id) {
    switch (id) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return true;
        default:
            return false;
    }
}

// Messages on which the system's button paints itself at once (or asks
// for a paint that would come before ours): the engine's face goes back on
// right after.
bool changesButtonLook(UINT id) {
    switch (id) {
        case BM_SETSTATE:
        case BM_SETSTYLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_SETTEXT:
        case WM_UPDATEUISTATE:
            return true;
        default:
            return false;
    }
}

LRESULT afterCreation(const Message& m) {
    const LRESULT result = callOriginal(m);
    // A result of -1 from WM_CREATE means creation failed, so nothing is set up for the window.
    if (result == -1) return result;
    followLookWithThemedText(m.window, state().look.has_value());
    applyTranslucency(m.window);
    return result;
}

LRESULT handleSkinned(const Message& m, const WindowLook& look, BrushCache& brushes) {
    if (isControlColourQuestion(m.id)) return answerControlColour(m, look, brushes);
    // This falls through when the class has no neutral erase colour or no brush can be made, and
    // the original procedure then erases.
    if (m.id == WM_ERASEBKGND && eraseWithFace(m, look, brushes)) return 1;
    if ((m.id == WM_PAINT || m.id == WM_PRINTCLIENT) && isPlainPushButton(m.window)) {
        paintPushButton(m, look);
        return 0;
    }
    if (changesButtonLook(m.id) && isPlainPushButton(m.window)) {
        const LRESULT result = callOriginal(m);
        ::RedrawWindow(m.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return result;
    }
    return callOriginal(m);
}

}  // namespace

LRESULT handleMessage(const Message& m) {
    if (m.id == WM_CREATE) return afterCreation(m);
    EngineState& s = state();
    if (!s.look) return callOriginal(m);
    return handleSkinned(m, *s.look, s.brushes);
}

}  // namespace qv::skin::engine
