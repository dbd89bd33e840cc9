#pragma once

#include "skin/engine/win32/windows_api.h"

// How the engine meets the program's windows: a hook of the calling
// thread's own (WH_CBT) hears of every window the thread creates, before the
// window's first message, and the engine subclasses it there; the windows
// the thread has already are subclassed when the engine is attached. Windows
// of other threads are never touched.

namespace qv::skin::engine {

/// Installs the hook for the calling thread, once, and subclasses the
/// windows the thread has already.
void hookCurrentThread();

/// `visit` for every window of the calling thread the engine subclassed:
/// the top-level windows (menus among them) and their children.
void forEachThreadWindow(void (*visit)(HWND));
/// `visit` for the calling thread's top-level windows only.
void forEachThreadTopLevelWindow(void (*visit)(HWND));

}  // namespace qv::skin::engine
