#pragma once

#include <string>
#include <string_view>
#include <vector>

// The terminal of a command-line program: its arguments and its output.

namespace qv::platform {

/// The program's arguments in UTF-8, the program's name first. On Windows
/// they are taken from the wide command line, so that any character the
/// user typed survives, whatever the ANSI code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

enum class ConsoleStream { Output, Error };

/// What the text is, which decides its bytes where they go to a file or a
/// pipe: JSON is UTF-8 wherever it goes, as its readers expect.
enum class ConsoleContent { Text, Json };

/// Writes UTF-8 text to the program's standard output or error so that the
/// reader there gets it right: on Windows a console gets it as UTF-16, a file
/// or pipe gets text in the console's code page (UTF-8 when the console is
/// UTF-8, or when there is no console) and JSON in UTF-8.
void writeConsole(ConsoleStream stream, std::string_view utf8, ConsoleContent content = ConsoleContent::Text);

}  // namespace qv::platform
