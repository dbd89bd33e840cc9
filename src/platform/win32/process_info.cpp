#include "platform/process_info.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <vector>

// What the report says about one process, from the system's process list
// (its name, which needs no rights on the process) and, where the process
// may be queried, its working set, page faults and processor time. Windows
// does not split the working set by kind: the kinds stay empty.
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

/// A process opened for queries, closed when it goes out of scope.
class QueriedProcess {
public:
    explicit QueriedProcess(DWORD pid) {
        m_handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!m_handle) m_handle = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    }
    ~QueriedProcess() {
        if (m_handle) ::CloseHandle(m_handle);
    }
    QueriedProcess(const QueriedProcess&) = delete;
    QueriedProcess& operator=(const QueriedProcess&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

void readMemory(HANDLE process, ProcessSample& sample) {
    const auto query = memoryInfoFunction();
    if (!query) return;
    MemoryCounters counters{};
    counters.cb = sizeof counters;
    if (query(process, &counters, sizeof counters)) {
        sample.residentKb = counters.WorkingSetSize / 1024;
        // Windows counts soft and hard faults together.
        sample.minorFaults = counters.PageFaultCount;
    }
}

std::uint64_t hundredsOfNanoseconds(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void readProcessorTime(HANDLE process, ProcessSample& sample) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return;
    constexpr std::uint64_t kUnitsPerMillisecond = 10000;
    const std::uint64_t units = hundredsOfNanoseconds(kernel) + hundredsOfNanoseconds(user);
    sample.processorTime = std::chrono::milliseconds(static_cast<std::int64_t>(units / kUnitsPerMillisecond));
}

/// The counted UTF-16 text NtQueryInformationProcess hands back.
struct CountedText {
    USHORT length;  // bytes
    USHORT capacity;
    PWSTR buffer;
};
using QueryInformationFunction = LONG(WINAPI*)(HANDLE process, ULONG infoClass, PVOID buffer, ULONG length,
                                               PULONG returned);
/// ProcessCommandLineInformation: Windows 8.1 and later.
constexpr ULONG kCommandLineClass = 60;

/// The counted text's characters, at most as many as a command line holds.
std::wstring textOf(const wchar_t* buffer, USHORT bytes) {
    const std::size_t characters = std::min<std::size_t>(bytes / sizeof(wchar_t), kLongestCommandLine);
    return buffer ? std::wstring(buffer, characters) : std::wstring();
}

QueryInformationFunction queryInformationFunction() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return nullptr;
    return reinterpret_cast<QueryInformationFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationProcess")));
}

/// Windows 8.1 and later answer with the text itself.
std::optional<std::wstring> askedCommandLine(QueryInformationFunction query, HANDLE process) {
    // The text follows its counted header in the same buffer.
    constexpr ULONG kBufferBytes = sizeof(CountedText) + 2 * kLongestCommandLine + 2;
    std::vector<std::uint8_t> buffer(kBufferBytes);
    ULONG returned = 0;
    if (query(process, kCommandLineClass, buffer.data(), kBufferBytes, &returned) < 0) return std::nullopt;
    CountedText text{};
    std::memcpy(&text, buffer.data(), sizeof text);
    return textOf(text.buffer, text.length);
}

/// The leading part of PROCESS_BASIC_INFORMATION.
struct BasicInformation {
    LONG exitStatus;
    void* peb;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR processId;
    ULONG_PTR parentProcessId;
};
constexpr ULONG kBasicInformationClass = 0;
/// Where a 32-bit process keeps its parameters and their command line.
constexpr std::size_t kParametersInPeb = 0x10;
constexpr std::size_t kCommandLineInParameters = 0x40;

bool readMemory(HANDLE process, const void* address, void* into, std::size_t bytes) {
    SIZE_T read = 0;
    return ::ReadProcessMemory(process, address, into, bytes, &read) && read == bytes;
}

/// Older Windows (and Wine) keep it where the process itself finds it: in
/// its parameters, which its environment block points to. A process of
/// another word size is not read.
std::optional<std::wstring> commandLineInMemory(QueryInformationFunction query, DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return std::nullopt;
    std::optional<std::wstring> found;
    BasicInformation basic{};
    const char* parameters = nullptr;
    CountedText text{};
    ULONG returned = 0;
    const bool located = query(process, kBasicInformationClass, &basic, sizeof basic, &returned) >= 0 && basic.peb &&
                         readMemory(process, static_cast<const char*>(basic.peb) + kParametersInPeb, &parameters,
                                    sizeof parameters) &&
                         parameters &&
                         readMemory(process, parameters + kCommandLineInParameters, &text, sizeof text);
    if (located) {
        const std::size_t characters = std::min<std::size_t>(text.length / sizeof(wchar_t), kLongestCommandLine);
        std::wstring line(characters, L'\0');
        if (characters == 0 || readMemory(process, text.buffer, line.data(), characters * sizeof(wchar_t))) {
            found = std::move(line);
        }
    }
    ::CloseHandle(process);
    return found;
}

}  // namespace

std::optional<ProcessSample> sampleProcess(std::uint32_t pid, const std::string&) {
    const auto name = listedName(pid);
    if (!name) return std::nullopt;
    ProcessSample sample;
    sample.name = win32::wideToUtf8(*name).value_or(std::string());
    sample.kernelThread = pid == kIdleProcess || pid == kSystemProcess;
    const QueriedProcess process(pid);
    if (!process.get()) return sample;
    readMemory(process.get(), sample);
    readProcessorTime(process.get(), sample);
    return sample;
}

std::optional<std::string> processCommandLine(std::uint32_t pid, const std::string&) {
    const auto query = queryInformationFunction();
    if (!query) return std::nullopt;
    QueriedProcess process(pid);
    if (!process.get()) return std::nullopt;
    auto wide = askedCommandLine(query, process.get());
    if (!wide) wide = commandLineInMemory(query, pid);
    if (!wide) return std::nullopt;
    std::string utf8 = win32::wideToUtf8(*wide).value_or(std::string());
    if (utf8.size() > kLongestCommandLine) utf8.resize(kLongestCommandLine);
    return utf8;
}

bool residentKindsKnown() { return false; }

std::optional<std::uint64_t> availableMemoryKb(const std::string&) {
    ::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys / 1024;
}

}  // namespace qv::platform
