#include "platform/event_loop.h"

#include <chrono>
#include <thread>

#include "core/timer_queue.h"

// An event loop in plain C++ on the monotonic clock: timers only. Without a
// system to ask, no signal can end it; quit() does.

namespace qv::platform {

struct EventLoop::Impl {
    TimerQueue queue{TimerQueue::steadyNow};
    bool quitRequested = false;
};

EventLoop::EventLoop() : m_impl(std::make_unique<Impl>()) {}
EventLoop::~EventLoop() = default;

std::unique_ptr<TimerBackend> EventLoop::makeTimerBackend() { return m_impl->queue.makeTimerBackend(); }

void EventLoop::quit() { m_impl->quitRequested = true; }

int EventLoop::run() {
    Impl& m = *m_impl;
    m.quitRequested = false;
    while (!m.quitRequested) {
        const auto next = m.queue.nextDeadline();
        // No timer runs and nothing else can wake the loop: it would wait
        // for ever.
        if (!next) return 0;
        const auto wait = *next - TimerQueue::steadyNow();
        if (wait.count() > 0) std::this_thread::sleep_for(wait);
        m.queue.deliverNext(TimerQueue::steadyNow());
    }
    return 0;
}

}  // namespace qv::platform
