#pragma once

#include <cstdint>

// The engine's five operations, as the exports call them (see
// skin/engine/skinh.h for what each argument means). Every operation
// returns at once: windows are only told to repaint.

namespace qv::skin::engine {

void attach();
void adjustHsv(std::int32_t hue, std::int32_t saturation, std::int32_t value);
void setMenuTransparency(std::int32_t transparency);
void setGlass(std::int32_t on);
void adjustGlass(std::int32_t transparency, std::int32_t tintHue, std::int32_t tintStrength, std::int32_t frost,
                 std::int32_t menuGlass);

}  // namespace qv::skin::engine
