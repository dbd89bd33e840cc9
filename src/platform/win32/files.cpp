#include "platform/files.h"

#include <algorithm>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// Files addressed by the program's path texts, used as they stand: on
// Windows "C:\WINDOWS\system32\skinh.she" is that very file.

namespace qv::platform {
namespace {

/// Closes a handle on every way out.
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

bool writeAll(HANDLE file, ByteSpan block) {
    while (!block.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(block.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, block.data(), chunk, &written, nullptr) || written == 0) return false;
        block = block.subspan(written);
    }
    return true;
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
        const FileHandle file(::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return false;
        for (const ByteSpan& block : blocks) {
            if (!writeAll(file.get(), block)) return false;
        }
        return true;
    }

    std::string localPath(TextView path) const override {
        const auto wide = win32::gbkToWide(path);
        if (!wide) return {};
        return win32::wideToUtf8(*wide).value_or(std::string());
    }
};

}  // namespace

std::string defaultDriveRoot() { return "C:\\"; }

std::unique_ptr<FileSystem> makeFileSystem(std::string) { return std::make_unique<WindowsFileSystem>(); }

}  // namespace qv::platform
