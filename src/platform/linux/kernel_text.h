#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reading the texts the kernel writes into its process information files:
// lines of "Name:   value kB" and plain numbers. Pure functions.

namespace qv::platform::kernel {

/// Calls `visit` with every line of `text`, without its line feed.
template <class Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        auto lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        visit(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
    }
}

/// `text` without its leading blanks and tabs.
std::string_view trimLeft(std::string_view text);

/// The decimal number at the start of `text`; empty when there is none or it
/// does not fit 64 bits.
std::optional<std::uint64_t> leadingNumber(std::string_view text);

/// The value of a "name: value" line in bytes: scaled where the line says
/// kB; empty when it holds no number or the bytes do not fit 64 bits.
std::optional<std::uint64_t> valueBytes(std::string_view afterColon);

/// Calls `visit(name, afterColon)` for every line that holds a colon, in one
/// pass: the readers of files with many fields take all they need at once.
template <class Visit>
void forEachField(std::string_view text, Visit&& visit) {
    forEachLine(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) visit(line.substr(0, colon), line.substr(colon + 1));
    });
}

/// The value of the line "name: value" (the name in full, right before the
/// colon), the first such line; empty when there is none or it holds no
/// number.
std::optional<std::uint64_t> fieldValue(std::string_view text, std::string_view name);

/// The same value in bytes where the line gives it in kB; empty also when
/// the bytes do not fit 64 bits.
std::optional<std::uint64_t> fieldBytes(std::string_view text, std::string_view name);

/// A figure as a 32-bit record field takes it: all ones when it needs more.
std::uint32_t saturate32(std::uint64_t value);

}  // namespace qv::platform::kernel
