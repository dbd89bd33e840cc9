#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "core/controls.h"
#include "shell/win32/bar_chart.h"
#include "shell/win32/controls.h"
#include "shell/win32/fonts.h"
#include "ui/visibility.h"

// The program's only window on Win32, built from its template: the fixed
// 458 x 256 frame with system menu, minimise and close, every control at its
// place in its container, owned by a hidden tool window so that it never has
// a taskbar button.

namespace qv::winshell {

/// Messages the window takes beyond the system's.
inline constexpr UINT kTrayMessage = WM_APP + 100;      ///< the notification area's callback
inline constexpr UINT kPositionChangedMessage = WM_APP + 1;  ///< after the system has moved the window

class MainWindow final : public WindowControl, private WindowStateHost {
public:
    /// Made hidden at its centred place, owned by `owner`; null handle()
    /// when the system could not make it.
    explicit MainWindow(HWND owner);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return m_window; }
    void setEvents(WindowEvents events) { m_events = std::move(events); }
    /// What the notification area's callback and the shell's restart carry
    /// (the mouse message, or the restart itself) goes here.
    void setTrayListener(std::function<void(UINT message, LPARAM mouse)> listener) {
        m_trayListener = std::move(listener);
    }

    /// The controls the handlers use, with the timers given.
    MainWindowControls controls(WindowTimers timers);
    /// The child of that form name (UTF-8), or null.
    HWND control(const std::string& formName) const;

    // WindowControl
    bool visible() const override { return ::IsWindowVisible(m_window) != FALSE; }
    void setVisible(bool visible) override;
    void bringToForeground() override;
    std::int32_t position() const override { return readPosition(*this); }
    void setPosition(std::int32_t position) override { writePosition(*this, position); }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // WindowStateHost
    bool shown() const override { return visible(); }
    bool minimised() const override { return ::IsIconic(m_window) != FALSE; }
    bool maximised() const override { return ::IsZoomed(m_window) != FALSE; }
    void showNormal() override { ::ShowWindow(m_window, SW_SHOWNORMAL); }
    void showMinimised() override { ::ShowWindow(m_window, SW_MINIMIZE); }
    void showMaximised() override { ::ShowWindow(m_window, SW_MAXIMIZE); }
    void centre() override;

    void buildControls();
    HWND containerOf(const ControlTemplate& control) const;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT backgroundFor(HWND control, HDC dc);
    void onCommand(WORD id, WORD code);

    HWND m_window = nullptr;
    UINT m_taskbarCreated = 0;
    WindowEvents m_events;
    std::function<void(UINT, LPARAM)> m_trayListener;
    Fonts m_fonts;
    std::map<std::string, HWND> m_handles;
    std::map<std::string, std::unique_ptr<Label>> m_labels;
    std::map<std::string, std::unique_ptr<GroupBox>> m_groups;
    std::map<std::string, std::unique_ptr<EditBox>> m_edits;
    std::map<std::string, std::unique_ptr<CheckButton>> m_checks;
    std::map<std::string, std::unique_ptr<BarChart>> m_charts;
    std::vector<std::unique_ptr<TransparentLabel>> m_transparent;
    std::map<HWND, Brush> m_faces;  ///< the group boxes' own faces
};

/// Registers the window's class and its controls' classes; once per process.
void registerWindowClasses(HINSTANCE instance);

}  // namespace qv::winshell
