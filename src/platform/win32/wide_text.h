#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"

// The program's texts are GBK bytes; the system's wide functions take
// UTF-16. Code page 936 is named explicitly, so that Chinese texts, registry
// names and file names come out right on a Windows of any language, not
// only where the ANSI code page happens to be 936.
//
// As everywhere in the program, a byte of 0x80 or above starts a two-byte
// character: the lone bytes 0x80 and 0xFF, which code page 936 would take as
// characters of their own, are not GBK here.

namespace qv::platform::win32 {

/// What a conversion does with what it cannot convert.
enum class Unconvertible {
    Refuse,   ///< the whole conversion fails
    Replace,  ///< U+FFFD for bytes that are not GBK, "?" for a character GBK lacks
};

/// GBK to UTF-16; none when refused.
std::optional<std::wstring> gbkToWide(TextView gbk, Unconvertible policy = Unconvertible::Refuse);

/// UTF-16 to GBK, never a best-fit look-alike; none when refused.
std::optional<Text> wideToGbk(std::wstring_view wide, Unconvertible policy = Unconvertible::Refuse);

/// UTF-8 to UTF-16 and back; none for bytes that are not UTF-8 (or lone
/// surrogates).
std::optional<std::wstring> utf8ToWide(std::string_view utf8);
std::optional<std::string> wideToUtf8(std::wstring_view wide);

/// The code page of the program's texts.
inline constexpr unsigned kGbkCodePage = 936;

}  // namespace qv::platform::win32
