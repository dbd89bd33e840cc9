/*
 * Tests the Linux process layer, from its parsers up to real trims. The pure pieces (process id
 * names, the lowest-ids collector, maps lines, errno mapping) are checked on fixed input.
 * adviseRanges is driven against FakeKernel, which imitates the partial results of
 * process_madvise. makeSystemProcessApi is pointed first at prepared directories in place of
 * /proc, then at the live system. The RealTrim cases start workload children, run a TrimPass over
 * only them through OnlyThese, and compare RssFile or RssAnon before and after.
 */
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "helper/pageout/pageout_walk.h"
#include "optimize/trim_pass.h"
#include "platform/linux/processes_proc.h"
#include "platform/processes.h"
#include "ui/plain_controls.h"
#include "workload_child.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace proctrim = platform::proctrim;
namespace pageout = qv::pageout;
using namespace std::chrono_literals;
using platform::PhysicalMemory;
using platform::ProcessApi;
using platform::ProcessFailureKind;
using platform::ProcessHandle;
using test::kMiB;

// ---------------------------------------------------------------------------
// Parsers and the pieces they feed

TEST(ParseProcessId, AcceptsOnlyPlainDecimalIdentifiers) {
    // 4294967295 is the largest uint32 and is kept, while one more overflows and is refused. Zero,
    // a leading zero, a sign, a name and any other non-digit are refused too.
    const std::map<std::string, std::optional<std::uint32_t>> cases = {
        {"1", 1u},          {"4194304", 4194304u}, {"4294967295", 4294967295u},
        {"4294967296", {}}, {"0", {}},             {"012", {}},
        {"self", {}},       {"12a", {}},           {"", {}},
        {"-3", {}},         {".", {}},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(proctrim::parseProcessId(name), id) << name;
}

TEST(LowestIds, KeepsTheLowestInAscendingOrderWhateverTheOrderOffered) {
    struct Case {
        std::vector<std::uint32_t> offered;
        std::vector<std::uint32_t> kept;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
        {{6, 5, 4, 3, 2, 1}, {1, 2, 3, 4}},
        {{40, 7, 300, 2, 9, 1, 8000}, {1, 2, 7, 9}},
        {{9, 3}, {3, 9}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The buffer has room for four ids, each slot filled with 0xEEEE so that a slot the
        // collector claimed but never wrote would show in the result. E.g. 40, 7, 300, 2, 9, 1,
        // 8000 keeps 1, 2, 7, 9, and finish returns 4.
        std::vector<std::uint32_t> buffer(4, 0xEEEE);
        proctrim::LowestIds kept(buffer.data(), buffer.size());
        for (auto id : c.offered) kept.offer(id);
        const std::size_t count = kept.finish();
        EXPECT_EQ(std::vector<std::uint32_t>(buffer.begin(), buffer.begin() + count), c.kept);
    }
}

TEST(ParseMapsLine, ReadsTheRangeAndMarksTheVsyscallPage) {
    const auto plain = pageout::parseMapsLine(
        "55dd71389000-55dd7138a000 r--p 00000000 fe:00 10953425   /tmp/probe/p");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->start, 0x55dd71389000u);
    EXPECT_EQ(plain->end, 0x55dd7138a000u);
    // The vsyscall page lies in the kernel's half of the address space, so it is marked as outside
    // user space.
    EXPECT_FALSE(plain->outsideUserSpace);

    const auto vsyscall = pageout::parseMapsLine(
        "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]");
    ASSERT_TRUE(vsyscall);
    EXPECT_TRUE(vsyscall->outsideUserSpace);

    // A line whose end lies below its start (1000-0800) is refused, as is a line without all its
    // fields.
    for (const char* bad : {"", "garbage", "1000-0800 r--p 0 0:0 0", "zz-1000 r--p", "1000 r--p",
                            "1000-2000"})
        EXPECT_FALSE(pageout::parseMapsLine(bad)) << bad;
}

// ---------------------------------------------------------------------------
// The walk over a process's mappings against a kernel under the test's control

/// Refuses the ranges it is told to as process_madvise does: a refused range
/// ends the call with the bytes advised before it, or -errno when it comes
/// first; a range outside the address space fails the whole call.
struct FakeKernel {
    std::map<std::size_t, int> refusals;    // range index -> errno
    std::set<std::size_t> outsideUserSpace;  // EFAULT for any batch holding it
    std::size_t stopAt = SIZE_MAX;           // the process vanishes at this range
    // Start of the array the walk was given; first - base turns each call's pointer back into a
    // range index.
    const iovec* base = nullptr;
    // Indices of the ranges the fake counted as advised, compared with the expected set.
    std::set<std::size_t> advised;
    // Number of calls made, held to a budget by the test.
    int calls = 0;

    long operator()(const iovec* first, std::size_t count) {
        ++calls;
        // The walk must never hand over more than kMaxBatch ranges in one call.
        EXPECT_LE(count, pageout::kMaxBatch);
        const std::size_t begin = static_cast<std::size_t>(first - base);
        // A range outside user space fails the whole batch before anything is counted. The walk
        // therefore has to offer the batch's other ranges again to get them advised.
        for (std::size_t i = begin; i < begin + count; ++i)
            if (outsideUserSpace.count(i)) return -EFAULT;
        long bytes = 0;
        for (std::size_t i = begin; i < begin + count; ++i) {
            // A failure after some ranges returns the bytes advised so far and leaves the failing
            // range for a later call. Only a failure on the first range of a call returns -errno.
            if (i >= stopAt) return bytes > 0 ? bytes : -ESRCH;
            const auto refused = refusals.find(i);
            if (refused != refusals.end()) return bytes > 0 ? bytes : -refused->second;
            advised.insert(i);
            bytes += static_cast<long>(first[i - begin].iov_len);
        }
        return bytes;
    }
};

// One scenario: how many ranges there are, which fail with which errno, which lie outside user
// space, where the process vanishes (SIZE_MAX for never), and how the walk must end.
struct WalkCase {
    const char* name;
    std::size_t ranges;
    std::map<std::size_t, int> refusals;
    std::set<std::size_t> outside;
    std::size_t stopAt;
    pageout::WalkEnd end;
};

TEST(AdviseRanges, HandsOverEveryRangeTheKernelTakes) {
    const WalkCase cases[] = {
        {"AllTaken", 30, {}, {}, SIZE_MAX, pageout::WalkEnd::AllOffered},
        {"RefusedInTheMiddle", 30, {{13, EINVAL}, {14, EINVAL}}, {}, SIZE_MAX,
         pageout::WalkEnd::AllOffered},
        {"RefusedFirstAndLast", 10, {{0, ENOMEM}, {9, EINVAL}}, {}, SIZE_MAX,
         pageout::WalkEnd::AllOffered},
        {"MoreThanOneBatch", 2500, {{1023, EINVAL}, {1024, ENOMEM}, {2047, EINVAL}}, {}, SIZE_MAX,
         pageout::WalkEnd::AllOffered},
        {"OutsideTheAddressSpace", 20, {{3, EINVAL}}, {17}, SIZE_MAX, pageout::WalkEnd::AllOffered},
        {"ProcessVanishes", 40, {}, {}, 25, pageout::WalkEnd::Stopped},
        {"NotAllowed", 10, {{0, EPERM}}, {}, SIZE_MAX, pageout::WalkEnd::Stopped},
        {"KernelWithoutTheCall", 10, {{0, ENOSYS}}, {}, SIZE_MAX, pageout::WalkEnd::Stopped},
    };
    for (const WalkCase& c : cases) {
        std::vector<iovec> ranges(c.ranges);
        for (std::size_t i = 0; i < ranges.size(); ++i)
            ranges[i] = iovec{reinterpret_cast<void*>(0x10000 * (i + 1)), 4096 * (i % 3 + 1)};
        // The braces follow the member order: refusals, outsideUserSpace, stopAt, base, advised,
        // calls.
        FakeKernel kernel{c.refusals, c.outside, c.stopAt, ranges.data(), {}, 0};

        const auto walk = pageout::adviseRanges(ranges.data(), ranges.size(), kernel);

        EXPECT_EQ(walk.end, c.end) << c.name;
        EXPECT_EQ(walk.error != 0, c.end == pageout::WalkEnd::Stopped) << c.name;
        // The expected stop is the vanish point or the first refusal whose errno ends the walk.
        // Here EPERM and ENOSYS end it; EINVAL and ENOMEM do not. E.g. ProcessVanishes stops at
        // 25, so ranges 0 to 24 must be advised.
        std::size_t stop = std::min(c.ranges, c.stopAt);
        for (const auto& [index, error] : c.refusals)
            if (pageout::stopsTheWalk(error)) stop = std::min(stop, index);
        std::set<std::size_t> expected;
        std::uint64_t expectedBytes = 0;
        // Every range before the stop must be advised unless it is refused or lies outside user
        // space.
        for (std::size_t i = 0; i < stop; ++i) {
            if (c.refusals.count(i) || c.outside.count(i)) continue;
            expected.insert(i);
            expectedBytes += ranges[i].iov_len;
        }
        EXPECT_EQ(kernel.advised, expected) << c.name;
        EXPECT_EQ(walk.advisedBytes, expectedBytes) << c.name;
        // The call budget is one per full batch plus one, up to two per refused range, one more,
        // and 21 more when any range lies outside user space.
        EXPECT_LE(kernel.calls, static_cast<int>(c.ranges / pageout::kMaxBatch + 1 +
                                                 2 * c.refusals.size() + 1 + (c.outside.empty() ? 0 : 21)))
            << c.name;
    }
}

// ---------------------------------------------------------------------------
// The layer on a prepared process file system

struct ScratchDir {
    // The folder name holds the pid and the test name, so concurrent runs and different tests get
    // separate folders.
    fs::path path = fs::temp_directory_path() /
                    ("quorvel-processes-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        // remove_all takes an error code here, so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(SystemProcesses, EnumeratesTheNumericEntriesLowestFirst) {
    ScratchDir root;
    // Of these names only 300, 1, 42 and 7 are plain decimal ids; 0012 has a leading zero.
    for (const char* name : {"300", "1", "42", "7", "acpi", "self", "0012", "sys"})
        fs::create_directory(root.path / name);
    std::ofstream(root.path / "99");  // a file, still a numeric entry
    const auto processes = platform::makeSystemProcessApi({.procRoot = root.path.string()});

    std::vector<std::uint32_t> table(1024, 0xABCD);
    std::int32_t bytes = -1;
    ASSERT_TRUE(processes->listProcesses(table, bytes));
    // Five ids (1, 7, 42, 99, 300) at four bytes each give 20. The slot after them keeps its fill
    // value, so nothing is written beyond the count.
    EXPECT_EQ(bytes, 20);
    EXPECT_EQ(std::vector<std::uint32_t>(table.begin(), table.begin() + 6),
              (std::vector<std::uint32_t>{1, 7, 42, 99, 300, 0xABCD}));
}

TEST(SystemProcesses, MoreProcessesThanTheBufferHoldsKeepsTheLowest) {
    ScratchDir root;
    // Forty folders, 120 down to 3, are made highest first.
    for (int id = 40; id >= 1; --id) fs::create_directory(root.path / std::to_string(id * 3));
    const auto processes = platform::makeSystemProcessApi({.procRoot = root.path.string()});

    std::vector<std::uint32_t> table(17, 0xABCD);
    std::int32_t bytes = 0;
    // The span covers sixteen slots of a seventeen-slot table. The lowest sixteen multiples of
    // three, 3 to 48, fill it for 64 bytes, and the untouched seventeenth slot shows that nothing
    // is written past the span.
    ASSERT_TRUE(processes->listProcesses(std::span(table).first(16), bytes));
    EXPECT_EQ(bytes, 64);
    EXPECT_EQ(table.front(), 3u);
    EXPECT_EQ(table[15], 48u);
    EXPECT_EQ(table[16], 0xABCDu);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.begin() + 16));
}

