#include "skin/skin_installer.h"

#include <array>

#include "core/conversions.h"
#include "skin/skin_texts.h"

namespace qv::skin {
namespace {

std::int32_t readSetting(SkinServices& services, TextView valueName, std::int32_t fallback) {
    if (!services.readNumber) return fallback;
    return services.readNumber(kCurrentUserRoot, SkinSettingPath(services.state.SkinModuleName, valueName),
                               fallback);
}

std::int32_t readSkinId(SkinServices& services) {
    return readSetting(services, texts::kSkinId, kDefaultSkinId);
}

bool writeBytes(SkinServices& services, TextView path, Bytes bytes) {
    const std::array<platform::ByteSpan, 1> blocks{bytes};
    return services.files.WriteFileBytes(path, blocks);
}

/// `name` in the per-user folder; none without one.
std::optional<Text> perUserPath(const SkinServices& services, TextView name) {
    if (!services.perUserFolder) return std::nullopt;
    return ConcatText({*services.perUserFolder, "\\", name});
}

// Only where nothing stands at the library's name: whatever does (an engine
// of another make, a folder) is never replaced, in either folder.
void installLibrary(SkinServices& services) {
    if (services.files.FileExists(texts::kLibraryPath)) return;
    if (writeBytes(services, texts::kLibraryPath, services.payloads.library())) return;
    const auto perUser = perUserPath(services, texts::kEngineLibrary);
    if (!perUser || services.files.FileExists(*perUser)) return;
    (void)writeBytes(services, *perUser, services.payloads.library());  // a failed write has no effect
}

/// Writes the chosen skin and gives the path it went to; the system
/// folder's path when it went nowhere (an id without a skin file leaves the
/// file as it was).
Text installSkinFile(SkinServices& services) {
    const Text systemPath(texts::kSkinFilePath);
    const auto skin = services.payloads.skinFile(readSkinId(services));
    if (!skin || writeBytes(services, systemPath, *skin)) return systemPath;
    const auto perUser = perUserPath(services, texts::kSkinFileName);
    if (perUser && writeBytes(services, *perUser, *skin)) return *perUser;
    return systemPath;
}

}  // namespace

Text SkinSettingPath(TextView moduleName, TextView valueName) {
    return ConcatText({texts::kSettingsRoot, moduleName, "\\", valueName});
}

void InstallSkin(TextView moduleName, SkinServices& services) {
    services.state.SkinModuleName = Text(moduleName);
    if (readSkinId(services) < 1) return;
    installLibrary(services);
    const Text skinPath = installSkinFile(services);
    // The engine reads the skin where it was just written, wherever the
    // engine itself was loaded from.
    services.engine.attach(services.files.localPath(skinPath));
    ApplySkinSettings(services);
}

void ApplySkinSettings(SkinServices& services) {
    std::array<std::int32_t, 7> glass{};
    if (readSkinId(services) < 1) return;
    const std::int32_t hue = readSetting(services, texts::kHue, 0);
    const std::int32_t saturation = readSetting(services, texts::kSaturation, 0);
    const std::int32_t value = readSetting(services, texts::kValue, 0);
    services.engine.adjustHsv(hue, saturation, value);
    services.engine.setMenuAlpha(readSetting(services, texts::kMenuAlpha, 0));
    const std::int32_t aero = readSetting(services, texts::kAeroSwitch, kDefaultAeroSwitch);
    if (aero != 1) return;
    services.engine.setAero(aero);
    for (std::size_t i = 0; i < glass.size(); ++i) glass[i] = readSetting(services, texts::kAeroValues[i], 0);
    services.engine.adjustAero({glass[0], glass[1], glass[2], glass[3], 0, 0, glass[4], glass[5], glass[6]});
}

}  // namespace qv::skin
