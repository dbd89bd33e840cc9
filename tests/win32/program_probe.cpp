// Looks at the running window program and the file system from inside the
// Wine prefix, for the shell tests of the standard user and the installer
// (window_probe reads the program's windows):
//
//   program_probe modules NAME   the full paths of the modules named NAME
//                                loaded in each running quorvel.exe
//   program_probe try-write PATH makes a new file at PATH and removes it
//                                again: "written", or "refused" with the
//                                system's error code (exit code 1)
//
// Exit code 2 for a wrong command line or when there is nothing to look at.

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool sameName(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }

std::vector<DWORD> programProcesses() {
    std::vector<DWORD> ids;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = ::Process32FirstW(snapshot, &process); more; more = ::Process32NextW(snapshot, &process)) {
        if (sameName(process.szExeFile, L"quorvel.exe")) ids.push_back(process.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return ids;
}

int printModules(const wchar_t* name) {
    const std::vector<DWORD> processes = programProcesses();
    if (processes.empty()) return 2;
    for (const DWORD id : processes) {
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
        if (snapshot == INVALID_HANDLE_VALUE) continue;
        MODULEENTRY32W module{};
        module.dwSize = sizeof module;
        for (BOOL more = ::Module32FirstW(snapshot, &module); more; more = ::Module32NextW(snapshot, &module)) {
            if (sameName(module.szModule, name)) std::wprintf(L"%ls\n", module.szExePath);
        }
        ::CloseHandle(snapshot);
    }
    return 0;
}

int tryWrite(const wchar_t* path) {
    const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("refused %lu\n", ::GetLastError());
        return 1;
    }
    ::CloseHandle(file);
    ::DeleteFileW(path);
    std::printf("written\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"modules" && argc == 3) return printModules(argv[2]);
    if (command == L"try-write" && argc == 3) return tryWrite(argv[2]);
    std::fprintf(stderr, "usage: program_probe modules NAME | try-write PATH\n");
    return 2;
}
