#include "platform/console.h"

#include <cstdio>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>

// A console shows UTF-16 written with WriteConsoleW whatever its code page.
// A file or a pipe gets text in the console's output code page, as `type`
// in that console shows it back, or UTF-8 where no console is attached; JSON
// is UTF-8 wherever it goes.

namespace qv::platform {
namespace {

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

void writeBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
            return;
        bytes.remove_prefix(written);
    }
}

std::string inCodePage(UINT codePage, const std::wstring& wide) {
    if (codePage == CP_UTF8) return win32::wideToUtf8(wide).value_or(std::string());
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

/// The code page of redirected output; 0 (none) without a console.
UINT redirectedCodePage(ConsoleContent content) {
    if (content == ConsoleContent::Json) return CP_UTF8;
    const UINT console = ::GetConsoleOutputCP();
    return console != 0 ? console : CP_UTF8;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(win32::wideToUtf8(wide[i]).value_or(std::string()));
    ::LocalFree(wide);
    return arguments;
}

void writeConsole(ConsoleStream stream, std::string_view utf8, ConsoleContent content) {
    std::fflush(nullptr);  // what the C library still holds goes first
    const HANDLE handle = ::GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const std::wstring wide = win32::utf8ToWide(utf8).value_or(std::wstring());
    if (isConsole(handle)) {
        DWORD written = 0;
        ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    writeBytes(handle, inCodePage(redirectedCodePage(content), wide));
}

}  // namespace qv::platform
