/*
 * Wraps the engine library's exported calls behind SkinEngine. The table names each function under
 * the library name. Each BoundSkinEngine method asks the binder for its function by its
 * EngineFunction value and calls it only when a function comes back, so an unbound function makes
 * that call do nothing.
 */
#include "skin/skin_engine.h"

#include "skin/engine/skinh.h"
#include "skin/skin_texts.h"

namespace qv::skin {
namespace {

constexpr TextView kEngine = texts::kEngineLibrary;
constexpr TextView kUseFile = "QuorvelSkin_UseFile";
// Entries must stay in the order of EngineFunction, whose values index this table for the binder.
constexpr std::array<platform::NamedFunction, 5> kEngineFunctions = {{
    {kEngine, "SkinH_Attach"},
    {kEngine, "SkinH_AdjustHSV"},
    {kEngine, "SkinH_SetMenuAlpha"},
    {kEngine, "SkinH_SetAero"},
    {kEngine, "SkinH_AdjustAero"},
}};

}  // namespace

std::span<const platform::NamedFunction> engineFunctionTable() { return kEngineFunctions; }

void BoundSkinEngine::attach(const std::string& skinFile) {
    const auto attach = m_binder.function<SkinH_AttachFn>(EngineFunction::SkinH_Attach);
    if (!attach) return;
    // The optional companion is looked up beside SkinH_Attach and handed the path before attach(),
    // so the engine already knows its skin file when it attaches. Without the companion, only
    // attach() is called.
    if (void* use = m_binder.companion(EngineFunction::SkinH_Attach, kUseFile)) {
        reinterpret_cast<QuorvelSkin_UseFileFn>(use)(skinFile.c_str());
    }
    attach();
}

void BoundSkinEngine::adjustHsv(std::int32_t hue, std::int32_t saturation, std::int32_t value) {
    if (auto f = m_binder.function<SkinH_AdjustHSVFn>(EngineFunction::SkinH_AdjustHSV)) f(hue, saturation, value);
}

void BoundSkinEngine::setMenuAlpha(std::int32_t alpha) {
    if (auto f = m_binder.function<SkinH_SetMenuAlphaFn>(EngineFunction::SkinH_SetMenuAlpha)) f(alpha);
}

void BoundSkinEngine::setAero(std::int32_t on) {
    if (auto f = m_binder.function<SkinH_SetAeroFn>(EngineFunction::SkinH_SetAero)) f(on);
}

void BoundSkinEngine::adjustAero(const AeroArguments& a) {
    if (auto f = m_binder.function<SkinH_AdjustAeroFn>(EngineFunction::SkinH_AdjustAero)) {
        // The nine values are passed in array order, so index i is argument i of the call.
        f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    }
}

}  // namespace qv::skin