TEST(SystemProcesses, FailedEnumerationLeavesTheCountAlone) {
    const auto processes = platform::makeSystemProcessApi({.procRoot = "/nonexistent/quorvel"});
    std::vector<std::uint32_t> table(1024);
    std::int32_t bytes = 76;
    // On failure, bytes keeps whatever value the caller put in it.
    EXPECT_FALSE(processes->listProcesses(table, bytes));
    EXPECT_EQ(bytes, 76);
}

TEST(SystemProcesses, ReadsMemoryFiguresOfAMachineBeyond4GiB) {
    // The fixture's figures exceed 32 bits. PhysicalMemory carries the full byte counts, while the
    // 32-bit record fields hold 0xFFFFFFFF.
    const auto processes = platform::makeSystemProcessApi({.procRoot = QUORVEL_PROCESS_FIXTURES "/large"});
    MEMORYSTATUS record;
    const PhysicalMemory memory = processes->readMemoryStatus(record);
    EXPECT_EQ(memory.totalBytes, 24684328ull * 1024);
    EXPECT_EQ(memory.availableBytes, (24155932ull - 155932) * 1024);
    EXPECT_EQ(record.dwLength, 32u);
    EXPECT_EQ(record.dwTotalPhys, 0xFFFFFFFFu);
    EXPECT_EQ(record.dwAvailPhys, 0xFFFFFFFFu);
    EXPECT_EQ(record.dwMemoryLoad, 2u);
}

