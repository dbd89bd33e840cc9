/*
 * Gives tests a 32-bit top-down bitmap selected into a memory DC: GDI draws into it through dc(),
 * and pixel() reads the same memory back after flushing GDI. inkOf gathers the pixels of one exact
 * colour into a bounding box and a position-independent shape, inkRowRuns splits an area into
 * horizontal bands of such ink, and inkOfText renders reference text so that drawn text can be
 * compared shape against shape.
 */
#include "pixel_canvas.h"

#include <algorithm>
#include <fstream>

namespace qv::test {
namespace {

// A 32-bit BI_RGB pixel is blue, green, red and an unused byte from the lowest address up, which
// reads as 0x00RRGGBB in a little-endian word.
std::uint32_t packed(Rgb rgb) {
    return (static_cast<std::uint32_t>(rgb.red) << 16) | (static_cast<std::uint32_t>(rgb.green) << 8) | rgb.blue;
}

bool rowHasInk(const PixelCanvas& canvas, const RECT& area, int y, Rgb color) {
    for (int x = area.left; x < area.right; ++x) {
        if (canvas.pixel(x, y) == color) return true;
    }
    return false;
}

template <class Value>
void put(std::ofstream& out, const Value& value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

PixelCanvas::PixelCanvas(int width, int height, Rgb background) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<std::uint32_t*>(bits);
    m_dc = ::CreateCompatibleDC(nullptr);
    m_previous = ::SelectObject(m_dc, m_bitmap);
    std::fill_n(m_bits, static_cast<std::size_t>(width) * height, packed(background));
}

// The DC's previous object is selected back before either is deleted, because a bitmap still
// selected into a DC cannot be deleted.
PixelCanvas::~PixelCanvas() {
    ::SelectObject(m_dc, m_previous);
    ::DeleteDC(m_dc);
    ::DeleteObject(m_bitmap);
}

Rgb PixelCanvas::pixel(int x, int y) const {
    // Coordinates outside the canvas give a default Rgb instead of a read outside the buffer.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Rgb{};
    ::GdiFlush();  // drawing may still be queued
    const std::uint32_t value = m_bits[static_cast<std::size_t>(y) * m_width + x];
    return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
}

void PixelCanvas::copyFrom(HDC source, int sourceWidth, int sourceHeight, POINT at) {
    ::BitBlt(m_dc, at.x, at.y, sourceWidth, sourceHeight, source, 0, 0, SRCCOPY);
}

bool PixelCanvas::saveBmp(const std::filesystem::path& file) const {
    ::GdiFlush();
    std::ofstream out(file, std::ios::binary);
    const auto pixelBytes = static_cast<DWORD>(static_cast<std::size_t>(m_width) * m_height * 4);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    // The headers take 14 + 40 = 54 bytes; a 100 by 150 canvas adds 60 000 pixel bytes, so bfSize
    // is 60 054.
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + pixelBytes;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = m_width;
    // The negative height keeps the file top-down like m_bits, so the rows can be written in the
    // order they lie in memory.
    info.biHeight = -m_height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    put(out, header);
    put(out, info);
    out.write(reinterpret_cast<const char*>(m_bits), pixelBytes);
    return static_cast<bool>(out);
}

Ink inkOf(const PixelCanvas& canvas, RECT area, Rgb color) {
    std::vector<POINT> points;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (canvas.pixel(x, y) == color) points.push_back(POINT{x, y});
        }
    }
    Ink ink;
    if (points.empty()) return ink;
    // Points are collected row by row from the top, so the first lies on the topmost row and
    // bounds.top never needs widening.
    ink.bounds = RECT{points.front().x, points.front().y, points.front().x + 1, points.front().y + 1};
    for (const POINT& p : points) {
        ink.bounds.left = std::min<LONG>(ink.bounds.left, p.x);
        ink.bounds.right = std::max<LONG>(ink.bounds.right, p.x + 1);
        ink.bounds.bottom = std::max<LONG>(ink.bounds.bottom, p.y + 1);
    }
    for (const POINT& p : points) ink.shape.emplace(p.x - ink.bounds.left, p.y - ink.bounds.top);
    return ink;
}

std::vector<RECT> inkRowRuns(const PixelCanvas& canvas, RECT area, Rgb color) {
    std::vector<RECT> runs;
    int runBottom = -1;  // the row below the run being followed; -1: none
    // The loop runs one row past area.top and treats that row as inkless, so a run reaching the
    // top of the area is still closed and pushed. For ink on rows 5 to 7, row 7 sets runBottom to
    // 8, rows 6 and 5 continue, and row 4 pushes the run of rows 5 to 8, bottom exclusive.
    for (int y = area.bottom - 1; y >= area.top - 1; --y) {
        const bool ink = y >= area.top && rowHasInk(canvas, area, y, color);
        if (ink && runBottom < 0) runBottom = y + 1;
        if (ink || runBottom < 0) continue;
        runs.push_back(inkOf(canvas, RECT{area.left, y + 1, area.right, runBottom}, color).bounds);
        runBottom = -1;
    }
    return runs;
}

Ink inkOfText(const std::wstring& text, HFONT font, Rgb color) {
    // The canvas gives 16 pixels per character plus a 10-pixel margin on each side and is 40 rows
    // high; on its white background only the exact text colour is counted.
    const PixelCanvas canvas(16 * static_cast<int>(text.size()) + 20, 40);
    const HGDIOBJ previous = ::SelectObject(canvas.dc(), font);
    ::SetBkMode(canvas.dc(), TRANSPARENT);
    ::SetTextColor(canvas.dc(), RGB(color.red, color.green, color.blue));
    ::TextOutW(canvas.dc(), 10, 10, text.c_str(), static_cast<int>(text.size()));
    ::SelectObject(canvas.dc(), previous);
    return inkOf(canvas, RECT{0, 0, canvas.width(), canvas.height()}, color);
}

Rgb rgbOfSystemColor(int index) {
    const COLORREF color = ::GetSysColor(index);
    return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
}

std::string describe(Rgb rgb) {
    return "RGB(" + std::to_string(rgb.red) + "," + std::to_string(rgb.green) + "," + std::to_string(rgb.blue) + ")";
}

}  // namespace qv::test
