/*
 * Runs the registry-backed SettingsStore and the registry helpers against the real registry, then
 * checks their results with the wide Win32 registry calls. The helpers take a root number and a
 * GBK path; the key is the path without its last component, which is the value's name. The tests
 * show that GBK names reach the registry spelled in Unicode, and that a name that is not valid GBK
 * is refused. The Registry fixture works under a per-process key below HKEY_CURRENT_USER, which
 * its destructor deletes with every subkey. The autostart test writes the machine's Run value
 * through OnAutostartClicked and reads it back through SetAutostartBox.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/codec.h"
#include "platform/settings_store.h"
#include "registry/registry.h"
#include "ui/autostart.h"
#include "ui/plain_controls.h"
#include "win32_support.h"

// The settings store on Windows is the registry: the four settings
// operations and the autostart box against the system's own registry.

namespace qv {
namespace {

using platform::RegistryRoot;

// The helpers take the root as a number; this is the one whose results these tests read back under
// HKEY_CURRENT_USER.
constexpr std::int32_t kCurrentUser = 3;

struct RecordingShell final : platform::Shell {
    void showMessageBox(const Text& text, const Text& caption) override {
        // Recorded as UTF-8 "caption text", so the autostart test can compare the messages in
        // order.
        boxes.push_back(platform::gbkToUtf8(caption) + " " + platform::gbkToUtf8(text));
    }
    void openUrl(const Text&) override {}
    std::vector<std::string> boxes;
};

/// A key of its own under the current user, removed with its subkeys after.
struct Registry : ::testing::Test {
    std::unique_ptr<platform::SettingsStore> store = platform::openSettingsStore({});
    // The process id keeps runs that overlap from sharing a key.
    std::string base = "Software\\QuorvelTest" + std::to_string(::GetCurrentProcessId());

    Text gbk(const std::string& utf8) const { return platform::utf8ToGbk(utf8); }
    // RegDeleteTreeW removes the key together with all its subkeys and values.
    ~Registry() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, test::wide(base).c_str()); }
};

TEST_F(Registry, NumbersRoundTripUnderGbkNamesThatTheSystemSpellsInChinese) {
    const Text path = gbk(base + "\\皮肤模块\\Aero特效");
    const Text key = gbk(base + "\\皮肤模块");
    auto created = store->createKey(RegistryRoot::CurrentUser, key);
    ASSERT_TRUE(created);
    const std::int32_t number = -20;
    std::byte data[4];
    // The four bytes of -20 in host order make the raw data of a DWORD value.
    std::memcpy(data, &number, 4);
    ASSERT_TRUE(store->setValue(*created, gbk("Aero特效"), platform::ValueType::Dword, data));
    store->closeKey(*created);

    // The default 7 would come back only if the value were absent; getting -20 shows the signed
    // value survived the round trip.
    EXPECT_EQ(ReadRegistryNumber(*store, kCurrentUser, path, 7), -20);
    EXPECT_TRUE(RegistryValueExists(*store, kCurrentUser, path));
    // The system itself knows the key by its Chinese name.
    HKEY opened = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, test::wide(base + "\\皮肤模块").c_str(), 0, KEY_READ, &opened),
              ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(::RegQueryValueExW(opened, test::wide("Aero特效").c_str(), nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ::RegCloseKey(opened);
}

TEST_F(Registry, TextsAreStoredAsTheSystemsTextsAndANumberStoredAsTextIsAbsent) {
    const Text path = gbk(base + "\\说明\\SkinID");
    ASSERT_TRUE(WriteRegistryText(*store, kCurrentUser, path, "5"));
    // The value is REG_SZ, so the number reader treats it as absent and returns the default 2.
    EXPECT_EQ(ReadRegistryNumber(*store, kCurrentUser, path, 2), 2) << "REG_SZ reads as absent";
    ASSERT_TRUE(WriteRegistryText(*store, kCurrentUser, path, gbk("中文 text")));
    wchar_t stored[64] = {};
    DWORD size = sizeof stored;
    // With RRF_RT_REG_SZ the call fails unless the value is REG_SZ, so success proves the type.
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, test::wide(base + "\\说明").c_str(), L"SkinID", RRF_RT_REG_SZ,
                             nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(test::utf8(stored), "中文 text");
}

TEST_F(Registry, DeletingTakesTheValueOrElseTheKeyOfThatName) {
    const Text path = gbk(base + "\\Run\\Quorvel1.0");
    ASSERT_TRUE(WriteRegistryText(*store, kCurrentUser, path, "x"));
    // The first delete removes the value of that name.
    EXPECT_TRUE(DeleteRegistryItem(*store, kCurrentUser, path));
    EXPECT_FALSE(RegistryValueExists(*store, kCurrentUser, path));
    ASSERT_TRUE(store->createKey(RegistryRoot::CurrentUser, path));
    // With no value left, the delete falls to the subkey of the same name.
    EXPECT_TRUE(DeleteRegistryItem(*store, kCurrentUser, path)) << "the subkey of that name";
    EXPECT_FALSE(DeleteRegistryItem(*store, kCurrentUser, path)) << "nothing left to delete";
}

TEST_F(Registry, ANameThatIsNotGbkIsRefusedNotReplaced) {
    // A lone GBK lead byte with no trail byte cannot be converted, so the call fails rather than
    // putting in another character.
    EXPECT_FALSE(store->createKey(RegistryRoot::CurrentUser, base + "\\bad\x81"));
    EXPECT_FALSE(WriteRegistryText(*store, kCurrentUser, base + "\\value", "lone lead \x81"));
}

// The machine's Run key, as the autostart box writes it.
TEST_F(Registry, TheAutostartBoxWritesAndClearsTheRunValue) {
    RecordingShell shell;
    PlainCheck box;
    const Text program = gbk("C:\\Program Files\\Quorvel1.0\\quorvel.exe");
    box.setChecked(true);
    OnAutostartClicked(*store, shell, box, program);

    wchar_t stored[MAX_PATH] = {};
    DWORD size = sizeof stored;
    ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"software\\microsoft\\windows\\CurrentVersion\\Run", L"Quorvel1.0",
                             RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    // Read back from HKEY_LOCAL_MACHINE.
    EXPECT_EQ(test::utf8(stored), "C:\\Program Files\\Quorvel1.0\\quorvel.exe") << "no quotation marks";
    PlainCheck fresh;
    // A new box, checked only by what SetAutostartBox reads from the Run value.
    SetAutostartBox(*store, fresh);
    EXPECT_TRUE(fresh.checked());

    box.setChecked(false);
    OnAutostartClicked(*store, shell, box, program);
    SetAutostartBox(*store, fresh);
    EXPECT_FALSE(fresh.checked());
    // One message box for each click, in click order.
    EXPECT_EQ(shell.boxes, (std::vector<std::string>{"信息： 开机自动优化设置成功！", "信息： 开机自动优化成功取消！"}));
}

}  // namespace
}  // namespace qv
