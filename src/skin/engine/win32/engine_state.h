#pragma once

#include <cstdint>
#include <optional>

#include "skin/engine/win32/brush_cache.h"
#include "skin/format/colour.h"
#include "skin/format/faces.h"
#include "skin/format/glass.h"
#include "skin/format/skin_file.h"

// What the engine was told, and the look it paints with. One per process:
// the program calls the engine from its window thread, and the windows the
// engine skins belong to that thread (the hook is the thread's own).

namespace qv::skin::engine {

struct EngineState {
    bool attached = false;
    std::optional<SkinFile> skin;
    HsvShift shift;
    std::int32_t menuTransparency = 0;
    Glass glass;
    /// Nothing while there is no skin: every window keeps the plain look.
    std::optional<WindowLook> look;
    BrushCache brushes;
};

EngineState& state();

/// The shift, tint and frost every colour of the skin goes through now.
ColourTransform colourTransform();

/// The transparency of menus and of top-level windows now, in percent.
std::int32_t menuTransparency();
std::int32_t windowTransparency();

/// Makes the look anew from the skin and the transform (the brushes of the
/// old look go) and has every window of the thread show it.
void renewLook();

}  // namespace qv::skin::engine
