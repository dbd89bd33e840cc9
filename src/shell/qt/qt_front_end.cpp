#include "shell/qt/qt_front_end.h"

#include <cstdio>
#include <cstdlib>

#include <QMessageBox>
#include <QString>

#include "platform/codec.h"
#include "shell/qt/qt_timer.h"

namespace qv {

QtFrontEnd::QtFrontEnd(QApplication& app, platform::Shell& shell)
    : m_app(app), m_shell(shell), m_iconBytes(programIconBytes()) {
    QApplication::setWindowIcon(iconFromResource(m_iconBytes));
}

QtFrontEnd::~QtFrontEnd() = default;

void QtFrontEnd::initialise() {
    // The window's own destruction ends the program; a hidden window or a
    // closed message box must not.
    m_app.setQuitOnLastWindowClosed(false);
}

void QtFrontEnd::runEventLoop() { m_app.exec(); }

void QtFrontEnd::requestQuit() { m_app.quit(); }

void QtFrontEnd::showFatalError(const Text& message) {
    const std::string utf8 = platform::gbkToUtf8(message);
    std::fprintf(stderr, "quorvel: fatal error: %s\n", utf8.c_str());
    QMessageBox::critical(nullptr, QStringLiteral("Quorvel1.0"), QString::fromStdString(utf8));
}

void QtFrontEnd::exitProcess(int code) {
    std::fflush(nullptr);
    // Straight out: no static destructors run behind the live application
    // object, and no queued event is dispatched any more.
    std::_Exit(code);
}

std::unique_ptr<TimerBackend> QtFrontEnd::makeTimerBackend() { return std::make_unique<QtTimerBackend>(); }

std::optional<MainWindowControls> QtFrontEnd::buildMainWindow(WindowTimers timers, WindowEvents events,
                                                              TaskbarPresence taskbar) {
    m_window = std::make_unique<MainWindow>(taskbar);
    m_window->setEvents(std::move(events));
    return m_window->controls(timers);
}

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace qv
