#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

// Processes, folders and host figures for the tests of the Windows build.

namespace qv::test {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wide);

/// MemTotal of the machine in kB as Linux tells it (Wine maps the host's
/// root to drive Z:); none on a real Windows.
std::optional<std::uint64_t> hostMemTotalKb();

/// A process that waits until its standard input closes; closed and awaited
/// when the object goes.
class IdleChild {
public:
    explicit IdleChild(const std::string& program);
    ~IdleChild();
    IdleChild(const IdleChild&) = delete;
    IdleChild& operator=(const IdleChild&) = delete;
    DWORD pid() const { return m_process.dwProcessId; }
    bool started() const { return m_process.hProcess != nullptr; }

private:
    PROCESS_INFORMATION m_process{};
    HANDLE m_input = nullptr;
};

struct ProgramRun {
    DWORD exitCode = 0;
    std::string out;  ///< the bytes as written
    std::string err;
    bool finished = false;  ///< false: it was still running at the deadline (and was ended)
};

/// Runs `arguments` (the program first) with pipes for its output, the
/// environment changed by `environment` ("NAME=value"; "NAME=" removes), and
/// waits for it until `deadline`.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                      std::chrono::milliseconds deadline = std::chrono::seconds{60});

/// A fresh folder under the system's temporary folder, removed with what
/// is in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// The system folder (C:\windows\system32 on the usual install).
std::filesystem::path systemFolder();

/// This process's environment block (for CreateProcessW with
/// CREATE_UNICODE_ENVIRONMENT) with `changes` applied: "NAME=value" sets,
/// "NAME=" removes.
std::wstring environmentBlock(const std::vector<std::string>& changes);

/// A variable of this process's environment; empty when it is not set.
std::wstring environmentValue(const wchar_t* name);

}  // namespace qv::test
