#include "platform/win32/wide_text.h"

#include <climits>

#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {
namespace {

std::optional<std::wstring> toWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    if (bytes.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), needed) != needed)
        return std::nullopt;
    return wide;
}

}  // namespace

std::optional<std::wstring> gbkToWide(TextView gbk) { return toWide(kGbkCodePage, gbk); }

std::optional<std::wstring> utf8ToWide(std::string_view utf8) { return toWide(CP_UTF8, utf8); }

std::optional<Text> wideToGbk(std::wstring_view wide) {
    if (wide.empty()) return Text();
    if (wide.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(wide.size());
    BOOL lost = FALSE;
    const int needed = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0,
                                             nullptr, &lost);
    if (needed <= 0 || lost) return std::nullopt;
    Text gbk(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, gbk.data(), needed,
                              nullptr, &lost) != needed ||
        lost)
        return std::nullopt;
    return gbk;
}

std::optional<std::string> wideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    if (wide.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::nullopt;
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), needed, nullptr,
                              nullptr) != needed)
        return std::nullopt;
    return utf8;
}

}  // namespace qv::platform::win32
