#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "skin/engine/win32/windows_api.h"
#include "skin/format/skin_file.h"

// Pictures of windows as they are painted, and what they show.

namespace qv::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  ///< 0x00RRGGBB, rows from the top

    /// The pixel; transparent black (no captured pixel is) outside.
    skin::Rgba at(int x, int y) const;
    bool empty() const { return pixels.empty(); }
};

/// The window with its frame and every child, painted now: it is made to
/// paint (RedrawWindow with RDW_UPDATENOW paints before it returns), then
/// read from its surface. A window must be visible to be painted.
Image capture(HWND window);

/// The window's rectangle `area` (client coordinates of `control`) in the
/// coordinates of a capture of `window`.
RECT placeInCapture(HWND window, HWND control, RECT area);

/// Writes the image as a 24-bit BMP.
bool saveBmp(const Image& image, const std::filesystem::path& path);

/// The share of pixels (0..1) that differ between two images of one size.
double differingShare(const Image& a, const Image& b);

/// How readable the text is that `withText` shows and `withoutText` does
/// not, inside `area`: the highest contrast between a pixel of the text and
/// the colour most of the area has there, and how many pixels the text has.
struct TextReading {
    double contrast = 1.0;
    int textPixels = 0;
};
TextReading readText(const Image& withText, const Image& withoutText, RECT area);

}  // namespace qv::test
