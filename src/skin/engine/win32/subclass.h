#pragma once

#include "skin/engine/win32/windows_api.h"

// Subclassing without changing a window's character set: an ANSI window
// (the program's, created with the -A functions) keeps ANSI messages, a
// Unicode window Unicode ones, so that no text crosses a conversion through
// the system's code page on its way to the original procedure.

namespace qv::skin::engine {

struct Message {
    HWND window;
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
    bool unicode;
};

/// Puts the engine's procedure in front of the window's own; false for a
/// window the engine leaves alone or has subclassed already.
bool subclassWindow(HWND window);
bool isSubclassed(HWND window);

/// The window's own procedure, as if the engine were not there.
LRESULT callOriginal(const Message& message);

/// Per-window marks of the engine (window properties under names of its
/// own), removed with the engine's subclass when the window goes.
enum class Mark { MadeLayered, GlassOn, ThemeOff };
bool hasMark(HWND window, Mark mark);
void setMark(HWND window, Mark mark, bool on);

}  // namespace qv::skin::engine
