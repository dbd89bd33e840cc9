#pragma once

#include <array>
#include <cstddef>

#include "platform/libraries.h"
#include "platform/win32/windows_api.h"

// The trim pass's five process functions as Windows defines them, bound by
// name at their first call: EnumProcesses from the process-status library,
// the other four from the system's standard libraries. Each removes its own
// arguments (WINAPI): called through any other type they would corrupt the
// stack.

namespace qv::platform::win32 {

using EnumProcessesFunction = BOOL(WINAPI*)(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned);
using GlobalMemoryStatusFunction = VOID(WINAPI*)(::LPMEMORYSTATUS status);
using OpenProcessFunction = HANDLE(WINAPI*)(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
using SetProcessWorkingSetSizeFunction = BOOL(WINAPI*)(HANDLE process, SIZE_T minimumSize, SIZE_T maximumSize);
using CloseHandleFunction = BOOL(WINAPI*)(HANDLE handle);

/// The places of the five in their table.
enum class ProcessFunction : std::size_t {
    EnumProcesses,
    GlobalMemoryStatus,
    OpenProcess,
    SetProcessWorkingSetSize,
    CloseHandle,
};

inline constexpr std::array<NamedFunction, 5> kProcessFunctions = {{
    {"psapi.dll", "EnumProcesses"},
    {{}, "GlobalMemoryStatus"},
    {{}, "OpenProcess"},
    {{}, "SetProcessWorkingSetSize"},
    {{}, "CloseHandle"},
}};

/// Every right there is on a process, in the form Windows versions before
/// Vista define PROCESS_ALL_ACCESS (later headers give a larger value that
/// older systems refuse).
inline constexpr DWORD kProcessAllAccess = 0x1F0FFF;

/// The all-ones size: "as many pages as possible out of the working set".
inline constexpr SIZE_T kTrimWholeWorkingSet = static_cast<SIZE_T>(-1);

}  // namespace qv::platform::win32
