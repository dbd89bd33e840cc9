#include "core/application.h"

#include <cfenv>
#include <cstdlib>

#if defined(_WIN32)
#include <float.h>
#endif
#if defined(__SSE__) || defined(_M_IX86) || defined(_M_X64)
#include <xmmintrin.h>
#define QV_HAS_MXCSR 1
#endif

namespace qv {

namespace {

// What a 32-bit Windows program starts with: round to nearest, 53-bit
// precision, every exception masked. mingw-w64's FE_DFL_ENV leaves the x87
// unit at 64-bit precision and the SSE unit as it was.
void ResetX87UnitForWindows() {
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
    _clearfp();
    _control87(_CW_DEFAULT, _MCW_EM | _MCW_RC | _MCW_PC);
#endif
}

// Round to nearest, all six exceptions masked, no sticky flags, no flush to
// zero: the register as every x86 process starts.
void ResetSseUnit() {
#if defined(QV_HAS_MXCSR)
    constexpr unsigned int kStartupMxcsr = 0x1F80;
    _mm_setcsr(kStartupMxcsr);
#endif
}

}  // namespace

void ResetFloatingPointEnvironment() {
    std::fesetenv(FE_DFL_ENV);
    ResetX87UnitForWindows();
    ResetSseUnit();
}

Application::Application(Framework& framework, SharedState& state)
    : m_framework(framework), m_state(state) {}

int Application::run() {
    m_framework.initialise();
    ResetFloatingPointEnvironment();
    AllocateSharedState(m_state);
    m_exitHook.set([this] { ReleaseSharedState(m_state); });
    m_framework.loadMainWindow();
    m_framework.runEventLoop();
    orderlyEnd();
    return kExitOrderly;
}

void Application::endNow(int code) {
    orderlyEnd();
    m_framework.exitProcess(code);
    std::abort();  // a framework whose exit returned must not run on
}

void Application::fatal(const Text& message) {
    m_exitHook.clear();
    m_framework.showFatalError(message);
    m_framework.exitProcess(kExitFatal);
    std::abort();
}

void Application::addLibraryRelease(std::function<void()> release) {
    m_libraryReleases.push_back(std::move(release));
}

void Application::orderlyEnd() {
    m_exitHook.run();
    auto releases = std::move(m_libraryReleases);
    m_libraryReleases.clear();
    for (auto& release : releases) release();
}

}  // namespace qv
