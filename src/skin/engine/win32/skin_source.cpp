/*
 * Finds the installed skin file and reads it. Two candidate paths are built, one in the system
 * folder and one in a per-user folder under the local application data folder. The candidate
 * written most recently wins, and its bytes, bounded by kMaxSkinFileBytes, go to parseSkinFile. A
 * missing folder or file, a directory, a non-disk handle or an oversized file gives nothing
 * instead of an error.
 */
#include "skin/engine/win32/skin_source.h"

#include "skin/engine/win32/windows_api.h"
// After windows_api.h, so that the shell's headers see its settings.
#include <shlobj.h>

#include <cstdint>

namespace qv::skin::engine {
namespace {

constexpr const wchar_t* kSkinFileName = L"\\skinh.she";
constexpr const wchar_t* kPerUserFolder = L"\\Quorvel1.0\\system32";
// Longer than any path the system hands out (an environment value is at
// most 32767 characters).
constexpr DWORD kMaxPathCharacters = 32768;

// Owns a handle from CreateFileW and closes it when it goes out of scope. INVALID_HANDLE_VALUE,
// CreateFileW's failure value, is never closed.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() {
        if (valid()) ::CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::wstring systemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // A return at or above the buffer size is the size needed, meaning the path did not fit, and 0
    // means failure.
    if (length == 0 || length >= folder.size()) return {};
    folder.resize(length);
    return folder;
}

std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(kMaxPathCharacters, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), kMaxPathCharacters);
    // The same rule applies here: 0 means unset or failed, and a length at or past the buffer
    // means the value did not fit.
    if (length == 0 || length >= kMaxPathCharacters) return {};
    value.resize(length);
    return value;
}

// %LOCALAPPDATA%, as the program names the folder; the shell's answer where
// the variable is unset (the oldest systems never set it).
std::wstring localAppData() {
    std::wstring folder = environmentValue(L"LOCALAPPDATA");
    if (!folder.empty()) return folder;
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

std::optional<FILETIME> lastWriteOfRegularFile(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // Directories and devices also report a write time, but neither can be a skin file.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return data.ftLastWriteTime;
}

// Up to `limit` + 1 bytes: one more than allowed tells a file that grew
// past the limit after its size was read.
std::vector<std::uint8_t> readAtMost(HANDLE file, std::size_t limit) {
    std::vector<std::uint8_t> bytes(limit + 1);
    std::size_t got = 0;
    // ReadFile may return fewer bytes than asked for, so this loops until the buffer is full, a
    // read fails, or a zero-byte read marks the end of the file.
    while (got < bytes.size()) {
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(bytes.size() - got);
        if (!::ReadFile(file, bytes.data() + got, wanted, &read, nullptr) || read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::vector<std::wstring> skinFileCandidates() {
    std::vector<std::wstring> paths;
    if (const std::wstring system = systemFolder(); !system.empty()) paths.push_back(system + kSkinFileName);
    if (const std::wstring local = localAppData(); !local.empty()) {
        paths.push_back(local + kPerUserFolder + kSkinFileName);
    }
    return paths;
}

std::optional<std::wstring> newestFile(const std::vector<std::wstring>& paths) {
    std::optional<std::wstring> newest;
    FILETIME newestTime{};
    for (const std::wstring& path : paths) {
        const auto written = lastWriteOfRegularFile(path);
        if (!written) continue;
        // Only a strictly newer time replaces the current pick, so on a tie the earlier candidate,
        // the system folder's, is kept.
        if (newest && ::CompareFileTime(&*written, &newestTime) <= 0) continue;
        newest = path;
        newestTime = *written;
    }
    return newest;
}

std::optional<SkinFile> readSkinFile(const std::wstring& path) {
    // The share flags let other processes keep writing, renaming or deleting the file while it is
    // being read.
    const FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Pipes and character devices also open through CreateFileW; only a disk file is read.
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > kMaxSkinFileBytes) {
        return std::nullopt;
    }
    // readAtMost asks for one byte more than the limit, so a file that grew after the size check
    // reaches parseSkinFile longer than kMaxSkinFileBytes.
    return parseSkinFile(readAtMost(file.get(), kMaxSkinFileBytes));
}

std::optional<SkinFile> readInstalledSkin() {
    const auto path = newestFile(skinFileCandidates());
    if (!path) return std::nullopt;
    return readSkinFile(*path);
}

}  // namespace qv::skin::engine
