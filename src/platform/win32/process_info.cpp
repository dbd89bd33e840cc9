#include "platform/process_info.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <tlhelp32.h>

// What the report says about one process, from the system's process list
// (its name, which needs no rights on the process) and, where the process
// may be queried, its working set and page faults.
//
// GetProcessMemoryInfo is looked up in the kernel library (K32...), so that
// the program imports nothing from the process-status library: the trim
// pass binds that one by name, and its absence is the pass's fatal error.

namespace qv::platform {
namespace {

/// The leading part of PROCESS_MEMORY_COUNTERS this layer reads.
struct MemoryCounters {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};

using GetProcessMemoryInfoFunction = BOOL(WINAPI*)(HANDLE process, MemoryCounters* counters, DWORD size);

// The idle process and the system process hold no user memory to trim.
constexpr DWORD kIdleProcess = 0;
constexpr DWORD kSystemProcess = 4;

std::optional<std::wstring> listedName(DWORD pid) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::optional<std::wstring> name;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            name = entry.szExeFile;
            break;
        }
    }
    ::CloseHandle(snapshot);
    return name;
}

GetProcessMemoryInfoFunction memoryInfoFunction() {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return nullptr;
    return reinterpret_cast<GetProcessMemoryInfoFunction>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "K32GetProcessMemoryInfo")));
}

void readMemory(DWORD pid, ProcessSample& sample) {
    const auto query = memoryInfoFunction();
    if (!query) return;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return;
    MemoryCounters counters{};
    counters.cb = sizeof counters;
    if (query(process, &counters, sizeof counters)) {
        sample.residentKb = counters.WorkingSetSize / 1024;
        // Windows counts soft and hard faults together.
        sample.minorFaults = counters.PageFaultCount;
    }
    ::CloseHandle(process);
}

}  // namespace

std::optional<ProcessSample> sampleProcess(std::uint32_t pid, const std::string&) {
    const auto name = listedName(pid);
    if (!name) return std::nullopt;
    ProcessSample sample;
    sample.name = win32::wideToUtf8(*name).value_or(std::string());
    sample.kernelThread = pid == kIdleProcess || pid == kSystemProcess;
    readMemory(pid, sample);
    return sample;
}

std::optional<std::uint64_t> availableMemoryKb(const std::string&) {
    ::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys / 1024;
}

}  // namespace qv::platform
