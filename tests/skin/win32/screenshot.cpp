#include "screenshot.h"

#include <algorithm>
#include <fstream>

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

void putLe(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

skin::Rgba Image::at(int x, int y) const {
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

TextReading readText(const Image& withText, const Image& withoutText, RECT area) {
    TextReading reading;
    const int right = std::min<int>(area.right, withText.width);
    const int bottom = std::min<int>(area.bottom, withText.height);
    for (int y = std::max<int>(area.top, 0); y < bottom; ++y) {
        for (int x = std::max<int>(area.left, 0); x < right; ++x) {
            const skin::Rgba text = withText.at(x, y), background = withoutText.at(x, y);
            if (text == background) continue;
            ++reading.textPixels;
            reading.contrast = std::max(reading.contrast, skin::contrastRatio(text, background));
        }
    }
    return reading;
}

}  // namespace qv::test