TEST(SystemProcesses, UnreadableMemoryFiguresReadAsZero) {
    const auto processes = platform::makeSystemProcessApi({.procRoot = "/nonexistent/quorvel"});
    MEMORYSTATUS record;
    // A non-zero starting value shows the field is still written when nothing could be read.
    record.dwTotalPhys = 77;
    const PhysicalMemory memory = processes->readMemoryStatus(record);
    EXPECT_EQ(memory.totalBytes, 0u);
    EXPECT_EQ(record.dwTotalPhys, 0u);
}

TEST(SystemProcesses, LiveEnumerationHoldsThisProcess) {
    const auto processes = platform::makeSystemProcessApi();
    std::vector<std::uint32_t> table(1024);
    std::int32_t bytes = 0;
    ASSERT_TRUE(processes->listProcesses(table, bytes));
    ASSERT_GT(bytes, 0);
    ASSERT_EQ(bytes % 4, 0);
    table.resize(static_cast<std::size_t>(bytes / 4));
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    // A full table holds only the lowest ids, which may leave this process out. Its pid is
    // therefore looked for only when the table has room to spare.
    if (table.size() < 1024) {
        EXPECT_TRUE(std::binary_search(table.begin(), table.end(), static_cast<std::uint32_t>(::getpid())));
    }
}

