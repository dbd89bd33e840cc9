// The five calls of our engine as the library JiaH.dll exports them: under
// their plain names (JiaH.def), with the called function removing its
// arguments (QV_SKIN_CALL, __stdcall), every result 0. Nothing unwinds into
// the caller: a failure inside leaves the look as it was.

#include "skin/engine/skinh.h"
#include "skin/engine/win32/engine.h"

namespace {

template <class Operation>
std::int32_t guarded(Operation operation) noexcept {
    try {
        operation();
    } catch (...) {
    }
    return 0;
}

}  // namespace

extern "C" {

std::int32_t QV_SKIN_CALL SkinH_Attach() {
    return guarded([] { qv::skin::engine::attach(); });
}

std::int32_t QV_SKIN_CALL SkinH_AdjustHSV(std::int32_t hue, std::int32_t saturation, std::int32_t value) {
    return guarded([=] { qv::skin::engine::adjustHsv(hue, saturation, value); });
}

std::int32_t QV_SKIN_CALL SkinH_SetMenuAlpha(std::int32_t transparency) {
    return guarded([=] { qv::skin::engine::setMenuTransparency(transparency); });
}

std::int32_t QV_SKIN_CALL SkinH_SetAero(std::int32_t on) {
    return guarded([=] { qv::skin::engine::setGlass(on); });
}

std::int32_t QV_SKIN_CALL SkinH_AdjustAero(std::int32_t transparency, std::int32_t tintHue,
                                           std::int32_t tintStrength, std::int32_t frost, std::int32_t,
                                           std::int32_t, std::int32_t menuGlass, std::int32_t, std::int32_t) {
    return guarded([=] { qv::skin::engine::adjustGlass(transparency, tintHue, tintStrength, frost, menuGlass); });
}

}  // extern "C"
