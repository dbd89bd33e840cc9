/*
 * Reads a process's /proc/<pid>/maps in fixed chunks, parses each complete line into a Mapping and
 * collects user-space ranges into a batch of up to kMaxBatch iovecs. Each full batch, and the
 * remainder at the end, goes through the AdviseCall with the pidfd, which adviseRanges steps over
 * refused ranges. For the walker's own process it goes range by range through madvise instead.
 * FileRuleCheck tallies the file mappings whose pages the kernel keeps, by stat-ing the named
 * path. PageOut owns every buffer, so one walker serves many calls to run, one at a time.
 */
#include "helper/pageout/pageout_walk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace qv::pageout {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
// A uint32 pid has at most 10 digits, so "/4294967295/maps" and its terminator (17 bytes) fit.
constexpr int kRelativePathRoom = 32;  // "/<pid>/maps"

template <class Number>
std::optional<Number> parseNumber(std::string_view digits, int base) {
    Number value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Only the whole field counts: "1fz" in base 16 fails because end stops before 'z'.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

/// The next field separated by blanks; `rest` moves past it.
std::string_view nextField(std::string_view& rest) {
    // Leading blanks are skipped, and the field runs to the next blank: "  rw-p 0" yields "rw-p"
    // and leaves " 0".
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

/// "fe:01" into the device numbers; false for anything else.
bool parseDevice(std::string_view device, Mapping& mapping) {
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos) return false;
    // Both device numbers are hexadecimal, so "fe:01" gives major 254 and minor 1.
    const auto major = parseNumber<std::uint32_t>(device.substr(0, colon), 16);
    const auto minor = parseNumber<std::uint32_t>(device.substr(colon + 1), 16);
    if (!major || !minor) return false;
    mapping.deviceMajor = *major;
    mapping.deviceMinor = *minor;
    return true;
}

/// Our own mappings, one call each: madvise takes a single range.
long ownMadvise(const iovec* ranges, std::size_t count) {
    long advised = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A failed range adds nothing and its error is dropped, so a walk of this process never
        // sets result.error.
        if (::madvise(ranges[i].iov_base, ranges[i].iov_len, MADV_PAGEOUT) == 0)
            advised += static_cast<long>(ranges[i].iov_len);
    }
    return advised;
}

}  // namespace

std::optional<Mapping> parseMapsLine(std::string_view line) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    // A dash after the first blank means there is no "start-end" field.
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space) return std::nullopt;
    const auto start = parseNumber<std::uintptr_t>(line.substr(0, dash), 16);
    const auto end = parseNumber<std::uintptr_t>(line.substr(dash + 1, space - dash - 1), 16);
    // end is exclusive, so "1000-2000" spans 0x1000 bytes; empty or reversed ranges are rejected.
    if (!start || !end || *end <= *start) return std::nullopt;
    Mapping mapping;
    mapping.start = *start;
    mapping.end = *end;
    mapping.outsideUserSpace = line.ends_with("[vsyscall]");
    // rest starts at the blank before the permissions.
    std::string_view rest = line.substr(space);
    nextField(rest);  // permissions
    nextField(rest);  // offset
    const std::string_view device = nextField(rest);
    const auto inode = parseNumber<std::uint64_t>(nextField(rest), 10);
    // A short line (as older tests write them) names no file.
    if (!inode || !parseDevice(device, mapping)) return mapping;
    mapping.inode = *inode;
    const std::size_t pathStart = rest.find_first_not_of(' ');
    // The path keeps any " (deleted)" suffix and points into line, so it is valid only while that
    // buffer holds the line.
    if (pathStart != std::string_view::npos) mapping.path = rest.substr(pathStart);
    return mapping;
}

FileRule fileRuleOfThisProcess() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // If capget fails, the stricter rule is assumed.
    if (::syscall(SYS_capget, &header, data) != 0) return FileRule::OwnOrWritableFiles;
    const bool fowner = (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
    return fowner ? FileRule::AnyFile : FileRule::OwnOrWritableFiles;
}

FileVerdict FileRuleCheck::verdict(const Mapping& mapping) {
    if (mapping.inode == 0) return FileVerdict::NoFile;
    if (m_rule == FileRule::AnyFile) return FileVerdict::Paged;
    // The cache is keyed on device and inode, so a library's consecutive segments cost one stat.
    if (mapping.inode == m_lastInode && mapping.deviceMajor == m_lastMajor && mapping.deviceMinor == m_lastMinor)
        return m_lastVerdict;
    m_lastInode = mapping.inode;
    m_lastMajor = mapping.deviceMajor;
    m_lastMinor = mapping.deviceMinor;
    // Unknown is stored first, so every early return below also caches Unknown for this file.
    m_lastVerdict = FileVerdict::Unknown;
    const std::string_view path = mapping.path;
    // Names such as "[heap]", deleted files and paths too long for m_path with its terminator all
    // stay Unknown.
    if (path.empty() || path.front() != '/' || path.ends_with(kDeletedMark) || path.size() >= m_path.size())
        return m_lastVerdict;
    std::memcpy(m_path.data(), path.data(), path.size());
    m_path[path.size()] = '\0';
    struct stat info {};
    // The path names the mapped file only while it is the same inode.
    if (::stat(m_path.data(), &info) != 0 || info.st_ino != mapping.inode ||
        ::major(info.st_dev) != mapping.deviceMajor || ::minor(info.st_dev) != mapping.deviceMinor)
        return m_lastVerdict;
    // AT_EACCESS checks write access with the effective ids. Owning the file or being able to
    // write it makes the kernel take its pages.
    const bool mayWrite = info.st_uid == ::geteuid() || ::faccessat(AT_FDCWD, m_path.data(), W_OK, AT_EACCESS) == 0;
    m_lastVerdict = mayWrite ? FileVerdict::Paged : FileVerdict::Kept;
    return m_lastVerdict;
}

