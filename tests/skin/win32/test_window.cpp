/*
 * Builds a real Win32 top-level window with system child controls and self-drawn labels, so skin
 * tests can capture and inspect it. The constructor registers two window classes once per process.
 * It then creates the frame with `this` as the creation parameter, which the static procedure
 * stores in GWLP_USERDATA at WM_NCCREATE, and creates each child through child(). The self-drawn
 * labels fetch their background by sending WM_CTLCOLORSTATIC to the frame. The frame's procedure
 * forwards that to answerColour, which returns one of the two panel brushes the object owns.
 */
#include "test_window.h"

namespace qv::test {
namespace {

// Class names registered by registerClasses and used by the constructor and child().
constexpr const wchar_t* kWindowClass = L"QuorvelSkinTestWindow";
constexpr const wchar_t* kLabelClass = L"QuorvelSkinTestLabel";
// Outer size of the frame as passed to CreateWindowExW, so the client area is smaller by the
// caption and borders. facePoint also derives its x from kWidth.
constexpr int kWidth = 360;
constexpr int kHeight = 220;

// A stock object, so it is shared by every child's WM_SETFONT and by paintLabel and is not
// deleted.
HFONT guiFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

// The program's label: the background its parent answers, the text in the
// colour the answer left in the HDC (the label's text has the default colour).
void paintLabel(HWND label, HDC dc) {
    // A null answer falls back to the button-face system brush below.
    const auto brush = reinterpret_cast<HBRUSH>(
        ::SendMessageW(::GetParent(label), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(label)));
    RECT area{};
    ::GetClientRect(label, &area);
    ::FillRect(dc, &area, brush ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
    const std::wstring text = windowText(label);
    // The previous font and background mode are put back afterwards, because under WM_PRINTCLIENT
    // the DC belongs to the caller.
    const HGDIOBJ oldFont = ::SelectObject(dc, guiFont());
    // Transparent so the glyphs keep the filled background. The text colour is not set here, so it
    // stays whatever the parent's WM_CTLCOLORSTATIC handler left in the DC.
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::InflateRect(&area, -4, 0);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
}

// Procedure of the label class: every paint path goes through paintLabel, and other messages go to
// the default procedure.
LRESULT CALLBACK labelProcedure(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = ::BeginPaint(label, &paint);
            paintLabel(label, dc);
            ::EndPaint(label, &paint);
            return 0;
        }
        // The caller supplies its own DC in wParam, as a capture of the window does, and the label
        // paints into it exactly as it does on screen.
        case WM_PRINTCLIENT:
            paintLabel(label, reinterpret_cast<HDC>(wParam));
            return 0;
        // The default procedure stores the new text; invalidating afterwards with erase makes the
        // next WM_PAINT show it.
        case WM_SETTEXT: {
            const LRESULT result = ::DefWindowProcW(label, message, wParam, lParam);
            ::InvalidateRect(label, nullptr, TRUE);
            return result;
        }
        default:
            return ::DefWindowProcW(label, message, wParam, lParam);
    }
}

// The function-local static runs the lambda once per process, so the procedure captured on the
// first call is the one both classes keep. RegisterClassW results are not checked.
void registerClasses(WNDPROC windowProcedure) {
    static const bool registered = [windowProcedure] {
        WNDCLASSW window{};
        window.lpfnWndProc = windowProcedure;
        window.hInstance = ::GetModuleHandleW(nullptr);
        window.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // The Win32 convention for a system-colour background: the colour index plus one, cast to
        // a brush.
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszClassName = kWindowClass;
        ::RegisterClassW(&window);
        // No cursor and no background brush, since WM_ERASEBKGND is answered without erasing.
        WNDCLASSW label{};
        label.lpfnWndProc = labelProcedure;
        label.hInstance = ::GetModuleHandleW(nullptr);
        label.lpszClassName = kLabelClass;
        ::RegisterClassW(&label);
        return true;
    }();
    (void)registered;
}

}  // namespace

