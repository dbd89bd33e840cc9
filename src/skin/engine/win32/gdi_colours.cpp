/*
 * Reads the colour GDI would paint with, from a brush handle or from a window class's background,
 * and gives nothing where no single solid colour applies.
 */
#include "skin/engine/win32/gdi_colours.h"

namespace qv::skin::engine {

std::optional<Rgba> solidBrushColour(HBRUSH brush) {
    if (!brush) return std::nullopt;
    LOGBRUSH description{};
    // GetObjectW returns the number of bytes it copied, so any count short of a full LOGBRUSH
    // means the handle is not a brush.
    if (::GetObjectW(brush, sizeof description, &description) != sizeof description) return std::nullopt;
    if (description.lbStyle != BS_SOLID) return std::nullopt;
    return fromColorRef(description.lbColor);
}

std::optional<Rgba> classBackgroundColour(HWND window) {
    const ULONG_PTR background = ::GetClassLongPtrW(window, GCLP_HBRBACKGROUND);
    if (background == 0) return std::nullopt;
    // Values up to the last system colour index + 1 name a system colour.
    if (background <= COLOR_MENUBAR + 1) return systemColour(static_cast<int>(background) - 1);
    return solidBrushColour(reinterpret_cast<HBRUSH>(background));
}

}  // namespace qv::skin::engine
