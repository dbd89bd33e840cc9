/*
 * Parses the kernel's memory pressure text into a MemoryPressure. parsePressure walks the lines
 * and hands the rest of each "some " or "full " line to parseLine. parseLine asks average for each
 * of avg10, avg60 and avg300, and keeps the line only when all three read.
 */
#include "platform/linux/pressure.h"

#include <charconv>
#include <cmath>

#include "platform/linux/kernel_text.h"

namespace qv::platform::kernel {
namespace {

constexpr double kMostPercent = 100.0;

/// "avg10=1.53" of `line` as 1.53; empty when absent or no share of time.
std::optional<double> average(std::string_view line, std::string_view name) {
    std::size_t at = 0;
    // A match counts only at the start of a word and when followed by '='; otherwise the search
    // resumes after it, so "xavg10=5" is passed over.
    while ((at = line.find(name, at)) != std::string_view::npos) {
        const bool wordStart = at == 0 || line[at - 1] == ' ';
        const std::size_t valueStart = at + name.size();
        if (wordStart && valueStart < line.size() && line[valueStart] == '=') {
            const std::string_view rest = line.substr(valueStart + 1);
            double value = 0;
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            // The number must reach the end of the line or a blank, so "avg10=1.5x" empties the
            // result rather than letting the search go on.
            const bool whole = end == rest.data() + rest.size() || *end == ' ';
            if (error != std::errc{} || !whole || !std::isfinite(value) || value < 0 || value > kMostPercent)
                return std::nullopt;
            return value;
        }
        at = valueStart;
    }
    return std::nullopt;
}

std::optional<PressureLine> parseLine(std::string_view line) {
    const auto avg10 = average(line, "avg10");
    const auto avg60 = average(line, "avg60");
    const auto avg300 = average(line, "avg300");
    // One missing or unreadable average discards the whole line.
    if (!avg10 || !avg60 || !avg300) return std::nullopt;
    return PressureLine{.avg10 = *avg10, .avg60 = *avg60, .avg300 = *avg300};
}

}  // namespace

std::optional<MemoryPressure> parsePressure(std::string_view text) {
    std::optional<PressureLine> some, full;
    forEachLine(text, [&](std::string_view line) {
        // Only an empty slot is filled, so the first readable "some" line wins; an unreadable one
        // leaves the slot empty for a later line.
        if (line.starts_with("some ") && !some) some = parseLine(line.substr(5));
        if (line.starts_with("full ") && !full) full = parseLine(line.substr(5));
    });
    // A missing "full" line still gives a result, with full empty.
    if (!some) return std::nullopt;
    return MemoryPressure{.some = *some, .full = full};
}

}  // namespace qv::platform::kernel
