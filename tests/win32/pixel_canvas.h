#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/windows_api.h"
#include "ui/window_template.h"

// A bitmap in memory to paint into and read back pixel by pixel, and the
// ink of one colour in it: what the tests of drawn controls look at.

namespace qv::test {

class PixelCanvas {
public:
    /// Filled with `background`.
    PixelCanvas(int width, int height, Rgb background = Rgb{255, 255, 255});
    ~PixelCanvas();
    PixelCanvas(const PixelCanvas&) = delete;
    PixelCanvas& operator=(const PixelCanvas&) = delete;

    HDC dc() const { return m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Rgb pixel(int x, int y) const;
    Rgb pixel(POINT point) const { return pixel(point.x, point.y); }

    /// Copies `source`'s pixels at (0, 0) into this canvas at `at`.
    void copyFrom(HDC source, int sourceWidth, int sourceHeight, POINT at = {0, 0});
    /// A 32-bit BMP file; false when it cannot be written.
    bool saveBmp(const std::filesystem::path& file) const;

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    std::uint32_t* m_bits = nullptr;
};

/// The pixels of exactly `color` within `area`, as offsets from the top
/// left of their own bounding box: the same text drawn anywhere in the same
/// font gives the same shape.
using InkShape = std::set<std::pair<int, int>>;
struct Ink {
    RECT bounds{};  ///< empty when there is no ink
    InkShape shape;
    bool empty() const { return shape.empty(); }
};
Ink inkOf(const PixelCanvas& canvas, RECT area, Rgb color);

/// The runs of rows within `area` that hold ink of `color`, from the
/// bottom up, each with the bounding box of its ink.
std::vector<RECT> inkRowRuns(const PixelCanvas& canvas, RECT area, Rgb color);

/// The ink of `text` in `color`, drawn with `font` on white.
Ink inkOfText(const std::wstring& text, HFONT font, Rgb color);

/// The system's colour of that index (COLOR_BTNFACE, ...).
Rgb rgbOfSystemColor(int index);
std::string describe(Rgb rgb);

}  // namespace qv::test
