#pragma once

#include <filesystem>
#include <string>

#include "screenshot.h"
#include "skin/format/faces.h"
#include "test_window.h"

// What a skinned test window is expected to show, and its pictures.

namespace qv::test {

skin::Rgba systemFace();

/// The look the engine should paint skin `id` in after `transform`.
skin::WindowLook expectedLook(int id, const skin::ColourTransform& transform = {});

/// A point of `control`'s background, away from its text (client
/// coordinates of the control: its right end, half-way down).
POINT backgroundPointOf(HWND control);

/// The pixel at client point `point` of `control` in `image` (a capture of
/// `window`).
skin::Rgba pixelOf(const Image& image, HWND window, HWND control, POINT point);

/// The capture of a test window made and painted on a thread of its own,
/// which the engine never hooks: the plain look.
Image plainCapture();

/// How readable each control's text is: captures with and without it.
TextReading readControlText(const SkinTestWindow& window, HWND control);

/// Keeps `image` as `name`.bmp among the test's pictures.
void keepPicture(const Image& image, const std::string& name);

}  // namespace qv::test
