#include <array>
#include <string>

#include "platform/resources.h"
#include "skin/payloads.h"

// The payloads of a program that carries them as named resources of its
// file (the Windows window program): "JIAH_DLL" and "SKIN_01" to "SKIN_29".
// A program without them (quorvelctl) carries an empty library and empty
// skins, and never installs a skin.

namespace qv::skin {
namespace {

std::string skinResourceName(std::int32_t id) {
    return std::string(id < 10 ? "SKIN_0" : "SKIN_") + std::to_string(id);
}

std::array<Bytes, kSkinCount> skinResources() {
    std::array<Bytes, kSkinCount> skins{};
    for (std::int32_t id = 1; id <= kSkinCount; ++id) {
        skins[static_cast<std::size_t>(id - 1)] = platform::programResource(skinResourceName(id));
    }
    return skins;
}

}  // namespace

const SkinPayloads& BuiltInSkinPayloads() {
    static const TablePayloads payloads(platform::programResource("JIAH_DLL"), skinResources());
    return payloads;
}

// The resources are mapped with the module and dropped by the system when
// memory is short; there is no region of the image to give back.
Bytes BuiltInPayloadRegion() { return {}; }

}  // namespace qv::skin
