/*
 * Paints a plain push button instead of letting the system draw it. The button's state comes from
 * its style, BM_GETSTATE and WM_QUERYUISTATE. The face, outline, text and focus rectangle are then
 * drawn into one HDC, in that order. Fills and frames use the stock DC brush, with its colour set
 * on each call, so no brush objects are created. The DC's font, background mode, text colour and
 * brush colour are put back afterwards.
 */
#include "skin/engine/win32/push_button.h"

#include <string>

#include "skin/engine/win32/gdi_colours.h"

namespace qv::skin::engine {
namespace {

// A button's text longer than this is cut: nobody reads it on a button.
constexpr int kMaxButtonText = 1024;
// The gap in pixels between the button's edge and both its text and its focus rectangle.
constexpr int kTextInset = 3;

struct ButtonState {
    bool pressed = false;
    bool focused = false;
    bool enabled = true;
    bool isDefault = false;
    bool multiline = false;
    bool hideFocus = false;
    bool hidePrefix = false;
};

ButtonState buttonState(HWND button) {
    const LONG style = ::GetWindowLongW(button, GWL_STYLE);
    const auto state = static_cast<UINT>(::SendMessageW(button, BM_GETSTATE, 0, 0));
    const auto uiState = static_cast<UINT>(::SendMessageW(button, WM_QUERYUISTATE, 0, 0));
    ButtonState s;
    s.pressed = (state & BST_PUSHED) != 0;
    // Either the focus bit or holding the keyboard focus counts as focused.
    s.focused = (state & BST_FOCUS) != 0 || ::GetFocus() == button;
    s.enabled = ::IsWindowEnabled(button) != FALSE;
    s.isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    s.multiline = (style & BS_MULTILINE) != 0;
    s.hideFocus = (uiState & UISF_HIDEFOCUS) != 0;
    s.hidePrefix = (uiState & UISF_HIDEACCEL) != 0;
    return s;
}

void fill(HDC dc, const RECT& area, Rgba colour) {
    ::SetDCBrushColor(dc, toColorRef(colour));
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void frame(HDC dc, const RECT& area, Rgba colour) {
    ::SetDCBrushColor(dc, toColorRef(colour));
    ::FrameRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// Row by row from `top` to `bottom`: a button is a few dozen rows high.
void fillGradient(HDC dc, const RECT& area, Rgba top, Rgba bottom) {
    const int rows = area.bottom - area.top;
    for (int row = 0; row < rows; ++row) {
        // This is the percentage of the way from top to bottom. For 20 rows, row 0 gives 0, row 10
        // gives 52 (1000 / 19) and row 19 gives 100. A single row takes the top colour.
        const int percent = rows > 1 ? row * 100 / (rows - 1) : 0;
        const RECT line{area.left, area.top + row, area.right, area.top + row + 1};
        fill(dc, line, blendColour(top, bottom, percent));
    }
}

std::wstring buttonText(HWND button) {
    std::wstring text(kMaxButtonText + 1, L'\0');
    // GetWindowTextW copies at most kMaxButtonText characters plus the terminator and returns the
    // count copied. Longer text is cut, and a result of 0 leaves an empty string.
    const int length = ::GetWindowTextW(button, text.data(), kMaxButtonText + 1);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

void drawText(HDC dc, HWND button, RECT area, const ButtonState& s, const WindowLook& look) {
    const std::wstring text = buttonText(button);
    if (text.empty()) return;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0));
    // Without a font from WM_GETFONT, the text is drawn in whatever font the DC already holds.
    const HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, toColorRef(s.enabled ? look.buttonText : look.mutedText));
    if (s.pressed) ::OffsetRect(&area, 1, 1);
    UINT format = DT_CENTER | (s.multiline ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
    if (s.hidePrefix) format |= DT_HIDEPREFIX;
    if (s.multiline) {
        // Centred as a block: measured first, then placed in the middle.
        RECT measured = area;
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, format | DT_CALCRECT);
        const int spare = (area.bottom - area.top) - (measured.bottom - measured.top);
        // For example, an area 30 high with text 14 high leaves 16 spare, so the top moves down 8.
        // Text taller than the area stays at the top.
        if (spare > 0) area.top += spare / 2;
    }
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    if (oldFont) ::SelectObject(dc, oldFont);
}

void paintInto(HDC dc, HWND button, const WindowLook& look) {
    const ButtonState s = buttonState(button);
    RECT area{};
    ::GetClientRect(button, &area);
    // The DC brush colour is changed by every fill and frame, so it is saved here and restored at
    // the end, because the HDC may belong to the caller.
    const COLORREF oldBrushColour = ::GetDCBrushColor(dc);

    // The face sits one pixel inside the outline, so framing the whole area draws the outline
    // around it. A default button's second outline lands on the face's outer ring.
    RECT face = area;
    ::InflateRect(&face, -1, -1);
    if (s.pressed) {
        fill(dc, face, look.buttonPressed);
    } else {
        fillGradient(dc, face, look.buttonTop, look.buttonFace);
    }
    frame(dc, area, look.buttonFrame);
    if (s.isDefault) frame(dc, face, look.buttonFrame);

    RECT inside = area;
    ::InflateRect(&inside, -kTextInset, -kTextInset);
    drawText(dc, button, inside, s, look);
    if (s.focused && !s.hideFocus) ::DrawFocusRect(dc, &inside);
    ::SetDCBrushColor(dc, oldBrushColour);
}

}  // namespace

void paintPushButton(const Message& m, const WindowLook& look) {
    // WM_PRINTCLIENT supplies its HDC in wParam and needs no BeginPaint. WM_PAINT must validate
    // the update region through BeginPaint and EndPaint.
    if (m.id == WM_PRINTCLIENT) {
        paintInto(reinterpret_cast<HDC>(m.wParam), m.window, look);
        return;
    }
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m.window, &paint);
    if (!dc) return;
    paintInto(dc, m.window, look);
    ::EndPaint(m.window, &paint);
}

}  // namespace qv::skin::engine
