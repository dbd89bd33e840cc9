/*
 * Lets the main window's handlers run before any widget exists. Each Deferred control forwards to
 * its plain in-memory twin until build() gets real controls from the Builder. It then copies each
 * plain value into the live counterpart and switches forwarding to it. Showing the window is what
 * triggers the build.
 */
#include "ui/deferred_window.h"

namespace qv {

bool DeferredWindowControl::visible() const { return m_live && m_live->visible(); }

// A hide before the first build does nothing. A show builds first, and build always leaves m_live
// set, to the real window or to the plain one.
void DeferredWindowControl::setVisible(bool visible) {
    if (!m_live) {
        if (!visible) return;
        m_owner.build();
    }
    m_live->setVisible(visible);
}

std::int32_t DeferredWindowControl::position() const { return m_live ? m_live->position() : 0; }

void DeferredWindowControl::setPosition(std::int32_t position) {
    if (m_live) m_live->setPosition(position);
}

void DeferredWindowControl::bringToForeground() {
    if (m_live) m_live->bringToForeground();
}

void DeferredLabel::attach(LabelControl& live) {
    // The plain value is copied before m_live switches, so the live control starts with whatever
    // the handlers wrote while it was hidden.
    live.setCaption(m_plain.caption());
    m_live = &live;
}

void DeferredEdit::attach(EditControl& live) {
    live.setText(m_plain.text());
    live.setDisabled(m_plain.disabled());
    m_live = &live;
}

void DeferredCheck::attach(CheckControl& live) {
    live.setChecked(m_plain.checked());
    m_live = &live;
}

void DeferredChart::attach(ChartControl& live) {
    live.setValue(m_plain.value());
    m_live = &live;
}

DeferredMainWindow::DeferredMainWindow(std::unique_ptr<TimerBackend> trim,
                                       std::unique_ptr<TimerBackend> refresh,
                                       std::unique_ptr<TimerBackend> watch, Builder builder)
    : m_plain(std::move(trim), std::move(refresh), std::move(watch)),
      m_builder(std::move(builder)) {}

// Hands out the deferred wrappers, not the live controls, so callers keep working across the
// build. The timers are the plain window's for the whole run.
MainWindowControls DeferredMainWindow::controls() {
    return MainWindowControls{
        .window = m_window,
        .标签13 = m_标签13,
        .标签15 = m_标签15,
        .标签5 = m_标签5,
        .标签22 = m_标签22,
        .标签24 = m_标签24,
        .标签26 = m_标签26,
        .CPU占用图 = m_CPU占用图,
        .内存占用图 = m_内存占用图,
        .单选框3 = m_单选框3,
        .单选框4 = m_单选框4,
        .编辑框1 = m_编辑框1,
        .编辑框2 = m_编辑框2,
        .标签4 = m_标签4,
        .选择框3 = m_选择框3,
        .时钟1 = m_plain.时钟1,
        .时钟2 = m_plain.时钟2,
        .时钟3 = m_plain.时钟3,
    };
}

void DeferredMainWindow::build() {
    if (built()) return;
    const std::optional<MainWindowControls> made = m_builder(m_plain.timers());
    if (!made) {
        // With no real window, the plain window becomes the live one. built() then turns true, the
        // builder is never called again, and the controls keep forwarding to their plain twins.
        m_window.m_live = &m_plain.window;
        return;
    }
    const MainWindowControls& live = *made;
    m_标签13.attach(live.标签13);
    m_标签15.attach(live.标签15);
    m_标签5.attach(live.标签5);
    m_标签22.attach(live.标签22);
    m_标签24.attach(live.标签24);
    m_标签26.attach(live.标签26);
    m_标签4.attach(live.标签4);
    m_CPU占用图.attach(live.CPU占用图);
    m_内存占用图.attach(live.内存占用图);
    m_单选框3.attach(live.单选框3);
    m_单选框4.attach(live.单选框4);
    m_选择框3.attach(live.选择框3);
    m_编辑框1.attach(live.编辑框1);
    m_编辑框2.attach(live.编辑框2);
    // Set last, so built() stays false until every control has been attached.
    m_window.m_live = &live.window;
}

}  // namespace qv
