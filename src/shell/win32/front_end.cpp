#include "shell/win32/front_end.h"

#include <cstdlib>

#include <commctrl.h>

#include "core/texts.h"
#include "platform/resources.h"
#include "platform/win32/wide_text.h"
#include "runtime/binder_texts.h"

namespace qv::winshell {
namespace {

constexpr wchar_t kOwnerClass[] = L"QuorvelOwner";

/// The hidden tool window that owns the main window: an owned window never
/// gets a taskbar button, and a tool window none of its own.
HWND makeOwner() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    ::RegisterClassExW(&windowClass);
    return ::CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

bool modifierHeld() {
    return (::GetKeyState(VK_CONTROL) | ::GetKeyState(VK_SHIFT) | ::GetKeyState(VK_MENU)) < 0;
}

}  // namespace

Win32FrontEnd::Win32FrontEnd() : m_icon(platform::programResource("PROGRAM_ICON")) {}

Win32FrontEnd::~Win32FrontEnd() {
    m_tray.reset();
    m_window.reset();
    if (m_owner) ::DestroyWindow(m_owner);
}

void Win32FrontEnd::initialise() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    registerWindowClasses(::GetModuleHandleW(nullptr));
    m_owner = makeOwner();
    // The window exists hidden from the start: the tray's entry belongs to it.
    m_window = std::make_unique<MainWindow>(m_owner);
    if (!m_owner || !m_window->handle()) {
        showFatalError("The main window could not be made.");
        exitProcess(-1);
    }
    m_tray = std::make_unique<Tray>(m_window->handle());
    m_window->setTrayListener([this](UINT message, LPARAM mouse) { m_tray->onWindowMessage(message, mouse); });
    m_window->setEvents(closedBeforeBuilt());
}

// The program hands the window its events when it builds the contents, on
// the first showing. Closed before that (WM_CLOSE from an uninstaller, the
// session's end) the window must still end the program, or it would run on
// without a window, a tray entry or a way to end it.
WindowEvents Win32FrontEnd::closedBeforeBuilt() {
    WindowEvents events;
    events.willBeDestroyed = [this] {
        if (m_tray->hasEntry()) m_tray->remove();
        requestQuit();
    };
    return events;
}

std::optional<MainWindowControls> Win32FrontEnd::buildMainWindow(WindowTimers timers, WindowEvents events,
                                                                 TaskbarPresence) {
    // Owned by the hidden tool window, the window never has a taskbar button.
    m_window->setEvents(std::move(events));
    return m_window->controls(timers);
}

bool Win32FrontEnd::closesOnEscape(const MSG& message) const {
    if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE || modifierHeld()) return false;
    const HWND window = m_window->handle();
    return message.hwnd == window || ::IsChild(window, message.hwnd);
}

void Win32FrontEnd::runEventLoop() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (closesOnEscape(message)) {
            ::PostMessageW(m_window->handle(), WM_CLOSE, 0, 0);
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void Win32FrontEnd::requestQuit() { ::PostQuitMessage(0); }

void Win32FrontEnd::showFatalError(const Text& message) {
    // The box's own message loop goes on dispatching the timers and the
    // icon's callbacks: the next tick's pass would fail again and raise a
    // second box on this one. The program ends when the box closes; nothing
    // else of it runs meanwhile.
    m_timers.stopAll();
    if (m_tray) m_tray->ignoreClicks();
    const std::wstring text =
        platform::win32::gbkToWide(message, platform::win32::Unconvertible::Replace).value_or(L"");
    ::MessageBoxW(nullptr, text.c_str(), L"Quorvel1.0", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Win32FrontEnd::exitProcess(int code) {
    // Straight out, with no clean-up: the code -1 reads 0xFFFFFFFF.
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace qv::winshell
