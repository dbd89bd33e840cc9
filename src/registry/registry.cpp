/*
 * Implements the settings operations on a SettingsStore. Each call splits its path text into key
 * path and value name, maps the root number, opens the key, works on it and closes it again
 * through an OpenKey guard. Reads fall back to a default, and writes and deletes report false.
 */
#include "registry/registry.h"

#include <array>

#include "core/registry_names.h"

namespace qv {
namespace {

using platform::KeyAccess;
using platform::KeyHandle;
using platform::SettingsStore;
using platform::ValueType;

/// Closes the key when the operation leaves, whichever way it leaves.
class OpenKey {
public:
    // Takes an optional handle so that a failed open can be wrapped too. Only a held handle is
    // closed, and copying is removed so it is never closed twice.
    OpenKey(SettingsStore& store, std::optional<KeyHandle> key) : m_store(store), m_key(key) {}
    ~OpenKey() {
        if (m_key) m_store.closeKey(*m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    explicit operator bool() const { return m_key.has_value(); }
    KeyHandle operator*() const { return *m_key; }

private:
    SettingsStore& m_store;
    std::optional<KeyHandle> m_key;
};

std::optional<std::int32_t> readDword(SettingsStore& store, KeyHandle key, TextView name) {
    const auto info = store.queryValue(key, name);
    if (!info || info->type != ValueType::Dword) return std::nullopt;
    std::array<std::byte, 4> bytes{};  // shorter data leaves the high bytes zero
    if (!store.readValue(key, name, bytes)) return std::nullopt;
    std::uint32_t value = 0;
    // Assembles the bytes least significant first: 01 02 00 00 gives 513, and FF FF FF FF gives -1
    // after the cast below.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

std::span<const std::byte> textWithZero(const Text& text) {
    // c_str guarantees a zero after the last character, so the span of size + 1 carries the
    // terminating zero along; "ab" becomes three bytes.
    return std::as_bytes(std::span<const char>(text.c_str(), text.size() + 1));
}

}  // namespace

RegistryPath SplitRegistryPath(TextView path) {
    path = untilZero(path);
    const auto split = findLastBackslash(path);
    // For example, "Software\Qv\Size" gives key "Software\Qv" and value "Size", while "Size" alone
    // gives an empty key path.
    if (split == TextView::npos) return {Text{}, Text(path)};
    return {Text(path.substr(0, split)), Text(path.substr(split + 1))};
}

platform::RegistryRoot RegistryRootFromNumber(std::int32_t root) {
    // Numbers outside 1..5, such as 0 or 6, are never cast, so only a numbered root reaches the
    // store.
    if (root < 1 || root > 5) return platform::RegistryRoot::CurrentUser;
    return static_cast<platform::RegistryRoot>(root);
}

std::int32_t ReadRegistryNumber(SettingsStore& store, std::int32_t root, TextView path,
                                std::int32_t defaultValue) {
    const auto [keyPath, valueName] = SplitRegistryPath(path);
    const OpenKey key(store, store.openKey(RegistryRootFromNumber(root), keyPath, KeyAccess::Read));
    if (!key) return defaultValue;
    return readDword(store, *key, valueName).value_or(defaultValue);
}

bool RegistryValueExists(SettingsStore& store, std::int32_t root, TextView path) {
    const auto [keyPath, valueName] = SplitRegistryPath(path);
    const OpenKey key(store, store.openKey(RegistryRootFromNumber(root), keyPath, KeyAccess::Read));
    return key && store.queryValue(*key, valueName).has_value();
}

bool WriteRegistryText(SettingsStore& store, std::int32_t root, TextView path, TextView data) {
    const auto [keyPath, valueName] = SplitRegistryPath(path);
    const auto rootKey = RegistryRootFromNumber(root);
    auto handle = store.openKey(rootKey, keyPath, KeyAccess::Write);
    // When opening for write fails the key is created instead; only if that also fails does the
    // write report false.
    if (!handle) handle = store.createKey(rootKey, keyPath);
    const OpenKey key(store, handle);
    if (!key) return false;
    const Text text(untilZero(data));
    return store.setValue(*key, valueName, ValueType::Sz, textWithZero(text));
}

bool DeleteRegistryItem(SettingsStore& store, std::int32_t root, TextView path) {
    const auto [keyPath, valueName] = SplitRegistryPath(path);
    const auto rootKey = RegistryRootFromNumber(root);
    bool valueDeleted = false;
    {
        const OpenKey key(store, store.openKey(rootKey, keyPath, KeyAccess::Write));
        if (key) valueDeleted = store.deleteValue(*key, valueName);
    }
    if (valueDeleted) return true;
    // The whole path, value name included, is taken as the key to delete, so "A\B" with no value B
    // removes the key A\B.
    return store.deleteKey(rootKey, untilZero(path));
}

}  // namespace qv
