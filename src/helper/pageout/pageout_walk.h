#pragma once

#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Paging out one process: its mappings are read from /proc/<pid>/maps and
// handed to process_madvise(MADV_PAGEOUT) through a pidfd in batches,
// stepping over the ranges the kernel refuses. Shared by the program's
// process layer (trimming with the user's own rights) and the page-out
// helper (with CAP_SYS_NICE and CAP_FOWNER raised around the call alone):
// both page out exactly the same way. Plain C++ and libc: the helper
// carries nothing else.

namespace qv::pageout {

/// One line of /proc/<pid>/maps.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    /// The kernel's page of legacy system-call entry points: it lies outside
    /// the user address space and makes the whole batch that names it fail.
    bool outsideUserSpace = false;
    /// The mapped file as the kernel names it; inode 0 for memory of no file.
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;
    std::uint64_t inode = 0;
    /// The file's path (or a name such as "[heap]"); a view into the line.
    std::string_view path;
};

std::optional<Mapping> parseMapsLine(std::string_view line);

/// The largest batch the kernel takes in one call.
inline constexpr std::size_t kMaxBatch = 1024;

/// What a walk over a process's mappings ended with.
enum class WalkEnd {
    AllOffered,  // every range was handed over (some may have been refused)
    Stopped,     // the process is gone or may not be touched: nothing more will work
};

struct WalkResult {
    WalkEnd end = WalkEnd::AllOffered;
    std::uint64_t advisedBytes = 0;
    /// The errno that stopped the walk; 0 when it was not stopped.
    int error = 0;
};

/// Errors after which no other range of the process can fare better: it is
/// gone, may not be touched, or the kernel lacks the call altogether.
inline bool stopsTheWalk(long error) {
    return error == ESRCH || error == EPERM || error == EACCES || error == ENOSYS;
}

/// Hands `ranges` to `submit(first, count)` in batches of at most kMaxBatch.
/// `submit` returns the bytes advised from the start of its batch, or
/// -errno when the first range was refused. After a refused range the walk
/// resumes with the one behind it; a batch refused whole for a bad address
/// is handed over range by range.
template <class Submit>
WalkResult adviseRanges(const iovec* ranges, std::size_t count, Submit&& submit);

/// Which file pages the kernel pages out for the caller. To keep
/// MADV_PAGEOUT from being a side channel on files others use, it takes the
/// pages of a file mapping only when the caller owns the file or may open it
/// for writing, unless the caller holds CAP_FOWNER.
enum class FileRule { AnyFile, OwnOrWritableFiles };

/// The rule for this process as it stands now (CAP_FOWNER effective or not).
FileRule fileRuleOfThisProcess();

/// What the rule makes of one mapping.
enum class FileVerdict {
    NoFile,   // memory of no file: the rule does not apply
    Paged,    // the kernel takes its pages
    Kept,     // the kernel keeps its file pages (its anonymous copies still go)
    Unknown,  // the file cannot be looked at here (deleted, another mount namespace)
};

/// The rule applied mapping by mapping; a file mapped several times in a
/// row (a library's segments) is looked at once.
class FileRuleCheck {
public:
    explicit FileRuleCheck(FileRule rule) : m_rule(rule) {}
    FileVerdict verdict(const Mapping& mapping);

private:
    FileRule m_rule;
    std::uint64_t m_lastInode = 0;
    std::uint32_t m_lastMajor = 0;
    std::uint32_t m_lastMinor = 0;
    FileVerdict m_lastVerdict = FileVerdict::NoFile;
    std::array<char, 4096> m_path{};
};

/// What paging out one process came to.
struct PageOutResult {
    /// The errno that stopped it (the process is gone or may not be
    /// touched); 0 when every range was offered.
    int error = 0;
    std::uint64_t advisedBytes = 0;
    /// File mappings whose pages the kernel keeps for this caller, and their
    /// size in the address space.
    std::uint32_t keptMappings = 0;
    std::uint64_t keptBytes = 0;
};

/// process_madvise(pidfd, ranges, MADV_PAGEOUT): the bytes advised, or
/// -errno. The page-out helper raises its rights around this call alone.
using AdviseCall = long (*)(void* context, int pidfd, const iovec* ranges, std::size_t count);

/// The kernel call with the caller's rights as they are.
long processMadvise(void* context, int pidfd, const iovec* ranges, std::size_t count);

/// Whose pages a walk takes: another process's through its pidfd, or this
/// process's own through madvise (which needs no right at all).
enum class Target { OtherProcess, ThisProcess };

/// Pages out one process at a time. Allocates nothing per process: the
/// buffers live as long as the walker.
class PageOut {
public:
    PageOut(std::string procRoot, FileRule rule, AdviseCall advise, void* context);
    PageOutResult run(std::uint32_t pid, int pidfd, Target target);

private:
    /// Gathers the ranges of the complete lines of `text`, advising every
    /// full batch; returns where the unfinished last line starts.
    std::size_t gatherRanges(std::string_view text, PageOutResult& result);
    /// Advises the ranges gathered so far; false once the process may not or
    /// can no longer be touched.
    bool flush(PageOutResult& result);
    int openMaps(std::uint32_t pid);

    std::string m_root;
    FileRuleCheck m_rule;
    AdviseCall m_advise;
    void* m_context;
    int m_pidfd = -1;
    Target m_target = Target::OtherProcess;
    static constexpr std::size_t kReadChunk = 64 * 1024;
    std::array<char, kReadChunk> m_chunk{};
    std::array<iovec, kMaxBatch> m_ranges{};
    std::size_t m_rangeCount = 0;
    std::string m_path;
};

// ---------------------------------------------------------------------------

namespace detail {

/// How many whole ranges from `first` the advised byte count covers.
inline std::size_t rangesCovered(const iovec* first, std::size_t count, std::uint64_t bytes) {
    std::size_t covered = 0;
    while (covered < count && first[covered].iov_len <= bytes) {
        bytes -= first[covered].iov_len;
        ++covered;
    }
    return covered;
}

}  // namespace detail

template <class Submit>
WalkResult adviseRanges(const iovec* ranges, std::size_t count, Submit&& submit) {
    WalkResult result;
    std::size_t next = 0;
    while (next < count) {
        const std::size_t batch = count - next < kMaxBatch ? count - next : kMaxBatch;
        const long advised = submit(ranges + next, batch);
        if (advised < 0 && stopsTheWalk(-advised)) {
            result.end = WalkEnd::Stopped;
            result.error = static_cast<int>(-advised);
            return result;
        }
        if (advised < 0 && -advised == EFAULT && batch > 1) {
            for (std::size_t i = 0; i < batch; ++i) {
                const long one = submit(ranges + next + i, 1);
                if (one < 0 && stopsTheWalk(-one)) {
                    result.end = WalkEnd::Stopped;
                    result.error = static_cast<int>(-one);
                    return result;
                }
                if (one > 0) result.advisedBytes += static_cast<std::uint64_t>(one);
            }
            next += batch;
            continue;
        }
        if (advised < 0) {
            ++next;  // the first range of the batch was refused
            continue;
        }
        const auto bytes = static_cast<std::uint64_t>(advised);
        result.advisedBytes += bytes;
        const std::size_t covered = detail::rangesCovered(ranges + next, batch, bytes);
        next += covered == batch ? batch : covered + 1;  // step over the refused one
    }
    return result;
}

}  // namespace qv::pageout
