/*
 * Turns the "Name: value" texts of kernel files into numbers. afterName finds a field's line,
 * trimLeft and leadingNumber take the number at the start of its value, and valueBytes scales that
 * number by 1024 when the value says kB. fieldValue and fieldBytes chain these steps for one named
 * field, and each step returns empty rather than a partial result.
 */
#include "platform/linux/kernel_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qv::platform::kernel {
namespace {

constexpr std::uint64_t kBytesPerKiB = 1024;

/// The part after "name:" of the first line that starts so.
std::optional<std::string_view> afterName(std::string_view text, std::string_view name) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        auto lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // The length test keeps line[name.size()] in range, and the colon must follow the name at
        // once, so "Swap" does not match "SwapTotal:". For example, name "MemFree" and line
        // "MemFree:  812 kB" give "  812 kB".
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':')
            return line.substr(name.size() + 1);
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

}  // namespace

std::string_view trimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // A text of blanks only, or an empty one, gives an empty view, which leadingNumber then
    // refuses.
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::optional<std::uint64_t> leadingNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading blank or sign here, so the text must start with a digit; a
    // number too large for 64 bits ends as result_out_of_range and gives empty.
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> valueBytes(std::string_view afterColon) {
    const auto value = leadingNumber(trimLeft(afterColon));
    // The kB test looks at the whole value, not only its last word: "812 kB" becomes 831488 bytes,
    // and "42" stays 42.
    if (!value || afterColon.find("kB") == std::string_view::npos) return value;
    // Dividing the limit first finds an overflow without causing one.
    if (*value > std::numeric_limits<std::uint64_t>::max() / kBytesPerKiB) return std::nullopt;
    return *value * kBytesPerKiB;
}

std::optional<std::uint64_t> fieldValue(std::string_view text, std::string_view name) {
    const auto value = afterName(text, name);
    if (!value) return std::nullopt;
    return leadingNumber(trimLeft(*value));
}

std::optional<std::uint64_t> fieldBytes(std::string_view text, std::string_view name) {
    const auto value = afterName(text, name);
    if (!value) return std::nullopt;
    return valueBytes(*value);
}

// For example, 5368709120 bytes (5 GiB) becomes 4294967295.
std::uint32_t saturate32(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace qv::platform::kernel
