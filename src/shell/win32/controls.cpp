/*
 * Creates and paints the window's child controls: three self-drawn window classes (a label, a
 * group box and a transparent label) and thin wrappers around the system EDIT and BUTTON classes.
 * registerControlClasses must run before any self-drawn control is constructed. Each of these
 * constructors passes `this` to CreateWindowEx; WM_NCCREATE stores it in GWLP_USERDATA, and
 * WM_PAINT and WM_PRINTCLIENT read it back to paint. Backgrounds are fetched by sending
 * WM_CTLCOLORSTATIC to the parent, so one parent answer colours every control. Captions are kept
 * as GBK text and converted once to wide strings, with unconvertible characters replaced.
 */
#include "shell/win32/controls.h"

#include "platform/win32/wide_text.h"

namespace qv::winshell {
namespace {

constexpr wchar_t kLabelClass[] = L"QuorvelLabel";
constexpr wchar_t kGroupBoxClass[] = L"QuorvelGroupBox";
constexpr wchar_t kTransparentLabelClass[] = L"QuorvelTransparentLabel";

/// The gap between a group box's frame and its caption.
constexpr int kCaptionIndent = 8;
constexpr int kCaptionPadding = 2;

// A conversion that still fails yields an empty string, so the control shows nothing rather than
// failing.
std::wstring wideOf(TextView gbk) {
    return platform::win32::gbkToWide(gbk, platform::win32::Unconvertible::Replace).value_or(std::wstring());
}

template <class Owner>
Owner* ownerOf(HWND window) {
    // Returns null for messages that arrive before WM_NCCREATE has stored the owner, which is why
    // each procedure checks the pointer before painting.
    return reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

/// Keeps the `owner` handed to CreateWindowEx, so that the procedure finds it.
void keepOwner(HWND window, LPARAM createParameters) {
    // lpCreateParams is the `owner` given as CreateWindowEx's last argument. The window then holds
    // a raw pointer, so the object must outlive its window.
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(createParameters);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

void registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Redraws the whole control whenever its width or height changes, since text placement depends
    // on both.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
}

/// Paints through a WM_PAINT, or into the DC of a WM_PRINTCLIENT.
template <class Paint>
void paintMessage(HWND window, WPARAM wParam, bool printing, Paint&& paint) {
    // WM_PRINTCLIENT carries the target DC in wParam. BeginPaint is not used for it, so the
    // window's update region is left as it is.
    if (printing) {
        paint(reinterpret_cast<HDC>(wParam));
        return;
    }
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(window, &ps);
    paint(dc);
    ::EndPaint(window, &ps);
}

}  // namespace

// The parent's answer may also set a text colour in `dc`; callers set black first and read the
// colour afterwards to see it. When the parent returns no brush, the button face colour is used.
HBRUSH backgroundFromParent(HWND control, HDC dc) {
    const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
        ::GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return brush ? brush : ::GetSysColorBrush(COLOR_BTNFACE);
}

HWND createChild(const wchar_t* windowClass, TextView text, DWORD style, HWND parent, Rect place, int id,
                 void* owner) {
    // For a child window the HMENU argument is its control ID, which the parent sees in
    // WM_COMMAND.
    return ::CreateWindowExW(0, windowClass, wideOf(text).c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
                             place.top, place.width, place.height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), owner);
}

// All three classes use the same settings and differ only in their window procedure.
void registerControlClasses(HINSTANCE instance) {
    registerClass(instance, kLabelClass, Label::procedure);
    registerClass(instance, kGroupBoxClass, GroupBox::procedure);
    registerClass(instance, kTransparentLabelClass, TransparentLabel::procedure);
}

// ---- labels ----

Label::Label(HWND parent, const ControlTemplate& control, Fonts& fonts)
    : m_style(labelStyle(control.look)), m_font(fonts.fontFor(m_style.font)), m_caption(control.text),
      m_wide(wideOf(control.text)) {
    m_window = createChild(kLabelClass, control.text, 0, parent, control.place, 0, this);
}

void Label::setCaption(const Text& caption) {
    // An unchanged caption skips the conversion, the window text update and the repaint.
    if (caption == m_caption) return;
    m_caption = caption;
    m_wide = wideOf(caption);
    // The window's text is the caption, as a static control's is: screen
    // readers and WM_GETTEXT read what the label shows, not its first text.
    ::SetWindowTextW(m_window, m_wide.c_str());
    ::InvalidateRect(m_window, nullptr, FALSE);
}

namespace {

/// A black text of the template takes the colour the parent's answer left
/// in the DC (black, or a skin's text colour); other colours are the
/// template's own and stay.
COLORREF textColourOf(HDC dc, Rgb templateColour) {
    // Rgb{} is value-initialised to 0, 0, 0, so only a template colour of exactly black defers to
    // the DC's current colour.
    return templateColour == Rgb{} ? ::GetTextColor(dc) : colourOf(templateColour);
}

}  // namespace

void Label::paint(HDC dc) const {
    RECT area;
    ::GetClientRect(m_window, &area);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::FillRect(dc, &area, backgroundFromParent(m_window, dc));
    const COLORREF text = textColourOf(dc, m_style.text);
    if (m_style.frame == LabelFrame::SingleLine) ::FrameRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    const Selected font(dc, m_font);
    ::SetBkMode(dc, TRANSPARENT);
    // Wrapped text breaks at words from the top, while single-line text is centred vertically.
    // DT_NOPREFIX shows "&" literally instead of underlining the next character.
    const UINT format = DT_NOPREFIX | (m_style.flow == TextFlow::Wrapped ? DT_WORDBREAK | DT_TOP
                                                                           : DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    RECT textRect = area;
    // Without the engraved effect, the caption is drawn once at the client area's origin.
    if (m_style.effect == TextEffect::Engraved) {
        // The white copy first; the caption itself 1 pixel right and down.
        ::SetTextColor(dc, colourOf(kWhite));
        ::DrawTextW(dc, m_wide.c_str(), static_cast<int>(m_wide.size()), &textRect, format);
        ::OffsetRect(&textRect, 1, 1);
    }
    ::SetTextColor(dc, text);
    ::DrawTextW(dc, m_wide.c_str(), static_cast<int>(m_wide.size()), &textRect, format);
}

LRESULT CALLBACK Label::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: keepOwner(window, lParam); break;
        // HTTRANSPARENT passes mouse input to the window underneath in the same thread.
        case WM_NCHITTEST: return HTTRANSPARENT;  // a press moves the window beneath
        // Reporting the background as erased avoids a separate erase before WM_PAINT, which fills
        // the whole client area anyway.
        case WM_ERASEBKGND: return 1;             // painted whole in WM_PAINT
        case WM_PAINT:
        case WM_PRINTCLIENT:
            if (const Label* label = ownerOf<Label>(window)) {
                paintMessage(window, wParam, message == WM_PRINTCLIENT, [label](HDC dc) { label->paint(dc); });
                return 0;
            }
            break;
        default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// ---- group boxes ----

GroupBox::GroupBox(HWND parent, const ControlTemplate& control, Fonts& fonts)
    : m_font(fonts.fontFor({})), m_face(control.background), m_wide(wideOf(control.text)) {
    // WS_CLIPCHILDREN keeps the box's fill from painting over the controls placed inside it.
    m_window = createChild(kGroupBoxClass, control.text, WS_CLIPCHILDREN, parent, control.place, 0, this);
}

void GroupBox::paint(HDC dc) const {
    RECT area;
    ::GetClientRect(m_window, &area);
    ::SetTextColor(dc, RGB(0, 0, 0));
    const HBRUSH face = backgroundFromParent(m_window, dc);
    // Read after the parent's answer, so a text colour set by the parent is used for the caption.
    const COLORREF text = ::GetTextColor(dc);
    ::FillRect(dc, &area, face);
    const Selected font(dc, m_font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    RECT frame = area;
    // Moving the frame down half a line puts the caption's middle on the frame's top line.
    frame.top += metrics.tmHeight / 2;
    ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    // The caption on the frame's top line, on the box's own face.
    RECT caption{kCaptionIndent, 0, area.right - kCaptionIndent, metrics.tmHeight};
    ::DrawTextW(dc, m_wide.c_str(), static_cast<int>(m_wide.size()), &caption, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    // DT_CALCRECT has just shrunk `caption` to the text's width without drawing. With an indent of
    // 8 and a 40-pixel caption, the fill spans 6 to 50, erasing the etched line behind the text
    // plus two pixels on each side.
    RECT behind{caption.left - kCaptionPadding, 0, caption.right + kCaptionPadding, metrics.tmHeight};
    ::FillRect(dc, &behind, face);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, text);
    ::DrawTextW(dc, m_wide.c_str(), static_cast<int>(m_wide.size()), &caption, DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT CALLBACK GroupBox::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: keepOwner(window, lParam); break;
        case WM_NCHITTEST: return HTTRANSPARENT;  // a press moves the window beneath
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            if (const GroupBox* box = ownerOf<GroupBox>(window)) {
                paintMessage(window, wParam, message == WM_PRINTCLIENT, [box](HDC dc) { box->paint(dc); });
                return 0;
            }
            break;
        // What the controls inside report or ask goes to the window, which
        // answers for all of them.
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
            // The parent's result is returned unchanged, including brushes for WM_CTLCOLOR*, so
            // controls nested in a box are handled and coloured as if they were direct children of
            // the window.
            return ::SendMessageW(::GetParent(window), message, wParam, lParam);
        default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// ---- the transparent label ----

TransparentLabel::TransparentLabel(HWND parent, const ControlTemplate& control, Fonts& fonts)
    : m_font(fonts.fontFor({})), m_wide(wideOf(control.text)) {
    m_window = createChild(kTransparentLabelClass, control.text, 0, parent, control.place, 0, this);
}

LRESULT CALLBACK TransparentLabel::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: keepOwner(window, lParam); break;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            if (const TransparentLabel* label = ownerOf<TransparentLabel>(window)) {
                paintMessage(window, wParam, message == WM_PRINTCLIENT, [window, label](HDC dc) {
                    RECT area;
                    ::GetClientRect(window, &area);
                    // What lies beneath is the box's flat face: filling with it
                    // is drawing over it.
                    ::SetTextColor(dc, RGB(0, 0, 0));
                    ::FillRect(dc, &area, backgroundFromParent(window, dc));
                    // Read after the parent's answer so the text uses any colour the parent set,
                    // or the black set just before.
                    const COLORREF text = ::GetTextColor(dc);  // black, or a skin's
                    const Selected font(dc, label->m_font);
                    ::SetBkMode(dc, TRANSPARENT);
                    ::SetTextColor(dc, text);
                    ::DrawTextW(dc, label->m_wide.c_str(), static_cast<int>(label->m_wide.size()), &area,
                                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
                });
                return 0;
            }
            break;
        default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// ---- the system's controls ----

EditBox::EditBox(HWND parent, const ControlTemplate& control, HFONT font) {
    // The edit box gets no control ID and no owner, so it sends WM_COMMAND with ID 0 and is read
    // only through its handle.
    m_window = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", wideOf(control.text).c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, control.place.left,
                                 control.place.top, control.place.width, control.place.height, parent, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

Text EditBox::text() const {
    const int length = ::GetWindowTextLengthW(m_window);
    // One extra character holds the terminator. The resize keeps only the count GetWindowTextW
    // actually copied, which may be shorter than the measured length.
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    wide.resize(static_cast<std::size_t>(::GetWindowTextW(m_window, wide.data(), length + 1)));
    // A character GBK lacks reads as "?": the box holds numbers.
    return platform::win32::wideToGbk(wide, platform::win32::Unconvertible::Replace).value_or(Text());
}

void EditBox::setText(const Text& text) { ::SetWindowTextW(m_window, wideOf(text).c_str()); }

CheckButton::CheckButton(HWND parent, const ControlTemplate& control, HFONT font, int id) {
    // `?:` binds more loosely than `|`, so BS_CENTER applies only to check boxes; radio buttons
    // keep the default alignment.
    const DWORD kind = control.kind == ControlKind::Radio ? BS_AUTORADIOBUTTON : BS_AUTOCHECKBOX | BS_CENTER;
    m_window = createChild(L"BUTTON", control.text, WS_TABSTOP | kind, parent, control.place, id);
    ::SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Only BST_CHECKED counts as checked, so an indeterminate state reads as unchecked.
bool CheckButton::checked() const { return ::SendMessageW(m_window, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckButton::setChecked(bool checked) {
    // BM_SETCHECK raises no click and leaves the other button of a group as it is.
    ::SendMessageW(m_window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace qv::winshell