// Reads into a 1024-character buffer, so at most 1023 characters plus the terminator. The buffer
// is then cut to the returned length: "Contact" gives 7 and the string is resized to 7. A zero or
// negative return gives an empty string.
std::wstring windowText(HWND window) {
    std::wstring text(1024, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

COLORREF SkinTestWindow::lighterPanelColour() { return RGB(255, 255, 255); }

// Both brushes exist before any window, so the panels' first WM_CTLCOLORSTATIC already finds them.
SkinTestWindow::SkinTestWindow()
    : m_lighterBrush(::CreateSolidBrush(lighterPanelColour())), m_chartBrush(::CreateSolidBrush(kChartPanelColour)) {
    registerClasses(procedure);
    m_window = ::CreateWindowExW(0, kWindowClass, L"Skin test", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 40, 40,
                                 kWidth, kHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    // Places are {left, top, right, bottom} in the frame's client coordinates; {10, 10, 170, 30}
    // becomes a 160 by 20 child.
    m_label = child(kLabelClass, L"Memory in use:", 0, {10, 10, 170, 30});
    m_lighterPanel = child(kLabelClass, L"Lighter panel", 0, {10, 36, 170, 60});
    m_chartPanel = child(kLabelClass, L"Chart panel", 0, {10, 66, 170, 90});
    m_groupBox = child(L"BUTTON", L"Settings", BS_GROUPBOX, {190, 6, 340, 100});
    m_edit = child(L"EDIT", L"40", ES_LEFT | ES_AUTOHSCROLL, {200, 30, 260, 52}, WS_EX_CLIENTEDGE);
    // WS_DISABLED rides in the style, so this edit box starts disabled.
    m_disabledEdit = child(L"EDIT", L"75", ES_LEFT | WS_DISABLED, {270, 30, 330, 52}, WS_EX_CLIENTEDGE);
    m_radio = child(L"BUTTON", L"By time", BS_AUTORADIOBUTTON, {200, 58, 330, 76});
    m_check = child(L"BUTTON", L"Start with the system", BS_AUTOCHECKBOX, {10, 110, 200, 130});
    m_button = child(L"BUTTON", L"Contact", BS_PUSHBUTTON, {240, 140, 330, 166});
    ::SendMessageW(m_check, BM_SETCHECK, BST_CHECKED, 0);
    ::ShowWindow(m_window, SW_SHOWNOACTIVATE);
}

// DestroyWindow also destroys the children, so no label can ask for a brush after it is deleted
// below.
SkinTestWindow::~SkinTestWindow() {
    if (m_window) ::DestroyWindow(m_window);
    ::DeleteObject(m_lighterBrush);
    ::DeleteObject(m_chartBrush);
}

HWND SkinTestWindow::child(const wchar_t* className, const wchar_t* text, DWORD style, RECT place,
                           DWORD extendedStyle) {
    // No menu handle, so the child has no control id; it is reached only through the handle stored
    // in a member.
    const HWND control = ::CreateWindowExW(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.left,
                                           place.top, place.right - place.left, place.bottom - place.top,
                                           m_window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont()), FALSE);
    return control;
}

// The disabled edit box is left out of this list.
std::vector<TestControl> SkinTestWindow::textControls() const {
    return {{"label", m_label},      {"lighter panel", m_lighterPanel}, {"chart panel", m_chartPanel},
            {"group box", m_groupBox}, {"edit", m_edit},                {"push button", m_button},
            {"radio button", m_radio}, {"check box", m_check}};
}

// The point is (160, 150) in client coordinates. It is converted to screen coordinates and then
// offset by the window rectangle's top-left, giving its place within a capture of the whole
// window, caption and borders included.
POINT SkinTestWindow::facePoint() const {
    POINT point{kWidth / 2 - 20, 150};  // client coordinates, between the controls
    RECT windowBounds{};
    ::GetWindowRect(m_window, &windowBounds);
    ::ClientToScreen(m_window, &point);
    return POINT{point.x - windowBounds.left, point.y - windowBounds.top};
}

// Only the two panels get the object's own brushes. Every other static control gets the default
// procedure's answer for WM_CTLCOLORSTATIC.
LRESULT SkinTestWindow::answerColour(WPARAM dc, HWND control) {
    if (control == m_lighterPanel) return reinterpret_cast<LRESULT>(m_lighterBrush);
    if (control == m_chartPanel) return reinterpret_cast<LRESULT>(m_chartBrush);
    return ::DefWindowProcW(m_window, WM_CTLCOLORSTATIC, dc, reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK SkinTestWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the CREATESTRUCTW whose lpCreateParams is the `this` passed by the
    // constructor.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    // Messages that arrive before the pointer is stored find null here and take the default path.
    auto* self = reinterpret_cast<SkinTestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_CTLCOLORSTATIC) return self->answerColour(wParam, reinterpret_cast<HWND>(lParam));
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qv::test
