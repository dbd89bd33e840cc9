#pragma once

#include <string>

#include "core/controls.h"
#include "shell/win32/fonts.h"
#include "shell/win32/gdi.h"
#include "ui/window_template.h"

// The window's controls on Win32. Labels, group boxes and the transparent
// label are the program's own window classes, drawn as the template says;
// edit boxes and buttons are the system's own. Every control asks its parent
// for its background with WM_CTLCOLORSTATIC (the system's convention), so
// that a skin engine subclassing the parent recolours them all alike.

namespace qv::winshell {

/// Registers the program's own control classes; once per process.
void registerControlClasses(HINSTANCE instance);

/// The background brush the parent gives `control` (WM_CTLCOLORSTATIC).
HBRUSH backgroundFromParent(HWND control, HDC dc);

/// A child window of the system's class or one of ours, with its GBK text.
HWND createChild(const wchar_t* windowClass, TextView text, DWORD style, HWND parent, Rect place, int id,
                 void* owner = nullptr);

class Label final : public LabelControl {
public:
    Label(HWND parent, const ControlTemplate& control, Fonts& fonts);
    HWND handle() const { return m_window; }
    Text caption() const override { return m_caption; }
    void setCaption(const Text& caption) override;
    /// Draws the label as every repaint does.
    void paint(HDC dc) const;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_window = nullptr;
    LabelStyle m_style;
    HFONT m_font;
    Text m_caption;
    std::wstring m_wide;
};

class GroupBox final {
public:
    GroupBox(HWND parent, const ControlTemplate& control, Fonts& fonts);
    HWND handle() const { return m_window; }
    /// The face the template gives it: none for the button face.
    std::optional<Rgb> face() const { return m_face; }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void paint(HDC dc) const;
    HWND m_window = nullptr;
    HFONT m_font;
    std::optional<Rgb> m_face;
    std::wstring m_wide;
};

/// Draws only its caption, in black, over what lies beneath it.
class TransparentLabel final {
public:
    TransparentLabel(HWND parent, const ControlTemplate& control, Fonts& fonts);
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_window = nullptr;
    HFONT m_font;
    std::wstring m_wide;
};

class EditBox final : public EditControl {
public:
    EditBox(HWND parent, const ControlTemplate& control, HFONT font);
    HWND handle() const { return m_window; }
    Text text() const override;
    void setText(const Text& text) override;
    bool disabled() const override { return ::IsWindowEnabled(m_window) == FALSE; }
    void setDisabled(bool disabled) override { ::EnableWindow(m_window, disabled ? FALSE : TRUE); }

private:
    HWND m_window = nullptr;
};

/// A radio button or a check box: writing Checked raises no click.
class CheckButton final : public CheckControl {
public:
    CheckButton(HWND parent, const ControlTemplate& control, HFONT font, int id);
    HWND handle() const { return m_window; }
    bool checked() const override;
    void setChecked(bool checked) override;

private:
    HWND m_window = nullptr;
};

}  // namespace qv::winshell
