/*
 * Makes menus and top-level windows see-through through the layered style, and switches the glass
 * blur. The MadeLayered and GlassOn marks record what the engine changed, so it can undo only its
 * own changes.
 */
#include "skin/engine/win32/translucency.h"

#include <algorithm>

#include "skin/engine/win32/engine_state.h"
#include "skin/engine/win32/glass.h"
#include "skin/engine/win32/subclass.h"
#include "skin/engine/win32/window_class.h"

namespace qv::skin::engine {
namespace {

void setLayered(HWND window, std::int32_t transparency) {
    const LONG extended = ::GetWindowLongW(window, GWL_EXSTYLE);
    const bool ours = hasMark(window, Mark::MadeLayered);
    // At 0 or below only a layered style the engine added itself is taken away.
    if (transparency <= 0) {
        if (!ours) return;
        ::SetWindowLongW(window, GWL_EXSTYLE, extended & ~WS_EX_LAYERED);
        setMark(window, Mark::MadeLayered, false);
        return;
    }
    if (!(extended & WS_EX_LAYERED)) {
        ::SetWindowLongW(window, GWL_EXSTYLE, extended | WS_EX_LAYERED);
        setMark(window, Mark::MadeLayered, true);
    } else if (!ours) {
        return;  // layered by the program, for reasons of its own
    }
    ::SetLayeredWindowAttributes(window, 0, opacityOf(transparency), LWA_ALPHA);
}

// Needs no call when the mark already shows the wanted state; a failed blur leaves the mark
// unchanged so that the next call tries again.
void setGlass(HWND window, bool on) {
    if (on == hasMark(window, Mark::GlassOn)) return;
    if (!enableBlurBehind(window, on)) return;
    setMark(window, Mark::GlassOn, on);
}

}  // namespace

// Rounded to the nearest step: 30% gives (255*70+50)/100 = 179, 0% gives 255 and 100% gives 0.
std::uint8_t opacityOf(std::int32_t transparencyPercent) {
    const std::int32_t percent = std::clamp(transparencyPercent, 0, 100);
    return static_cast<std::uint8_t>((255 * (100 - percent) + 50) / 100);
}

void applyTranslucency(HWND window) {
    if (isMenuWindow(window)) {
        setLayered(window, menuTransparency());
        return;
    }
    if (!isTopLevelWindow(window)) return;
    setLayered(window, windowTransparency());
    // Only top-level windows get glass; menus have already returned above.
    setGlass(window, state().glass.on);
}

}  // namespace qv::skin::engine
