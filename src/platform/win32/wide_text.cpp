/*
 * Converts between the program's GBK bytes and UTF-16, and between UTF-8 and UTF-16, with the
 * system's code-page functions. The GBK directions walk the text one character at a time and ask
 * the system about only one character per call, so under Replace a bad character is swapped in
 * place while the rest still converts. The UTF-8 directions convert the whole text at once: they
 * measure first, then fill.
 */
#include "platform/win32/wide_text.h"

#include <climits>

#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {
namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Every byte from 0x80 up counts as a lead byte, so a byte below 0x80 always passes through as the
// same code unit.
bool isLead(unsigned char byte) { return byte >= 0x80; }

/// The UTF-16 unit of one two-byte GBK character; none when it has none.
std::optional<wchar_t> decodePair(const char* pair) {
    wchar_t unit = 0;
    // MB_ERR_INVALID_CHARS makes a pair that is not a GBK character fail instead of decoding to a
    // default character, and exactly one unit must come out.
    if (::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, pair, 2, &unit, 1) != 1) return std::nullopt;
    return unit;
}

/// The GBK bytes of one character (one unit, or a surrogate pair); none when
/// GBK lacks it.
std::optional<std::string> encodeCharacter(std::wstring_view character) {
    char bytes[4] = {};
    BOOL lost = FALSE;
    const int length = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, character.data(),
                                             static_cast<int>(character.size()), bytes, sizeof bytes, nullptr,
                                             &lost);
    // With WC_NO_BEST_FIT_CHARS the system sets lost instead of picking a look-alike, so a
    // character GBK lacks yields none.
    if (length <= 0 || lost) return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(length));
}

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::optional<std::wstring> toWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    // The system functions take an int length, so a longer text cannot be passed and is refused.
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

std::optional<std::wstring> gbkToWide(TextView gbk, Unconvertible policy) {
    std::wstring wide;
    // Each step appends one unit for one or two bytes, so the result never has more units than the
    // text has bytes.
    wide.reserve(gbk.size());
    for (std::size_t at = 0; at < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[at]);
        if (!isLead(byte)) {
            wide += static_cast<wchar_t>(byte);
            ++at;
            continue;
        }
        // A lead byte in the last position has no trail to pair with and counts as undecodable
        // without asking the system. For example, the bytes 0x41 0xB0 give L'A' and then, under
        // Replace, U+FFFD.
        const std::optional<wchar_t> unit = at + 1 < gbk.size() ? decodePair(gbk.data() + at) : std::nullopt;
        if (unit) {
            wide += *unit;
        } else {
            if (policy == Unconvertible::Refuse) return std::nullopt;
            wide += kReplacementCharacter;
        }
        at += at + 1 < gbk.size() ? 2 : 1;  // a lead byte takes its trail along, bad or not
    }
    return wide;
}

std::optional<Text> wideToGbk(std::wstring_view wide, Unconvertible policy) {
    Text gbk;
    gbk.reserve(wide.size() * 2);
    for (std::size_t at = 0; at < wide.size();) {
        // A high surrogate followed by a low one is a single character of two units. A lone
        // surrogate is handed on as one unit by itself.
        const std::size_t units = isHighSurrogate(wide[at]) && at + 1 < wide.size() && isLowSurrogate(wide[at + 1])
                                      ? 2
                                      : 1;
        if (wide[at] < 0x80) {
            gbk += static_cast<char>(wide[at]);
        } else if (const auto bytes = encodeCharacter(wide.substr(at, units))) {
            gbk += *bytes;
        } else {
            if (policy == Unconvertible::Refuse) return std::nullopt;
            // One '?' stands for the whole character, so a surrogate pair also becomes a single
            // byte.
            gbk += '?';
        }
        at += units;
    }
    return gbk;
}

std::optional<std::wstring> utf8ToWide(std::string_view utf8) { return toWide(CP_UTF8, utf8); }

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
