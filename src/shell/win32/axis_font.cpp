/*
 * Builds the GDI font for the chart's axis and measures it: line height, how far the digits' ink
 * reaches above and below the baseline, and the widest step label. Digit ink comes from the glyph
 * outline metrics. A font without outlines falls back to its ascent minus its internal leading,
 * with no ink below.
 */
#include "shell/win32/axis_font.h"

#include <algorithm>

namespace qv::winshell {
namespace {

constexpr const wchar_t* kSongTi = L"\u5b8b\u4f53";  // 宋体

std::wstring defaultGuiFace() {
    LOGFONTW font{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font.lfFaceName;
}

struct DigitInk {
    int above = 0;
    int below = 0;
};

/// The ink of the ten digits, from their outlines; none for a font without
/// outlines.
bool measureDigitInk(HDC dc, DigitInk& ink) {
    // Each entry is a fixed-point pair of fraction and whole part, so {0, 1} is 1.0 on the
    // diagonal and glyphs are measured unscaled.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (wchar_t digit = L'0'; digit <= L'9'; ++digit) {
        GLYPHMETRICS glyph{};
        // One digit without metrics stops the measurement and sends the caller to its fallback.
        if (::GetGlyphOutlineW(dc, digit, GGO_METRICS, &glyph, 0, nullptr, &identity) == GDI_ERROR) return false;
        // The glyph origin's y is the height of the black box above the baseline. For a box 10
        // high with y = 9, that is 9 above and 1 below. Each side keeps its maximum over all ten
        // digits.
        const int above = glyph.gmptGlyphOrigin.y;
        ink.above = std::max(ink.above, above);
        ink.below = std::max(ink.below, static_cast<int>(glyph.gmBlackBoxY) - above);
    }
    return true;
}

}  // namespace

Font createAxisFont(const FontSpec& wanted) {
    const bool songTi = wanted.face == FontFace::SongTi;
    const int height = wanted.pixelHeight > 0 ? wanted.pixelHeight : kDefaultFontPixelHeight;
    const std::wstring face = songTi ? std::wstring(kSongTi) : defaultGuiFace();
    // a negative height is the characters' own height, without the line's leading
    return Font(::CreateFontW(-height, 0, 0, 0, wanted.weight == FontWeight::Bold ? FW_BOLD : FW_NORMAL, FALSE,
                              wanted.underline == Underline::Yes, FALSE, songTi ? GB2312_CHARSET : DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                              DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

AxisFontMetrics measureAxisFont(HFONT font, const std::vector<std::wstring>& labels) {
    const MemoryDc dc;
    const Selection selected(dc.get(), font);
    TEXTMETRICW text{};
    ::GetTextMetricsW(dc.get(), &text);
    AxisFontMetrics metrics;
    metrics.lineHeight = text.tmHeight;
    DigitInk ink;
    if (!measureDigitInk(dc.get(), ink)) {
        // a bitmap font: its digits fill the ascent below the leading
        ink = DigitInk{text.tmAscent - text.tmInternalLeading, 0};
    }
    metrics.inkAbove = ink.above;
    metrics.inkBelow = ink.below;
    for (const std::wstring& label : labels) {
        SIZE extent{};
        ::GetTextExtentPoint32W(dc.get(), label.c_str(), static_cast<int>(label.size()), &extent);
        // Only the widest label is kept, so the axis leaves room for all of them.
        metrics.labelWidth = std::max(metrics.labelWidth, static_cast<int>(extent.cx));
    }
    return metrics;
}

}  // namespace qv::winshell
