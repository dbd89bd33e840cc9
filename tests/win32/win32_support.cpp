/*
 * Test helpers for the Windows build that start child processes and create throwaway folders.
 * runProgram builds a quoted command line with quoted and an edited environment block with
 * environmentBlock, starts the child with both, and reads its stdout and stderr on two threads
 * while it waits. IdleChild and TempFolder release what they own in their destructors, so each
 * lives for one scope and cannot be copied.
 */
#include "win32_support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/win32/wide_text.h"

namespace qv::test {
namespace {

/// A command line that gives back `arguments` as CommandLineToArgvW splits it.
std::wstring quoted(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += L' ';
        line += L'"';
        // Backslashes are counted and held back, because how many get written depends on what
        // follows them.
        std::size_t backslashes = 0;
        for (const wchar_t c : wide(argument)) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Before a literal quote, the backslashes are doubled and one more escapes the quote:
            // a\"b becomes a\\\"b. Anywhere else, they pass through unchanged.
            line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, L'\\');
        line += L'"';
    }
    return line;
}

}  // namespace

std::wstring environmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    // The block is a run of NUL-terminated entries ended by an empty one; the loop stops at that
    // empty entry.
    for (const wchar_t* at = block; *at; at += wcslen(at) + 1) entries.emplace_back(at);
    ::FreeEnvironmentStringsW(block);
    for (const std::string& change : changes) {
        const std::wstring entry = wide(change);
        // The name keeps its '=' so that a change to PATH does not also match PATHEXT.
        const std::wstring name = entry.substr(0, entry.find(L'=') + 1);
        // Variable names are compared without regard to case, as Windows treats them, so a change
        // replaces any spelling of the same name.
        std::erase_if(entries, [&](const std::wstring& e) { return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0; });
        // "NAME=" is no longer than its name, so it only removes.
        if (entry.size() > name.size()) entries.push_back(entry);
    }
    std::wstring joined;
    for (const auto& e : entries) joined += e + L'\0';
    // The second NUL ends the block.
    joined += L'\0';
    return joined;
}

namespace {

/// Reads a pipe to its end on a thread of its own.
std::thread drain(HANDLE pipe, std::string& into) {
    // The thread holds a reference to `into`, so the caller must join it before that string goes
    // away. ReadFile stops once every write end of the pipe is closed.
    return std::thread([pipe, &into] {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
        ::CloseHandle(pipe);
    });
}

}  // namespace

std::wstring wide(const std::string& utf8) { return platform::win32::utf8ToWide(utf8).value_or(std::wstring()); }

std::string utf8(const std::wstring& text) { return platform::win32::wideToUtf8(text).value_or(std::string()); }

std::optional<std::uint64_t> hostMemTotalKb() {
    std::ifstream meminfo("Z:\\proc\\meminfo");
    std::string key;
    std::uint64_t kb = 0;
    // The first token must be "MemTotal:"; otherwise, or when the file cannot be read, there is no
    // figure.
    if (!(meminfo >> key >> kb) || key != "MemTotal:") return std::nullopt;
    return kb;
}

IdleChild::IdleChild(const std::string& program) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    // If this fails, m_process stays zeroed, so started() is false and the destructor does nothing
    // to a process.
    if (!::CreatePipe(&childInput, &m_input, &inheritable, 0)) return;
    ::SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = quoted({program});
    ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &m_process);
    ::CloseHandle(childInput);
}

IdleChild::~IdleChild() {
    if (m_input) ::CloseHandle(m_input);  // the child reads the end and leaves
    if (!m_process.hProcess) return;
    // The child is given 10 seconds to notice its input has closed before it is terminated.
    if (::WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(m_process.hProcess, 1);
    ::CloseHandle(m_process.hProcess);
    ::CloseHandle(m_process.hThread);
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      std::chrono::milliseconds deadline) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    ::CreatePipe(&outRead, &outWrite, &inheritable, 0);
    ::CreatePipe(&errRead, &errWrite, &inheritable, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::wstring line = quoted(arguments);
    std::wstring block = environmentBlock(environment);
    PROCESS_INFORMATION process{};
    const BOOL created = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                          block.data(), nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    // The readers start before the wait, so a child that fills a pipe is not stalled until the
    // deadline.
    std::thread outReader = drain(outRead, run.out);
    std::thread errReader = drain(errRead, run.err);
    if (created) {
        run.finished = ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(deadline.count())) == WAIT_OBJECT_0;
        // After a termination, the following wait lets the process end fully, so the exit code
        // read next is final (1 when terminated).
        if (!run.finished) ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    outReader.join();
    errReader.join();
    return run;
}

TempFolder::TempFolder() {
    std::random_device entropy;
    // create_directory returns false when the name exists, so a clash tries a fresh random number.
    // After 100 clashes, m_path stays empty.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("quorvel-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(candidate)) m_path = candidate;
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path systemFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::filesystem::path(folder);
}

std::wstring environmentValue(const wchar_t* name) {
    // Asked with no buffer, the call returns the size including the terminating NUL: "abc" gives
    // 4.
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    // When the value fits, the second call returns its length without the NUL (3 for "abc"). If
    // the variable grew in between, it returns a size of at least `size`, and the result is empty.
    value.resize(length < size ? length : 0);
    return value;
}

}  // namespace qv::test
