/*
 * Runs the program's event loop on one thread. poll waits on a signalfd for SIGINT and SIGTERM,
 * for no longer than the time until the queue's next timer deadline, and then the queue delivers
 * whatever is due. Impl blocks those two signals while it lives and restores the previous mask
 * when it is destroyed. run returns the number of the signal that ended it, or 0 after quit or a
 * failed poll.
 */
#include "platform/event_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/timer_queue.h"

namespace qv::platform {

struct EventLoop::Impl {
    TimerQueue queue{TimerQueue::steadyNow};
    bool quitRequested = false;
    int signalFd = -1;
    sigset_t previousMask{};

    Impl() {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGINT);
        sigaddset(&mask, SIGTERM);
        // The signals are read from a descriptor, so they only end the loop
        // between handlers and never interrupt one.
        sigprocmask(SIG_BLOCK, &mask, &previousMask);
        // If signalfd fails, the descriptor stays -1 and run polls no descriptor, waiting on
        // timers alone.
        signalFd = signalfd(-1, &mask, SFD_CLOEXEC);
    }
    ~Impl() {
        if (signalFd >= 0) close(signalFd);
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    }

    int pollTimeout() const {
        const auto next = queue.nextDeadline();
        if (!next) return -1;
        const auto wait = *next - TimerQueue::steadyNow();
        if (wait.count() <= 0) return 0;
        // The wait is capped at 60 000 so that it fits poll's int timeout; a longer wait just
        // wakes, loops and recomputes.
        return static_cast<int>(std::min<long long>(wait.count(), 60'000));
    }

    // The number of the signal waiting on the descriptor, or 0.
    int readSignal() const {
        signalfd_siginfo info{};
        const ssize_t n = read(signalFd, &info, sizeof info);
        if (n != static_cast<ssize_t>(sizeof info)) return 0;
        return static_cast<int>(info.ssi_signo);
    }
};

EventLoop::EventLoop() : m_impl(std::make_unique<Impl>()) {}
EventLoop::~EventLoop() = default;

std::unique_ptr<TimerBackend> EventLoop::makeTimerBackend() {
    return m_impl->queue.makeTimerBackend();
}

void EventLoop::quit() { m_impl->quitRequested = true; }

int EventLoop::run() {
    Impl& m = *m_impl;
    // quit is cleared here, so run can be entered again after an earlier quit.
    m.quitRequested = false;
    while (!m.quitRequested) {
        pollfd fd{m.signalFd, POLLIN, 0};
        const int ready = poll(&fd, m.signalFd >= 0 ? 1 : 0, m.pollTimeout());
        if (ready < 0 && errno != EINTR) return 0;
        if (ready > 0 && (fd.revents & POLLIN)) {
            const int signo = m.readSignal();
            if (signo != 0) return signo;
        }
        // This also runs after a timeout or an EINTR, so a due timer is delivered whichever way
        // poll returned.
        m.queue.deliverNext(TimerQueue::steadyNow());
    }
    return 0;
}

}  // namespace qv::platform
