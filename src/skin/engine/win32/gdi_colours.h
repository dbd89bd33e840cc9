#pragma once

#include <optional>

#include "skin/engine/win32/windows_api.h"
#include "skin/format/skin_file.h"

// Colours between the skin's form and GDI's, and the colours of brushes.

namespace qv::skin::engine {

inline COLORREF toColorRef(Rgba colour) { return RGB(colour.r, colour.g, colour.b); }

inline Rgba fromColorRef(COLORREF colour) {
    return Rgba{GetRValue(colour), GetGValue(colour), GetBValue(colour), 255};
}

inline Rgba systemColour(int index) { return fromColorRef(::GetSysColor(index)); }

/// The colour of a solid brush; nothing for a hatched, patterned or hollow
/// brush, or a handle that is no brush.
std::optional<Rgba> solidBrushColour(HBRUSH brush);

/// The colour a window class erases its windows with: its brush's, or the
/// system colour it names (a class may give COLOR_BTNFACE + 1 for a brush).
std::optional<Rgba> classBackgroundColour(HWND window);

}  // namespace qv::skin::engine
