#pragma once

#include <functional>
#include <map>
#include <memory>

#include "core/timer.h"
#include "platform/win32/windows_api.h"

// Timers on the system's timer service: SetTimer on a message-only window of
// the program. WM_TIMER is made when the thread's queue is otherwise empty
// and never more than one is pending per timer, however late the loop is.

namespace qv::winshell {

class TimerWindow {
public:
    TimerWindow();
    ~TimerWindow();
    TimerWindow(const TimerWindow&) = delete;
    TimerWindow& operator=(const TimerWindow&) = delete;

    std::unique_ptr<TimerBackend> makeTimerBackend();
    /// Stops every timer for good: no tick runs any more, and none starts.
    void stopAll();

private:
    class Backend;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    UINT_PTR m_nextId = 1;
    std::map<UINT_PTR, std::function<void()>*> m_handlers;
    bool m_stopped = false;
};

}  // namespace qv::winshell
