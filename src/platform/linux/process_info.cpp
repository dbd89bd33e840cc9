#include "platform/process_info.h"

#include "platform/linux/kernel_file.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/meminfo.h"

namespace qv::platform {
namespace {

/// Pure parsers of the two files sampleProcess reads.
bool parseProcessStatus(std::string_view status, ProcessSample& sample);
bool parseProcessStat(std::string_view stat, ProcessSample& sample);

std::string_view trimmed(std::string_view text) {
    text = kernel::trimLeft(text);
    const auto last = text.find_last_not_of(" \t\n");
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool parseProcessStatus(std::string_view status, ProcessSample& sample) {
    bool named = false;
    bool hasMemory = false;
    kernel::forEachField(status, [&](std::string_view key, std::string_view value) {
        if (key == "Name") {
            sample.name = std::string(trimmed(value));
            named = true;
        } else if (key == "VmRSS") {
            sample.residentKb = kernel::leadingNumber(kernel::trimLeft(value)).value_or(0);
            hasMemory = true;
        } else if (key == "VmSize") {
            hasMemory = true;
        }
    });
    // Kernel threads have no user address space, so no Vm lines at all.
    sample.kernelThread = named && !hasMemory;
    return named;
}

bool parseProcessStat(std::string_view stat, ProcessSample& sample) {
    // The name in parentheses may hold blanks and parentheses itself: the
    // fields start after the last ")".
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return false;
    std::string_view rest = stat.substr(close + 1);
    // Fields after the name, counted from 3 (state): minflt is 10, majflt 12.
    constexpr int kMinorFaultsField = 10;
    constexpr int kMajorFaultsField = 12;
    int field = 2;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest = rest.substr(start);
        const auto end = rest.find(' ');
        const std::string_view token = rest.substr(0, end);
        ++field;
        if (field == kMinorFaultsField) sample.minorFaults = kernel::leadingNumber(token).value_or(0);
        if (field == kMajorFaultsField) {
            sample.majorFaults = kernel::leadingNumber(token).value_or(0);
            return true;
        }
        if (end == std::string_view::npos) break;
        rest = rest.substr(end);
    }
    return false;
}

}  // namespace

std::optional<ProcessSample> sampleProcess(std::uint32_t pid, const std::string& procRoot) {
    const std::string dir = procRoot + "/" + std::to_string(pid);
    const auto status = kernel::readKernelFile(dir + "/status");
    if (!status) return std::nullopt;
    ProcessSample sample;
    if (!parseProcessStatus(*status, sample)) return std::nullopt;
    if (const auto stat = kernel::readKernelFile(dir + "/stat")) parseProcessStat(*stat, sample);
    return sample;
}

std::optional<std::uint64_t> availableMemoryKb(const std::string& procRoot) {
    const auto meminfo = kernel::readKernelFile(procRoot + "/meminfo");
    if (!meminfo) return std::nullopt;
    // The same reading as the pass's, so that the report and the pass agree.
    const auto info = kernel::parseMemInfo(*meminfo);
    if (!info) return std::nullopt;
    return info->availableBytes / 1024;
}

}  // namespace qv::platform
