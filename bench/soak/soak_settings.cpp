/*
 * Gives the soak a settings store whose writes fail at random. FlakySettingsStore wraps the
 * platform store and forwards reads and key closing unchanged. Before each create, set or delete
 * it draws a failure from the shared Chance, tallies it in FaultCounts and afterwards reports it
 * as a full disk. SoakSettings owns one such store through its Parts and sends the autostart
 * checkbox handling and a churn round through it, so the real registry helpers meet failing
 * writes.
 */
#include "soak_settings.h"

#include "registry/registry.h"
#include "platform/settings_store.h"
#include "ui/autostart.h"

namespace qv::soak {
namespace {

// The root number passed to the registry helpers for the churn values.
constexpr std::int32_t kChurnRoot = 3;
// Fallback for the number read, which a text value read as a number must return.
constexpr std::int32_t kNotANumber = -7;

/// The real settings store with writes that fail at random: creating a key,
/// setting, deleting a value or a key.
class FlakySettingsStore final : public platform::SettingsStore {
public:
    FlakySettingsStore(std::unique_ptr<platform::SettingsStore> store, Chance& chance, FaultCounts& faults)
        : m_store(std::move(store)), m_chance(chance), m_faults(faults) {}

    std::optional<platform::KeyHandle> openKey(platform::RegistryRoot root, TextView path,
                                               platform::KeyAccess access) override {
        return m_store->openKey(root, path, access);
    }
    std::optional<platform::KeyHandle> createKey(platform::RegistryRoot root, TextView path) override;
    void closeKey(platform::KeyHandle key) override { m_store->closeKey(key); }
    std::optional<platform::ValueInfo> queryValue(platform::KeyHandle key, TextView name) override {
        return m_store->queryValue(key, name);
    }
    std::optional<platform::ValueInfo> readValue(platform::KeyHandle key, TextView name,
                                                 std::span<std::byte> buffer) override {
        return m_store->readValue(key, name, buffer);
    }
    bool setValue(platform::KeyHandle key, TextView name, platform::ValueType type,
                  std::span<const std::byte> data) override;
    bool deleteValue(platform::KeyHandle key, TextView name) override;
    bool deleteKey(platform::RegistryRoot root, TextView path) override;
    /// An injected failure stands for a full disk.
    platform::StoreFailure lastFailure() const override {
        // The flag reflects only the latest write's draw, so reads after a failed write still
        // report the injected failure. Otherwise the wrapped store's own failure is passed on.
        if (m_injected) return {platform::StoreFailureKind::DiskFull, {}, "injected by the soak"};
        return m_store->lastFailure();
    }

    /// Probability of each write failing.
    double writeFailure = 0.25;
    // Lets settingsRound draw from the same seeded generator as the injected failures.
    Chance& chance() { return m_chance; }

private:
    bool writeFails();

    std::unique_ptr<platform::SettingsStore> m_store;
    Chance& m_chance;
    FaultCounts& m_faults;
    bool m_injected = false;
};

// Each write draws anew and overwrites m_injected, so a successful write clears an earlier
// injected failure.
bool FlakySettingsStore::writeFails() {
    m_injected = m_chance.happens(writeFailure);
    if (m_injected) ++m_faults.settingsWriteFailures;
    return m_injected;
}

std::optional<platform::KeyHandle> FlakySettingsStore::createKey(platform::RegistryRoot root, TextView path) {
    // A failed draw returns before the wrapped store is touched, so nothing is written.
    if (writeFails()) return std::nullopt;
    return m_store->createKey(root, path);
}

bool FlakySettingsStore::setValue(platform::KeyHandle key, TextView name, platform::ValueType type,
                                  std::span<const std::byte> data) {
    if (writeFails()) return false;
    return m_store->setValue(key, name, type, data);
}

bool FlakySettingsStore::deleteValue(platform::KeyHandle key, TextView name) {
    if (writeFails()) return false;
    return m_store->deleteValue(key, name);
}

bool FlakySettingsStore::deleteKey(platform::RegistryRoot root, TextView path) {
    if (writeFails()) return false;
    return m_store->deleteKey(root, path);
}

}  // namespace

// Holds the flaky store over the store opened for configHome, keeping FlakySettingsStore inside
// this file's unnamed namespace.
struct SoakSettings::Parts {
    Parts(const std::filesystem::path& configHome, Chance& chance, FaultCounts& faults)
        : store(platform::openSettingsStore(configHome), chance, faults) {}
    FlakySettingsStore store;
};

SoakSettings::SoakSettings(const std::filesystem::path& configHome, Chance& chance, FaultCounts& faults)
    : m_parts(std::make_unique<Parts>(configHome, chance, faults)) {}

SoakSettings::~SoakSettings() = default;

void SoakSettings::setAutostartBox(CheckControl& box) { SetAutostartBox(m_parts->store, box); }

void SoakSettings::onAutostartClicked(platform::Shell& shell, CheckControl& box, TextView executable) {
    OnAutostartClicked(m_parts->store, shell, box, executable);
}

// Checks the autostart entry through the same flaky store. Reads are never failed, so the answer
// reflects what was actually stored.
bool SoakSettings::autostartStored() {
    return RegistryValueExists(m_parts->store, kAutostartRoot, kAutostartPath);
}

// One churn round on one of ten value names, chosen at random. It returns a sentence for each rule
// broken, and an empty list means all held.
std::vector<std::string> SoakSettings::settingsRound(TextView data) {
    auto& store = m_parts->store;
    std::vector<std::string> denied;
    const Text path = "software\\Quorvel1.0\\soak\\value" + std::to_string(store.chance().between(0, 9));
    const bool written = WriteRegistryText(store, kChurnRoot, path, data);
    const bool exists = RegistryValueExists(store, kChurnRoot, path);
    // A write may be refused by injection, so a missing value counts only when the write reported
    // success.
    if (written && !exists) denied.push_back("a written value is missing: " + path);
    // The stored value is text, so reading it as a number must give back the fallback.
    if (exists && ReadRegistryNumber(store, kChurnRoot, path, kNotANumber) != kNotANumber)
        denied.push_back("a text value read as a number: " + path);
    // Half of the rounds stop here, and the others also delete the value and check that it is
    // gone.
    if (!store.chance().happens(0.5)) return denied;
    const bool deleted = DeleteRegistryItem(store, kChurnRoot, path);
    // Only a delete that reported success is checked for a value left behind.
    if (deleted && RegistryValueExists(store, kChurnRoot, path))
        denied.push_back("a deleted value is still there: " + path);
    return denied;
}

}  // namespace qv::soak
