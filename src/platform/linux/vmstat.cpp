/*
 * Reads the refault counters out of /proc/vmstat text, preferring the split file and anonymous
 * counts over the single combined one.
 */
#include "platform/linux/vmstat.h"

#include "platform/linux/kernel_text.h"

namespace qv::platform::kernel {

std::optional<Refaults> parseRefaults(std::string_view vmstat) {
    std::optional<std::uint64_t> file, anonymous, combined;
    forEachLine(vmstat, [&](std::string_view line) {
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos) return;
        const std::string_view name = line.substr(0, blank);
        // A later line of the same name overrides an earlier one, and a value that does not start
        // with a number leaves that count empty.
        const auto value = leadingNumber(trimLeft(line.substr(blank + 1)));
        if (name == "workingset_refault_file") file = value;
        if (name == "workingset_refault_anon") anonymous = value;
        if (name == "workingset_refault") combined = value;
    });
    if (file) return Refaults{.filePages = *file, .anonymousPages = anonymous.value_or(0)};
    if (combined) return Refaults{.filePages = *combined};
    return std::nullopt;
}

}  // namespace qv::platform::kernel
