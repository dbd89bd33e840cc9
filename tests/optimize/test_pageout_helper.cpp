// The page-out helper and the process layer around it: what the helper takes
// (process ids, nothing else), what it holds (two capabilities, effective
// only around the kernel call), and what a plain user's pass reaches with it
// and without it. The privileged cases hand the helper and a workload to an
// unprivileged user and are skipped with a message when the test is not root.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helper/pageout/pageout_protocol.h"
#include "helper/pageout/pageout_walk.h"
#include "platform/processes.h"
#include "workload_child.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace protocol = pageout::protocol;
using namespace std::chrono_literals;
using test::kMiB;

// kNobody is the plain user the privileged cases switch to; kDeadline bounds every wait for the
// helper or a workload.
constexpr uid_t kNobody = 65534;
constexpr auto kDeadline = 30s;
constexpr std::uint64_t kFileMiB = 48;
// The two capabilities the helper may hold, as bits of a /proc status capability set.
constexpr std::uint64_t kCapabilityMask = (1ull << CAP_SYS_NICE) | (1ull << CAP_FOWNER);

// ---------------------------------------------------------------------------
// What the two sides say

TEST(PageoutProtocol, RequestsAreProcessIdsAndNothingElse) {
    // 4194304 is the highest id accepted and 4194305 is refused. Signs, spaces, a leading zero,
    // hex, a carriage return and overflow are refused as well.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"1", 1u},      {"4194304", 4194304u}, {"4194305", {}}, {"0", {}},         {"012", {}},
        {"-1", {}},     {"+1", {}},            {" 1", {}},      {"1 ", {}},        {"12a", {}},
        {"", {}},       {"99999999999", {}},   {"0x10", {}},    {"1\r", {}},
    };
    for (const auto& [line, pid] : cases) EXPECT_EQ(protocol::parseRequest(line), pid) << line;
}

TEST(PageoutProtocol, AnswersAndHelloReadBackAsWritten) {
    const protocol::Answer sent{.pid = 4242, .error = EPERM, .advisedBytes = 1ull << 40, .keptMappings = 7,
                                .keptBytes = 123456789};
    // answer writes one newline-terminated line. The newline is cut off before parsing, as
    // HelperRun::line returns lines.
    std::string line(protocol::answer(sent).view());
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    const auto read = protocol::parseAnswer(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pid, sent.pid);
    EXPECT_EQ(read->error, sent.error);
    EXPECT_EQ(read->advisedBytes, sent.advisedBytes);
    EXPECT_EQ(read->keptMappings, sent.keptMappings);
    EXPECT_EQ(read->keptBytes, sent.keptBytes);
    // An answer is exactly five single-spaced numeric fields. Four or six fields, a non-number or
    // a double space are refused.
    for (const char* bad : {"", "1 2 3 4", "1 2 3 4 5 6", "a 0 0 0 0", "1  2 3 4 5"})
        EXPECT_FALSE(protocol::parseAnswer(bad)) << bad;

    std::string hello(protocol::hello({.sysNice = true, .fowner = false}).view());
    hello.pop_back();
    // hello writes the version and each right as 0 or 1. parseHello refuses another version, any
    // other value and a missing right.
    EXPECT_EQ(hello, "quorvel-pageout 1 sys_nice=1 fowner=0");
    const auto rights = protocol::parseHello(hello);
    ASSERT_TRUE(rights);
    EXPECT_TRUE(rights->sysNice);
    EXPECT_FALSE(rights->fowner);
    for (const char* bad : {"quorvel-pageout 2 sys_nice=1 fowner=1", "quorvel-pageout 1 sys_nice=2 fowner=1",
                            "quorvel-pageout 1 sys_nice=1", "something else"})
        EXPECT_FALSE(protocol::parseHello(bad)) << bad;
}

TEST(PageoutWalk, MapsLinesNameTheirFiles) {
    const auto library = pageout::parseMapsLine(
        "7f1c2a400000-7f1c2a428000 r--p 00000000 fe:01 2622119                    /usr/lib/x86_64-linux-gnu/libc.so.6");
    ASSERT_TRUE(library);
    // Device major and minor are read as hex, so fe:01 gives 0xfe and 1.
    EXPECT_EQ(library->deviceMajor, 0xfeu);
    EXPECT_EQ(library->deviceMinor, 1u);
    EXPECT_EQ(library->inode, 2622119u);
    EXPECT_EQ(library->path, "/usr/lib/x86_64-linux-gnu/libc.so.6");

    // The path is everything after the inode, spaces and the (deleted) suffix included.
    const auto spaced = pageout::parseMapsLine("1000-2000 r--s 00000000 08:10 77 /tmp/a file (deleted)");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->path, "/tmp/a file (deleted)");

    const auto heap = pageout::parseMapsLine("55d0c000-55d2d000 rw-p 00000000 00:00 0                          [heap]");
    ASSERT_TRUE(heap);
    // An anonymous mapping has inode 0.
    EXPECT_EQ(heap->inode, 0u);
}

