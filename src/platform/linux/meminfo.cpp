#include "platform/linux/meminfo.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/linux/kernel_text.h"

namespace qv::platform::kernel {

std::optional<MemInfo> parseMemInfo(std::string_view text) {
    // One pass: the kernel writes some fifty lines, and the refresh reads
    // them several times a second.
    std::optional<std::uint64_t> total, available, free, buffers, cached, mapped, limit, committed,
        swapTotal, swapFree;
    const std::pair<std::string_view, std::optional<std::uint64_t>*> wanted[] = {
        {"MemTotal", &total},        {"MemAvailable", &available}, {"MemFree", &free},
        {"Buffers", &buffers},       {"Cached", &cached},          {"Mapped", &mapped},
        {"CommitLimit", &limit},     {"Committed_AS", &committed}, {"SwapTotal", &swapTotal},
        {"SwapFree", &swapFree},
    };
    forEachField(text, [&](std::string_view name, std::string_view value) {
        for (const auto& [wantedName, field] : wanted) {
            if (name == wantedName && !*field) *field = valueBytes(value);
        }
    });
    if (!total) return std::nullopt;
    MemInfo info;
    info.totalBytes = *total;
    info.availableBytes =
        available ? *available : free.value_or(0) + buffers.value_or(0) + cached.value_or(0);
    info.availableBytes = std::min(info.availableBytes, info.totalBytes);
    info.mappedBytes = mapped.value_or(0);
    info.commitLimitBytes = limit.value_or(0);
    info.committedBytes = committed.value_or(0);
    info.swapTotalBytes = swapTotal.value_or(0);
    info.swapFreeBytes = swapFree.value_or(0);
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
