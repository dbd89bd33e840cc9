#include "program_start.h"

#include <tlhelp32.h>

#include <chrono>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/texts.h"
#include "platform/settings_store.h"
#include "skin/skin_texts.h"
#include "win32_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a cold start under Wine on a loaded machine.
constexpr DWORD kStartDeadlineMs = 60000;
constexpr auto kDeadline = 60s;
constexpr auto kPollPeriod = 20ms;
// A message box's text is its static control with the identifier -1.
constexpr int kBoxTextId = 0xFFFF;

/// Polls `condition` until it gives a value or the deadline passes.
template <class Condition>
auto pollFor(Condition condition) -> decltype(condition()) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
        if (auto found = condition()) return found;
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(kPollPeriod);
    }
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (owner != search.processId || std::wcscmp(name, search.className) != 0) return TRUE;
    search.found = window;
    return FALSE;
}

BOOL CALLBACK findCheckedRadioButton(HWND child, LPARAM data) {
    const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
    if ((style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) return TRUE;
    if (::SendMessageW(child, BM_GETCHECK, 0, 0) != BST_CHECKED) return TRUE;
    *reinterpret_cast<bool*>(data) = true;
    return FALSE;
}

bool sameNameIgnoringCase(std::wstring a, std::wstring b) {
    for (auto& c : a) c = static_cast<wchar_t>(std::towlower(c));
    for (auto& c : b) c = static_cast<wchar_t>(std::towlower(c));
    return a == b;
}

std::unique_ptr<platform::SettingsStore> registry() {
    return platform::openSettingsStore(platform::defaultConfigHome());
}

Text skinKeyPath() { return Text(skin::texts::kSettingsRoot) + Text(qv::texts::kSkinModuleName); }

std::span<const std::byte> bytesOf(const void* data, std::size_t size) {
    return {static_cast<const std::byte*>(data), size};
}

}  // namespace

WindowProgram::WindowProgram(const fs::path& programFolder, const std::vector<std::string>& environment) {
    const fs::path program = programFolder / "quorvel.exe";
    std::wstring line = L"\"" + program.wstring() + L"\"";
    std::wstring block = environmentBlock(environment);
    // Started from the folder above: nothing beside the working folder
    // stands in the library search.
    const std::wstring workingFolder = programFolder.parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          block.data(), workingFolder.c_str(), &startup, &m_process)) {
        m_process = {};
    }
}

WindowProgram::~WindowProgram() {
    if (!started()) return;
    if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, kStartDeadlineMs);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

bool WindowProgram::waitUntilStarted() {
    return started() && pollFor([this] { return aRadioButtonIsChecked(); });
}

bool WindowProgram::aRadioButtonIsChecked() const {
    const HWND window = topLevelWindowOfClass(L"QuorvelMainWindow");
    if (!window) return false;
    bool checked = false;
    ::EnumChildWindows(window, findCheckedRadioButton, reinterpret_cast<LPARAM>(&checked));
    return checked;
}

HWND WindowProgram::topLevelWindowOfClass(const wchar_t* className) const {
    WindowSearch search{m_process.dwProcessId, className};
    ::EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<std::wstring> WindowProgram::waitForBoxText() {
    // The box is made first and given its text as it starts.
    return pollFor([this]() -> std::optional<std::wstring> {
        const HWND box = topLevelWindowOfClass(L"#32770");
        wchar_t text[1024] = {};
        if (!box || ::GetDlgItemTextW(box, kBoxTextId, text, 1024) == 0) return std::nullopt;
        return std::wstring(text);
    });
}

void WindowProgram::confirmBox() {
    if (const HWND box = topLevelWindowOfClass(L"#32770")) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

std::optional<DWORD> WindowProgram::closeMainWindow() {
    const HWND window = topLevelWindowOfClass(L"QuorvelMainWindow");
    if (!window) return std::nullopt;
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return waitForExit();
}

std::optional<DWORD> WindowProgram::waitForExit() {
    if (!started() || ::WaitForSingleObject(m_process.hProcess, kStartDeadlineMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

std::vector<fs::path> WindowProgram::modulesNamed(const std::wstring& name) const {
    std::vector<fs::path> paths;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_process.dwProcessId);
    if (snapshot == INVALID_HANDLE_VALUE) return paths;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = ::Module32FirstW(snapshot, &module); more; more = ::Module32NextW(snapshot, &module)) {
        if (sameNameIgnoringCase(module.szModule, name)) paths.emplace_back(module.szExePath);
    }
    ::CloseHandle(snapshot);
    return paths;
}

SkinSettings::SkinSettings() { registry()->deleteKey(platform::RegistryRoot::CurrentUser, skinKeyPath()); }

SkinSettings::~SkinSettings() { registry()->deleteKey(platform::RegistryRoot::CurrentUser, skinKeyPath()); }

void SkinSettings::setNumber(const std::string& gbkName, std::uint32_t value) const {
    auto store = registry();
    const auto key = store->createKey(platform::RegistryRoot::CurrentUser, skinKeyPath());
    if (!key) return;
    store->setValue(*key, gbkName, platform::ValueType::Dword, bytesOf(&value, sizeof value));
    store->closeKey(*key);
}

void SkinSettings::setText(const std::string& gbkName, const std::string& value) const {
    auto store = registry();
    const auto key = store->createKey(platform::RegistryRoot::CurrentUser, skinKeyPath());
    if (!key) return;
    store->setValue(*key, gbkName, platform::ValueType::Sz, bytesOf(value.c_str(), value.size() + 1));
    store->closeKey(*key);
}

fs::path SystemFolderFiles::library() { return systemFolder() / "JiaH.dll"; }
fs::path SystemFolderFiles::skinFile() { return systemFolder() / "skinh.she"; }

SystemFolderFiles::SystemFolderFiles() {
    for (const fs::path& path : {library(), skinFile()}) {
        if (!fs::exists(fs::symlink_status(path))) continue;
        fs::path aside = path;
        aside += L".aside-" + std::to_wstring(::GetCurrentProcessId());
        fs::rename(path, aside);
        m_setAside.emplace_back(path, aside);
    }
}

SystemFolderFiles::~SystemFolderFiles() {
    std::error_code ignored;
    fs::remove_all(library(), ignored);
    fs::remove_all(skinFile(), ignored);
    for (const auto& [path, aside] : m_setAside) fs::rename(aside, path, ignored);
}

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::test