// ---------------------------------------------------------------------------
// The helper as a child process

std::string helperPath() { return QUORVEL_PAGEOUT_HELPER; }

/// The helper (or a copy of it) started with two pipes, as `user` when one is
/// given; ended by its pid when the test is done.
class HelperRun {
public:
    // Both pipes are O_CLOEXEC, so the helper gets only the copies that dup2 puts on stdin and
    // stdout. With inputIsPipe false, its stdin is /dev/null instead.
    explicit HelperRun(const std::string& program, std::optional<uid_t> user = std::nullopt,
                       bool inputIsPipe = true) {
        int requests[2];
        int answers[2];
        // If a pipe cannot be made, nothing is started and every member stays -1.
        if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int input = inputIsPipe ? requests[0] : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            ::dup2(answers[1], STDOUT_FILENO);
            // Groups and gid are changed before uid, because once the uid is a plain user they can
            // no longer be changed. Exit 126 marks a failed switch, 127 a failed exec.
            if (user && (::setgroups(0, nullptr) != 0 || ::setresgid(*user, *user, *user) != 0 ||
                         ::setresuid(*user, *user, *user) != 0))
                ::_exit(126);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        // The parent keeps only the write end of requests and the read end of answers. Closing its
        // copies of the other ends lets each side see end of file.
        m_requests = requests[1];
        m_answers = answers[0];
    }
    // Closes the request pipe first, then kills and reaps the helper, unless exitCode has already
    // reaped it.
    ~HelperRun() {
        if (m_requests >= 0) ::close(m_requests);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_answers >= 0) ::close(m_answers);
    }

    pid_t pid() const { return m_pid; }
    // A short or failed write fails the test.
    void send(std::string_view bytes) { ASSERT_EQ(::write(m_requests, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void closeInput() {
        ::close(m_requests);
        m_requests = -1;
    }

    // Reads until the buffer holds a newline, polling with the time left out of kDeadline. It
    // returns the first line without its newline and keeps the rest for the next call; a timeout
    // or end of file gives nullopt.
    std::optional<std::string> line() {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (m_buffer.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd ready{m_answers, POLLIN, 0};
            // A poll that times out or is interrupted loops back, and the check of the time left
            // ends the wait.
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[256];
            const ssize_t got = ::read(m_answers, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        const auto end = m_buffer.find('\n');
        std::string first = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return first;
    }

    /// The exit code once it has ended.
    int exitCode() {
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_pid = -1;
        // A death by signal reads as 128 plus the signal number. m_pid was cleared above, so the
        // destructor does not kill or wait again.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_requests = -1;
    int m_answers = -1;
    std::string m_buffer;
};

/// A hexadecimal capability set of /proc/<pid>/status ("CapEff" and such).
std::optional<std::uint64_t> capabilitySet(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // rfind at position 0 tests for the prefix. stoull skips the whitespace after the colon
        // and reads the rest as hex.
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    return std::nullopt;
}

TEST(PageoutHelper, RefusesEveryRequestThatIsNoProcessIdAndReadsOn) {
    HelperRun helper(helperPath());
    // The first line is the helper's hello; it is read and set aside.
    ASSERT_TRUE(helper.line()) << "no first line";
    // Letters, zero, a sign, a leading zero, an id past 4194304, a leading space, 500 digits and
    // an empty line. Each must be answered with "0 <EINVAL> 0 0 0" while the helper goes on
    // reading.
    const std::string requests[] = {"abc", "0", "-1", "012", "4194305", " 12", std::string(500, '7'), ""};
    for (const auto& request : requests) {
        helper.send(request + "\n");
        EXPECT_EQ(helper.line(), "0 " + std::to_string(EINVAL) + " 0 0 0") << request.substr(0, 20);
    }
    // A real id afterwards must still be answered with that id.
    helper.send(std::to_string(::getpid()) + "\n");
    const auto answer = helper.line();
    ASSERT_TRUE(answer);
    const auto parsed = protocol::parseAnswer(*answer);
    ASSERT_TRUE(parsed) << *answer;
    EXPECT_EQ(parsed->pid, static_cast<std::uint32_t>(::getpid())) << "a process id after them is answered";
    helper.closeInput();
    EXPECT_EQ(helper.exitCode(), 0) << "its input closed, it ends";
}

TEST(PageoutHelper, RefusesToRunWithoutItsPipes) {
    HelperRun helper(helperPath(), std::nullopt, false);
    // With /dev/null rather than a pipe on stdin, the helper must end with exit code 2.
    EXPECT_EQ(helper.exitCode(), 2);
}

/// A copy of the helper in the scratch folder with the capabilities an
/// install gives it; removed when dropped.
struct CappedHelper {
    fs::path path = fs::path(QUORVEL_SCRATCH_DIR) / ("quorvel-pageout-capped-" + std::to_string(::getpid()));
    bool made = false;
    CappedHelper() {
        std::error_code error;
        fs::copy_file(helperPath(), path, fs::copy_options::overwrite_existing, error);
        // +p grants the two capabilities as permitted only. setcap's errors go to /dev/null, and
        // made tells whether both the copy and the grant worked.
        const std::string grant = "setcap cap_sys_nice,cap_fowner+p '" + path.string() + "' 2>/dev/null";
        made = !error && std::system(grant.c_str()) == 0;
    }
    ~CappedHelper() { fs::remove(path); }
};

// Only root can hand files and processes to another user, and setcap is needed to grant file
// capabilities.
bool privileged() { return ::geteuid() == 0 && ::access("/usr/sbin/setcap", X_OK) == 0; }

// Run by a plain user, the capabilities of its file are permitted but never
// effective while it waits; run as root it keeps root's two of them alone.
TEST(PageoutHelper, HoldsItsTwoRightsPermittedAndNoneEffective) {
    if (!privileged()) GTEST_SKIP() << "needs root and setcap to give the helper its capabilities";
    CappedHelper capped;
    ASSERT_TRUE(capped.made) << "setcap failed (a file system without capabilities?)";
    const struct {
        const char* what;
        std::string program;
        std::optional<uid_t> user;
        const char* hello;
        std::uint64_t permitted;
    } cases[] = {
        {"plain user, capabilities on the file", capped.path.string(), kNobody,
         "quorvel-pageout 1 sys_nice=1 fowner=1", kCapabilityMask},
        {"plain user, none on the file", helperPath(), kNobody, "quorvel-pageout 1 sys_nice=0 fowner=0", 0},
        {"root", helperPath(), std::nullopt, "quorvel-pageout 1 sys_nice=1 fowner=1", kCapabilityMask},
    };
    for (const auto& c : cases) {
        HelperRun helper(c.program, c.user);
        EXPECT_EQ(helper.line(), c.hello) << c.what;
        // CapEff must be empty while the helper waits for a request, and CapInh and CapAmb must be
        // empty as well.
        EXPECT_EQ(capabilitySet(helper.pid(), "CapEff"), 0u) << c.what;
        EXPECT_EQ(capabilitySet(helper.pid(), "CapPrm"), c.permitted) << c.what;
        EXPECT_EQ(capabilitySet(helper.pid(), "CapInh"), 0u) << c.what;
        EXPECT_EQ(capabilitySet(helper.pid(), "CapAmb"), 0u) << c.what;
    }
}

// ---------------------------------------------------------------------------
// What a plain user's pass reaches: a process of their own that maps a file
// they may neither write nor own (as every program and library is)

/// A data file owned by root, readable by all, written to disk.
struct RootOwnedData {
    std::string path = std::string(QUORVEL_SCRATCH_DIR) + "/root-data-" + std::to_string(::getpid()) + ".bin";
    // The file is written by this root-run test, so root owns it; mode 0644 lets other users read
    // it but not write it.
    bool made = test::writeDataFile(path, kFileMiB) && ::chmod(path.c_str(), 0644) == 0;
    ~RootOwnedData() { ::unlink(path.c_str()); }
};

/// What a trim by the layer came to, told by a child process.
struct LayerTrim {
    // -1 stays when no result came back from the child.
    int error = -1;
    platform::KeptPages kept;
};

/// The process layer in a child that runs as a plain user, holding
/// CAP_SYS_NICE when asked (as a user given that capability would), trimming
/// one process.
enum class NiceRight { Held, NotHeld };

// Forks a child that becomes nobody and holds either CAP_SYS_NICE or nothing. It opens, trims and
// closes target with a layer built from setup, then sends back the failure's errno and the kept
// pages.
LayerTrim trimAsPlainUser(pid_t target, platform::ProcessLayerSetup setup, NiceRight nice) {
    int results[2];
    if (::pipe(results) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(results[0]);
        ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(1);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        // After capset the child holds exactly this: CAP_SYS_NICE alone, or no capability at all.
        if (nice == NiceRight::Held) data[0].effective = data[0].permitted = 1u << CAP_SYS_NICE;
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(2);
        const auto processes = platform::makeSystemProcessApi(std::move(setup));
        const auto handle = processes->openProcess(static_cast<std::uint32_t>(target));
        processes->trimWorkingSet(handle);
        // Read before closeProcess, so they describe the trim and not the close.
        LayerTrim result{static_cast<int>(processes->lastFailure().systemError), processes->lastKeptPages()};
        processes->closeProcess(handle);
        // The struct is sent as raw bytes; both ends run the same program, so the layout matches.
        const ssize_t ignored = ::write(results[1], &result, sizeof result);
        (void)ignored;
        ::_exit(0);
    }
    ::close(results[1]);
    LayerTrim result;
    // A short read, as when the child dies before writing, leaves a default LayerTrim with error
    // -1.
    if (::read(results[0], &result, sizeof result) != sizeof result) result = {};
    ::close(results[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

struct PlainUsersPass : ::testing::Test {
    RootOwnedData data;
    std::optional<test::WorkloadChild> workload;

    void SetUp() override {
        if (!privileged()) GTEST_SKIP() << "needs root to hand a workload and the helper to an unprivileged user";
        if (!test::holdsFileBackedPages(QUORVEL_SCRATCH_DIR)) GTEST_SKIP() << "the scratch folder is tmpfs";
        ASSERT_TRUE(data.made);
        // The workload runs as nobody and maps the root-owned file, which that user can read but
        // can neither write nor own.
        workload.emplace(QUORVEL_WORKLOAD, data.path, 0, kFileMiB, 0, 1, kNobody);
        ASSERT_TRUE(workload->waitReady(kDeadline)) << "the workload did not come up";
        // Its file pages must be resident before any case trims them.
        ASSERT_GE(rssFile(), kFileMiB * kMiB);
    }
    std::uint64_t rssFile() const { return test::statusBytes(workload->pid(), "RssFile").value_or(0); }
};

TEST_F(PlainUsersPass, WithTheHelperTheRootOwnedFilesPagesLeave) {
    CappedHelper capped;
    ASSERT_TRUE(capped.made);
    const std::uint64_t before = rssFile();
    // Without CAP_SYS_NICE, the capped helper has to do the trim on its own.
    const LayerTrim trim = trimAsPlainUser(
        workload->pid(), {.pageoutHelper = platform::PageoutHelper::AtPath, .pageoutHelperPath = capped.path.string()},
        NiceRight::NotHeld);
    EXPECT_EQ(trim.error, 0);
    EXPECT_EQ(trim.kept, platform::KeptPages{}) << "nothing kept";
    // Nothing may be reported kept, and fewer than a tenth of the file's pages may remain.
    EXPECT_LT(rssFile(), before / 10);
}

TEST_F(PlainUsersPass, WithoutTheHelperTheFilesPagesAreKeptAndSaidToBe) {
    const std::uint64_t before = rssFile();
    // With CAP_SYS_NICE but no helper, the call is allowed. Pages of the file the user cannot
    // write stay resident and are reported with the reason FilesNotWritable.
    const LayerTrim trim = trimAsPlainUser(workload->pid(), {.pageoutHelper = platform::PageoutHelper::None},
                                           NiceRight::Held);
    EXPECT_EQ(trim.error, 0) << "the call succeeds";
    EXPECT_EQ(trim.kept.reason, platform::KeptReason::FilesNotWritable);
    EXPECT_GE(trim.kept.mappings, 1u);
    EXPECT_GE(trim.kept.mappedBytes, kFileMiB * kMiB);
    EXPECT_GT(rssFile(), before * 9 / 10) << "the kernel kept them, as the layer said";
}

TEST_F(PlainUsersPass, WithNeitherHelperNorRightAnotherProcessIsRefused) {
    const LayerTrim trim = trimAsPlainUser(workload->pid(), {.pageoutHelper = platform::PageoutHelper::None},
                                           NiceRight::NotHeld);
    // With neither the helper nor the right, trimming another user's process ends in EPERM and its
    // pages stay.
    EXPECT_EQ(trim.error, EPERM);
    EXPECT_GE(rssFile(), kFileMiB * kMiB);
}

}  // namespace
}  // namespace qv
