#include "platform/linux/swaps.h"

#include "platform/linux/kernel_text.h"

namespace qv::platform::kernel {
namespace {

/// The next field separated by blanks or tabs; `rest` moves past it.
std::string_view nextField(std::string_view& rest) {
    rest = trimLeft(rest);
    const auto end = rest.find_first_of(" \t");
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

bool isZram(std::string_view path) { return path.starts_with("/dev/zram"); }

}  // namespace

SwapSpace parseSwaps(std::string_view text) {
    SwapSpace space;
    forEachLine(text, [&](std::string_view line) {
        std::string_view rest = line;
        const std::string_view path = nextField(rest);
        const std::string_view type = nextField(rest);
        const auto sizeKb = leadingNumber(nextField(rest));
        // The heading has no number; a path with a blank is written escaped.
        if (!path.starts_with('/') || type.empty() || !sizeKb) return;
        space.totalKb += *sizeKb;
        ++(isZram(path) ? space.zramDevices : space.otherDevices);
    });
    return space;
}

}  // namespace qv::platform::kernel
