/*
 * Reports a fatal error on standard error, converted from GBK to UTF-8, and ends the process at
 * once after flushing every stream.
 */
#include "shell/cli/headless.h"

#include <cstdio>
#include <cstdlib>

#include "platform/codec.h"
#include "shell/cli/terminal.h"

namespace qv {

void HeadlessFrontEnd::showFatalError(const Text& message) {
    cli::err("quorvelctl: fatal error: " + platform::gbkToUtf8(message) + "\n");
}

void HeadlessFrontEnd::exitProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace qv
