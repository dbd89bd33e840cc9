/*
 * Asks the system for a Windows error code's message in UTF-16, trims the trailing line break and
 * spaces, converts it to UTF-8 and appends the number. With no message, or a failed conversion,
 * the text reads "unknown error (error N)".
 */
#include "platform/win32/system_error.h"

#include <string_view>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {

std::string systemErrorText(std::uint32_t code) {
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (length > 0 && message) {
        std::wstring_view words(message, length);
        while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
            words.remove_suffix(1);
        text = wideToUtf8(words).value_or(std::string());
    }
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the buffer, so it is freed here
    // whether or not the conversion succeeded.
    if (message) ::LocalFree(message);
    if (text.empty()) text = "unknown error";
    return text + " (error " + std::to_string(code) + ")";
}

}  // namespace qv::platform::win32
