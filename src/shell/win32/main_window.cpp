/*
 * Makes and runs the program's main window. registerWindowClasses registers its class and the
 * control classes, then the constructor creates the window hidden (the style has no WS_VISIBLE),
 * centred on the primary screen and owned by the given window, and buildControls makes every child
 * from windowControls() in template order, keeping each one's handle under its form name.
 * procedure ties each message to its MainWindow and hands it to onMessage. onMessage turns clicks,
 * colour requests, moves, tray callbacks and destruction into the WindowEvents and tray listener
 * the front end sets later. controls() looks children up by name, so it only works once
 * buildControls has run.
 */
#include "shell/win32/main_window.h"

#include "core/texts.h"
#include "platform/win32/wide_text.h"

namespace qv::winshell {
namespace {

constexpr wchar_t kWindowClass[] = L"QuorvelMainWindow";
// With no WS_THICKFRAME or WS_MAXIMIZEBOX the frame keeps its size and cannot be maximised;
// WS_CLIPCHILDREN keeps the parent's painting off its children.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The command identifiers of the two controls whose clicks have handlers.
constexpr int kAutostartBox = 1003;
constexpr int kContactButton = 1001;
// Every other control shares this id, and onCommand ignores it.
constexpr int kOtherControl = 1100;

// Uses the primary screen's full pixel size, not its work area, so the taskbar is not taken into
// account.
POINT centredOnPrimaryScreen() {
    const Point origin =
        centredOrigin({::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}, kWindowOuterSize);
    return {origin.x, origin.y};
}

// Only an exact match counts; any other name, the empty one included, gets kOtherControl.
int commandIdOf(std::string_view formName) {
    if (formName == "选择框3") return kAutostartBox;
    if (formName == "按钮1") return kContactButton;
    return kOtherControl;
}

}  // namespace

void registerWindowClasses(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = MainWindow::procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                          ::GetSystemMetrics(SM_CXSMICON),
                                                          ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);
    // The control classes must exist before the constructor's buildControls creates children of
    // those classes.
    registerControlClasses(instance);
}

MainWindow::MainWindow(HWND owner) {
    // The id is 0 when registration fails; onMessage checks for 0 so that message 0 is never taken
    // for the shell's restart.
    m_taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    const POINT place = centredOnPrimaryScreen();
    const std::wstring title = platform::win32::gbkToWide(texts::kWindowTitle).value_or(L"Quorvel1.0");
    // `this` goes in as the creation parameter; procedure stores it at WM_NCCREATE, so messages
    // sent during CreateWindowExW already reach onMessage, while m_events is still empty.
    m_window = ::CreateWindowExW(0, kWindowClass, title.c_str(), kWindowStyle, place.x, place.y,
                                 kWindowOuterSize.width, kWindowOuterSize.height, owner, nullptr,
                                 ::GetModuleHandleW(nullptr), this);
    // On failure no controls are made and handle() stays null, which the front end checks.
    if (m_window) buildControls();
}

MainWindow::~MainWindow() {
    // Destroyed with its owner, the window tells nobody any more.
    m_events = {};
    m_trayListener = nullptr;
    // IsWindow guards against a window the system has already destroyed.
    if (m_window && ::IsWindow(m_window)) ::DestroyWindow(m_window);
}

// A container must come earlier in windowControls() than its children; otherwise at() throws
// std::out_of_range.
HWND MainWindow::containerOf(const ControlTemplate& control) const {
    if (control.container.empty()) return m_window;
    return m_handles.at(std::string(control.container));
}

void MainWindow::buildControls() {
    // An empty spec gives the stock default GUI font.
    const HFONT defaultFont = m_fonts.fontFor({});
    for (const ControlTemplate& control : windowControls()) {
        const HWND container = containerOf(control);
        const std::string name(control.formName);
        HWND made = nullptr;
        switch (control.kind) {
            case ControlKind::GroupBox: {
                auto box = std::make_unique<GroupBox>(container, control, m_fonts);
                made = box->handle();
                // Keyed by the group's handle, so backgroundFor can answer that group's
                // WM_CTLCOLORSTATIC with its own colour; the brush lives as long as the map.
                if (control.background) m_faces.emplace(made, Brush(::CreateSolidBrush(colourOf(*control.background))));
                m_groups.emplace(name, std::move(box));
                break;
            }
            case ControlKind::Label: {
                auto label = std::make_unique<Label>(container, control, m_fonts);
                made = label->handle();
                m_labels.emplace(name, std::move(label));
                break;
            }
            // made stays null here, so transparent labels are never in m_handles: control()
            // returns null for them and they cannot be containers.
            case ControlKind::TransparentLabel:
                m_transparent.push_back(std::make_unique<TransparentLabel>(container, control, m_fonts));
                break;
            case ControlKind::Chart: {
                auto chart = std::make_unique<BarChart>(container, control.place, chartSettingsFor(control.formName));
                made = chart->handle();
                m_charts.emplace(name, std::move(chart));
                break;
            }
            case ControlKind::Edit: {
                auto edit = std::make_unique<EditBox>(container, control, defaultFont);
                made = edit->handle();
                m_edits.emplace(name, std::move(edit));
                break;
            }
            case ControlKind::Radio:
            case ControlKind::Check: {
                // Radio buttons and check boxes share one class; through commandIdOf only 选择框3
                // reaches autostartClicked.
                auto check = std::make_unique<CheckButton>(container, control, defaultFont, commandIdOf(name));
                made = check->handle();
                m_checks.emplace(name, std::move(check));
                break;
            }
            case ControlKind::Button:
                // Push buttons get no wrapper object, only their handle; FALSE skips a redraw,
                // since the window is still hidden.
                made = createChild(L"BUTTON", control.text, WS_TABSTOP | BS_PUSHBUTTON, container, control.place,
                                   commandIdOf(name));
                ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(defaultFont), FALSE);
                break;
        }
        // emplace keeps the first entry, so with two equal form names the later child is not found
        // by control() or containerOf.
        if (made) m_handles.emplace(name, made);
    }
}

