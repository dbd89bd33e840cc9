#include "platform/processes.h"

#include <optional>

#include "platform/win32/process_functions.h"
#include "platform/win32/windows_api.h"

// The trim pass on Windows: the five process functions, bound by name, with
// their Windows arguments (all rights, no inheritance, the all-ones sizes).
// No result changes what the pass does next; the reason of a failure is
// kept for the headless report.

namespace qv::platform {
namespace {

using win32::ProcessFunction;

using GlobalMemoryStatusExFunction = BOOL(WINAPI*)(::LPMEMORYSTATUSEX);

ProcessFailure failureOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS: return {};
        case ERROR_ACCESS_DENIED: return {ProcessFailureKind::NoPermission, error};
        // OpenProcess of an identifier that names no process
        case ERROR_INVALID_PARAMETER: return {ProcessFailureKind::Gone, error};
        case ERROR_CALL_NOT_IMPLEMENTED: return {ProcessFailureKind::Unsupported, error};
        default: return {ProcessFailureKind::Other, error};
    }
}

HANDLE handleOf(ProcessHandle process) {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(static_cast<std::uint64_t>(process)));
}

/// The physical figures beyond 4 GiB, which the 32-bit record cannot hold.
std::optional<PhysicalMemory> widePhysicalMemory() {
    const HMODULE kernel = ::GetModuleHandleA("Kernel32.dll");
    if (!kernel) return std::nullopt;
    const auto entry = reinterpret_cast<GlobalMemoryStatusExFunction>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GlobalMemoryStatusEx")));
    if (!entry) return std::nullopt;
    ::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!entry(&status)) return std::nullopt;
    return PhysicalMemory{status.ullTotalPhys, status.ullAvailPhys};
}

class WindowsProcessApi final : public ProcessApi {
public:
    explicit WindowsProcessApi(BoundFunctions& bound) : m_bound(bound) {}

    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) override {
        static_assert(sizeof(DWORD) == sizeof(std::uint32_t));
        // Whatever the call leaves in the count is what the pass uses: a
        // failed call that writes nothing leaves the count as it was.
        DWORD bytes = static_cast<DWORD>(byteCount);
        const BOOL listed = function<win32::EnumProcessesFunction>(ProcessFunction::EnumProcesses)(
            reinterpret_cast<DWORD*>(table.data()), static_cast<DWORD>(table.size_bytes()), &bytes);
        byteCount = static_cast<std::int32_t>(bytes);
        return listed != FALSE;
    }

    PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override {
        static_assert(sizeof(::MEMORYSTATUS) == sizeof(MEMORYSTATUS));
        function<win32::GlobalMemoryStatusFunction>(ProcessFunction::GlobalMemoryStatus)(
            reinterpret_cast<::LPMEMORYSTATUS>(&record));
        // The record stays as the system filled it; the figures of the pass
        // come from the wide reading where the system has one, or a machine
        // with more than 2 GiB available would always show 0 MB freed.
        if (const auto wide = widePhysicalMemory()) return *wide;
        return PhysicalMemory{record.dwTotalPhys, record.dwAvailPhys};
    }

    ProcessHandle openProcess(std::uint32_t processId) override {
        const HANDLE process = function<win32::OpenProcessFunction>(ProcessFunction::OpenProcess)(
            win32::kProcessAllAccess, FALSE, processId);
        m_failure = failureOf(process ? ERROR_SUCCESS : ::GetLastError());
        return ProcessHandle{static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(process))};
    }

    bool trimWorkingSet(ProcessHandle process) override {
        // Made with the null handle too: the call fails and changes nothing.
        const BOOL trimmed = function<win32::SetProcessWorkingSetSizeFunction>(
            ProcessFunction::SetProcessWorkingSetSize)(handleOf(process), win32::kTrimWholeWorkingSet,
                                                       win32::kTrimWholeWorkingSet);
        m_failure = failureOf(trimmed ? ERROR_SUCCESS : ::GetLastError());
        return trimmed != FALSE;
    }

    bool closeProcess(ProcessHandle process) override {
        return function<win32::CloseHandleFunction>(ProcessFunction::CloseHandle)(handleOf(process)) != FALSE;
    }

    ProcessFailure lastFailure() const override { return m_failure; }
    /// Windows does not say which pages a trim kept.
    KeptPages lastKeptPages() const override { return {}; }

private:
    /// The bound function; a function that cannot be bound has ended the
    /// program before this returns.
    template <class Function>
    Function function(ProcessFunction id) {
        return reinterpret_cast<Function>(m_bound.address(static_cast<std::size_t>(id)));
    }

    BoundFunctions& m_bound;
    ProcessFailure m_failure;
};

}  // namespace

std::unique_ptr<ProcessApi> makeSystemProcessApi(ProcessLayerSetup setup) {
    return std::make_unique<WindowsProcessApi>(setup.bindByName(win32::kProcessFunctions));
}

}  // namespace qv::platform
