#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "skin/engine/skinh.h"
#include "skin/engine/win32/windows_api.h"
#include "skin/format/skin_file.h"

// The engine as the program meets it (JiaH.dll loaded, its five calls found
// by their plain names), and skin files put where the program puts them.

namespace qv::test {

struct EngineCalls {
    HMODULE library = nullptr;
    skin::SkinH_AttachFn attach = nullptr;
    skin::SkinH_AdjustHSVFn adjustHsv = nullptr;
    skin::SkinH_SetMenuAlphaFn setMenuAlpha = nullptr;
    skin::SkinH_SetAeroFn setAero = nullptr;
    skin::SkinH_AdjustAeroFn adjustAero = nullptr;
    bool complete() const { return attach && adjustHsv && setMenuAlpha && setAero && adjustAero; }
};

/// The built engine, loaded once for the process.
const EngineCalls& engine();

/// The bytes of built skin `id` (1..29).
std::vector<std::uint8_t> builtSkin(int id);
/// The palette of built skin `id`.
skin::Palette builtPalette(int id);

/// The places the engine reads skinh.she from, taken over for a test: the
/// per-user folder (%LOCALAPPDATA% of this process) is a fresh folder, and a
/// skinh.she in the system folder is set aside and put back at the end.
/// Tests that use it take the ctest resource lock "wine_system_skin".
class InstalledSkinFiles {
public:
    InstalledSkinFiles();
    ~InstalledSkinFiles();
    InstalledSkinFiles(const InstalledSkinFiles&) = delete;
    InstalledSkinFiles& operator=(const InstalledSkinFiles&) = delete;

    std::filesystem::path systemFile() const;
    std::filesystem::path userFile() const;

    /// Writes `bytes` to `path` and dates it `secondsFromNow` from now (one
    /// "now" for the whole test process: equal offsets are equal times).
    static void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                      int secondsFromNow);
    static void dateAt(const std::filesystem::path& path, int secondsFromNow);

    /// The usual case: skin `id` written for the user, newer than anything.
    void installForUser(int id) const { write(userFile(), builtSkin(id), 60); }

private:
    std::filesystem::path m_localAppData;
    std::filesystem::path m_setAside;
    std::wstring m_previousLocalAppData;
    bool m_hadLocalAppData = false;
};

}  // namespace qv::test
