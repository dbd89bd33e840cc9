#include "platform/win32/safe_file.h"

#include <algorithm>
#include <atomic>

namespace qv::platform::win32 {
namespace {

/// Closes a handle on every way out.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    /// False when closing failed (the system may report a late write error
    /// only here).
    bool close() {
        if (!valid()) return true;
        const bool closed = ::CloseHandle(m_handle) != FALSE;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

DWORD writeAll(HANDLE file, Block block) {
    while (!block.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(block.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, block.data(), chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        block = block.subspan(written);
    }
    return 0;
}

/// A name beside `path` that no other write uses: this process's id and a
/// count, so that two writers never share a temporary file.
std::wstring temporaryNameFor(const std::wstring& path) {
    static std::atomic<unsigned> count{0};
    return path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(count++) + L".tmp";
}

DWORD writeTemporary(const std::wstring& temporary, std::span<const Block> blocks) {
    // CREATE_NEW: a name already taken, by a link or anything else, is
    // never opened.
    FileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.valid()) return ::GetLastError();
    for (const Block& block : blocks) {
        if (const DWORD error = writeAll(file.get(), block)) return error;
    }
    if (!::FlushFileBuffers(file.get()) || !file.close()) return ::GetLastError();
    return 0;
}

/// What stands at `path` now, made ready to be replaced: nothing to do for
/// no file, a regular file or a file link (the move replaces the link
/// itself); a folder link is removed (the folder it names stays); a folder
/// or a device refuses the write.
DWORD clearTheWay(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (folder && !::RemoveDirectoryW(path.c_str())) return ::GetLastError();
        return 0;
    }
    if (folder) return ERROR_DIRECTORY;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return ERROR_BAD_DEVICE;
    return 0;
}

}  // namespace

std::wstring parentFolder(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return {};
    return path.substr(0, separator);
}

DWORD makeFolders(const std::wstring& folder) {
    if (folder.empty()) return 0;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
    // Each step up is shorter; a drive ("C:") that is missing fails below.
    if (const std::wstring parent = parentFolder(folder); !parent.empty()) {
        if (const DWORD error = makeFolders(parent)) return error;
    }
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return 0;
    const DWORD error = ::GetLastError();
    // Made by another writer meanwhile is as good as made here.
    if (error == ERROR_ALREADY_EXISTS && (::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    return error;
}

DWORD replaceFile(const std::wstring& path, std::span<const Block> blocks) {
    if (const DWORD error = clearTheWay(path)) return error;
    const std::wstring temporary = temporaryNameFor(path);
    if (const DWORD error = writeTemporary(temporary, blocks)) {
        ::DeleteFileW(temporary.c_str());
        return error;
    }
    if (::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    return error;
}

}  // namespace qv::platform::win32
