#include "shell/cli/headless.h"

#include <cstdio>
#include <cstdlib>

#include "platform/codec.h"

namespace qv {

void HeadlessFrontEnd::showFatalError(const Text& message) {
    std::fprintf(stderr, "quorvelctl: fatal error: %s\n", platform::gbkToUtf8(message).c_str());
}

void HeadlessFrontEnd::exitProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace qv
