// The window program: the Qt shell over the handlers of the program.

#include <cstdio>

#include <QApplication>
#include <QStyleFactory>

#include "platform/process_rights.h"
#include "shell/qt/qt_front_end.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/window_program.h"

int main(int argc, char** argv) {
    // The toolkit loads plugins its environment names, and the caller chose
    // that environment: with rights the caller lacks we would run their code.
    if (qv::platform::startedWithRaisedRights()) {
        std::fprintf(stderr, "quorvel: refusing to run with raised rights (setuid, setgid or file "
                             "capabilities); only quorvel-pageout may hold them\n");
        return 1;
    }
    if (!qv::HaveDisplay()) {
        std::fprintf(stderr,
                     "quorvel: no display found (DISPLAY and WAYLAND_DISPLAY are unset); the "
                     "window program needs a desktop session\n");
        return 2;
    }
    QApplication app(argc, argv);
    // The classic look: plain etched group frames that show their colours
    // untinted, as the window was drawn for.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
    qv::QtShell shell;
    qv::WindowProgram program(app, shell);
    return program.run();
}
