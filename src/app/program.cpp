/*
 * Runs the main window's handlers on parts supplied from outside. bindTimers routes the trim,
 * refresh and watch ticks to their parts. OnMainWindowCreated hides the window, then runs its
 * setup steps in a fixed order.
 */
#include "app/program.h"

#include "core/texts.h"
#include "optimize/strategy.h"

namespace qv {
namespace {

// Any part may be left unset, and calling an empty std::function would throw.
void callIfSet(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

Program::Program(Application& application, MainWindowControls controls, Parts parts)
    : m_application(application), m_controls(controls), m_parts(std::move(parts)) {}

void Program::bindTimers() {
    m_controls.时钟1.setTickHandler([this] { callIfSet(m_parts.trimPass); });
    m_controls.时钟2.setTickHandler([this] { callIfSet(m_parts.onRefreshTick); });
    m_controls.时钟3.setTickHandler([this] { callIfSet(m_parts.evaluateStrategy); });
}

void Program::OnMainWindowCreated() {
    m_controls.window.setVisible(false);
    callIfSet(m_parts.setAutostartBox);
    m_controls.时钟3.setPeriod(static_cast<std::int32_t>(kWatchingPeriod.count()));
    if (m_parts.installSkin) m_parts.installSkin(texts::kSkinModuleName);
    callIfSet(m_parts.addTrayIcon);
    callIfSet(m_parts.refreshDashboard);
    // Both buttons are written because setting one does not clear the other.
    m_controls.单选框3.setChecked(true);
    m_controls.单选框4.setChecked(false);
    m_controls.标签4.setCaption(Text(texts::kStartupStatus));
}

}  // namespace qv