TEST(SystemProcesses, OperationsOnTheNullHandleFailQuietly) {
    const auto processes = platform::makeSystemProcessApi();
    EXPECT_EQ(processes->openProcess(0), platform::kNullProcessHandle);
    EXPECT_EQ(processes->lastFailure().kind, ProcessFailureKind::Gone) << "the idle process has no pid";
    EXPECT_FALSE(processes->trimWorkingSet(platform::kNullProcessHandle));
    EXPECT_FALSE(processes->closeProcess(platform::kNullProcessHandle));

    // A successful open clears the failure left by the refused one.
    const ProcessHandle self = processes->openProcess(static_cast<std::uint32_t>(::getpid()));
    ASSERT_NE(self, platform::kNullProcessHandle);
    EXPECT_EQ(processes->lastFailure(), platform::ProcessFailure{});
    EXPECT_TRUE(processes->closeProcess(self));
}

TEST(SystemProcesses, AProcessThatHasEndedCannotBeOpenedAndIsReportedGone) {
    const pid_t child = ::fork();
    // The child exits at once, and waitpid reaps it, so its pid no longer exists, not even as a
    // zombie.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const auto processes = platform::makeSystemProcessApi();
    const ProcessHandle gone = processes->openProcess(static_cast<std::uint32_t>(child));
    EXPECT_EQ(gone, platform::kNullProcessHandle);
    EXPECT_EQ(processes->lastFailure(), (platform::ProcessFailure{ProcessFailureKind::Gone, ESRCH}));
    // Their results are not checked; trim and close on the null handle only have to return.
    processes->trimWorkingSet(gone);
    processes->closeProcess(gone);
}

TEST(ProcessFailures, ErrnoOfTheKernelInTheLayersTerms) {
    struct Case {
        int error;
        ProcessFailureKind kind;
    };
    const Case cases[] = {
        {0, ProcessFailureKind::None},
        {EPERM, ProcessFailureKind::NoPermission},
        {EACCES, ProcessFailureKind::NoPermission},
        {ESRCH, ProcessFailureKind::Gone},
        {ENOENT, ProcessFailureKind::Gone},
        {ENOSYS, ProcessFailureKind::Unsupported},
        {ENOMEM, ProcessFailureKind::Other},
        {EINVAL, ProcessFailureKind::Other},
    };
    for (const Case& c : cases) {
        const platform::ProcessFailure failure = proctrim::failureOf(c.error);
        EXPECT_EQ(failure.kind, c.kind) << c.error;
        // systemError carries the errno for any failure and 0 for None.
        EXPECT_EQ(failure.systemError, c.kind == ProcessFailureKind::None ? 0 : c.error) << c.error;
    }
}

// ---------------------------------------------------------------------------
// Real trimming of processes this test started

