/*
 * Checks autostart registration against an in-memory settings store whose machine root can refuse
 * writes, as for a standard user. MemoryStore keeps three maps: existing keys, one stable handle
 * per root and path, and values per handle and name. Writes are refused only when a machine key is
 * opened for writing or created while `machineWritable` is false. Boxes records the texts of
 * message boxes, so each test checks the last one shown. The tests drive OnAutostartClicked from a
 * PlainCheck's state and read the result back through RegistryValueExists and SetAutostartBox.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "core/texts.h"
#include "registry/registry.h"
#include "ui/autostart.h"
#include "ui/plain_controls.h"

// A standard user may not write the machine's Run key: the check box then
// registers under the user's own Run key, and reads either.

namespace qv {
namespace {

using platform::KeyAccess;
using platform::KeyHandle;
using platform::RegistryRoot;
using platform::ValueInfo;
using platform::ValueType;

/// Keys and values in memory; the machine's keys may be read but, when
/// `machineWritable` is false, not written, as for a standard user.
class MemoryStore final : public platform::SettingsStore {
public:
    // True by default, so only a test that sets it false sees a refused machine root.
    bool machineWritable = true;

    // Refusal is checked before existence, so opening a missing machine key for writing on a
    // read-only store also yields nullopt. Reads of missing keys fail too.
    std::optional<KeyHandle> openKey(RegistryRoot root, TextView path, KeyAccess access) override {
        if (platform::allowsWrite(access) && !writable(root)) return std::nullopt;
        if (!m_keys.count({root, Text(path)})) return std::nullopt;
        return handleOf(root, path);
    }
    // Creating an existing key is harmless: the set ignores the duplicate and handleOf returns the
    // same handle.
    std::optional<KeyHandle> createKey(RegistryRoot root, TextView path) override {
        if (!writable(root)) return std::nullopt;
        m_keys.insert({root, Text(path)});
        return handleOf(root, path);
    }
    // Handles are only numbers in a map, so there is nothing to release.
    void closeKey(KeyHandle) override {}
    // Every value is reported as Sz, with its stored byte count as the size.
    std::optional<ValueInfo> queryValue(KeyHandle key, TextView name) override {
        const auto found = m_values.find({key.value, Text(name)});
        if (found == m_values.end()) return std::nullopt;
        return ValueInfo{ValueType::Sz, static_cast<std::uint32_t>(found->second.size())};
    }
    // Answers as queryValue does and leaves the buffer untouched.
    std::optional<ValueInfo> readValue(KeyHandle key, TextView name, std::span<std::byte>) override {
        return queryValue(key, name);
    }
    // Writability is not checked here; refusal happens when the key is opened or created.
    bool setValue(KeyHandle key, TextView name, ValueType, std::span<const std::byte> data) override {
        m_values[{key.value, Text(name)}] = std::vector<std::byte>(data.begin(), data.end());
        return true;
    }
    // True only when a value of that name existed under that handle.
    bool deleteValue(KeyHandle key, TextView name) override { return m_values.erase({key.value, Text(name)}) > 0; }
    bool deleteKey(RegistryRoot, TextView) override { return false; }
    platform::StoreFailure lastFailure() const override { return {}; }

    // Checks for the autostart value under kAutostartPath in the given root.
    bool holds(std::int32_t root) { return RegistryValueExists(*this, root, kAutostartPath); }

private:
    // Only the LocalMachine root can be refused; every other root stays writable.
    bool writable(RegistryRoot root) const { return root != RegistryRoot::LocalMachine || machineWritable; }
    KeyHandle handleOf(RegistryRoot root, TextView path) {
        // emplace keeps an existing entry, so a key keeps its first handle. New handles count up
        // from 1: the first key gets 1, the second 2, so no handle is 0.
        const auto [at, added] = m_handles.emplace(std::make_pair(root, Text(path)), m_handles.size() + 1);
        return KeyHandle{at->second};
    }
    std::set<std::pair<RegistryRoot, Text>> m_keys;
    std::map<std::pair<RegistryRoot, Text>, std::uint64_t> m_handles;
    std::map<std::pair<std::uint64_t, Text>, std::vector<std::byte>> m_values;
};

// Records every message box text and ignores titles and links.
struct Boxes final : platform::Shell {
    void showMessageBox(const Text& text, const Text&) override { shown.push_back(text); }
    void openUrl(const Text&) override {}
    std::vector<Text> shown;
};

// With the machine root refused, the registration must land under the user root, and reading must
// still find it there.
TEST(AutostartFallback, AStandardUserRegistersUnderTheUsersRunKeyAndTheBoxReadsIt) {
    MemoryStore store;
    store.machineWritable = false;
    Boxes shell;
    PlainCheck box;
    box.setChecked(true);
    OnAutostartClicked(store, shell, box, "C:\\Apps\\quorvel.exe");
    // The refusal happened when the machine key was opened or created, so nothing was written
    // under that root.
    EXPECT_FALSE(store.holds(kAutostartRoot));
    EXPECT_TRUE(store.holds(kUserAutostartRoot));
    EXPECT_EQ(shell.shown.back(), texts::kAutostartSet);
    PlainCheck atNextStart;
    // A fresh box set from the store comes out checked because the user root holds the value.
    SetAutostartBox(store, atNextStart);
    EXPECT_TRUE(atNextStart.checked());

    // Unchecking on the same read-only store must remove the value from the user root.
    box.setChecked(false);
    OnAutostartClicked(store, shell, box, "C:\\Apps\\quorvel.exe");
    EXPECT_FALSE(store.holds(kUserAutostartRoot));
    EXPECT_EQ(shell.shown.back(), texts::kAutostartCleared);
}

// On a writable store only the machine root receives the value.
TEST(AutostartFallback, WhereTheMachinesRunKeyIsWritableItIsTheOneWritten) {
    MemoryStore store;
    Boxes shell;
    PlainCheck box;
    box.setChecked(true);
    OnAutostartClicked(store, shell, box, "C:\\Apps\\quorvel.exe");
    EXPECT_TRUE(store.holds(kAutostartRoot));
    EXPECT_FALSE(store.holds(kUserAutostartRoot));
}

// Both roots are seeded first, and the box is never checked, so the click is a clearing one.
TEST(AutostartFallback, ClearingRemovesTheValueUnderBothKeys) {
    MemoryStore store;
    // ASSERT because the rest of the test is meaningless if seeding fails; the store is writable
    // by default.
    ASSERT_TRUE(WriteRegistryText(store, kAutostartRoot, kAutostartPath, "old"));
    ASSERT_TRUE(WriteRegistryText(store, kUserAutostartRoot, kAutostartPath, "older"));
    Boxes shell;
    PlainCheck box;
    OnAutostartClicked(store, shell, box, "C:\\Apps\\quorvel.exe");
    EXPECT_FALSE(store.holds(kAutostartRoot));
    EXPECT_FALSE(store.holds(kUserAutostartRoot));
    EXPECT_EQ(shell.shown.back(), texts::kAutostartCleared);
}

}  // namespace
}  // namespace qv
