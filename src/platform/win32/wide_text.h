#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"

// The program's texts are GBK bytes; the system's wide functions take
// UTF-16. Code page 936 is named explicitly, so that Chinese texts, registry
// names and file names come out right on a Windows of any language, not
// only where the ANSI code page happens to be 936.

namespace qv::platform::win32 {

/// GBK to UTF-16; none when the bytes are not GBK.
std::optional<std::wstring> gbkToWide(TextView gbk);

/// UTF-16 to GBK; none when a character has no GBK form (never a
/// best-fit look-alike or "?" in its place).
std::optional<Text> wideToGbk(std::wstring_view wide);

/// UTF-8 to UTF-16 and back; none for bytes that are not UTF-8 (or lone
/// surrogates).
std::optional<std::wstring> utf8ToWide(std::string_view utf8);
std::optional<std::string> wideToUtf8(std::wstring_view wide);

/// The code page of the program's texts.
inline constexpr unsigned kGbkCodePage = 936;

}  // namespace qv::platform::win32
