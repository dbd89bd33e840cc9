// One real trim pass against N workload processes with known resident pages,
// side by side with the kernel's own reclaim of the same ranges and with
// dropping the page cache. Prints one table row per N.
//
//   bench_trim_pass [--file-mib F] [--anon-mib A] [--dir DIR] N...
//
// Needs root (or CAP_SYS_NICE for the pass and root for drop_caches).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <span>
#include <vector>

#include "core/texts.h"
#include "optimize/trim_pass.h"
#include "helper/pageout/pageout_walk.h"
#include "platform/processes.h"
#include "ui/plain_controls.h"
#include "workload_child.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qv::test::kMiB;

// Command-line settings. counts holds one entry per N, and each N gets its own table rows.
struct Options {
    std::uint64_t fileMiB = 4;
    std::uint64_t anonMiB = 2;
    std::string dir = QUORVEL_BENCH_DIR;
    std::vector<std::size_t> counts;
};

/// The real layer with the enumeration narrowed to the workload.
class OnlyThese final : public qv::platform::ProcessApi {
public:
    // Copies the pids once, so every enumeration reports exactly these and the pass reaches only
    // the workload.
    explicit OnlyThese(const std::vector<pid_t>& pids) : m_ids(pids.begin(), pids.end()) {}
    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& bytes) override {
        const std::size_t n = std::min(m_ids.size(), table.size());
        std::copy_n(m_ids.begin(), n, table.begin());
        // The byte count is 4 per id, the size of one uint32 entry, so 3 pids give 12. Ids beyond
        // the table's length are left out.
        bytes = static_cast<std::int32_t>(4 * n);
        return true;
    }
    qv::platform::PhysicalMemory readMemoryStatus(qv::MEMORYSTATUS& record) override {
        return m_real->readMemoryStatus(record);
    }
    qv::platform::ProcessHandle openProcess(std::uint32_t id) override { return m_real->openProcess(id); }
    bool trimWorkingSet(qv::platform::ProcessHandle h) override { return m_real->trimWorkingSet(h); }
    bool closeProcess(qv::platform::ProcessHandle h) override { return m_real->closeProcess(h); }
    qv::platform::ProcessFailure lastFailure() const override { return m_real->lastFailure(); }
    qv::platform::KeptPages lastKeptPages() const override { return m_real->lastKeptPages(); }

private:
    std::vector<std::uint32_t> m_ids;
    // Every other call goes to the system layer made here, so opening and trimming are real.
    std::unique_ptr<qv::platform::ProcessApi> m_real = qv::platform::makeSystemProcessApi();
};

// Totals over all workload processes, in bytes.
struct Residency {
    std::uint64_t resident = 0;     // RssFile + RssAnon
    std::uint64_t reclaimable = 0;  // private clean pages (+ anonymous with swap)
};

Residency measure(const std::vector<pid_t>& pids, bool swap) {
    Residency total;
    for (const pid_t pid : pids) {
        const auto file = qv::test::statusBytes(pid, "RssFile").value_or(0);
        const auto anon = qv::test::statusBytes(pid, "RssAnon").value_or(0);
        total.resident += file + anon;
        // Anonymous pages count as reclaimable only with swap on. File pages count only when they
        // are private and clean. A field that cannot be read counts as 0, for example for a
        // process that has exited.
        total.reclaimable += qv::test::rollupBytes(pid, "Private_Clean").value_or(0) + (swap ? anon : 0);
    }
    return total;
}

/// The system's free, available and mapped file memory, in bytes.
struct SystemMemory {
    double free = 0, available = 0, mapped = 0;
};

// Reads three /proc/meminfo fields, and a field that cannot be read counts as 0.
SystemMemory systemMemory() {
    const auto meminfo = [](const char* field) {
        return static_cast<double>(qv::test::kernelFieldBytes("/proc/meminfo", field).value_or(0));
    };
    return {meminfo("MemFree"), meminfo("MemAvailable"), meminfo("Mapped")};
}

double mib(double bytes) { return bytes / static_cast<double>(kMiB); }
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The mappings of a process, read before the clock starts.
std::vector<iovec> mappingsOf(pid_t pid) {
    // Builds one iovec per mapping so the kernel-only method can pass the ranges in batches. Lines
    // that do not parse, and mappings flagged outside user space, are skipped.
    std::vector<iovec> ranges;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto mapping = qv::pageout::parseMapsLine(line);
        if (!mapping || mapping->outsideUserSpace) continue;
        ranges.push_back(iovec{reinterpret_cast<void*>(mapping->start), mapping->end - mapping->start});
    }
    return ranges;
}

