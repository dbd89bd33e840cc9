/*
 * Installs a WH_CBT hook per thread that subclasses each window as it is created, and subclasses
 * the windows the thread already has. It also walks the thread's windows and their descendants,
 * visiting only those already subclassed.
 */
#include "skin/engine/win32/window_hook.h"

#include "skin/engine/win32/subclass.h"

namespace qv::skin::engine {
namespace {

// One hook per thread that attached; it goes with the thread.
thread_local HHOOK threadHook = nullptr;

LRESULT CALLBACK onThreadEvent(int code, WPARAM wParam, LPARAM lParam) {
    // For HCBT_CREATEWND wParam is the new window's handle, so it is subclassed before it gets its
    // first message.
    if (code == HCBT_CREATEWND) subclassWindow(reinterpret_cast<HWND>(wParam));
    // Passing the event on lets later hooks see it; the hook itself never blocks the window's
    // creation.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool ownedByThisThread(HWND window) {
    return ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
}

using Visit = void (*)(HWND);

BOOL CALLBACK visitChild(HWND child, LPARAM visit) {
    // EnumChildWindows also reaches children of other threads, so those are skipped here.
    if (ownedByThisThread(child) && isSubclassed(child)) reinterpret_cast<Visit>(visit)(child);
    return TRUE;
}

BOOL CALLBACK visitTopLevelAndChildren(HWND window, LPARAM visit) {
    // EnumThreadWindows yields only this thread's windows, so no owner check is needed.
    if (isSubclassed(window)) reinterpret_cast<Visit>(visit)(window);
    // Every descendant, however deep.
    ::EnumChildWindows(window, visitChild, visit);
    return TRUE;
}

BOOL CALLBACK visitTopLevel(HWND window, LPARAM visit) {
    if (isSubclassed(window)) reinterpret_cast<Visit>(visit)(window);
    return TRUE;
}

BOOL CALLBACK subclassChild(HWND child, LPARAM) {
    if (ownedByThisThread(child)) subclassWindow(child);
    return TRUE;
}

BOOL CALLBACK subclassTopLevelAndChildren(HWND window, LPARAM) {
    subclassWindow(window);
    ::EnumChildWindows(window, subclassChild, 0);
    return TRUE;
}

}  // namespace

void hookCurrentThread() {
    // The hook is thread_local, so a repeated call installs nothing more; subclassing again is
    // harmless, because subclassWindow refuses windows it already subclassed.
    if (!threadHook) {
        threadHook = ::SetWindowsHookExW(WH_CBT, onThreadEvent, nullptr, ::GetCurrentThreadId());
    }
    ::EnumThreadWindows(::GetCurrentThreadId(), subclassTopLevelAndChildren, 0);
}

void forEachThreadWindow(void (*visit)(HWND)) {
    ::EnumThreadWindows(::GetCurrentThreadId(), visitTopLevelAndChildren, reinterpret_cast<LPARAM>(visit));
}

void forEachThreadTopLevelWindow(void (*visit)(HWND)) {
    ::EnumThreadWindows(::GetCurrentThreadId(), visitTopLevel, reinterpret_cast<LPARAM>(visit));
}

}  // namespace qv::skin::engine
