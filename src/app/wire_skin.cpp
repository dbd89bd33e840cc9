#include <memory>
#include <optional>
#include <vector>

#include "app/bound_by_name.h"
#include "app/wiring.h"
#include "registry/registry.h"
#include "skin/skin_engine.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/settings_store.h"
#include "skin/payloads.h"
#include "skin/skin_subsystem.h"

namespace qv {

void wireSkin(Wiring& wiring) {
    using StorePointer = std::unique_ptr<platform::SettingsStore>;
    auto& store = *wiring.own<StorePointer>(platform::openSettingsStore(platform::defaultConfigHome()));
    skin::RegistryNumberReader readNumber = [&store](std::int32_t root, TextView path, std::int32_t fallback) {
        return ReadRegistryNumber(store, root, path, fallback);
    };
    const std::string driveRoot = platform::defaultDriveRoot();
    // A user who may not write the system folder gets the engine and the
    // skin in a folder of their own, where the binder looks last.
    const std::optional<Text> perUserFolder = platform::perUserSystemFolder();
    std::vector<Text> lastFolders;
    if (perUserFolder) lastFolders.push_back(*perUserFolder);
    auto& skins = wiring.own<skin::SkinSubsystem>(
        wiring.application, platform::makeFileSystem(driveRoot),
        BindByName(wiring, skin::engineFunctionTable(), std::move(lastFolders)), skin::BuiltInSkinPayloads(),
        std::move(readNumber), perUserFolder);
    wiring.parts.installSkin = [&skins](TextView moduleName) {
        skins.install(moduleName);
        // The payloads were needed only to write the files out.
        platform::releaseReadOnlyPages(std::as_bytes(skin::BuiltInPayloadRegion()));
    };
}

}  // namespace qv
