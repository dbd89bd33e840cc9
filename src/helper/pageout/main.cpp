// quorvel-pageout: the one file of the program that may hold capabilities.
// It takes process ids, one a line, over a pipe from the program that starts
// it, pages each process out through a pidfd exactly as the program's own
// trim layer does, answers each with the outcome, and exits when the pipe
// closes. CAP_SYS_NICE and CAP_FOWNER are raised around process_madvise
// alone; the kernel still checks ptrace read access against the user's own
// credentials, so a user pages out only what they could read anyway.
//
// Plain C++ and libc: no toolkit, no database, no loading at run time, no
// locale, and nothing read from its environment, which it clears first.

#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "helper/pageout/capabilities.h"
#include "helper/pageout/pageout_protocol.h"
#include "helper/pageout/pageout_walk.h"

namespace {

using namespace qv::pageout;

constexpr int kExitDone = 0;
constexpr int kExitMisused = 2;

void say(std::string_view text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

bool isPipe(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool writeLine(const protocol::Line& line) {
    std::size_t done = 0;
    while (done < line.size) {
        const ssize_t n = ::write(STDOUT_FILENO, line.bytes.data() + done, line.size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// process_madvise with the held rights raised for this call alone.
long adviseWithRights(void* context, int pidfd, const iovec* ranges, std::size_t count) {
    const RaisedRights raised(*static_cast<const HeldRights*>(context));
    return processMadvise(nullptr, pidfd, ranges, count);
}

protocol::Answer pageOut(PageOut& walker, std::uint32_t pid) {
    protocol::Answer answer{.pid = pid};
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (pidfd < 0) {
        answer.error = errno;
        return answer;
    }
    const bool self = pid == static_cast<std::uint32_t>(::getpid());
    const PageOutResult result = walker.run(pid, pidfd, self ? Target::ThisProcess : Target::OtherProcess);
    ::close(pidfd);
    answer.error = result.error;
    answer.advisedBytes = result.advisedBytes;
    answer.keptMappings = result.keptMappings;
    answer.keptBytes = result.keptBytes;
    return answer;
}

/// Anything but a process id gets a refusal, and the helper reads on.
protocol::Answer answerTo(PageOut& walker, std::string_view line, bool overlong) {
    const auto pid = overlong ? std::nullopt : protocol::parseRequest(line);
    if (!pid) return {.pid = 0, .error = EINVAL};
    return pageOut(walker, *pid);
}

/// Reads requests until the pipe closes; false when an answer cannot be written.
bool serve(PageOut& walker) {
    std::array<char, protocol::kLongestLine> line{};
    std::size_t length = 0;
    bool overlong = false;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[static_cast<std::size_t>(i)];
            if (c != '\n') {
                if (length == line.size()) overlong = true;
                else line[length++] = c;
                continue;
            }
            if (!writeLine(protocol::answer(answerTo(walker, {line.data(), length}, overlong)))) return false;
            length = 0;
            overlong = false;
        }
    }
}

}  // namespace

int main(int argc, char**) {
    ::clearenv();
    ::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // Capabilities count only when they came with this file (the kernel then
    // marks the start secure) or belong to root; any others were handed down.
    const bool fromFile = ::getauxval(AT_SECURE) != 0 || ::getuid() == 0;
    HeldRights held = settleRights(fromFile ? Grant::ProgramFile : Grant::Inherited);
    if (argc != 1 || !isPipe(STDIN_FILENO) || !isPipe(STDOUT_FILENO)) {
        say("quorvel-pageout: takes process ids over a pipe from the program that starts it; not for direct use\n");
        return kExitMisused;
    }
    PageOut walker("/proc", held.fowner ? FileRule::AnyFile : FileRule::OwnOrWritableFiles, adviseWithRights, &held);
    if (!writeLine(protocol::hello({.sysNice = held.sysNice, .fowner = held.fowner}))) return kExitMisused;
    return serve(walker) ? kExitDone : kExitMisused;
}
