/*
 * The command line's shell: a message box prints as one caption-and-text line on standard output,
 * and a link is only reported on standard error.
 */
#include "shell/cli/terminal_shell.h"

#include "platform/codec.h"
#include "shell/cli/terminal.h"

namespace qv {

void TerminalShell::showMessageBox(const Text& text, const Text& caption) {
    cli::out(platform::gbkToUtf8(caption) + " " + platform::gbkToUtf8(text) + "\n");
}

void TerminalShell::openUrl(const Text& url) {
    cli::err("quorvelctl: not opening " + platform::gbkToUtf8(url) + " without a desktop\n");
}

}  // namespace qv
