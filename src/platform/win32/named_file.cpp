/*
 * Replaces a file by name in one step: the bytes go to a new temporary file beside it, which is
 * flushed to disk and then renamed over the target. On any failure after the temporary is made,
 * the temporary is deleted and the system's error text becomes the reason.
 */
#include "platform/named_file.h"

#include <algorithm>

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// The temporary file sits beside the named one, so that the rename stays on
// one volume; MoveFileEx replaces a symbolic link itself, not its target.

namespace qv::platform {
namespace {

NamedFileWrite failed(DWORD error) { return {.written = false, .reason = win32::systemErrorText(error)}; }

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // Each write is capped at 1 GiB, so the size fits the DWORD count; a 3 GiB block takes
        // three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        // A write that reports zero bytes would loop forever, so it counts as failure.
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

/// What is at `path` may be replaced: nothing, a file, or a link.
bool replaceable(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Nothing is there, so the rename simply creates the file.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

NamedFileWrite replaceNamedFile(const std::string& path, std::string_view bytes) {
    const auto wide = win32::utf8ToWide(path);
    if (!wide || wide->empty()) return failed(ERROR_INVALID_NAME);
    if (!replaceable(*wide)) return {.written = false, .reason = "a folder or a device is there"};
    // Process id and tick count keep writers apart; CREATE_NEW fails rather than reuse a name
    // already taken.
    const std::wstring temporary =
        *wide + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed(::GetLastError());
    const bool filled = writeAll(file, bytes) && ::FlushFileBuffers(file);
    // Taken before CloseHandle, which may change the last error.
    const DWORD fillError = ::GetLastError();
    ::CloseHandle(file);
    if (!filled) {
        ::DeleteFileW(temporary.c_str());
        return failed(fillError);
    }
    // WRITE_THROUGH returns only once the rename itself is on disk.
    if (!::MoveFileExW(temporary.c_str(), wide->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return failed(error);
    }
    return {.written = true};
}

}  // namespace qv::platform
