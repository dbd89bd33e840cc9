#include "platform/files.h"

#include "platform/console.h"
#include "platform/win32/safe_file.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"
// After windows_api.h, so that the shell's headers see its settings.
#include <shlobj.h>

// Files addressed by the program's path texts, used as they stand: on
// Windows "C:\WINDOWS\system32\skinh.she" is that very file.

namespace qv::platform {
namespace {

constexpr const wchar_t* kPerUserSystemFolder = L"\\Quorvel1.0\\system32";
// Longer than any value the environment can hold (32767 characters).
constexpr DWORD kMaxEnvironmentCharacters = 32768;

/// One line on standard error, as the program's other layers tell theirs.
void reportWriteFailure(const std::wstring& path, DWORD error) {
    const std::string shown = win32::wideToUtf8(path).value_or("?");
    writeConsole(ConsoleStream::Error, "cannot write " + shown + ": " + win32::systemErrorText(error) + "\n");
}

class WindowsFileSystem final : public FileSystem {
public:
    bool FileExists(TextView path) const override {
        const auto wide = win32::gbkToWide(path);
        if (!wide || wide->empty()) return false;
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW(wide->c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        ::FindClose(search);
        return true;
    }

    bool WriteFileBytes(TextView path, std::span<const ByteSpan> blocks) const override {
        const auto wide = win32::gbkToWide(path);
        if (!wide || wide->empty()) return false;
        DWORD error = win32::makeFolders(win32::parentFolder(*wide));
        if (error == 0) error = win32::replaceFile(*wide, blocks);
        if (error == 0) return true;
        reportWriteFailure(*wide, error);
        return false;
    }

    std::string localPath(TextView path) const override {
        const auto wide = win32::gbkToWide(path);
        if (!wide) return {};
        return win32::wideToUtf8(*wide).value_or(std::string());
    }
};

std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(kMaxEnvironmentCharacters, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), kMaxEnvironmentCharacters);
    if (length == 0 || length >= kMaxEnvironmentCharacters) return {};
    value.resize(length);
    return value;
}

// %LOCALAPPDATA%, the folder the skin engine reads from too
// (skin/engine/win32/skin_source.cpp); the shell's answer where the
// variable is unset.
std::wstring localAppData() {
    std::wstring folder = environmentValue(L"LOCALAPPDATA");
    if (!folder.empty()) return folder;
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

}  // namespace

std::string defaultDriveRoot() { return "C:\\"; }

std::unique_ptr<FileSystem> makeFileSystem(std::string) { return std::make_unique<WindowsFileSystem>(); }

std::optional<Text> perUserSystemFolder() {
    const std::wstring local = localAppData();
    if (local.empty()) return std::nullopt;
    return win32::wideToGbk(local + kPerUserSystemFolder);
}

}  // namespace qv::platform
