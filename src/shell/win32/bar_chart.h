#pragma once

#include <memory>
#include <string>

#include "core/controls.h"
#include "platform/win32/windows_api.h"
#include "ui/chart_template.h"

// The window's bar chart as a window class of its own, drawn with GDI: a
// chart of one category and one series, a single bar whose value is Value,
// drawn whole on every repaint (double-buffered, no flicker), with the
// hover tip over the bar only.

namespace qv::winshell {

struct ChartLayout;

class BarChart final : public ChartControl {
public:
    /// A child window of `parent` at `place` (in the parent's client area).
    BarChart(HWND parent, Rect place, const ChartSettings& settings);
    ~BarChart() override;
    BarChart(const BarChart&) = delete;
    BarChart& operator=(const BarChart&) = delete;

    HWND handle() const { return m_window; }
    const ChartSettings& settings() const { return m_settings; }

    double value() const override { return m_value; }
    /// Clamped as every chart stores its value, then repainted.
    void setValue(double value) override;

    /// The value text as the chart writes it above the bar and in the tip
    /// (GBK).
    std::string valueText() const;
    /// The bar's front face and the plot area, in client coordinates.
    RECT barRect() const;
    RECT plotRect() const;
    /// The tip for the pointer at `point` (client coordinates); empty away
    /// from the bar.
    std::string tipTextAt(POINT point) const;

    /// Draws the whole chart into `dc` (a window's or a bitmap's), as every
    /// repaint does.
    void paint(HDC dc) const;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    SIZE clientSize() const;
    ChartLayout layout() const;
    void paintBuffered();
    // The tip: shown once the pointer rests over the bar, kept while it
    // moves over the bar, hidden as soon as it is anywhere else.
    void onPointerMoved(POINT point);
    void onPointerRested(POINT point);
    void onPointerLeft();
    void refreshTip();

    HWND m_window = nullptr;
    ChartSettings m_settings;
    double m_value = 0.0;
    struct Drawing;
    std::unique_ptr<Drawing> m_drawing;
};

}  // namespace qv::winshell
