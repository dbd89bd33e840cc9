/*
 * Windows helpers for the engine tests: engine() loads the built engine library once per process
 * and looks up its five exported calls, and builtSkin and builtPalette read and parse skin files
 * from the build's skin folder. InstalledSkinFiles, for its lifetime, points LOCALAPPDATA at a
 * fresh temporary folder and moves any skinh.she in the system folder aside, undoing both in its
 * destructor. write and dateAt place files with modification times measured from one instant fixed
 * for the whole process.
 */
#include "engine_support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

template <class Function>
Function find(HMODULE library, const char* name) {
    // Cast through void* to avoid a direct cast between function pointer types; a name that is not
    // found yields null.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

fs::path systemFolder() {
    wchar_t folder[MAX_PATH] = {};
    // The returned length excludes the terminator; a failure returns 0, giving an empty path.
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return fs::path(std::wstring(folder, length));
}

fs::path freshFolder() {
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("quorvel-engine-" + std::to_string(entropy()));
        // create_directory returns false when the name already exists, so a clash just tries
        // another number.
        if (fs::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("no fresh temporary folder could be made");
}

// From one moment for the whole process, so that two files dated the same
// number of seconds away carry the very same time.
FILETIME fromNow(int seconds) {
    static const FILETIME now = [] {
        FILETIME moment{};
        ::GetSystemTimeAsFileTime(&moment);
        return moment;
    }();
    ULARGE_INTEGER value{};
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns ticks, so one second is 10,000,000; fromNow(-3) adds a wrapped
    // unsigned value and lands 30,000,000 ticks before the fixed instant.
    value.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(seconds) * 10'000'000);
    return FILETIME{value.LowPart, value.HighPart};
}

}  // namespace

const EngineCalls& engine() {
    static const EngineCalls calls = [] {
        EngineCalls c;
        // A failed load returns c at once with library null and skips every lookup.
        c.library = ::LoadLibraryW(fs::path(QV_ENGINE).wstring().c_str());
        if (!c.library) return c;
        c.attach = find<skin::SkinH_AttachFn>(c.library, "SkinH_Attach");
        c.adjustHsv = find<skin::SkinH_AdjustHSVFn>(c.library, "SkinH_AdjustHSV");
        c.setMenuAlpha = find<skin::SkinH_SetMenuAlphaFn>(c.library, "SkinH_SetMenuAlpha");
        c.setAero = find<skin::SkinH_SetAeroFn>(c.library, "SkinH_SetAero");
        c.adjustAero = find<skin::SkinH_AdjustAeroFn>(c.library, "SkinH_AdjustAero");
        return c;
    }();
    return calls;
}

std::vector<std::uint8_t> builtSkin(int id) {
    // Ids below 10 get a leading zero: 7 gives skin_07.she and 12 gives skin_12.she; a missing
    // file reads as no bytes.
    const std::string name = std::string(id < 10 ? "skin_0" : "skin_") + std::to_string(id) + ".she";
    std::ifstream in(fs::path(QV_SKIN_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

skin::Palette builtPalette(int id) {
    const auto skin = skin::parseSkinFile(builtSkin(id));
    return skin ? skin->palette : skin::Palette{};
}

InstalledSkinFiles::InstalledSkinFiles() : m_localAppData(freshFolder()) {
    wchar_t previous[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", previous, MAX_PATH);
    // A return of MAX_PATH or more means the buffer was too small, so the old value is treated as
    // absent.
    m_hadLocalAppData = length > 0 && length < MAX_PATH;
    if (m_hadLocalAppData) m_previousLocalAppData.assign(previous, length);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", m_localAppData.wstring().c_str());
    std::error_code missing;
    const fs::path setAside = systemFile().wstring() + L".set-aside-" + std::to_wstring(::GetCurrentProcessId());
    // The error_code form keeps a missing file from throwing; m_setAside is set only after a real
    // move.
    fs::rename(systemFile(), setAside, missing);
    if (!missing) m_setAside = setAside;
}

InstalledSkinFiles::~InstalledSkinFiles() {
    std::error_code ignored;
    // Removing first frees the name for the file that was set aside.
    fs::remove(systemFile(), ignored);
    if (!m_setAside.empty()) fs::rename(m_setAside, systemFile(), ignored);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", m_hadLocalAppData ? m_previousLocalAppData.c_str() : nullptr);
    fs::remove_all(m_localAppData, ignored);
}

fs::path InstalledSkinFiles::systemFile() const { return systemFolder() / "skinh.she"; }

fs::path InstalledSkinFiles::userFile() const { return m_localAppData / "Quorvel1.0" / "system32" / "skinh.she"; }

void InstalledSkinFiles::write(const fs::path& path, const std::vector<std::uint8_t>& bytes, int secondsFromNow) {
    fs::create_directories(path.parent_path());
    {
        // Scoped so the file is closed before dateAt opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    dateAt(path, secondsFromNow);
}

void InstalledSkinFiles::dateAt(const fs::path& path, int secondsFromNow) {
    // FILE_WRITE_ATTRIBUTES is enough to set times, and backup semantics lets a directory be
    // opened as well.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // Only the last-write time is set; creation and access times are passed as null and left as
    // they are.
    const FILETIME when = fromNow(secondsFromNow);
    ::SetFileTime(file, nullptr, nullptr, &when);
    ::CloseHandle(file);
}

}  // namespace qv::test
