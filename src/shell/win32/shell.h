#pragma once

#include "platform/shell.h"

namespace qv::winshell {

/// Message boxes and links on Windows: a task-modal box with OK only, no
/// icon and no owner; links through ShellExecute, with nothing shown by the
/// program whether or not a handler opened them.
class WindowsShell final : public platform::Shell {
public:
    void showMessageBox(const Text& text, const Text& caption) override;
    void openUrl(const Text& url) override;
};

}  // namespace qv::winshell
