#include "platform/event_loop.h"

#include <atomic>
#include <chrono>
#include <csignal>

#include "core/timer_queue.h"
#include "platform/win32/windows_api.h"

// The event loop of a program without windows on Windows: the timers, the
// thread's messages, and the console's Ctrl+C, Ctrl+Break and close events,
// which end the loop cleanly between two handlers (the console delivers
// them on a thread of its own; the loop only learns of them here).

namespace qv::platform {
namespace {

// How long the console may keep a closing program waiting for its orderly end.
constexpr DWORD kCloseGrace = 4000;

std::atomic<int> g_signal{0};
HANDLE g_interrupt = nullptr;  // set when a console event arrives
HANDLE g_finished = nullptr;   // set when the loop has ended

int signalOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return SIGINT;
        case CTRL_BREAK_EVENT: return SIGBREAK;
        default: return SIGTERM;  // close, log-off, shut-down
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    g_signal = signalOf(event);
    ::SetEvent(g_interrupt);
    // Once this returns for a closing console the process is ended: give the
    // loop its orderly end first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::WaitForSingleObject(g_finished, kCloseGrace);
    return TRUE;
}

}  // namespace

struct EventLoop::Impl {
    TimerQueue queue{TimerQueue::steadyNow};
    bool quitRequested = false;

    Impl() {
        g_interrupt = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    ~Impl() {
        ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        ::SetEvent(g_finished);
        ::CloseHandle(g_interrupt);
        ::CloseHandle(g_finished);
        g_interrupt = g_finished = nullptr;
    }

    DWORD waitMilliseconds() const {
        const auto next = queue.nextDeadline();
        if (!next) return INFINITE;
        const auto wait = *next - TimerQueue::steadyNow();
        if (wait.count() <= 0) return 0;
        return static_cast<DWORD>(std::min<long long>(wait.count(), 60'000));
    }

    void dispatchMessages() {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) quitRequested = true;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
};

EventLoop::EventLoop() : m_impl(std::make_unique<Impl>()) {}
EventLoop::~EventLoop() = default;

std::unique_ptr<TimerBackend> EventLoop::makeTimerBackend() { return m_impl->queue.makeTimerBackend(); }

void EventLoop::quit() { m_impl->quitRequested = true; }

int EventLoop::run() {
    Impl& m = *m_impl;
    m.quitRequested = false;
    while (!m.quitRequested) {
        const DWORD woke = ::MsgWaitForMultipleObjects(1, &g_interrupt, FALSE, m.waitMilliseconds(), QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return g_signal.load();
        if (woke == WAIT_OBJECT_0 + 1) m.dispatchMessages();
        m.queue.deliverNext(TimerQueue::steadyNow());
    }
    return 0;
}

}  // namespace qv::platform
