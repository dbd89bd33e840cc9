#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// mingw-w64's C library formats as C99 says (%zu, %llu) under the name
// gnu_printf; plain "printf" there means the system library's older rules.
#if defined(__MINGW32__)
#define QV_PRINTF_STYLE __MINGW_PRINTF_FORMAT
#else
#define QV_PRINTF_STYLE printf
#endif

// What quorvelctl prints, in UTF-8, through the platform's console so that
// every terminal shows it.

namespace qv::cli {

void out(std::string_view utf8);
void err(std::string_view utf8);
/// A JSON document, which stays UTF-8 wherever it goes.
void outJson(std::string_view utf8);
/// Any other text for programs to read (the metrics), kept UTF-8 likewise.
void outDocument(std::string_view utf8);

/// printf's formatting into a string.
[[gnu::format(QV_PRINTF_STYLE, 1, 2)]] std::string format(const char* pattern, ...);

}  // namespace qv::cli
