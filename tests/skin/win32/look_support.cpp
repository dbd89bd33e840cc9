#include "look_support.h"

#include <thread>

#include "engine_support.h"
#include "skin/engine/win32/windows_api.h"

namespace qv::test {

skin::Rgba systemFace() {
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    return skin::Rgba{GetRValue(face), GetGValue(face), GetBValue(face), 255};
}

skin::WindowLook expectedLook(int id, const skin::ColourTransform& transform) {
    return skin::makeWindowLook(builtPalette(id), transform);
}

POINT backgroundPointOf(HWND control) {
    RECT client{};
    ::GetClientRect(control, &client);
    return POINT{client.right - 6, client.bottom / 2};
}

skin::Rgba pixelOf(const Image& image, HWND window, HWND control, POINT point) {
    const RECT at = placeInCapture(window, control, RECT{point.x, point.y, point.x + 1, point.y + 1});
    return image.at(at.left, at.top);
}

Image plainCapture() {
    Image image;
    std::thread painter([&image] {
        const SkinTestWindow window;
        image = capture(window.window());
    });
    painter.join();
    return image;
}

TextReading readControlText(const SkinTestWindow& window, HWND control) {
    const std::wstring text = windowText(control);
    const Image withText = capture(window.window());
    ::SetWindowTextW(control, L"");
    const Image withoutText = capture(window.window());
    ::SetWindowTextW(control, text.c_str());
    RECT client{};
    ::GetClientRect(control, &client);
    return readText(withText, withoutText, placeInCapture(window.window(), control, client));
}

void keepPicture(const Image& image, const std::string& name) {
    saveBmp(image, std::filesystem::path(QV_ARTIFACTS) / (name + ".bmp"));
}

}  // namespace qv::test
