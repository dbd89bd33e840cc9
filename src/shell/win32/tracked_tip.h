#pragma once

#include <string>

#include "platform/win32/windows_api.h"

// A tip window the owner shows and hides itself: a standard tooltip control
// with one tracked tool. A tool's rectangle could only approximate a shape
// such as a bar with its slanted faces; tracking lets the owner decide from
// its own hit test where the tip belongs.

namespace qv::winshell {

class TrackedTip {
public:
    /// The tip of `owner` (a window of this thread).
    explicit TrackedTip(HWND owner);
    ~TrackedTip();
    TrackedTip(const TrackedTip&) = delete;
    TrackedTip& operator=(const TrackedTip&) = delete;

    /// Shows `text` near `screenPoint`, or changes the text of a shown tip
    /// in place.
    void show(const std::wstring& text, POINT screenPoint);
    void hide();
    bool shown() const { return m_shown; }

private:
    void setText(const std::wstring& text);

    HWND m_owner;
    HWND m_tip = nullptr;
    std::wstring m_text;
    bool m_shown = false;
};

}  // namespace qv::winshell
