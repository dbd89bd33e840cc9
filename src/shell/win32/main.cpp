// The window program on Windows: the native front end over the program as
// assembled for every front end.

#include <new>

#include "app/assembly.h"
#include "shell/win32/front_end.h"

namespace {

qv::winshell::Win32FrontEnd* g_frontEnd = nullptr;

/// A failed allocation anywhere is the fatal error: a box, then exit code -1
/// with no clean-up.
void onOutOfMemory() {
    if (g_frontEnd) {
        g_frontEnd->showFatalError("Out of memory.");
        g_frontEnd->exitProcess(-1);
    }
    std::abort();
}

}  // namespace

int main() {
    qv::winshell::Win32FrontEnd frontEnd;
    g_frontEnd = &frontEnd;
    std::set_new_handler(onOutOfMemory);
    qv::AssembledProgram program(frontEnd);
    return program.run();
}
