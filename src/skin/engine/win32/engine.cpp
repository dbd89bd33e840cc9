#include "skin/engine/win32/engine.h"

#include <algorithm>

#include "skin/engine/win32/engine_state.h"
#include "skin/engine/win32/skin_source.h"
#include "skin/engine/win32/translucency.h"
#include "skin/engine/win32/window_hook.h"
#include "skin/engine/win32/windows_api.h"

namespace qv::skin::engine {
namespace {

// Windows keep the engine's procedures and the thread its hook for as long
// as they live, so the engine must stay loaded even when the program
// releases it: pinned for the rest of the process.
void pinEngine() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&pinEngine), &self);
}

}  // namespace

void attach() {
    pinEngine();
    EngineState& s = state();
    s.skin = readInstalledSkin();
    s.shift = HsvShift{};
    s.menuTransparency = 0;
    s.glass = Glass{};
    s.attached = true;
    hookCurrentThread();
    renewLook();
}

void adjustHsv(std::int32_t hue, std::int32_t saturation, std::int32_t value) {
    state().shift = HsvShift{hue, std::clamp(saturation, -100, 100), std::clamp(value, -100, 100)};
    renewLook();
}

void setMenuTransparency(std::int32_t transparency) {
    state().menuTransparency = std::clamp(transparency, 0, kMaxMenuTransparency);
    if (state().attached) forEachThreadWindow(applyTranslucency);
}

void setGlass(std::int32_t on) {
    state().glass.on = on == 1;
    renewLook();
}

void adjustGlass(std::int32_t transparency, std::int32_t tintHue, std::int32_t tintStrength, std::int32_t frost,
                 std::int32_t menuGlass) {
    state().glass.adjust(transparency, tintHue, tintStrength, frost, menuGlass);
    renewLook();
}

}  // namespace qv::skin::engine
