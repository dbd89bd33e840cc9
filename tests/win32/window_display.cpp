/*
 * Under Wine, moves a test program onto a desktop of its own whose explorer uses the null graphics
 * driver, and runs the program again there; on Windows it does nothing. The rerun process
 * recognises itself through onTestDesktop, by its desktop's name prefix. Otherwise
 * startNullDesktop sets the registry driver value while holding a named mutex, creates the desktop
 * so its explorer reads that value, and restores the old value. runOnDesktop then starts the same
 * command line on that desktop and returns its exit code.
 */
#include "window_display.h"

#include <string>

#include "platform/win32/windows_api.h"

namespace qv::test {
namespace {

constexpr const wchar_t* kDriversKey = L"Software\\Wine\\Drivers";
constexpr const wchar_t* kGraphics = L"Graphics";
constexpr const wchar_t* kDesktopPrefix = L"QuorvelTest";
constexpr DWORD kLockDeadlineMs = 60'000;

bool runningOnWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and Windows's does not.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring objectName(HANDLE object) {
    wchar_t name[256] = {};
    DWORD needed = 0;
    // The size is given in bytes. On failure the name is empty, which matches no prefix.
    if (!::GetUserObjectInformationW(object, UOI_NAME, name, sizeof name, &needed)) return {};
    return name;
}

std::optional<std::wstring> readGraphicsDriver() {
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    // The size is in bytes. A failure, including an absent value, reads as no driver, so that
    // absence can be restored later.
    if (::RegGetValueW(HKEY_CURRENT_USER, kDriversKey, kGraphics, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

bool writeGraphicsDriver(const std::optional<std::wstring>& driver) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kDriversKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    LSTATUS status = ERROR_SUCCESS;
    // No driver deletes the value, putting back the state where none was set.
    if (driver) {
        // The size in bytes includes the terminating NUL: "null" takes (4 + 1) * 2 = 10.
        const auto bytes = static_cast<DWORD>((driver->size() + 1) * sizeof(wchar_t));
        status = ::RegSetValueExW(key, kGraphics, 0, REG_SZ, reinterpret_cast<const BYTE*>(driver->c_str()), bytes);
    } else {
        ::RegDeleteValueW(key, kGraphics);
    }
    ::RegCloseKey(key);
    // Only the set is checked; the outcome of the delete does not affect the result.
    return status == ERROR_SUCCESS;
}

/// Test programs run side by side: one at a time changes the driver value
/// and puts it back.
class DisplayLock {
public:
    // Every test program in the session opens this same named mutex, so only one at a time holds
    // the driver value changed.
    DisplayLock() : m_mutex(::CreateMutexW(nullptr, FALSE, L"Local\\QuorvelTestDisplay")) {
        const DWORD waited = m_mutex ? ::WaitForSingleObject(m_mutex, kLockDeadlineMs) : WAIT_FAILED;
        // WAIT_ABANDONED means the last holder ended without releasing the mutex; the caller owns
        // it now all the same.
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~DisplayLock() {
        if (m_held) ::ReleaseMutex(m_mutex);
        if (m_mutex) ::CloseHandle(m_mutex);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;
    bool held() const { return m_held; }

private:
    HANDLE m_mutex;
    bool m_held = false;
};

/// A new desktop whose explorer runs with the null driver; its name with
/// the window station's ("WinSta0\QuorvelTest123"), empty when it failed.
/// The handle stays open for this process's life, which the rerun's is
/// within.
std::wstring startNullDesktop() {
    const DisplayLock lock;
    if (!lock.held()) return {};
    const std::optional<std::wstring> previous = readGraphicsDriver();
    if (!writeGraphicsDriver(L"null")) return {};
    // The process id keeps parallel runs apart, and the prefix is what onTestDesktop looks for.
    const std::wstring name = kDesktopPrefix + std::to_wstring(::GetCurrentProcessId());
    const HDESK desktop = ::CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // the first request for the desktop's window starts its explorer, and
    // returns once it runs and has read the value
    const bool started = desktop && ::SetThreadDesktop(desktop) && ::GetDesktopWindow() != nullptr;
    // The old value is restored whether or not the desktop started.
    writeGraphicsDriver(previous);
    if (!started) return {};
    // lpDesktop takes the "station\desktop" form.
    return objectName(::GetProcessWindowStation()) + L"\\" + name;
}

/// The rerun goes with this process, whichever way this one ends.
HANDLE jobEndingWithThisProcess() {
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

int runOnDesktop(std::wstring desktop) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // lpDesktop is a non-const pointer, so the string is taken by value to get a writable buffer.
    startup.lpDesktop = desktop.data();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = ::GetCommandLineW();
    PROCESS_INFORMATION process{};
    // The child starts suspended so it is in the job before any of its code runs.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                          &startup, &process)) {
        return 1;
    }
    const HANDLE job = jobEndingWithThisProcess();
    // If this process dies during the wait, its job handle closes and the kill-on-close limit ends
    // the child.
    if (job) ::AssignProcessToJobObject(job, process.hProcess);
    ::ResumeThread(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // The default of 1 stands if the exit code cannot be read.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (job) ::CloseHandle(job);
    return static_cast<int>(exitCode);
}

}  // namespace

bool onTestDesktop() {
    if (!runningOnWine()) return true;
    // rfind from position 0 only matches at the start, so this tests for the prefix.
    return objectName(::GetThreadDesktop(::GetCurrentThreadId())).rfind(kDesktopPrefix, 0) == 0;
}

std::optional<int> rerunOnTestDesktop() {
    if (onTestDesktop()) return std::nullopt;
    const std::wstring desktop = startNullDesktop();
    if (desktop.empty()) return std::nullopt;  // the tests fail, saying why
    return runOnDesktop(desktop);
}

}  // namespace qv::test