long processMadvise(void*, int pidfd, const iovec* ranges, std::size_t count) {
    const long advised = ::syscall(SYS_process_madvise, pidfd, ranges, count, MADV_PAGEOUT, 0u);
    // syscall returns -1 and sets errno on failure, which is turned into -errno as AdviseCall
    // expects; context is ignored.
    return advised < 0 ? -errno : advised;
}

PageOut::PageOut(std::string procRoot, FileRule rule, AdviseCall advise, void* context)
    : m_root(std::move(procRoot)), m_rule(rule), m_advise(advise), m_context(context) {
    // The reserve lets openMaps' assign and append reuse this storage, since the relative part
    // stays under kRelativePathRoom.
    m_path.reserve(m_root.size() + kRelativePathRoom);
}

int PageOut::openMaps(std::uint32_t pid) {
    std::array<char, kRelativePathRoom> relative{};
    const int written = std::snprintf(relative.data(), relative.size(), "/%u/maps", pid);
    // A non-positive or truncated result from snprintf is reported as EINVAL.
    if (written <= 0 || static_cast<std::size_t>(written) >= relative.size()) {
        errno = EINVAL;
        return -1;
    }
    m_path.assign(m_root).append(relative.data(), static_cast<std::size_t>(written));
    return ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool PageOut::flush(PageOutResult& result) {
    const std::size_t count = m_rangeCount;
    // The count is reset before advising, so the next gather starts a fresh batch even when this
    // flush stopped.
    m_rangeCount = 0;
    // The pidfd and the AdviseCall are not used for this process.
    if (m_target == Target::ThisProcess) {
        result.advisedBytes += static_cast<std::uint64_t>(ownMadvise(m_ranges.data(), count));
        return true;
    }
    const auto walk = adviseRanges(m_ranges.data(), count, [this](const iovec* first, std::size_t n) {
        return m_advise(m_context, m_pidfd, first, n);
    });
    result.advisedBytes += walk.advisedBytes;
    // walk.error is 0 unless the walk stopped, and gatherRanges and run stop gathering once it is
    // set.
    result.error = walk.error;
    return walk.end == WalkEnd::AllOffered;
}

std::size_t PageOut::gatherRanges(std::string_view text, PageOutResult& result) {
    std::size_t lineStart = 0;
    // The loop also ends as soon as a flush has stopped the walk.
    for (std::size_t eol; result.error == 0 && (eol = text.find('\n', lineStart)) != std::string_view::npos;
         lineStart = eol + 1) {
        const auto mapping = parseMapsLine(text.substr(lineStart, eol - lineStart));
        if (!mapping || mapping->outsideUserSpace) continue;
        // NoFile and Unknown mappings are not counted as kept.
        if (m_rule.verdict(*mapping) == FileVerdict::Kept) {
            ++result.keptMappings;
            result.keptBytes += mapping->end - mapping->start;
        }
        // Kept file mappings go too: the anonymous copies in them still leave.
        m_ranges[m_rangeCount++] = iovec{reinterpret_cast<void*>(mapping->start), mapping->end - mapping->start};
        // Flushing the moment the batch fills keeps m_rangeCount within m_ranges.
        if (m_rangeCount == m_ranges.size()) flush(result);
    }
    // lineStart equals text.size() when the text ended with a newline; otherwise it is where the
    // unfinished line starts.
    return lineStart;
}

// The ranges come from the pid's maps, but the advice goes through the pidfd:
// should the pid be reused meanwhile, the call fails with ESRCH instead of
// reaching another process.
PageOutResult PageOut::run(std::uint32_t pid, int pidfd, Target target) {
    PageOutResult result;
    m_pidfd = pidfd;
    m_target = target;
    m_rangeCount = 0;
    const int maps = openMaps(pid);
    if (maps < 0) {
        result.error = errno;
        return result;
    }
    std::size_t held = 0;  // bytes of an unfinished line at the chunk's start
    while (result.error == 0) {
        // New bytes go after the held part of an unfinished line, so that line is completed in
        // place.
        const ssize_t got = ::read(maps, m_chunk.data() + held, m_chunk.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::string_view text(m_chunk.data(), held + static_cast<std::size_t>(got));
        const std::size_t unfinished = gatherRanges(text, result);
        // For example, a 65536-byte text ending in 40 bytes without a newline keeps held at 40,
        // and those bytes move to the front.
        held = text.size() - unfinished;
        if (held == m_chunk.size()) held = 0;  // a line longer than the chunk: drop it
        std::memmove(m_chunk.data(), m_chunk.data() + unfinished, held);
    }
    ::close(maps);
    // The partial last batch goes out only if nothing has stopped the walk.
    if (result.error == 0 && m_rangeCount > 0) flush(result);
    // Clearing the count leaves no ranges behind for the next run.
    m_rangeCount = 0;
    return result;
}

}  // namespace qv::pageout
