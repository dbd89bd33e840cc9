#pragma once

#include <memory>
#include <type_traits>

#include "platform/win32/windows_api.h"

// Owners of GDI objects and device contexts: each one is released where its
// owner goes out of scope, whichever way a drawing function returns.

namespace qv::winshell {

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};

/// A font, brush, pen, bitmap or region, deleted with its owner.
template <class Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;

using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;
using Region = GdiObject<HRGN>;

/// A memory device context, compatible with `like` (the screen's when null).
class MemoryDc {
public:
    explicit MemoryDc(HDC like = nullptr) : m_dc(::CreateCompatibleDC(like)) {}
    ~MemoryDc() {
        if (m_dc) ::DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

/// An object selected into a device context for a scope; what was selected
/// before comes back when the scope ends, so that the object can be deleted.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(::SelectObject(dc, object)) {}
    ~Selection() {
        if (m_previous) ::SelectObject(m_dc, m_previous);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

/// The device context of a window's client area, for measuring and reading
/// back; released to the window when the scope ends.
class WindowDc {
public:
    explicit WindowDc(HWND window) : m_window(window), m_dc(::GetDC(window)) {}
    ~WindowDc() {
        if (m_dc) ::ReleaseDC(m_window, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

}  // namespace qv::winshell
