#include "skin/engine/win32/engine_state.h"

#include <algorithm>

#include "skin/engine/win32/themed_text.h"
#include "skin/engine/win32/translucency.h"
#include "skin/engine/win32/window_hook.h"

namespace qv::skin::engine {
namespace {

// Everything of the window is painted anew: frame, background, children.
// Invalidated only; the thread's message loop paints, so that a call of
// the engine returns at once.
void repaintSoon(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void showLook(HWND window) {
    followLookWithThemedText(window, state().look.has_value());
    applyTranslucency(window);
}

}  // namespace

EngineState& state() {
    static EngineState instance;
    return instance;
}

ColourTransform colourTransform() { return colourTransformFor(state().shift, state().glass); }

std::int32_t menuTransparency() {
    const EngineState& s = state();
    if (s.glass.on && s.glass.menus) return std::max(s.menuTransparency, s.glass.transparency);
    return s.menuTransparency;
}

std::int32_t windowTransparency() {
    const EngineState& s = state();
    return s.glass.on ? s.glass.transparency : 0;
}

void renewLook() {
    EngineState& s = state();
    s.brushes.clear();
    s.look.reset();
    if (s.skin) s.look = makeWindowLook(s.skin->palette, colourTransform());
    if (!s.attached) return;
    forEachThreadWindow(showLook);
    forEachThreadTopLevelWindow(repaintSoon);
}

}  // namespace qv::skin::engine
