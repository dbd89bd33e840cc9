/*
 * Runs the page-out helper as a child and talks to it over two pipes, one line for each request
 * and each answer. start spawns the helper with stdin on the request pipe and stdout on the answer
 * pipe, then reads its hello line for its rights. pageOut writes one request and waits for the
 * answer with the same pid. readLine keeps partial input in m_buffer between calls. A failed
 * pageOut stores an errno in m_error and calls stop, which closes both pipes, kills a helper that
 * failed, and reaps it.
 */
#include "platform/linux/pageout_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/linux/executable_file.h"

namespace qv::platform {
namespace {

constexpr int kFirstUnusedDescriptor = 3;

/// Writes all of `bytes`; a helper that has gone fails with EPIPE rather
/// than ending this process with SIGPIPE.
int writeQuietly(int fd, std::string_view bytes) {
    sigset_t pipeSignal;
    sigset_t before;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero-byte write would loop forever, so it ends as EIO.
            error = n < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (error == EPIPE) {
        // A zero timeout consumes the pending SIGPIPE without waiting, so restoring the mask does
        // not deliver it.
        const timespec noWait{};
        ::sigtimedwait(&pipeSignal, nullptr, &noWait);  // the signal our write raised
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

/// The helper's place: beside the running program, as the system spells it.
std::string helperBesideProgram() {
    const std::string directory = linux_files::executableDirectory();
    if (directory.empty()) return {};
    return (directory == "/" ? directory : directory + '/') + std::string(protocol::kHelperName);
}

}  // namespace

std::string pageoutHelperPath(PageoutHelper choice, const std::string& path) {
    switch (choice) {
        case PageoutHelper::BesideProgram: return helperBesideProgram();
        case PageoutHelper::AtPath: return path;
        case PageoutHelper::None: break;
    }
    // None gives an empty path.
    return {};
}

PageoutClient::~PageoutClient() { stop(); }

int PageoutClient::start(const std::string& path) {
    // Checked before any pipe exists, so a missing or non-executable helper returns its errno with
    // nothing to clean up.
    if (::access(path.c_str(), X_OK) != 0) return errno;
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) return errno;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(requests[0]);
        ::close(requests[1]);
        return error;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
    // After the dup2 steps the child keeps only descriptors 0 to 2; the duplicates lack O_CLOEXEC,
    // so they survive the exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, kFirstUnusedDescriptor);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    char* noEnvironment[] = {nullptr};
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(requests[0]);
    ::close(answers[1]);
    // Both ends are stored before the spawn result is checked, so stop closes them on failure too.
    m_requests = requests[1];
    m_answers = answers[0];
    if (spawned != 0) {
        // The pid is cleared first so stop does not kill or wait for a child that was never made.
        m_pid = -1;
        stop();
        return spawned;
    }
    const auto hello = readLine();
    const auto rights = hello ? protocol::parseHello(*hello) : std::nullopt;
    if (!rights) {
        // A line that does not parse gives EPROTO; no line keeps readLine's reason (timeout, read
        // error, or EPIPE when the helper ended).
        const int error = hello ? EPROTO : m_error;
        stop();
        return error;
    }
    m_rights = *rights;
    return 0;
}

std::optional<std::string> PageoutClient::readLine() {
    // One deadline covers the whole line, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + kPageoutAnswerDeadline;
    for (;;) {
        if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        // Each read adds at most kLongestLine bytes, so the buffer never grows past twice that.
        if (m_buffer.size() > protocol::kLongestLine) {
            m_error = EPROTO;
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is rounded down to milliseconds, so less than 1 ms left counts as a
        // timeout.
        if (left.count() <= 0) {
            m_error = ETIMEDOUT;
            return std::nullopt;
        }
        pollfd ready{m_answers, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            m_error = errno;
            return std::nullopt;
        }
        // A poll that timed out or was interrupted loops back to the deadline test.
        if (polled <= 0) continue;
        std::array<char, protocol::kLongestLine> chunk{};
        const ssize_t got = ::read(m_answers, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_error = got < 0 ? errno : EPIPE;  // the helper ended
            return std::nullopt;
        }
        m_buffer.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

std::optional<protocol::Answer> PageoutClient::pageOut(std::uint32_t pid) {
    // After stop the pid is -1, so this returns before touching the closed pipes.
    if (m_pid <= 0) return std::nullopt;
    if (const int error = writeQuietly(m_requests, protocol::request(pid).view())) {
        m_error = error;
        stop();
        return std::nullopt;
    }
    const auto line = readLine();
    const auto answer = line ? protocol::parseAnswer(*line) : std::nullopt;
    // An answer for another pid means the exchange is out of step, so the helper is stopped.
    if (!answer || answer->pid != pid) {
        if (line) m_error = EPROTO;
        stop();
        return std::nullopt;
    }
    return answer;
}

void PageoutClient::stop() {
    // Its input closed, the helper ends at once; one that misbehaved is ended.
    if (m_requests >= 0) ::close(m_requests);
    // Killing a helper that failed keeps the waitpid below from blocking on it.
    if (m_pid > 0 && m_error != 0) ::kill(m_pid, SIGKILL);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    if (m_answers >= 0) ::close(m_answers);
    m_requests = m_answers = -1;
    m_pid = -1;
    m_buffer.clear();
}

}  // namespace qv::platform
