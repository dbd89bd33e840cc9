// Reads the window program's windows from outside, as an accessibility tool
// does: the end-to-end test runs it beside quorvel.exe in the same Wine
// prefix, for what the X server cannot tell (the controls inside the window,
// their texts and states, the tip's text, the texts of a message box).
//
//   window_probe controls    every control of the main window, one a line:
//                            class, left, top, width, height (in the window's
//                            client area), state (v visible, e enabled,
//                            f focused, c checked), text — tab-separated
//   window_probe frame       the main window's outer and client rectangles
//                            on the screen: "outer L T W H", "client L T W H"
//   window_probe tips        the text of every tip window on screen
//   window_probe box TITLE   the texts of the message box titled TITLE
//   window_probe menus       every pop-up menu on screen: L T W H
//   window_probe settle      returns once the main window has handled every
//                            message sent to it before
//
// Texts are printed in UTF-8, with tab, CR and LF written as \t, \r and \n.
// Exit codes: 0 done, 1 the window asked for is not there, 2 bad arguments.

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr wchar_t kMainWindowTitle[] = L"Quorvel1.0";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr wchar_t kTipClass[] = L"tooltips_class32";
/// A program that does not answer within this time is reported as it is.
constexpr UINT kAnswerMs = 5000;

void write(const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

std::string utf8Of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

/// The arguments as given, whatever the ANSI code page could hold.
std::vector<std::wstring> wideArguments() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> wide;
    for (int i = 0; arguments && i < count; ++i) wide.emplace_back(arguments[i]);
    if (arguments) ::LocalFree(arguments);
    return wide;
}

/// One field of a tab-separated line.
std::string field(const std::wstring& text) {
    std::string escaped;
    for (const char c : utf8Of(text)) {
        switch (c) {
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            case '\n': escaped += "\\n"; break;
            default: escaped += c; break;
        }
    }
    return escaped;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

/// The text the window itself gives (WM_GETTEXT), which works across
/// processes; GetWindowText would not ask another process's window.
std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                          kAnswerMs, &copied);
    text.resize(copied);
    return text;
}

std::string rectangle(const RECT& r) {
    return std::to_string(r.left) + "\t" + std::to_string(r.top) + "\t" + std::to_string(r.right - r.left) + "\t" +
           std::to_string(r.bottom - r.top);
}

BOOL CALLBACK collect(HWND window, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> topLevelWindows() {
    std::vector<HWND> windows;
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> descendants(HWND parent) {
    std::vector<HWND> windows;
    ::EnumChildWindows(parent, collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

/// The top-level window of that title that is not a message box.
HWND mainWindow() {
    for (const HWND window : topLevelWindows()) {
        if (classOf(window) != kDialogClass && textOf(window) == kMainWindowTitle) return window;
    }
    return nullptr;
}

/// The window that has the keyboard focus in the thread of `window`.
HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

std::string stateOf(HWND control) {
    std::string state;
    if (::IsWindowVisible(control)) state += 'v';
    if (::IsWindowEnabled(control)) state += 'e';
    if (focusOf(control) == control) state += 'f';
    DWORD_PTR check = 0;
    if (::lstrcmpiW(classOf(control).c_str(), L"Button") == 0 &&
        ::SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &check) &&
        check == BST_CHECKED) {
        state += 'c';
    }
    return state.empty() ? "-" : state;
}

int listControls() {
    const HWND window = mainWindow();
    if (!window) return 1;
    for (const HWND control : descendants(window)) {
        RECT place;
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
        write(field(classOf(control)) + "\t" + rectangle(place) + "\t" + stateOf(control) + "\t" +
              field(textOf(control)) + "\n");
    }
    return 0;
}

int showFrame() {
    const HWND window = mainWindow();
    if (!window) return 1;
    RECT outer;
    ::GetWindowRect(window, &outer);
    RECT client;
    ::GetClientRect(window, &client);
    ::MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    write("outer\t" + rectangle(outer) + "\nclient\t" + rectangle(client) + "\n");
    return 0;
}

int listVisible(const wchar_t* windowClass, bool withText) {
    for (const HWND window : topLevelWindows()) {
        if (!::IsWindowVisible(window) || classOf(window) != windowClass) continue;
        RECT place;
        ::GetWindowRect(window, &place);
        write(withText ? field(textOf(window)) + "\n" : rectangle(place) + "\n");
    }
    return 0;
}

int showBox(const std::wstring& title) {
    for (const HWND window : topLevelWindows()) {
        if (!::IsWindowVisible(window) || classOf(window) != kDialogClass || textOf(window) != title) continue;
        for (const HWND control : descendants(window)) {
            const std::wstring text = textOf(control);
            if (!text.empty()) write(field(classOf(control)) + "\t" + field(text) + "\n");
        }
        return 0;
    }
    return 1;
}

/// Sent messages are handled in the order they arrive: once this one is
/// answered, so is every one sent before it.
int settle() {
    const HWND window = mainWindow();
    if (!window) return 1;
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &ignored) ? 0 : 1;
}

int usage() {
    write("usage: window_probe controls|frame|tips|menus|settle|box TITLE\n");
    return 2;
}

}  // namespace

int main() {
    const std::vector<std::wstring> arguments = wideArguments();
    if (arguments.size() < 2) return usage();
    const std::wstring& command = arguments[1];
    const std::size_t count = arguments.size();
    if (command == L"controls" && count == 2) return listControls();
    if (command == L"frame" && count == 2) return showFrame();
    if (command == L"tips" && count == 2) return listVisible(kTipClass, true);
    if (command == L"menus" && count == 2) return listVisible(kMenuClass, false);
    if (command == L"settle" && count == 2) return settle();
    if (command == L"box" && count == 3) return showBox(arguments[2]);
    return usage();
}
