/*
 * Puts the program together on any front end. AssembledProgram builds the core Application on an
 * AssemblyFramework that forwards to the front end but keeps window loading here. When the
 * framework asks for the window, load makes the deferred window, the optional observed status
 * label, the tray entry and the Wiring. It then lets the wire function fill in the handlers,
 * overrides a few of them and binds the Program to the timers. The creation handler runs next, and
 * for the whole program the visibility rules are derived again from the tray. Window and tray
 * events reach the handlers through the Wiring's parts, which are read each time an event fires.
 */
#include "app/assembly.h"

#include <cstdlib>

#include "core/texts.h"
#include "platform/settings_store.h"

namespace qv {
namespace {

// Calling an empty std::function throws bad_function_call, so handlers that a wire function left
// empty are skipped instead.
void callIfSet(const std::function<void()>& handler) {
    if (handler) handler();
}

// A front end without a tray host counts as Missing, the same as a host that reports no
// notification area.
TrayAvailability trayOf(FrontEnd& frontEnd) {
    TrayIconHost* tray = frontEnd.tray();
    return tray ? tray->availability() : TrayAvailability::Missing;
}

}  // namespace

/// The window framework: the front end's, with loading the window done here.
class AssembledProgram::AssemblyFramework final : public Framework {
public:
    AssemblyFramework(FrontEnd& frontEnd, AssembledProgram& program)
        : m_frontEnd(frontEnd), m_program(program) {}

