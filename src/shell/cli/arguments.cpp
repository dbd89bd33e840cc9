/*
 * Argument checks built on CLI11 validators. Each validator returns an empty text to accept a
 * value, or its one-line message to reject it. The number checks share finiteNumber and
 * dwordNumber, which accept a value only when the whole text parses.
 */
#include "shell/cli/arguments.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "optimize/glob_pattern.h"

namespace qv::cli {
namespace {

constexpr std::size_t kLongestPath = 4096;

std::string plain(double number) {
    char text[32];
    // %g keeps the range short: 0 prints as "0", 0.5 as "0.5" and 1000000 as "1e+06".
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

}  // namespace

std::optional<double> finiteNumber(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    // from_chars accepts no leading whitespace or '+', and the stop check rejects trailing text,
    // so " 1" and "1x" fail. "inf" parses but is refused as not finite.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> dwordNumber(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) return std::nullopt;
    // The range admits both the signed and the unsigned reading of 32 bits: -1 and 4294967295 both
    // pass, 4294967296 does not.
    if (value < INT32_MIN || value > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
    return value;
}

CLI::Validator numberBetween(double least, double most, const std::string& what) {
    const std::string range = plain(least) + " to " + plain(most);
    return CLI::Validator(
        [least, most, what, range](std::string& text) -> std::string {
            const auto value = finiteNumber(text);
            if (!value || *value < least || *value > most) return "'" + text + "' is not " + what + " from " + range;
            return {};
        },
        "NUMBER");
}

const CLI::Validator kNonNegativeNumber(
    [](std::string& text) -> std::string {
        const auto value = finiteNumber(text);
        if (!value || *value < 0) return "'" + text + "' is not a non-negative number";
        return {};
    },
    "NUMBER");

const CLI::Validator kDwordNumber(
    [](std::string& text) -> std::string {
        if (!dwordNumber(text)) return "'" + text + "' is not a decimal number from -2147483648 to 4294967295";
        return {};
    },
    "N");

const CLI::Validator kExcludePattern(
    [](std::string& text) -> std::string {
        const auto parsed = GlobPattern::parse(text);
        if (parsed.pattern) return {};
        // A long pattern is cut to its first 80 characters in the message, with "..." marking the
        // cut.
        return "'" + text.substr(0, 80) + (text.size() > 80 ? "...'" : "'") + " is no pattern: " + parsed.error;
    },
    "PATTERN");

const CLI::Validator kWritablePath(
    [](std::string& text) -> std::string {
        if (text.empty()) return "an empty path names no file";
        if (text.size() > kLongestPath) return "a path longer than " + std::to_string(kLongestPath) + " bytes";
        // A zero byte would end the path early for any C interface it is handed to.
        if (text.find('\0') != std::string::npos) return "a path with a zero byte";
        if (text.back() == '/' || text.back() == '\\') return "'" + text + "' names a folder, not a file";
        return {};
    },
    "PATH");

}  // namespace qv::cli
