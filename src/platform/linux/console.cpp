#include "platform/console.h"

#include <cstdio>

// The terminal takes UTF-8 as it stands, and the arguments arrive in it.

namespace qv::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void writeConsole(ConsoleStream stream, std::string_view utf8, ConsoleContent) {
    std::FILE* file = stream == ConsoleStream::Output ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}

}  // namespace qv::platform
