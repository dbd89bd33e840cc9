/*
 * Turns the Position property into calls on a real window and decides when the main window is
 * shown or hidden. Hiding on minimise and showing after creation depend on whether a tray exists;
 * ShowMainWindow does not.
 */
#include "ui/visibility.h"

#include <algorithm>

namespace qv {

Point centredOrigin(Size screen, Size window) {
    // A 1366-wide screen and an 800-wide window give x = 566 / 2 = 283.
    return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

std::int32_t readPosition(const WindowStateHost& host) {
    if (host.minimised()) return kPositionMinimised;
    if (host.maximised()) return kPositionMaximised;
    return kPositionNormal;
}

void writePosition(WindowStateHost& host, std::int32_t position) {
    if (!host.shown()) return;
    // Out-of-range values clamp first, so 9 maximises and -1 restores. Case 1 restores only a
    // minimised or maximised window before centring.
    switch (std::clamp(position, kPositionNormal, kPositionMaximised)) {
    case kPositionNormal:
        host.showNormal();
        return;
    case kPositionRestoreCentred:
        if (host.minimised() || host.maximised()) host.showNormal();
        host.centre();
        return;
    case kPositionMinimised:
        host.showMinimised();
        return;
    default:
        host.showMaximised();
        return;
    }
}

void VisibilityRules::OnPositionChanged(WindowControl& window) const {
    if (m_tray == TrayAvailability::Missing) return;
    if (window.position() == kPositionMinimised) window.setVisible(false);
}

void VisibilityRules::ShowMainWindow(WindowControl& window) {
    window.setVisible(true);
    window.setPosition(kPositionRestoreCentred);
    // Shown from the tray, the window takes the keyboard at once: Esc, typing
    // and the charts' tips work without a click into it first.
    window.bringToForeground();
}

void VisibilityRules::OnWillBeDestroyed(WindowControl& window) { window.setVisible(false); }

void VisibilityRules::afterCreation(WindowControl& window) const {
    if (m_tray == TrayAvailability::Missing) ShowMainWindow(window);
}

}  // namespace qv
