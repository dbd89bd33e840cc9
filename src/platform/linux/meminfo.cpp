#include "platform/linux/meminfo.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/linux/kernel_text.h"

namespace qv::platform::kernel {

namespace {

/// The lines of /proc/meminfo this program reads, each taken from the first
/// line of its name that holds a number.
struct MemInfoFields {
    std::optional<std::uint64_t> total, available, free, buffers, cached, mapped, limit, committed,
        swapTotal, swapFree;
    int taken = 0;
    static constexpr int kWanted = 10;

    /// The field a line's name stands for; null for the forty-odd others.
    /// Told by the name's length first: a line costs one or two short
    /// comparisons at most.
    std::optional<std::uint64_t>* slotFor(std::string_view name) {
        switch (name.size()) {
        case 6: return name == "Cached" ? &cached : name == "Mapped" ? &mapped : nullptr;
        case 7: return name == "MemFree" ? &free : name == "Buffers" ? &buffers : nullptr;
        case 8: return name == "MemTotal" ? &total : name == "SwapFree" ? &swapFree : nullptr;
        case 9: return name == "SwapTotal" ? &swapTotal : nullptr;
        case 11: return name == "CommitLimit" ? &limit : nullptr;
        case 12: return name == "MemAvailable" ? &available : name == "Committed_AS" ? &committed : nullptr;
        default: return nullptr;
        }
    }

    void take(std::string_view name, std::string_view afterColon) {
        std::optional<std::uint64_t>* slot = slotFor(name);
        if (!slot || *slot) return;
        *slot = valueBytes(afterColon);
        if (*slot) ++taken;
    }

    bool complete() const { return taken == kWanted; }
};

}  // namespace

std::optional<MemInfo> parseMemInfo(std::string_view text) {
    // One pass that ends at the last line it needs (Committed_AS, some two
    // thirds down): the refresh reads this text six times a second.
    MemInfoFields fields;
    std::size_t lineStart = 0;
    while (lineStart < text.size() && !fields.complete()) {
        auto lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) fields.take(line.substr(0, colon), line.substr(colon + 1));
        lineStart = lineEnd + 1;
    }
    if (!fields.total) return std::nullopt;
    MemInfo info;
    info.totalBytes = *fields.total;
    info.availableBytes = fields.available ? *fields.available
                                           : fields.free.value_or(0) + fields.buffers.value_or(0) +
                                                 fields.cached.value_or(0);
    info.availableBytes = std::min(info.availableBytes, info.totalBytes);
    info.mappedBytes = fields.mapped.value_or(0);
    info.commitLimitBytes = fields.limit.value_or(0);
    info.committedBytes = fields.committed.value_or(0);
    info.swapTotalBytes = fields.swapTotal.value_or(0);
    info.swapFreeBytes = fields.swapFree.value_or(0);
    return info;
}

std::uint64_t availableOutsideWorkingSets(const MemInfo& info) {
    return info.availableBytes - std::min(info.mappedBytes, info.availableBytes);
}

void fillMemoryStatus(const MemInfo& info, MEMORYSTATUS& record) {
    constexpr std::uint32_t kAllOnes = std::numeric_limits<std::uint32_t>::max();
    record.dwLength = sizeof(MEMORYSTATUS);
    const std::uint64_t available = availableOutsideWorkingSets(info);
    const std::uint64_t used = info.totalBytes - std::min(available, info.totalBytes);
    record.dwMemoryLoad =
        info.totalBytes == 0 ? 0 : static_cast<std::uint32_t>(used * 100 / info.totalBytes);
    record.dwTotalPhys = saturate32(info.totalBytes);
    record.dwAvailPhys = saturate32(available);
    record.dwTotalPageFile = saturate32(info.totalBytes + info.swapTotalBytes);
    record.dwAvailPageFile = saturate32(available + info.swapFreeBytes);
    record.dwTotalVirtual = kAllOnes;
    record.dwAvailVirtual = kAllOnes;
}

}  // namespace qv::platform::kernel
