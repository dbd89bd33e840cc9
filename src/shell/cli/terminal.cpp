/*
 * Routes each kind of output to the platform console's output or error stream, and formats
 * printf-style patterns into a std::string.
 */
#include "shell/cli/terminal.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"

namespace qv::cli {

void out(std::string_view utf8) { platform::writeConsole(platform::ConsoleStream::Output, utf8); }

void err(std::string_view utf8) { platform::writeConsole(platform::ConsoleStream::Error, utf8); }

void outJson(std::string_view utf8) {
    platform::writeConsole(platform::ConsoleStream::Output, utf8, platform::ConsoleContent::Json);
}

void outDocument(std::string_view utf8) {
    platform::writeConsole(platform::ConsoleStream::Output, utf8, platform::ConsoleContent::Json);
}

std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    va_list measuring;
    va_copy(measuring, arguments);
    // A first vsnprintf with no buffer only measures the result. Measuring consumes a va_list, so
    // it works on a copy and the original stays usable for the real write.
    const int length = std::vsnprintf(nullptr, 0, pattern, measuring);
    va_end(measuring);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // size()+1 counts the terminating null that std::string keeps writable past its end. A
    // negative length, from an encoding error, leaves the string empty.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    va_end(arguments);
    return text;
}

}  // namespace qv::cli
