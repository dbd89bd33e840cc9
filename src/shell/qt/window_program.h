#pragma once

#include <functional>

#include <QApplication>

#include "app/assembly.h"
#include "platform/shell.h"
#include "shell/qt/main_window.h"
#include "shell/qt/qt_front_end.h"
#include "shell/qt/qt_tray.h"

namespace qv {

/// The window program: the program as assembled, on the Qt front end.
class WindowProgram {
public:
    /// `wire` fills in the subsystems' parts; empty: the program's own
    /// (tests pass theirs).
    WindowProgram(QApplication& app, platform::Shell& shell, std::function<void(Wiring&)> wire = {})
        : m_frontEnd(app, shell), m_program(m_frontEnd, {.wire = std::move(wire)}) {}

    /// Start-up, the event loop and the orderly end; the exit code.
    int run() { return m_program.run(); }

    /// The real window, made the first time it is shown; nullptr until then.
    MainWindow* window() { return m_frontEnd.window(); }
    TrayEntry* trayEntry() { return m_program.trayEntry(); }
    QtTray& tray() { return m_frontEnd.qtTray(); }
    AssembledProgram& program() { return m_program; }

private:
    QtFrontEnd m_frontEnd;
    AssembledProgram m_program;
};

}  // namespace qv
