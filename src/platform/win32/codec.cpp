#include "platform/codec.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// GBK and UTF-8 through UTF-16, with code page 936 named explicitly: U+FFFD
// for bytes that are not GBK, "?" for a character GBK lacks or bytes that are
// not UTF-8.

namespace qv::platform {
namespace {

using win32::Unconvertible;

/// UTF-8 to UTF-16 with U+FFFD for bytes that are not UTF-8 (the system's
/// own lenient decoding does exactly that).
std::wstring lenientWideOfUtf8(std::string_view utf8) {
    if (const auto exact = win32::utf8ToWide(utf8)) return *exact;
    const int length = static_cast<int>(utf8.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    const auto wide = win32::gbkToWide(gbk, Unconvertible::Replace);
    return win32::wideToUtf8(wide.value_or(std::wstring())).value_or(std::string());
}

std::string utf8ToGbk(std::string_view utf8) {
    std::wstring wide = lenientWideOfUtf8(utf8);
    for (wchar_t& unit : wide) {
        if (unit == 0xFFFD) unit = L'?';  // bytes that were not UTF-8
    }
    return win32::wideToGbk(wide, Unconvertible::Replace).value_or(std::string());
}

}  // namespace qv::platform

namespace qv::platform {

std::optional<std::string> utf8ToGbkExactly(std::string_view utf8) {
    const auto wide = win32::utf8ToWide(utf8);
    if (!wide) return std::nullopt;
    return win32::wideToGbk(*wide, win32::Unconvertible::Refuse);
}

}  // namespace qv::platform