    void initialise() override { m_frontEnd.initialise(); }
    void loadMainWindow() override { m_program.loadMainWindow(); }
    void runEventLoop() override { m_frontEnd.runEventLoop(); }
    void requestQuit() override { m_frontEnd.requestQuit(); }
    void showFatalError(const Text& message) override { m_frontEnd.showFatalError(message); }
    [[noreturn]] void exitProcess(int code) override {
        m_frontEnd.exitProcess(code);
        std::abort();  // a front end whose exit returned must not run on
    }

private:
    FrontEnd& m_frontEnd;
    AssembledProgram& m_program;
};

/// The status label, telling an observer of every new caption.
class AssembledProgram::ObservedLabel final : public LabelControl {
public:
    ObservedLabel(LabelControl& inner, std::function<void(const Text&)> observer)
        : m_inner(inner), m_observer(std::move(observer)) {}
    Text caption() const override { return m_inner.caption(); }
    // The inner label is set first, so the observer is told a caption that the label already
    // shows.
    void setCaption(const Text& caption) override {
        m_inner.setCaption(caption);
        if (m_observer) m_observer(caption);
    }

private:
    LabelControl& m_inner;
    std::function<void(const Text&)> m_observer;
};

// Members are built in declaration order, so the framework and the shared state exist before
// m_application takes them. The rules start from the tray as it is at construction. An empty wire
// function is replaced by the default for the scope.
AssembledProgram::AssembledProgram(FrontEnd& frontEnd, AssemblyOptions options)
    : m_frontEnd(frontEnd),
      m_options(std::move(options)),
      m_rules(trayOf(frontEnd)),
      m_framework(std::make_unique<AssemblyFramework>(frontEnd, *this)),
      m_application(*m_framework, m_state) {
    if (!m_options.wire) {
        m_options.wire = m_options.scope == ProgramScope::WholeProgram ? wireSubsystems
                                                                        : wireFiguresAndOptimiser;
    }
}

// The observed status wraps the window's label, so it also goes before the window.
AssembledProgram::~AssembledProgram() {
    // The handlers go before the controls they use.
    m_program.reset();
    m_wiring.reset();
    m_trayMenu.reset();
    m_entry.reset();
    m_status.reset();
    m_window.reset();
}

int AssembledProgram::run() { return m_application.run(); }

// Needs load to have run. With a status observer, only 标签4 is swapped for the ObservedLabel, so
// every caption written through these controls reaches statusChanged. Without one, the window's
// controls pass through unchanged.
MainWindowControls AssembledProgram::controls() {
    MainWindowControls controls = m_window->controls();
    if (!m_status) return controls;
    return MainWindowControls{
        .window = controls.window,
        .标签13 = controls.标签13,
        .标签15 = controls.标签15,
        .标签5 = controls.标签5,
        .标签22 = controls.标签22,
        .标签24 = controls.标签24,
        .标签26 = controls.标签26,
        .CPU占用图 = controls.CPU占用图,
        .内存占用图 = controls.内存占用图,
        .单选框3 = controls.单选框3,
        .单选框4 = controls.单选框4,
        .编辑框1 = controls.编辑框1,
        .编辑框2 = controls.编辑框2,
        .标签4 = *m_status,
        .选择框3 = controls.选择框3,
        .时钟1 = controls.时钟1,
        .时钟2 = controls.时钟2,
        .时钟3 = controls.时钟3,
    };
}

void AssembledProgram::load() {
    // A second call returns at once, for example loadMainWindow after a one-shot command has
    // already loaded. The shared state is allocated only if nothing has allocated it yet.
    if (m_program) return;
    if (!m_state.allocated()) AllocateSharedState(m_state);
    m_window = std::make_unique<DeferredMainWindow>(
        m_frontEnd.makeTimerBackend(), m_frontEnd.makeTimerBackend(), m_frontEnd.makeTimerBackend(),
        [this](WindowTimers timers) { return buildWindow(timers); });
    if (m_options.statusChanged) {
        m_status = std::make_unique<ObservedLabel>(m_window->controls().标签4, m_options.statusChanged);
    }
    if (TrayIconHost* tray = m_frontEnd.tray()) m_entry = std::make_unique<TrayEntry>(*tray);

    m_wiring = std::make_unique<Wiring>(m_application, controls(), m_frontEnd.shell());
    if (m_options.scope == ProgramScope::WholeProgram) m_wiring->hiddenFigures = HiddenWindowFigures::ReadOnesOnly;
    m_options.wire(*m_wiring);
    Program::Parts& parts = m_wiring->parts;
    // The tray icon handler is replaced only when a tray host exists; otherwise the wire
    // function's handler stays.
    if (m_entry) {
        parts.addTrayIcon = [this] { m_entry->SetTrayIcon(m_frontEnd.programIcon(), texts::kTrayTip); };
    }
    parts.openContactLink = [this] { m_frontEnd.shell().openUrl(contactLink()); };
    if (m_options.afterRefresh) {
        // Copies the handler the wire function set and runs afterRefresh after it, even when that
        // handler is empty.
        parts.onRefreshTick = [refresh = parts.onRefreshTick, after = m_options.afterRefresh] {
            callIfSet(refresh);
            after();
        };
    }
    connectTray();

    // The Program gets controls(), so its status writes also go through the observer.
    m_program = std::make_unique<Program>(m_application, controls(), parts);
    m_program->bindTimers();
}

void AssembledProgram::loadMainWindow() {
    // Start-up reads a dozen settings; the store's library is loaded once for
    // all of them and let go when the program settles in the tray.
    const bool readsSettings = m_options.scope == ProgramScope::WholeProgram;
    // Null for the figures-only scope. The hold lives until this method returns, which covers load
    // and the creation handler.
    const auto settingsHold = readsSettings ? platform::holdSettingsStores() : nullptr;
    load();
    m_program->OnMainWindowCreated();
    if (m_options.scope == ProgramScope::WholeProgram) {
        // Asked again now that the icon was added: on Windows only the add
        // tells whether a notification area took it.
        m_rules = VisibilityRules(trayOf(m_frontEnd));
        m_rules.OnPositionChanged(m_window->window());
        m_rules.afterCreation(m_window->window());
    }
    callIfSet(m_options.afterCreation);
}

// The builder the deferred window calls with its timers. The taskbar choice comes from the rules
// as they stand when it runs.
std::optional<MainWindowControls> AssembledProgram::buildWindow(WindowTimers timers) {
    return m_frontEnd.buildMainWindow(timers, windowEvents(), m_rules.taskbar());
}

WindowEvents AssembledProgram::windowEvents() {
    // The handlers see the window through its deferred controls, which by
    // the time these run forward to the real window.
    return WindowEvents{
        .positionChanged = [this] { m_rules.OnPositionChanged(m_window->window()); },
        .willBeDestroyed =
            [this] {
                VisibilityRules::OnWillBeDestroyed(m_window->window());
                if (m_entry) m_entry->RemoveTrayIcon();
                // Destroying the window removes the tray icon and asks the framework to quit.
                m_framework->requestQuit();
            },
        .autostartClicked = [this] { callIfSet(m_wiring->parts.onAutostartClicked); },
        .contactClicked = [this] { callIfSet(m_wiring->parts.openContactLink); },
    };
}

void AssembledProgram::connectTray() {
    TrayIconHost* tray = m_frontEnd.tray();
    if (!tray) return;
    m_trayMenu = std::make_unique<TrayMenu>(*tray, trayCommands());
    // TrayMenu turns each tray action into one of the commands below. m_entry was made in load for
    // the same tray host, so exitProgram can dereference it.
    tray->setActionHandler([this](TrayAction action) { m_trayMenu->OnTrayEvent(action); });
}

TrayCommandHandlers AssembledProgram::trayCommands() {
    return TrayCommandHandlers{
        .showMainWindow =
            [this] {
                // An optional refresh first, so that the window does not show stale figures.
                callIfSet(m_wiring->parts.refreshBeforeShowing);
                VisibilityRules::ShowMainWindow(m_window->window());
            },
        .openContactLink = [this] { m_frontEnd.shell().openUrl(contactLink()); },
        .exitProgram = [this] { ExitProgram(*m_entry, m_application); },
    };
}

}  // namespace qv
