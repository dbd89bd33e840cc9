#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

// The window program quorvel.exe started as a user starts it, and what it
// leaves behind: for the tests of what it does with its skin at start-up.

namespace qv::test {

/// quorvel.exe, copied into a folder of its own and started from there with
/// its environment changed ("NAME=value"). Ended by its own handle if a
/// test leaves it running.
class WindowProgram {
public:
    WindowProgram(const std::filesystem::path& programFolder, const std::vector<std::string>& environment);
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    bool started() const { return m_process.hProcess != nullptr; }

    /// Waits until the start-up is done with the skin: the program checks
    /// its strategy's radio button after it has installed the skin and added
    /// its tray icon (app/program.cpp). False at the deadline.
    bool waitUntilStarted();

    /// The text of the program's box ("#32770"), once one is up; none when
    /// none came before the deadline.
    std::optional<std::wstring> waitForBoxText();
    /// Presses the box's button, as a user does.
    void confirmBox();

    /// Closes the main window as the user's Alt+F4 does (the program then
    /// ends) and waits for the end; the exit code, none at the deadline.
    std::optional<DWORD> closeMainWindow();
    std::optional<DWORD> waitForExit();

    /// The full paths of the program's loaded modules with the file name
    /// `name` (case aside).
    std::vector<std::filesystem::path> modulesNamed(const std::wstring& name) const;

private:
    HWND topLevelWindowOfClass(const wchar_t* className) const;
    bool aRadioButtonIsChecked() const;

    PROCESS_INFORMATION m_process{};
};

/// The program's skin settings under HKEY_CURRENT_USER, set for a test and
/// removed at its end (the key "Software\Microsoft\VUruvi\皮肤模块").
class SkinSettings {
public:
    SkinSettings();
    ~SkinSettings();
    SkinSettings(const SkinSettings&) = delete;
    SkinSettings& operator=(const SkinSettings&) = delete;

    void setNumber(const std::string& gbkName, std::uint32_t value) const;
    void setText(const std::string& gbkName, const std::string& value) const;
};

/// The engine and skin file in the system folder, taken over for a test:
/// what is there is set aside and put back at the end, and what the test
/// or the program left there is removed. Tests that use it take the ctest
/// resource lock "wine_system_skin".
class SystemFolderFiles {
public:
    SystemFolderFiles();
    ~SystemFolderFiles();
    SystemFolderFiles(const SystemFolderFiles&) = delete;
    SystemFolderFiles& operator=(const SystemFolderFiles&) = delete;

    static std::filesystem::path library();
    static std::filesystem::path skinFile();

private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> m_setAside;
};

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace qv::test
