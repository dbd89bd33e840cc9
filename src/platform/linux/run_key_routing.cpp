#include "platform/linux/run_key_routing.h"

#include <cerrno>
#include <cstring>

#include "core/registry_names.h"
#include "platform/linux/store_failure.h"

namespace qv::platform {
namespace {

constexpr std::string_view kRunKeyFolded = "software\\microsoft\\windows\\currentversion\\run";
constexpr std::string_view kEntryNameFolded = "quorvel1.0";

// The machine's and the user's Run key are the same entry on a desktop that
// has one autostart folder per user.
bool isRunKeyPath(RegistryRoot root, TextView path) {
    const bool runRoot = root == RegistryRoot::LocalMachine || root == RegistryRoot::CurrentUser;
    return runRoot && foldRegistryName(untilZero(path)) == kRunKeyFolded;
}

/// The entry as a REG_SZ value: the program and its zero byte.
Text entryData(const DesktopAutostartEntry& entry) { return entry.program() + '\0'; }

bool isTextType(ValueType type) { return type == ValueType::Sz || type == ValueType::ExpandSz; }

constexpr std::string_view kWhat = "the autostart entry";

}  // namespace

RunKeyRouting::RunKeyRouting(std::unique_ptr<SettingsStore> inner, DesktopAutostartEntry entry)
    : m_inner(std::move(inner)), m_entry(std::move(entry)) {}

StoreFailure RunKeyRouting::lastFailure() const {
    return m_entryFailure ? *m_entryFailure : m_inner->lastFailure();
}

bool RunKeyRouting::entryChanged(int error) {
    m_entryFailure = StoreFailure{};
    if (error == 0) return true;
    *m_entryFailure = failureOfSystem(error, m_entry.file(), StoreFailureKind::Other);
    reportFailure(*m_entryFailure, StoreAction::Change, kWhat);
    return false;
}

std::optional<KeyHandle> RunKeyRouting::route(std::optional<KeyHandle> inner, bool runKey,
                                              KeyAccess access) {
    if (!inner && !runKey) return std::nullopt;
    const KeyHandle handle{m_nextHandle++};
    m_keys.emplace(handle.value, RoutedKey{inner, runKey, access});
    return handle;
}

const RunKeyRouting::RoutedKey* RunKeyRouting::routed(KeyHandle key) const {
    const auto found = m_keys.find(key.value);
    return found == m_keys.end() ? nullptr : &found->second;
}

bool RunKeyRouting::isEntry(const RoutedKey& key, TextView name) const {
    return key.runKey && foldRegistryName(untilZero(name)) == kEntryNameFolded;
}

std::optional<KeyHandle> RunKeyRouting::openKey(RegistryRoot root, TextView path,
                                                KeyAccess access) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const bool runKey = isRunKeyPath(root, path);
    auto innerKey = inner().openKey(root, path, access);
    if (!innerKey && runKey && allowsWrite(access)) {
        // Made on the first write, so that the Run key's other values have a home.
        if (const auto created = inner().createKey(root, path)) {
            inner().closeKey(*created);
            innerKey = inner().openKey(root, path, access);
        }
    }
    // The Run key opens whatever the inner store said (it has been told).
    if (runKey) m_entryFailure = StoreFailure{};
    return route(innerKey, runKey, access);
}

std::optional<KeyHandle> RunKeyRouting::createKey(RegistryRoot root, TextView path) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto innerKey = inner().createKey(root, path);
    if (isRunKeyPath(root, path)) m_entryFailure = StoreFailure{};
    return route(innerKey, isRunKeyPath(root, path), KeyAccess::All);
}

void RunKeyRouting::closeKey(KeyHandle key) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto found = m_keys.find(key.value);
    if (found == m_keys.end()) return;
    if (found->second.inner) inner().closeKey(*found->second.inner);
    m_keys.erase(found);
}

std::optional<ValueInfo> RunKeyRouting::queryValue(KeyHandle key, TextView name) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto* open = routed(key);
    if (open == nullptr) return std::nullopt;
    if (!isEntry(*open, name)) {
        return open->inner ? inner().queryValue(*open->inner, name) : std::nullopt;
    }
    if (!allowsRead(open->access) || !m_entry.exists()) return std::nullopt;
    return ValueInfo{ValueType::Sz, static_cast<std::uint32_t>(entryData(m_entry).size())};
}

std::optional<ValueInfo> RunKeyRouting::readValue(KeyHandle key, TextView name,
                                                  std::span<std::byte> buffer) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto* open = routed(key);
    if (open == nullptr) return std::nullopt;
    if (!isEntry(*open, name)) {
        return open->inner ? inner().readValue(*open->inner, name, buffer) : std::nullopt;
    }
    if (!allowsRead(open->access) || !m_entry.exists()) return std::nullopt;
    const Text data = entryData(m_entry);
    if (data.size() > buffer.size()) return std::nullopt;
    std::memcpy(buffer.data(), data.data(), data.size());
    return ValueInfo{ValueType::Sz, static_cast<std::uint32_t>(data.size())};
}

bool RunKeyRouting::setValue(KeyHandle key, TextView name, ValueType type,
                             std::span<const std::byte> data) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto* open = routed(key);
    if (open == nullptr) return false;
    if (!isEntry(*open, name)) {
        return open->inner && inner().setValue(*open->inner, name, type, data);
    }
    // The entry can only name a program; other kinds of data have no place in it.
    if (!allowsWrite(open->access) || !isTextType(type)) return false;
    const TextView text(reinterpret_cast<const char*>(data.data()), data.size());
    return entryChanged(m_entry.write(untilZero(text)));
}

bool RunKeyRouting::deleteValue(KeyHandle key, TextView name) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto* open = routed(key);
    if (open == nullptr) return false;
    if (!isEntry(*open, name)) return open->inner && inner().deleteValue(*open->inner, name);
    if (!allowsWrite(open->access)) return false;
    // An entry that was not there is no failure: the call finds nothing.
    const int error = m_entry.remove();
    if (error == ENOENT) {
        m_entryFailure = StoreFailure{};
        return false;
    }
    return entryChanged(error);
}

bool RunKeyRouting::deleteKey(RegistryRoot root, TextView path) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    return inner().deleteKey(root, path);
}

std::vector<Text> RunKeyRouting::valueNames(KeyHandle key) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto* open = routed(key);
    if (open == nullptr) return {};
    auto names = open->inner ? inner().valueNames(*open->inner) : std::vector<Text>{};
    if (open->runKey && allowsRead(open->access) && m_entry.exists()) names.push_back("Quorvel1.0");
    return names;
}

std::vector<Text> RunKeyRouting::subkeyNames(KeyHandle key) {
    m_entryFailure = StoreFailure{};  // none, unless the inner store is reached
    const auto* open = routed(key);
    if (open == nullptr || !open->inner) return {};
    return inner().subkeyNames(*open->inner);
}

}  // namespace qv::platform