// What one method did to one fresh workload: its time, the residency and system memory around it,
// and a short status.
struct Outcome {
    double ms = 0;
    double repeatMs = 0;  // the same pass again, with nothing left to reclaim
    Residency before, after;
    SystemMemory systemBefore, systemAfter;
    std::string note;
};

using Action = void (*)(const std::vector<pid_t>&, Outcome&);

// Runs the program's own pass over the workload pids only and times its first run. A second run
// right after, on the same state, shows the cost when nothing is left to reclaim.
void trimPass(const std::vector<pid_t>& pids, Outcome& outcome) {
    qv::SharedState state;
    qv::AllocateSharedState(state);
    OnlyThese processes(pids);
    qv::PlainLabel status;
    qv::TrimPass pass(state, processes, status);
    const auto start = Clock::now();
    pass.run();
    outcome.ms = msSince(start);
    const std::string caption = status.caption();
    // Keeps the status caption with its fixed prefix cut off. The min turns a caption shorter than
    // the prefix into an empty note instead of an out-of-range substr.
    outcome.note = caption.substr(std::min(caption.size(), qv::texts::kTrimStatusPrefix.size()));
    const auto again = Clock::now();
    pass.run();
    outcome.repeatMs = msSince(again);
}

// Asks the kernel directly to page out every mapped range of each process. There is no
// enumeration, opening or choice of ranges, which makes it the baseline for the pass.
void kernelOnly(const std::vector<pid_t>& pids, Outcome& outcome) {
    std::vector<std::vector<iovec>> ranges;
    std::vector<int> pidfds;
    for (const pid_t pid : pids) {
        ranges.push_back(mappingsOf(pid));
        // Maps and pidfds are gathered before the clock starts, so only the advice calls are
        // timed.
        pidfds.push_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)));
    }
    const auto start = Clock::now();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const int fd = pidfds[i];
        qv::pageout::adviseRanges(ranges[i].data(), ranges[i].size(),
                                             [fd](const iovec* first, std::size_t n) {
                                                 const long r = ::syscall(SYS_process_madvise, fd, first,
                                                                          n, MADV_PAGEOUT, 0u);
                                                 // A failure is passed back as the negated errno, and
                                                 // a success as the syscall's count of advised bytes.
                                                 return r < 0 ? -errno : r;
                                             });
    }
    outcome.ms = msSince(start);
    for (const int fd : pidfds) ::close(fd);
}

// Opening, writing and closing the control file are all timed. Writing 1 drops the clean page
// cache of the whole system, not only the workload's. If any step failed, for example without
// root, the stream is left failed after close and the row says so.
void dropCaches(const std::vector<pid_t>&, Outcome& outcome) {
    const auto start = Clock::now();
    std::ofstream control("/proc/sys/vm/drop_caches");
    control << "1\n";
    control.close();
    outcome.ms = msSince(start);
    if (!control) outcome.note = "(not allowed)";
}

// Starts a new group of count workload processes for each method. That way every method meets
// freshly loaded pages rather than what an earlier method left. Residency and system memory are
// read right before and right after the action.
bool runOnFreshWorkload(const Options& options, const std::string& file, std::size_t count, bool swap,
                        Action action, Outcome& outcome) {
    qv::test::WorkloadGroup group(QUORVEL_WORKLOAD, file, count, options.fileMiB, options.anonMiB);
    // If the group has fewer processes than asked, or is not ready within five minutes, only this
    // run fails.
    if (group.pids().size() != count || !group.waitAllReady(std::chrono::minutes{5})) {
        std::fprintf(stderr, "the workload of %zu processes did not come up\n", count);
        return false;
    }
    outcome.before = measure(group.pids(), swap);
    outcome.systemBefore = systemMemory();
    action(group.pids(), outcome);
    outcome.after = measure(group.pids(), swap);
    outcome.systemAfter = systemMemory();
    return true;
}

