/*
 * Holds the glass settings clamped to their ranges, and builds the colour transform with the glass
 * tint and frost only while the glass is on.
 */
#include "skin/format/glass.h"

#include <algorithm>

namespace qv::skin {

void Glass::adjust(std::int32_t windowTransparency, std::int32_t hue, std::int32_t strength, std::int32_t frosting,
                   std::int32_t menuGlass) {
    // Each setting is held to its range; for example, a strength of 150 becomes 100.
    transparency = std::clamp(windowTransparency, 0, kMaxWindowTransparency);
    tintHue = hue;
    tintStrength = std::clamp(strength, 0, 100);
    frost = std::clamp(frosting, 0, 100);
    // Only the value 1 turns menu glass on; any other value turns it off.
    menus = menuGlass == 1;
}

ColourTransform colourTransformFor(const HsvShift& shift, const Glass& glass) {
    ColourTransform transform;
    transform.shift = shift;
    // With the glass off the transform carries only the shift, and tint and frost keep their
    // defaults.
    if (!glass.on) return transform;
    transform.tint = hueColour(glass.tintHue);
    transform.tintPercent = glass.tintStrength;
    transform.frostPercent = glass.frost;
    return transform;
}

}  // namespace qv::skin
