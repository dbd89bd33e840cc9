#include "screenshot.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "skin/format/faces.h"

namespace qv::test {
namespace {

class MemoryBitmap {
public:
    MemoryBitmap(HDC like, int width, int height) : m_dc(::CreateCompatibleDC(like)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = ::CreateDIBSection(like, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (m_dc && m_bitmap) m_old = ::SelectObject(m_dc, m_bitmap);
    }
    ~MemoryBitmap() {
        if (m_old) ::SelectObject(m_dc, m_old);
        if (m_bitmap) ::DeleteObject(m_bitmap);
        if (m_dc) ::DeleteDC(m_dc);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    bool valid() const { return m_old != nullptr; }
    HDC dc() const { return m_dc; }
    const std::uint32_t* bits() const { return static_cast<const std::uint32_t*>(m_bits); }

private:
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

// Frames of controls are this thick at most.
constexpr int kFrameWidth = 3;

void putLe(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

skin::Rgba Image::at(int x, int y) const {
    // Outside the picture (or of a failed capture): a colour no capture has.
    if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty()) return skin::Rgba{0, 0, 0, 0};
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return skin::Rgba{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                      static_cast<std::uint8_t>(p), 255};
}

Image capture(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    Image image;
    image.width = bounds.right - bounds.left;
    image.height = bounds.bottom - bounds.top;
    const HDC source = ::GetWindowDC(window);
    {
        MemoryBitmap bitmap(source, image.width, image.height);
        if (bitmap.valid() && ::BitBlt(bitmap.dc(), 0, 0, image.width, image.height, source, 0, 0, SRCCOPY)) {
            ::GdiFlush();
            const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
            image.pixels.reserve(count);
            for (std::size_t i = 0; i < count; ++i) image.pixels.push_back(bitmap.bits()[i] & 0xffffff);
        }
    }
    ::ReleaseDC(window, source);
    return image;
}

RECT placeInCapture(HWND window, HWND control, RECT area) {
    RECT windowBounds{};
    ::GetWindowRect(window, &windowBounds);
    ::MapWindowPoints(control, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
    ::OffsetRect(&area, -windowBounds.left, -windowBounds.top);
    return area;
}

bool saveBmp(const Image& image, const std::filesystem::path& path) {
    const int rowBytes = (image.width * 3 + 3) & ~3;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(rowBytes) * image.height;
    std::vector<char> out;
    out.push_back('B');
    out.push_back('M');
    putLe(out, 54 + dataBytes, 4);
    putLe(out, 0, 4);
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, static_cast<std::uint32_t>(image.width), 4);
    putLe(out, static_cast<std::uint32_t>(image.height), 4);  // bottom-up rows
    putLe(out, 1, 2);
    putLe(out, 24, 2);
    for (int i = 0; i < 6; ++i) putLe(out, 0, 4);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const skin::Rgba c = image.at(x, y);
            out.insert(out.end(), {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)});
        }
        out.resize(out.size() + static_cast<std::size_t>(rowBytes - image.width * 3), 0);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

double differingShare(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
    return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

// The colour most pixels of `area` have.
skin::Rgba dominantColour(const Image& image, RECT area) {
    std::map<std::uint32_t, int> counts;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) ++counts[image.pixels[static_cast<std::size_t>(y) * image.width + x]];
    }
    if (counts.empty()) return {};
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return skin::Rgba{static_cast<std::uint8_t>(most->first >> 16), static_cast<std::uint8_t>(most->first >> 8),
                      static_cast<std::uint8_t>(most->first), 255};
}

TextReading readText(const Image& withText, const Image& withoutText, RECT area) {
    area.left = std::max<int>(area.left, 0);
    area.top = std::max<int>(area.top, 0);
    area.right = std::min<int>(area.right, withText.width);
    area.bottom = std::min<int>(area.bottom, withText.height);
    // The text against what surrounds it where it is shown: not against
    // what takes its place without it (a group box's frame closes the gap
    // its caption leaves). A few pixels in, so that no frame counts.
    RECT inside = area;
    ::InflateRect(&inside, -kFrameWidth, -kFrameWidth);
    const skin::Rgba background = dominantColour(withText, inside);
    TextReading reading;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const skin::Rgba shown = withText.at(x, y);
            if (shown == withoutText.at(x, y)) continue;
            ++reading.textPixels;
            reading.contrast = std::max(reading.contrast, skin::contrastRatio(shown, background));
        }
    }
    return reading;
}

}  // namespace qv::test
