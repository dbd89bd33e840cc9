/*
 * Turns the texts of kernel process files into the figures the Linux counters report, and bisects
 * the address space with a probe the caller supplies. parseCpuIdle walks /proc/stat line by line.
 * It keeps only the per-processor lines and sums their idle and iowait through idleOfLine.
 * parseStatmSize and parseVmSize give a size in bytes, and ticksTo100ns converts the summed ticks.
 * None of these functions keep state, so recorded file texts can be passed straight in.
 */
#include "platform/linux/counters_proc.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "platform/linux/kernel_text.h"

namespace qv::platform::linuxproc {
namespace {

using kernel::forEachLine;
using kernel::trimLeft;

// The aggregate "cpu " line has a blank after the prefix, so it is skipped and its totals are
// never added on top of the per-processor lines.
bool isProcessorLine(std::string_view line) {
    return line.size() > 3 && line.starts_with("cpu") && line[3] >= '0' && line[3] <= '9';
}

/// Fields of a "cpuN user nice system idle iowait ..." line: idle + iowait,
/// iowait counting 0 on kernels that do not report it.
std::optional<std::uint64_t> idleOfLine(std::string_view line) {
    constexpr int kIdleField = 3;
    constexpr int kIowaitField = 4;
    // Drops the "cpuN" label; a line with no blank leaves nothing, and no field parses.
    auto rest = line.substr(std::min(line.find_first_of(" \t"), line.size()));
    std::uint64_t value[kIowaitField + 1] = {};
    int count = 0;
    while (count <= kIowaitField) {
        rest = trimLeft(rest);
        std::uint64_t field = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), field);
        if (error != std::errc{}) break;
        value[count++] = field;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    // With fewer than four fields there is no idle figure. For example, "cpu0 5 0 3 900 20" gives
    // 900 + 20 = 920, and "cpu0 5 0 3 900" gives 900.
    if (count <= kIdleField) return std::nullopt;
    return value[kIdleField] + (count > kIowaitField ? value[kIowaitField] : 0);
}

}  // namespace

std::optional<std::uint64_t> parseVmSize(std::string_view text) {
    return kernel::fieldBytes(text, "VmSize");
}

std::optional<CpuIdle> parseCpuIdle(std::string_view text) {
    CpuIdle idle;
    bool readable = true;
    forEachLine(text, [&](std::string_view line) {
        if (!isProcessorLine(line)) return;
        const auto ticks = idleOfLine(line);
        // One unreadable processor line makes the whole reading nullopt, so a partial sum is never
        // paired with a full processor count.
        if (!ticks) readable = false;
        idle.idleTicks += ticks.value_or(0);
        ++idle.processors;
    });
    if (!readable || idle.processors == 0) return std::nullopt;
    return idle;
}

std::optional<std::uint64_t> parseStatmSize(std::string_view text, std::uint64_t pageSize) {
    const auto pages = kernel::leadingNumber(trimLeft(text));
    if (!pages) return std::nullopt;
    return *pages * pageSize;
}

std::uint64_t ticksTo100ns(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    constexpr std::uint64_t kUnitsPerSecond = 10'000'000;
    if (ticksPerSecond == 0) return 0;
    // whole seconds first so that years of idle time cannot overflow
    const std::uint64_t seconds = ticks / ticksPerSecond;
    const std::uint64_t remainder = ticks % ticksPerSecond;
    // For example, 250 ticks at 100 per second: 2 s give 20 000 000, and the 50 remaining ticks
    // give 50 × 10 000 000 / 100 = 5 000 000, for 25 000 000 in all.
    return seconds * kUnitsPerSecond + remainder * kUnitsPerSecond / ticksPerSecond;
}

std::uint64_t findAddressSpaceEnd(const std::function<bool(std::uint64_t)>& isUserAddress,
                                  std::uint64_t pageSize) {
    if (pageSize == 0) return 0;
    // invariant: page `low` is a user page (page 0 assumed), page `high` is not
    std::uint64_t low = 0;
    // high is the last page index whose address fits in 64 bits; with 4096-byte pages that is
    // about 2^52, so the bisection makes about 52 probes.
    std::uint64_t high = UINT64_MAX / pageSize;
    if (isUserAddress(high * pageSize)) return high * pageSize;  // no end below 2^64 to find
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (isUserAddress(middle * pageSize)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return high * pageSize;
}

}  // namespace qv::platform::linuxproc
