#include "shell/win32/shell.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>

namespace qv::winshell {
namespace {

std::wstring wideOf(const Text& gbk) {
    return platform::win32::gbkToWide(gbk, platform::win32::Unconvertible::Replace).value_or(std::wstring());
}

}  // namespace

void WindowsShell::showMessageBox(const Text& text, const Text& caption) {
    // The timers go on ticking meanwhile: the box's own loop dispatches them.
    ::MessageBoxW(nullptr, wideOf(text).c_str(), wideOf(caption).c_str(), MB_OK | MB_TASKMODAL);
}

void WindowsShell::openUrl(const Text& url) {
    ::ShellExecuteW(nullptr, L"open", wideOf(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qv::winshell