// Each at() throws std::out_of_range when the template has no control of that name.
MainWindowControls MainWindow::controls(WindowTimers timers) {
    return MainWindowControls{
        .window = *this,
        .标签13 = *m_labels.at("标签13"),
        .标签15 = *m_labels.at("标签15"),
        .标签5 = *m_labels.at("标签5"),
        .标签22 = *m_labels.at("标签22"),
        .标签24 = *m_labels.at("标签24"),
        .标签26 = *m_labels.at("标签26"),
        .CPU占用图 = *m_charts.at("CPU占用图"),
        .内存占用图 = *m_charts.at("内存占用图"),
        .单选框3 = *m_checks.at("单选框3"),
        .单选框4 = *m_checks.at("单选框4"),
        .编辑框1 = *m_edits.at("编辑框1"),
        .编辑框2 = *m_edits.at("编辑框2"),
        .标签4 = *m_labels.at("标签4"),
        .选择框3 = *m_checks.at("选择框3"),
        .时钟1 = timers.时钟1,
        .时钟2 = timers.时钟2,
        .时钟3 = timers.时钟3,
    };
}

HWND MainWindow::control(const std::string& formName) const {
    const auto found = m_handles.find(formName);
    return found == m_handles.end() ? nullptr : found->second;
}

void MainWindow::setVisible(bool visible) {
    // Shown in its current place and state: a window hidden while minimised
    // comes back minimised.
    ::ShowWindow(m_window, visible ? SW_SHOW : SW_HIDE);
}

void MainWindow::bringToForeground() {
    // Shown from the tray's menu, this program is the foreground one, so
    // the system lets it hand the foreground (and the keyboard) on.
    if (!::IsWindowVisible(m_window)) return;
    ::SetForegroundWindow(m_window);
}

void MainWindow::centre() {
    RECT outer;
    ::GetWindowRect(m_window, &outer);
    const POINT place = centredOnPrimaryScreen();
    // Returns early when the window is already in place, so no WM_WINDOWPOSCHANGED is raised and
    // positionChanged does not fire.
    if (outer.left == place.x && outer.top == place.y) return;
    ::SetWindowPos(m_window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT MainWindow::backgroundFor(HWND control, HDC dc) {
    // The two chart and figure groups have a face of their own; everything
    // else stands on the button face.
    const auto face = m_faces.find(control);
    ::SetBkMode(dc, TRANSPARENT);
    if (face != m_faces.end()) return reinterpret_cast<LRESULT>(face->second.get());
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::onCommand(WORD id, WORD code) {
    // Only clicks count; other button notifications are dropped, and a handler that is not set is
    // skipped.
    if (code != BN_CLICKED) return;
    if (id == kAutostartBox && m_events.autostartClicked) m_events.autostartClicked();
    if (id == kContactButton && m_events.contactClicked) m_events.contactClicked();
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            // A press on the background, a label or a group box moves the
            // window as a press on its title bar would.
            ::ReleaseCapture();
            ::SendMessageW(m_window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            return 0;
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_CTLCOLORSTATIC: return backgroundFor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
        case WM_WINDOWPOSCHANGED:
            // Told once the system's own handling of the move is over.
            ::PostMessageW(m_window, kPositionChangedMessage, 0, 0);
            // Breaks rather than returns, so DefWindowProcW still sends WM_MOVE and WM_SIZE.
            break;
        case kPositionChangedMessage:
            if (m_events.positionChanged) m_events.positionChanged();
            return 0;
        case kTrayMessage:
            if (m_trayListener) m_trayListener(kTrayMessage, lParam);
            return 0;
        case WM_DESTROY:
            // Before the program builds the window, this is closedBeforeBuilt's handler, which
            // removes the tray entry and quits.
            if (m_events.willBeDestroyed) m_events.willBeDestroyed();
            return 0;
        default:
            // The shell broadcasts TaskbarCreated when it restarts; passing it on lets the tray
            // add its icon again.
            if (message == m_taskbarCreated && m_taskbarCreated != 0) {
                if (m_trayListener) m_trayListener(m_taskbarCreated, 0);
                return 0;
            }
            break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no pointer stored yet and get default handling.
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    // WM_NCDESTROY is the window's last message; the pointer is cleared first, but this message
    // still reaches onMessage.
    if (message == WM_NCDESTROY) ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return self->onMessage(message, wParam, lParam);
}

}  // namespace qv::winshell
