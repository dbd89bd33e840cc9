/*
 * Puts the engine's procedure in front of a window's own and keeps the original in a window
 * property named by a global atom. Each message then goes through enter to handleMessage, or back
 * to the original when handling throws. The per-window marks live as properties beside it, and all
 * of them are removed once the original has handled WM_NCDESTROY. subclassWindow stores the
 * original before it swaps the procedure, so callOriginal can find it from the first message on.
 */
#include "skin/engine/win32/subclass.h"

#include <array>
#include <cwchar>
#include <exception>

#include "skin/engine/win32/messages.h"
#include "skin/engine/win32/window_class.h"

namespace qv::skin::engine {
namespace {

enum class Property { OriginalProcedure, MadeLayered, GlassOn, ThemeOff, Count };

constexpr std::array<const wchar_t*, static_cast<std::size_t>(Property::Count)> kPropertyNames = {
    L"Quorvel.Skin.OriginalProcedure", L"Quorvel.Skin.MadeLayered", L"Quorvel.Skin.GlassOn",
    L"Quorvel.Skin.ThemeOff"};

// Atoms, so that a lookup on every message compares a number, not a text.
// They live as long as the process: the engine is never unloaded.
LPCWSTR propertyName(Property property) {
    // Zero means the atom is not added yet; when GlobalAddAtomW fails it stays zero and is tried
    // again on the next lookup.
    static std::array<ATOM, kPropertyNames.size()> atoms{};
    ATOM& atom = atoms[static_cast<std::size_t>(property)];
    if (atom == 0) atom = ::GlobalAddAtomW(kPropertyNames[static_cast<std::size_t>(property)]);
    // The property functions take an atom as the pointer's value, so the number is passed instead
    // of a string.
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}

Property propertyOf(Mark mark) {
    switch (mark) {
        case Mark::MadeLayered: return Property::MadeLayered;
        case Mark::GlassOn: return Property::GlassOn;
        case Mark::ThemeOff: return Property::ThemeOff;
    }
    // Reached only for a value outside the three marks.
    return Property::MadeLayered;
}

WNDPROC originalProcedure(HWND window) {
    return reinterpret_cast<WNDPROC>(::GetPropW(window, propertyName(Property::OriginalProcedure)));
}

// Clears the stored procedure and every mark, so isSubclassed and hasMark are false afterwards.
void forget(HWND window) {
    for (std::size_t i = 0; i < kPropertyNames.size(); ++i) {
        ::RemovePropW(window, propertyName(static_cast<Property>(i)));
    }
}

LRESULT enter(const Message& message) {
    // Nothing may unwind through the system's frames: on any failure the
    // window gets its own procedure's answer.
    try {
        // The original runs first, while its property still exists; forgetting before it would
        // send WM_NCDESTROY to the default procedure instead.
        if (message.id == WM_NCDESTROY) {
            const LRESULT result = callOriginal(message);
            forget(message.window);
            return result;
        }
        return handleMessage(message);
    } catch (...) {
        return callOriginal(message);
    }
}

LRESULT CALLBACK skinnedProcedureW(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    // The last field selects the -W calls in callOriginal, matching how the system called this
    // procedure.
    return enter(Message{window, id, wParam, lParam, true});
}

LRESULT CALLBACK skinnedProcedureA(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    return enter(Message{window, id, wParam, lParam, false});
}

}  // namespace

bool subclassWindow(HWND window) {
    // Refusing an already subclassed window keeps the engine's own procedure from being stored as
    // the original, which would make it call itself.
    if (!window || isSubclassed(window) || !isClassToSkin(window)) return false;
    const bool unicode = ::IsWindowUnicode(window);
    // Read with the function of the window's own character set, so the value is the procedure
    // itself rather than a conversion thunk.
    const LONG_PTR own = unicode ? ::GetWindowLongPtrW(window, GWLP_WNDPROC) : ::GetWindowLongPtrA(window, GWLP_WNDPROC);
    if (!own) return false;
    // Stored before the swap: a message that reaches the skinned procedure straight away already
    // finds the original.
    if (!::SetPropW(window, propertyName(Property::OriginalProcedure), reinterpret_cast<HANDLE>(own))) return false;
    const auto skinned = reinterpret_cast<LONG_PTR>(unicode ? skinnedProcedureW : skinnedProcedureA);
    const LONG_PTR replaced = unicode ? ::SetWindowLongPtrW(window, GWLP_WNDPROC, skinned)
                                      : ::SetWindowLongPtrA(window, GWLP_WNDPROC, skinned);
    // SetWindowLongPtr returns the previous procedure, non-zero on success; on failure the
    // property is dropped, so the window counts as not subclassed.
    if (replaced) return true;
    forget(window);
    return false;
}

bool isSubclassed(HWND window) { return originalProcedure(window) != nullptr; }

LRESULT callOriginal(const Message& m) {
    const WNDPROC own = originalProcedure(m.window);
    // A window with no stored procedure gets the default one in its own character set.
    if (!own) {
        return m.unicode ? ::DefWindowProcW(m.window, m.id, m.wParam, m.lParam)
                         : ::DefWindowProcA(m.window, m.id, m.wParam, m.lParam);
    }
    return m.unicode ? ::CallWindowProcW(own, m.window, m.id, m.wParam, m.lParam)
                     : ::CallWindowProcA(own, m.window, m.id, m.wParam, m.lParam);
}

bool hasMark(HWND window, Mark mark) { return ::GetPropW(window, propertyName(propertyOf(mark))) != nullptr; }

// Any non-null value marks; 1 is used because a null from GetPropW means the mark is absent.
void setMark(HWND window, Mark mark, bool on) {
    if (on) {
        ::SetPropW(window, propertyName(propertyOf(mark)), reinterpret_cast<HANDLE>(1));
    } else {
        ::RemovePropW(window, propertyName(propertyOf(mark)));
    }
}

}  // namespace qv::skin::engine
