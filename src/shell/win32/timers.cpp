/*
 * Runs timers on a hidden message-only window: the constructor passes `this` as the creation
 * parameter, the window procedure stores it on WM_NCCREATE and reads it back on each WM_TIMER.
 * Each backend takes the next timer id and enters a pointer to its handler in the owner's map
 * under that id. The procedure calls the handler found for the tick's id. The owner must outlive
 * its backends, whose destructors erase their entries.
 */
#include "shell/win32/timers.h"

namespace qv::winshell {
namespace {

constexpr wchar_t kTimerWindowClass[] = L"QuorvelTimers";

}  // namespace

class TimerWindow::Backend final : public TimerBackend {
public:
    // The map keeps the address of m_handler, so setTickHandler can replace the function without
    // touching the map.
    Backend(TimerWindow& owner, UINT_PTR id) : m_owner(owner), m_id(id) { m_owner.m_handlers[m_id] = &m_handler; }
    ~Backend() override {
        stop();
        m_owner.m_handlers.erase(m_id);
    }
    void start(std::chrono::milliseconds period) override {
        // After stopAll a start does nothing, so no timer is set again.
        if (m_owner.m_stopped) return;
        // Setting an existing timer again starts its countdown afresh.
        ::SetTimer(m_owner.m_window, m_id, static_cast<UINT>(period.count()), nullptr);
    }
    void stop() override { ::KillTimer(m_owner.m_window, m_id); }
    void setTickHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    TimerWindow& m_owner;
    UINT_PTR m_id;
    std::function<void()> m_handler;
};

TimerWindow::TimerWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kTimerWindowClass;
    ::RegisterClassExW(&windowClass);
    m_window = ::CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), this);
}

TimerWindow::~TimerWindow() {
    if (m_window) ::DestroyWindow(m_window);
}

// Ids start at 1 and only grow, so a new backend never takes the id of a destroyed one.
std::unique_ptr<TimerBackend> TimerWindow::makeTimerBackend() { return std::make_unique<Backend>(*this, m_nextId++); }

void TimerWindow::stopAll() {
    m_stopped = true;
    for (const auto& [id, handler] : m_handlers) ::KillTimer(m_window, id);
}

LRESULT CALLBACK TimerWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_TIMER) {
        auto* self = reinterpret_cast<TimerWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // The pointer is zero until WM_NCCREATE has stored it; after stopAll a tick already queued
        // is dropped here.
        if (!self || self->m_stopped) return 0;
        const auto found = self->m_handlers.find(wParam);
        if (found != self->m_handlers.end() && *found->second) (*found->second)();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qv::winshell
