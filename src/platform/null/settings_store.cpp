/*
 * Keeps the settings store in memory for the run, as keys holding typed values. Key paths are
 * split, folded with foldRegistryName and indexed by root and folded path to a key id, and each id
 * owns a map from folded value names to bytes. Opened keys are numbered handles carrying an id and
 * an access, checked on every value call. Each call starts in refused, which clears the last
 * failure and records only name problems.
 */
#include "platform/settings_store.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/registry_names.h"

// Without a settings database the store lives in memory for the run.

namespace qv::platform {
namespace {

class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<KeyHandle> openKey(RegistryRoot root, TextView path, KeyAccess access) override {
        if (refused(checkKeyPath(path))) return std::nullopt;
        const auto folded = foldedPath(path);
        if (!folded) return std::nullopt;
        // keyId adds the root's entry on first use, so opening a root never fails for want of a
        // key.
        if (folded->empty()) return addHandle(keyId(root, {}), access);  // roots always exist
        const auto found = m_index.find({root, *folded});
        if (found == m_index.end()) return std::nullopt;
        return addHandle(found->second, access);
    }

    std::optional<KeyHandle> createKey(RegistryRoot root, TextView path) override {
        if (refused(checkKeyPath(path))) return std::nullopt;
        const auto names = splitKeyPath(untilZero(path));
        if (!names) return std::nullopt;
        std::vector<Text> folded;
        for (const auto& name : *names) folded.push_back(foldRegistryName(name));
        std::int64_t id = keyId(root, {});
        // Every prefix gets an entry, so creating A\B\C also creates A and A\B, which later opens
        // and deleteKey's child check rely on.
        for (std::size_t depth = 1; depth <= folded.size(); ++depth) {
            id = keyId(root, joinKeyPath(folded, depth));
        }
        // Creating a key that exists just opens it again, always with full access.
        return addHandle(id, KeyAccess::All);
    }

    void closeKey(KeyHandle key) override {
        // An unknown handle is ignored.
        m_failure = {};
        m_handles.erase(key.value);
    }

    std::optional<ValueInfo> queryValue(KeyHandle key, TextView name) override {
        if (refused(checkValueName(name))) return std::nullopt;
        const Value* value = find(key, name, KeyAccess::Read);
        if (value == nullptr) return std::nullopt;
        return ValueInfo{value->type, static_cast<std::uint32_t>(value->data.size())};
    }

    std::optional<ValueInfo> readValue(KeyHandle key, TextView name,
                                       std::span<std::byte> buffer) override {
        if (refused(checkValueName(name))) return std::nullopt;
        const Value* value = find(key, name, KeyAccess::Read);
        // A buffer smaller than the data fails without copying; queryValue gives the size needed
        // first.
        if (value == nullptr || value->data.size() > buffer.size()) return std::nullopt;
        if (!value->data.empty()) {
            std::memcpy(buffer.data(), value->data.data(), value->data.size());
        }
        return ValueInfo{value->type, static_cast<std::uint32_t>(value->data.size())};
    }

    bool setValue(KeyHandle key, TextView name, ValueType type,
                  std::span<const std::byte> data) override {
        if (refused(checkValueName(name))) return false;
        auto* values = valuesOf(key, KeyAccess::Write);
        if (values == nullptr) return false;
        (*values)[foldRegistryName(untilZero(name))] = Value{type, {data.begin(), data.end()}};
        return true;
    }

    bool deleteValue(KeyHandle key, TextView name) override {
        if (refused(checkValueName(name))) return false;
        auto* values = valuesOf(key, KeyAccess::Write);
        return values != nullptr && values->erase(foldRegistryName(untilZero(name))) > 0;
    }