/// The real layer, except that the enumeration lists only the given
/// processes: a pass never touches anything the test did not start.
class OnlyThese final : public ProcessApi {
public:
    explicit OnlyThese(std::vector<std::uint32_t> ids) : m_ids(std::move(ids)) {}
    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& bytes) override {
        // The table must hold every id given; bytes is four per id, in the same form the real
        // layer reports.
        std::copy(m_ids.begin(), m_ids.end(), table.begin());
        bytes = static_cast<std::int32_t>(4 * m_ids.size());
        return true;
    }
    PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override { return m_real->readMemoryStatus(record); }
    ProcessHandle openProcess(std::uint32_t id) override { return m_real->openProcess(id); }
    bool trimWorkingSet(ProcessHandle h) override { return m_real->trimWorkingSet(h); }
    bool closeProcess(ProcessHandle h) override { return m_real->closeProcess(h); }
    platform::ProcessFailure lastFailure() const override { return m_real->lastFailure(); }
    platform::KeptPages lastKeptPages() const override { return m_real->lastKeptPages(); }

private:
    std::vector<std::uint32_t> m_ids;
    // Every call except the enumeration goes to a real system layer.
    std::unique_ptr<ProcessApi> m_real = platform::makeSystemProcessApi();
};

// The size of the data file each workload maps, and of the anonymous memory it holds.
constexpr std::uint64_t kFileMiB = 48;
constexpr std::uint64_t kAnonMiB = 32;

struct RealTrim : ::testing::Test {
    std::string dir = QUORVEL_SCRATCH_DIR;
    std::string file = dir + "/trim-data-" + std::to_string(::getpid()) + ".bin";

    void SetUp() override {
        // The test is skipped rather than failed where the scratch folder cannot hold file-backed
        // pages. Otherwise a 48 MiB data file is written for the workloads to map.
        if (!test::holdsFileBackedPages(dir)) GTEST_SKIP() << dir << " is tmpfs: no file-backed pages";
        ASSERT_TRUE(test::writeDataFile(file, kFileMiB));
    }
    void TearDown() override { ::unlink(file.c_str()); }

    // Runs one whole TrimPass over just these ids with fresh shared state, which
    // AllocateSharedState prepares before the pass is built on it. Each pass must leave a caption
    // in its status label.
    void runPassOver(std::vector<std::uint32_t> ids) {
        SharedState state;
        AllocateSharedState(state);
        OnlyThese processes(std::move(ids));
        PlainLabel status;
        TrimPass(state, processes, status).run();
        EXPECT_FALSE(status.caption().empty());
    }
};

TEST_F(RealTrim, PassDropsTheChildsFilePagesToNearlyNothing) {
    // The child maps the 48 MiB data file and holds 32 MiB of anonymous memory; it gets up to 30
    // seconds to come up.
    test::WorkloadChild child(QUORVEL_WORKLOAD, file, 0, kFileMiB, kAnonMiB);
    ASSERT_TRUE(child.waitReady(30s)) << "the workload did not come up";
    const auto before = test::statusBytes(child.pid(), "RssFile");
    ASSERT_TRUE(before);
    // The pages must be resident first, so that a low figure afterwards is the pass's doing.
    ASSERT_GE(*before, kFileMiB * kMiB);

    runPassOver({static_cast<std::uint32_t>(child.pid())});

    const auto after = test::statusBytes(child.pid(), "RssFile");
    ASSERT_TRUE(after);
    // What stays are pages of libraries that other processes map too.
    EXPECT_LT(*after, 4 * kMiB) << "before " << *before / kMiB << " MiB";
}

TEST_F(RealTrim, PassReachesEveryMappingOfAProcessWithThousandsOfThem) {
    // 3072 mappings: three batches, and a maps file longer than one read.
    constexpr std::uint64_t kPieces = 3072;
    test::WorkloadChild child(QUORVEL_WORKLOAD, file, 0, kFileMiB, 0, kPieces);
    ASSERT_TRUE(child.waitReady(30s)) << "the workload did not come up";
    const auto before = test::statusBytes(child.pid(), "RssFile").value_or(0);
    ASSERT_GE(before, kFileMiB * kMiB);

    runPassOver({static_cast<std::uint32_t>(child.pid())});

    // value_or(~0ull) makes an unreadable status count as a failure rather than a pass.
    EXPECT_LT(test::statusBytes(child.pid(), "RssFile").value_or(~0ull), 4 * kMiB);
}

