#pragma once

#include <functional>

// 宋体 draws a CJK glyph exactly as wide as the font's height, and its lines
// are that height apart: the window's texts were laid out in that room. Where
// 宋体 is missing, a substitute face takes its place at a pixel size chosen
// from its own glyph metrics, so that the texts take no more room than 宋体's.

namespace qv {

/// A face's metrics at one pixel size.
struct FaceMetrics {
    int lineSpacing = 0;  ///< from one line of text to the next
    int cjkAdvance = 0;   ///< the width of a CJK glyph
};

enum class FaceFound { SongTi, Substitute };

/// The pixel size to ask of the face for texts designed in 宋体 at
/// `designHeight`: that height for 宋体 itself; for a substitute the largest
/// size at most `designHeight` whose lines and CJK glyphs fit that height
/// (1 at the least).
int fittedPixelSize(int designHeight, FaceFound face, const std::function<FaceMetrics(int pixelSize)>& measure);

}  // namespace qv
