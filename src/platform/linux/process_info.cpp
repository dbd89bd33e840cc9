/*
 * Samples processes from /proc. sampleProcess first reads status, which must name the process,
 * then adds fault counts and processor time from stat when that file reads. processCommandLine
 * turns the zero-separated cmdline into one blank-separated string. residentKindsKnown samples
 * this process to learn whether the kernel writes the Rss lines. availableMemoryKb reads meminfo
 * with the same parser the pass uses.
 */
#include "platform/process_info.h"

#include <unistd.h>

#include "platform/linux/kernel_file.h"
#include "platform/linux/kernel_text.h"
#include "platform/linux/meminfo.h"

namespace qv::platform {
namespace {

/// The fields of /proc/<pid>/stat a sample takes, counted from 1 (the pid).
constexpr int kMinorFaultsField = 10;
// parseProcessStat gives field 2 to the name and counts the first token after ")" as field 3.
constexpr int kMajorFaultsField = 12;
constexpr int kUserTimeField = 14;
constexpr int kSystemTimeField = 15;

std::string_view trimmed(std::string_view text) {
    text = kernel::trimLeft(text);
    // An all-blank value gives an empty name.
    const auto last = text.find_last_not_of(" \t\n");
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

/// The three Rss lines of a status text; all three or none (before Linux
/// 4.5 the kernel wrote none of them).
struct KindLines {
    std::optional<std::uint64_t> file, anonymous, shared;
    // Any one Rss line missing leaves the kinds unknown.
    std::optional<ResidentKinds> kinds() const {
        if (!file || !anonymous || !shared) return std::nullopt;
        return ResidentKinds{.fileKb = *file, .anonymousKb = *anonymous, .sharedMemoryKb = *shared};
    }
};

std::optional<std::uint64_t> kilobytes(std::string_view value) { return kernel::leadingNumber(kernel::trimLeft(value)); }

bool parseProcessStatus(std::string_view status, ProcessSample& sample) {
    bool named = false;
    bool hasMemory = false;
    KindLines lines;
    kernel::forEachField(status, [&](std::string_view key, std::string_view value) {
        if (key == "Name") {
            sample.name = std::string(trimmed(value));
            named = true;
        } else if (key == "VmRSS") {
            // An unreadable VmRSS reads as 0 but still marks the process as having memory.
            sample.residentKb = kilobytes(value).value_or(0);
            hasMemory = true;
        } else if (key == "VmSize") {
            hasMemory = true;
        } else if (key == "RssFile") {
            lines.file = kilobytes(value);
        } else if (key == "RssAnon") {
            lines.anonymous = kilobytes(value);
        } else if (key == "RssShmem") {
            lines.shared = kilobytes(value);
        }
    });
    // Kernel threads have no user address space, so no Vm lines at all.
    sample.kernelThread = named && !hasMemory;
    // Without Vm lines the kinds stay unset, even if Rss lines were read.
    if (hasMemory) sample.kinds = lines.kinds();
    // Without a Name line sampleProcess rejects the whole sample.
    return named;
}

std::chrono::milliseconds ticksToTime(std::uint64_t ticks) {
    // Read once per run; a failing sysconf (-1) makes every time zero.
    static const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) return {};
    constexpr std::uint64_t kMillisecondsPerSecond = 1000;
    const auto rate = static_cast<std::uint64_t>(perSecond);
    // Whole seconds and the remainder are scaled apart so that ticks * 1000 cannot overflow, e.g.
    // 250 ticks at 100 per second give 2 * 1000 + 50 * 1000 / 100 = 2500 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(ticks / rate * kMillisecondsPerSecond +
                                                               ticks % rate * kMillisecondsPerSecond / rate));
}

/// The fields after the name, which may hold blanks and parentheses itself:
/// they start after the last ")".
bool parseProcessStat(std::string_view stat, ProcessSample& sample) {
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return false;
    std::string_view rest = stat.substr(close + 1);
    std::optional<std::uint64_t> userTicks;
    int field = 2;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest = rest.substr(start);
        const auto end = rest.find(' ');
        const std::string_view token = rest.substr(0, end);
        ++field;
        const auto number = kernel::leadingNumber(token);
        if (field == kMinorFaultsField) sample.minorFaults = number.value_or(0);
        if (field == kMajorFaultsField) sample.majorFaults = number.value_or(0);
        if (field == kUserTimeField) userTicks = number;
        if (field == kSystemTimeField) {
            // If either tick count is unreadable, processorTime is left as it was.
            if (userTicks && number) sample.processorTime = ticksToTime(*userTicks + *number);
            return true;
        }
        if (end == std::string_view::npos) break;
        rest = rest.substr(end);
    }
    // Text that ends before field 15 still succeeds once the major faults field was read; the
    // processor time then stays unset.
    return field >= kMajorFaultsField;
}

}  // namespace

std::optional<ProcessSample> sampleProcess(std::uint32_t pid, const std::string& procRoot) {
    const std::string dir = procRoot + "/" + std::to_string(pid);
    const auto status = kernel::readKernelFile(dir + "/status");
    if (!status) return std::nullopt;
    ProcessSample sample;
    if (!parseProcessStatus(*status, sample)) return std::nullopt;
    // A stat that cannot be read or parsed is ignored, and the sample keeps only the status data.
    if (const auto stat = kernel::readKernelFile(dir + "/stat")) parseProcessStat(*stat, sample);
    return sample;
}

std::optional<std::string> processCommandLine(std::uint32_t pid, const std::string& procRoot) {
    auto text = kernel::readRecordFile(procRoot + "/" + std::to_string(pid) + "/cmdline", kLongestCommandLine);
    if (!text) return std::nullopt;
    // The arguments end each in a zero byte; the last one's is dropped.
    if (!text->empty() && text->back() == '\0') text->pop_back();
    // "ls\0-l\0" becomes "ls -l"; an empty file gives an empty string.
    for (char& c : *text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

bool residentKindsKnown() {
    const auto self = sampleProcess(static_cast<std::uint32_t>(::getpid()));
    return self && self->kinds.has_value();
}

std::optional<std::uint64_t> availableMemoryKb(const std::string& procRoot) {
    const auto meminfo = kernel::readKernelFile(procRoot + "/meminfo");
    if (!meminfo) return std::nullopt;
    // The same reading as the pass's, so that the report and the pass agree.
    const auto info = kernel::parseMemInfo(*meminfo);
    if (!info) return std::nullopt;
    // Bytes to kilobytes, rounded down.
    return info->availableBytes / 1024;
}

}  // namespace qv::platform
