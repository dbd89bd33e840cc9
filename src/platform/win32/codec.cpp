#include "platform/codec.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// GBK and UTF-8 through UTF-16, with code page 936 named explicitly. Where
// the bytes do not convert as a whole, the conversion goes on character by
// character as the port says: U+FFFD for bytes that are not GBK, "?" for a
// character GBK lacks.

namespace qv::platform {
namespace {

using win32::kGbkCodePage;

/// The wide form of `bytes` in `codePage`, with U+FFFD for what is not valid.
std::wstring lenientWide(UINT codePage, std::string_view bytes) {
    if (const auto exact = codePage == CP_UTF8 ? win32::utf8ToWide(bytes) : win32::gbkToWide(bytes)) return *exact;
    const int length = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    const std::wstring wide = lenientWide(kGbkCodePage, gbk);
    return win32::wideToUtf8(wide).value_or(std::string());
}

std::string utf8ToGbk(std::string_view utf8) {
    const std::wstring wide = lenientWide(CP_UTF8, utf8);
    if (const auto exact = win32::wideToGbk(wide)) return *exact;
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0,
                                             "?", nullptr);
    if (needed <= 0) return std::string();
    std::string gbk(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, gbk.data(), needed, "?", nullptr);
    return gbk;
}

}  // namespace qv::platform