// Freed resident bytes as a percentage of what was reclaimable. With 600 MiB resident before, 400
// after and 250 MiB reclaimable, this gives 80 %. It can pass 100 or fall below 0 when other
// memory changes, and it is 0 when nothing was reclaimable.
double freedShare(const Outcome& o) {
    const double freed = static_cast<double>(o.before.resident) - static_cast<double>(o.after.resident);
    return o.before.reclaimable == 0 ? 0.0 : 100.0 * freed / static_cast<double>(o.before.reclaimable);
}

void printRow(const char* what, std::size_t count, const Outcome& o) {
    const double freed = static_cast<double>(o.before.resident) - static_cast<double>(o.after.resident);
    const SystemMemory& a = o.systemAfter;
    const SystemMemory& b = o.systemBefore;
    char repeat[32] = "";
    // The "again" column stays empty unless a repeat was timed, which only trimPass does, and it
    // is given per process.
    if (o.repeatMs > 0) std::snprintf(repeat, sizeof repeat, "%.3f", o.repeatMs / static_cast<double>(count));
    // The system columns are changes from before to after. The avail-mapped column first subtracts
    // mapped file memory from available on each side.
    std::printf("| %-11s | %4zu | %9.1f | %8.3f | %8s | %11.1f | %9.1f | %7.1f %% | %9.1f | %10.1f | %12.1f | %-11s |\n",
                what, count, o.ms, o.ms / static_cast<double>(count), repeat,
                mib(static_cast<double>(o.before.reclaimable)), mib(freed), freedShare(o), mib(a.free - b.free),
                mib(a.available - b.available), mib((a.available - a.mapped) - (b.available - b.mapped)),
                o.note.c_str());
}

// Any argument that is not a known flag followed by a value is read as a count. Text that is not a
// number gives 0, and a flag given last without its value becomes a count of 0.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--file-mib" && i + 1 < argc) options.fileMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--anon-mib" && i + 1 < argc) options.anonMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--dir" && i + 1 < argc) options.dir = argv[++i];
        else options.counts.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    // Without counts given, it runs 10, 100 and 500 processes.
    if (options.counts.empty()) options.counts = {10, 100, 500};
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::size_t largest = 0;
    // The data file is sized for the largest N, so every smaller run fits in the same file.
    for (auto n : options.counts) largest = std::max(largest, n);
    // A folder for which holdsFileBackedPages reports false is refused with exit code 2 before
    // anything is written.
    if (!qv::test::holdsFileBackedPages(options.dir)) {
        std::fprintf(stderr, "%s is tmpfs: pick a folder on a disk with --dir\n", options.dir.c_str());
        return 2;
    }
    const std::string file = options.dir + "/bench-trim-" + std::to_string(::getpid()) + ".bin";
    if (!qv::test::writeDataFile(file, largest * options.fileMiB)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 2;
    }
    // Swap is checked once, and that answer is used for every reclaimable figure.
    const bool swap = qv::test::swapIsOn();
    std::printf("workload: %llu MiB file + %llu MiB anonymous per process; swap %s\n",
                static_cast<unsigned long long>(options.fileMiB),
                static_cast<unsigned long long>(options.anonMiB), swap ? "on" : "off");
    std::printf("| %-11s | %4s | %9s | %8s | %8s | %11s | %9s | %9s | %9s | %10s | %12s | %-11s |\n", "method",
                "N", "ms", "ms/proc", "again", "reclaim MiB", "freed MiB", "freed/rec", "free +MiB",
                "avail +MiB", "avail-mapped", "status");
    std::printf("|-------------|------|-----------|----------|----------|-------------|-----------|-----------|"
                "-----------|------------|--------------|-------------|\n");
    int status = 0;
    // Each N runs all three methods in turn, each on its own fresh workload.
    for (const std::size_t count : options.counts) {
        struct Method {
            const char* name;
            Action action;
        };
        const Method methods[] = {{"trim pass", trimPass},
                                  {"kernel only", kernelOnly},
                                  {"drop_caches", dropCaches}};
        for (const Method& method : methods) {
            Outcome outcome;
            // A failed method sets the exit code to 1, but the remaining methods and counts still
            // run.
            if (!runOnFreshWorkload(options, file, count, swap, method.action, outcome)) {
                status = 1;
                continue;
            }
            printRow(method.name, count, outcome);
        }
    }
    ::unlink(file.c_str());
    return status;
}
