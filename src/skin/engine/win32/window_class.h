#pragma once

#include <string>

#include "skin/engine/win32/windows_api.h"

// What kind of window a window is, by its class and styles.

namespace qv::skin::engine {

std::wstring className(HWND window);

/// Every window but the input method's own (it paints its candidates in
/// the system's colours and knows nothing of ours).
bool isClassToSkin(HWND window);

/// A pop-up menu's window (class "#32768").
bool isMenuWindow(HWND window);

/// A window of its own on the desktop: neither a child nor a message-only
/// window nor a menu.
bool isTopLevelWindow(HWND window);

/// A push button the system paints itself (not owner-drawn, no picture):
/// the engine paints it in the skin's button colours instead.
bool isPlainPushButton(HWND window);

}  // namespace qv::skin::engine