TEST_F(RealTrim, PassPagesOutTheChildsAnonymousMemoryWhenThereIsSwap) {
    // Anonymous pages can only leave memory for swap, so without swap the case is skipped.
    if (!test::swapIsOn()) GTEST_SKIP() << "no swap or zram is on: anonymous pages stay resident";
    test::WorkloadChild child(QUORVEL_WORKLOAD, file, 0, 0, kAnonMiB);
    ASSERT_TRUE(child.waitReady(30s));
    const auto before = test::statusBytes(child.pid(), "RssAnon");
    ASSERT_GE(before.value_or(0), kAnonMiB * kMiB);

    runPassOver({static_cast<std::uint32_t>(child.pid())});

    EXPECT_LT(test::statusBytes(child.pid(), "RssAnon").value_or(~0ull), 4 * kMiB);
}

TEST_F(RealTrim, PassOverItsOwnProcessDropsItsOwnFilePages) {
    // The file is mapped in this test process itself, so the pass must also trim the process that
    // runs it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::size_t length = kFileMiB * kMiB;
    void* area = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(area, MAP_FAILED);
    const auto* bytes = static_cast<const volatile unsigned char*>(area);
    // Reading one byte of every 4096-byte page makes each page resident. The volatile pointer
    // keeps the compiler from dropping the reads.
    for (std::size_t at = 0; at < length; at += 4096) (void)bytes[at];

    const auto residentPages = [&] {
        std::vector<unsigned char> pages(length / 4096);
        // mincore sets bit 0 of each page's byte when that page is resident; a failed call counts
        // as none resident.
        if (::mincore(area, length, pages.data()) != 0) return std::size_t{0};
        return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(),
                                                      [](unsigned char p) { return p & 1; }));
    };
    ASSERT_EQ(residentPages(), length / 4096);

    runPassOver({static_cast<std::uint32_t>(::getpid())});

    // Of the 12288 pages, fewer than a tenth (1228) may stay resident.
    EXPECT_LT(residentPages(), length / 4096 / 10);
    ::munmap(area, length);
}

// The two ways a pass can lack the right to trim others: not being root, or being root without
// CAP_SYS_NICE.
enum class Privilege { PlainUser, RootWithoutNiceCapability };

/// Gives up what lets a pass trim other processes, in the calling process.
bool giveUp(Privilege privilege) {
    // Without root there is nothing to give up. As root, setting all three uids to nobody drops
    // root's capabilities.
    if (privilege == Privilege::PlainUser) {
        constexpr uid_t kNobody = 65534;
        return ::geteuid() != 0 || ::setresuid(kNobody, kNobody, kNobody) == 0;
    }
    // data[0] holds capabilities 0 to 31, CAP_SYS_NICE among them. capget fills both words first,
    // so capset changes only that one bit.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    data[0].permitted &= ~(1u << CAP_SYS_NICE);
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(RealTrim, WithoutTheRightToTrimOthersThePassTrimsNothingAndDoesNotFail) {
    for (const Privilege privilege : {Privilege::PlainUser, Privilege::RootWithoutNiceCapability}) {
        const auto name = privilege == Privilege::PlainUser ? "plain user" : "root without CAP_SYS_NICE";
        test::WorkloadChild child(QUORVEL_WORKLOAD, file, 0, kFileMiB, 0);
        ASSERT_TRUE(child.waitReady(30s));
        const auto before = test::statusBytes(child.pid(), "RssFile").value_or(0);
        ASSERT_GE(before, kFileMiB * kMiB);

        // The pass runs in a forked child, so giving up privilege never affects this test process
        // or the cases after it.
        const pid_t pass = ::fork();
        ASSERT_GE(pass, 0);
        if (pass == 0) {
            // Exit 3 means privilege could not be given up and 4 means the pass left no caption; 0
            // is the only success.
            if (!giveUp(privilege)) ::_exit(3);
            SharedState state;
            AllocateSharedState(state);
            // In one run the pass meets the workload it may not trim, id 0, which cannot be
            // opened, and its own process.
            OnlyThese processes({static_cast<std::uint32_t>(child.pid()), 0,
                                 static_cast<std::uint32_t>(::getpid())});
            PlainLabel status;
            TrimPass(state, processes, status).run();
            ::_exit(status.caption().empty() ? 4 : 0);
        }
        int result = 0;
        ASSERT_EQ(::waitpid(pass, &result, 0), pass);
        ASSERT_TRUE(WIFEXITED(result)) << name << ": the pass crashed";
        EXPECT_EQ(WEXITSTATUS(result), 0) << name;
        // The workload's file pages must stay within 4 MiB of what they were before the pass.
        EXPECT_GE(test::statusBytes(child.pid(), "RssFile").value_or(0), before - 4 * kMiB) << name;
    }
}

}  // namespace
}  // namespace qv
