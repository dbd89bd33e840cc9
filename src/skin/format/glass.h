#pragma once

#include <cstdint>

#include "skin/format/colour.h"

namespace qv::skin {

/// The most the menu and the windows may be made see-through, in percent:
/// beyond it their text no longer reads.
inline constexpr std::int32_t kMaxMenuTransparency = 90;
inline constexpr std::int32_t kMaxWindowTransparency = 80;

/// The glass switch and its settings, as the engine's two glass calls leave
/// them.
struct Glass {
    bool on = false;
    std::int32_t transparency = 0;
    std::int32_t tintHue = 0;
    std::int32_t tintStrength = 0;
    std::int32_t frost = 0;
    bool menus = false;

    /// The settings of the adjusting call, clamped; the switch stays as it is.
    void adjust(std::int32_t windowTransparency, std::int32_t hue, std::int32_t strength, std::int32_t frosting,
                std::int32_t menuGlass);
};

/// What the engine does to every colour: the shift, then the glass's tint
/// and frost while the glass is on.
ColourTransform colourTransformFor(const HsvShift& shift, const Glass& glass);

}  // namespace qv::skin
