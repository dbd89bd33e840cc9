/*
 * Shows a modal, OK-only message box with no icon, and passes URLs to the desktop's handlers; both
 * take GBK text.
 */
#include "shell/qt/qt_shell.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "shell/qt/widgets.h"

namespace qv {

void QtShell::showMessageBox(const Text& text, const Text& caption) {
    QMessageBox box(QMessageBox::NoIcon, toQString(caption), toQString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void QtShell::openUrl(const Text& url) {
    // StrictMode leaves a malformed URL invalid instead of correcting it.
    QDesktopServices::openUrl(QUrl(toQString(url), QUrl::StrictMode));
}

}  // namespace qv
