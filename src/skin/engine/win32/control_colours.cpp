#include "skin/engine/win32/control_colours.h"

#include "skin/engine/win32/gdi_colours.h"

namespace qv::skin::engine {
namespace {

bool asksForEditColours(UINT id) { return id == WM_CTLCOLOREDIT || id == WM_CTLCOLORLISTBOX; }

bool isDefaultTextColour(COLORREF colour) {
    return colour == ::GetSysColor(COLOR_WINDOWTEXT) || colour == ::GetSysColor(COLOR_BTNTEXT);
}

bool isDisabledEditBox(HWND control) {
    wchar_t name[16] = {};
    if (!::GetClassNameW(control, name, 16) || ::lstrcmpiW(name, L"Edit") != 0) return false;
    return !::IsWindowEnabled(control);
}

/// A disabled edit box (it asks with WM_CTLCOLORSTATIC, the box in lParam)
/// draws its text in the system's grey whatever the answer says; its
/// background moves away from that grey until the grey reads at least as
/// well as on the system's own face (the plain look).
Rgba backgroundFor(const Message& m, Rgba background) {
    if (!isDisabledEditBox(reinterpret_cast<HWND>(m.lParam))) return background;
    const Rgba grey = systemColour(COLOR_GRAYTEXT);
    return faceReadingText(background, grey, contrastRatio(grey, systemColour(COLOR_BTNFACE)));
}

}  // namespace

LRESULT answerControlColour(const Message& m, const WindowLook& look, BrushCache& brushes) {
    const LRESULT given = callOriginal(m);
    const HDC dc = reinterpret_cast<HDC>(m.wParam);
    const bool edit = asksForEditColours(m.id);
    const Rgba systemFace = systemColour(edit ? COLOR_WINDOW : COLOR_BTNFACE);
    const Rgba skinFace = edit ? look.editFace : look.face;
    const Rgba skinText = edit ? look.editText : look.text;

    const auto givenColour = solidBrushColour(reinterpret_cast<HBRUSH>(given));
    const Rgba background =
        backgroundFor(m, givenColour ? mapRelativeFace(*givenColour, systemFace, skinFace) : skinFace);
    if (isDefaultTextColour(::GetTextColor(dc))) ::SetTextColor(dc, toColorRef(readableOn(skinText, background)));
    if (!givenColour) return given;

    const HBRUSH brush = brushes.brush(toColorRef(background));
    if (!brush) return given;
    ::SetBkColor(dc, toColorRef(background));
    return reinterpret_cast<LRESULT>(brush);
}

bool eraseWithFace(const Message& m, const WindowLook& look, BrushCache& brushes) {
    const auto classColour = classBackgroundColour(m.window);
    if (!classColour || !isNeutral(*classColour)) return false;
    const Rgba face = mapRelativeFace(*classColour, systemColour(COLOR_BTNFACE), look.face);
    const HBRUSH brush = brushes.brush(toColorRef(face));
    if (!brush) return false;
    RECT client{};
    ::GetClientRect(m.window, &client);
    ::FillRect(reinterpret_cast<HDC>(m.wParam), &client, brush);
    return true;
}

}  // namespace qv::skin::engine