    bool deleteKey(RegistryRoot root, TextView path) override {
        if (refused(checkKeyPath(path))) return false;
        const auto folded = foldedPath(path);
        // A root, the empty path, cannot be deleted.
        if (!folded || folded->empty()) return false;
        const auto found = m_index.find({root, *folded});
        // Only a key without subkeys goes, its values with it; handles still open on it then find
        // no values and fail.
        if (found == m_index.end() || hasChildren(root, *folded)) return false;
        m_values.erase(found->second);
        m_index.erase(found);
        return true;
    }

    StoreFailure lastFailure() const override { return m_failure; }

private:
    struct Value {
        ValueType type;
        std::vector<std::byte> data;
    };
    using Values = std::map<Text, Value>;
    struct Opened {
        std::int64_t id;
        KeyAccess access;
    };

    /// Starts a call: a name beyond the bounds fails it, as in every store.
    bool refused(NameProblem problem) {
        // Clearing first makes lastFailure describe this call alone; failures other than bad names
        // leave it empty.
        m_failure = {};
        if (problem == NameProblem::None) return false;
        m_failure = {StoreFailureKind::InvalidName, {}, std::string(describeNameProblem(problem))};
        return true;
    }

    static std::optional<Text> foldedPath(TextView path) {
        const auto names = splitKeyPath(untilZero(path));
        if (!names) return std::nullopt;
        return foldRegistryName(joinKeyPath(*names, names->size()));
    }

    std::int64_t keyId(RegistryRoot root, const Text& folded) {
        // A path not seen yet gets the next id and an empty value map beside it, so valuesOf finds
        // one for every key.
        const auto [entry, added] = m_index.try_emplace({root, folded}, m_nextId);
        if (added) m_values[m_nextId++];
        return entry->second;
    }

    bool hasChildren(RegistryRoot root, const Text& folded) const {
        // The trailing backslash keeps a sibling such as A\BC from counting as a child of A\B.
        const Text prefix = folded + '\\';
        for (const auto& [place, id] : m_index) {
            if (place.first == root && place.second.starts_with(prefix)) return true;
        }
        return false;
    }

    KeyHandle addHandle(std::int64_t id, KeyAccess access) {
        const KeyHandle handle{m_nextHandle++};
        m_handles.emplace(handle.value, Opened{id, access});
        return handle;
    }

    Values* valuesOf(KeyHandle key, KeyAccess needed) {
        const auto opened = m_handles.find(key.value);
        if (opened == m_handles.end()) return nullptr;
        const KeyAccess access = opened->second.access;
        // A handle opened without write access gets nullptr here, failing setValue and
        // deleteValue.
        if (needed == KeyAccess::Read ? !allowsRead(access) : !allowsWrite(access)) return nullptr;
        const auto values = m_values.find(opened->second.id);
        return values == m_values.end() ? nullptr : &values->second;
    }

    const Value* find(KeyHandle key, TextView name, KeyAccess needed) {
        auto* values = valuesOf(key, needed);
        if (values == nullptr) return nullptr;
        const auto value = values->find(foldRegistryName(untilZero(name)));
        return value == values->end() ? nullptr : &value->second;
    }

    std::map<std::pair<RegistryRoot, Text>, std::int64_t> m_index;
    std::map<std::int64_t, Values> m_values;
    std::map<std::uint64_t, Opened> m_handles;
    std::int64_t m_nextId = 1;
    // Handle numbers count up from 1 and are never reused, so a closed handle stays unknown.
    std::uint64_t m_nextHandle = 1;
    StoreFailure m_failure;
};

}  // namespace

// No config folder here; openSettingsStore ignores its path and returns a fresh empty store each
// time.
std::filesystem::path defaultConfigHome() { return {}; }

std::unique_ptr<SettingsStore> openSettingsStore(const std::filesystem::path&) {
    return std::make_unique<MemorySettingsStore>();
}

// The stores in memory load nothing.
std::unique_ptr<SettingsStoreHold> holdSettingsStores() { return std::make_unique<SettingsStoreHold>(); }

}  // namespace qv::platform
