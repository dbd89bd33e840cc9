#pragma once

#include <string>
#include <vector>

#include "shell/win32/bar_chart_layout.h"
#include "shell/win32/gdi_handles.h"
#include "ui/window_template.h"

// The fonts of the window's template as GDI fonts, and what the chart's axis
// font measures.

namespace qv::winshell {

/// The chart's axis font. 宋体 comes with the GB2312 character set, so that
/// a system without it picks its font for simplified Chinese rather than one
/// without the characters. The small figures are drawn without smoothing,
/// as SimSun draws itself at these sizes: every pixel of a label is the
/// axis colour, on any background.
Font createAxisFont(const FontSpec& wanted);

/// The font's line, its digits' ink and the widest of `labels`.
AxisFontMetrics measureAxisFont(HFONT font, const std::vector<std::wstring>& labels);

}  // namespace qv::winshell
