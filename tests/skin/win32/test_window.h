#pragma once

#include <string>
#include <vector>

#include "skin/engine/win32/windows_api.h"

// A window built as the program builds its own: a face-coloured window
// whose children are a label drawn by the program itself (it asks the
// window for its background with WM_CTLCOLORSTATIC and fills with the brush
// it gets back), two such panels that the window answers with colours of
// its own (one lighter than the button face, one the chart boxes' 236 grey),
// a group box, an edit box, a push button, a radio button and a check box
// of the system's.

namespace qv::test {

struct TestControl {
    const char* name;
    HWND handle;
};

class SkinTestWindow {
public:
    /// Made and shown (without activation) on the calling thread.
    SkinTestWindow();
    ~SkinTestWindow();
    SkinTestWindow(const SkinTestWindow&) = delete;
    SkinTestWindow& operator=(const SkinTestWindow&) = delete;

    HWND window() const { return m_window; }
    HWND label() const { return m_label; }
    HWND lighterPanel() const { return m_lighterPanel; }
    HWND chartPanel() const { return m_chartPanel; }
    HWND groupBox() const { return m_groupBox; }
    HWND edit() const { return m_edit; }
    /// An edit box that is disabled, as the window program's threshold box
    /// is while the interval strategy is chosen.
    HWND disabledEdit() const { return m_disabledEdit; }
    HWND button() const { return m_button; }
    HWND radio() const { return m_radio; }
    HWND check() const { return m_check; }
    /// The controls that show text, each by a name for messages.
    std::vector<TestControl> textControls() const;
    /// A point of the window's own face, in capture coordinates.
    POINT facePoint() const;

    /// The colour the window gives its lighter panel: lighter than the
    /// system's button face.
    static COLORREF lighterPanelColour();
    static constexpr COLORREF kChartPanelColour = RGB(236, 236, 236);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT answerColour(WPARAM dc, HWND control);
    HWND child(const wchar_t* className, const wchar_t* text, DWORD style, RECT place, DWORD extendedStyle = 0);

    HWND m_window = nullptr;
    HWND m_label = nullptr;
    HWND m_lighterPanel = nullptr;
    HWND m_chartPanel = nullptr;
    HWND m_groupBox = nullptr;
    HWND m_edit = nullptr;
    HWND m_disabledEdit = nullptr;
    HWND m_button = nullptr;
    HWND m_radio = nullptr;
    HWND m_check = nullptr;
    HBRUSH m_lighterBrush = nullptr;
    HBRUSH m_chartBrush = nullptr;
};

/// The text of a window (wide, bounded).
std::wstring windowText(HWND window);

}  // namespace qv::test
