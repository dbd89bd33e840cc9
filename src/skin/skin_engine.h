#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/libraries.h"
#include "runtime/binder.h"

namespace qv::skin {

/// The nine arguments of the glass adjustment, in call order.
using AeroArguments = std::array<std::int32_t, 9>;

/// The five calls the program makes into the skin engine; results unused.
class SkinEngine {
public:
    virtual ~SkinEngine() = default;
    /// Attaches the engine with the skin in `skinFile` (a local path; empty:
    /// none), the file the program has just written.
    virtual void attach(const std::string& skinFile) = 0;
    virtual void adjustHsv(std::int32_t hue, std::int32_t saturation, std::int32_t value) = 0;
    virtual void setMenuAlpha(std::int32_t alpha) = 0;
    virtual void setAero(std::int32_t on) = 0;
    virtual void adjustAero(const AeroArguments& arguments) = 0;
};

/// The engine's functions, in the order of their table.
enum class EngineFunction : std::size_t {
    SkinH_Attach,
    SkinH_AdjustHSV,
    SkinH_SetMenuAlpha,
    SkinH_SetAero,
    SkinH_AdjustAero,
};

/// The engine's five functions, each in "JiaH.dll", for the binder.
std::span<const platform::NamedFunction> engineFunctionTable();

/// The engine reached through a binder of engineFunctionTable(): each call
/// binds its function at its first use (a missing library or function is the
/// binder's fatal error).
class BoundSkinEngine final : public SkinEngine {
public:
    explicit BoundSkinEngine(runtime::ExternalFunctionBinder& binder) : m_binder(binder) {}
    /// Our engine is told the skin file first (QuorvelSkin_UseFile); an
    /// engine without that call reads the skin beside itself.
    void attach(const std::string& skinFile) override;
    void adjustHsv(std::int32_t hue, std::int32_t saturation, std::int32_t value) override;
    void setMenuAlpha(std::int32_t alpha) override;
    void setAero(std::int32_t on) override;
    void adjustAero(const AeroArguments& arguments) override;

private:
    runtime::ExternalFunctionBinder& m_binder;
};

}  // namespace qv::skin
