/*
 * The settings store is RegistryStore, which passes each call to the wide registry functions
 * through an HKEY carried in KeyHandle's 64-bit value. Text values are converted on the way in
 * (wideData) and on the way out (readForCaller), so every size a caller sees is a GBK byte count.
 * openKey, createKey, setValue and deleteKey keep their failure for lastFailure and print it
 * through report. The query, read, value-delete and listing calls keep nothing. No file lies
 * behind the store, so the config home is empty, the store's path is ignored and the hold does
 * nothing.
 */
#include "platform/settings_store.h"

#include <cstring>
#include <vector>

#include "platform/codec.h"
#include "platform/console.h"
#include "platform/win32/registry_keys.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// The settings store on Windows is the registry itself. Names and texts
// cross as UTF-16 (code page 936 named explicitly, so that "皮肤模块" is the
// same key on a Windows of any language); the store's callers see texts as
// GBK bytes with their zero byte, as everywhere else.

namespace qv::platform {
namespace {

using win32::registryName;
using win32::rootKey;

// Both directions go through ULONG_PTR, so an HKEY of either word size survives the trip through
// the 64-bit value unchanged.
HKEY hkeyOf(KeyHandle key) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(key.value)); }
KeyHandle handleOf(HKEY key) { return KeyHandle{static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(key))}; }

// A value outside the three named accesses falls back to read-only rights.
REGSAM rightsFor(KeyAccess access) {
    switch (access) {
        case KeyAccess::Read: return KEY_READ;
        case KeyAccess::Write: return KEY_WRITE;
        case KeyAccess::All: return KEY_READ | KEY_WRITE;
    }
    return KEY_READ;
}

// These three are stored as UTF-16. REG_MULTI_SZ converts whole, so each string and its zero
// separators cross together.
bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

/// A text value's data as the store's callers see it: GBK with the zero
/// byte(s) the wide data carried. None when it is not GBK.
std::optional<std::vector<std::byte>> gbkData(const std::vector<std::byte>& wideData) {
    // An odd trailing byte is dropped by the division: 7 bytes give 3 characters.
    std::wstring wide(wideData.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), wideData.data(), wide.size() * sizeof(wchar_t));
    const auto gbk = win32::wideToGbk(wide);
    if (!gbk) return std::nullopt;
    std::vector<std::byte> data(gbk->size());
    std::memcpy(data.data(), gbk->data(), gbk->size());
    return data;
}

/// The wide form of a text value's GBK data, its zero bytes kept.
std::optional<std::vector<std::byte>> wideData(std::span<const std::byte> gbk) {
    // The view is given its size, so zero bytes inside the data are converted rather than ending
    // the text.
    const auto wide = win32::gbkToWide(TextView(reinterpret_cast<const char*>(gbk.data()), gbk.size()));
    if (!wide) return std::nullopt;
    std::vector<std::byte> data(wide->size() * sizeof(wchar_t));
    std::memcpy(data.data(), wide->data(), data.size());
    return data;
}

/// A value read whole, as the system keeps it.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<std::byte> data;
};

// The first call learns the type and size, and the second reads into a buffer of that size. If the
// value grew in between, the read reports ERROR_MORE_DATA and the pair is repeated, at most four
// times, after which the read gives none.
std::optional<RawValue> readRaw(HKEY key, const std::wstring& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the two calls
        RawValue value;
        DWORD size = 0;
        if (::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        value.data.resize(size);
        const LONG read = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type,
                                             reinterpret_cast<BYTE*>(value.data.data()), &size);
        if (read == ERROR_MORE_DATA) continue;
        if (read != ERROR_SUCCESS) return std::nullopt;
        // A value that shrank between the two calls is cut to what the second call wrote.
        value.data.resize(size);
        return value;
    }
    return std::nullopt;
}

/// A value as the store's callers see it: texts in GBK.
std::optional<RawValue> readForCaller(HKEY key, const std::wstring& name) {
    // Values that are not text pass through as stored. A text that does not convert to GBK makes
    // the whole read none.
    auto value = readRaw(key, name);
    if (!value || !isText(value->type)) return value;
    auto gbk = gbkData(value->data);
    if (!gbk) return std::nullopt;
    value->data = std::move(*gbk);
    return value;
}

// Names that do not convert to GBK are left out, so the list can be shorter than the key's own
// count.
std::vector<Text> gbkNames(const std::vector<std::wstring>& names) {
    std::vector<Text> converted;
    for (const auto& name : names) {
        if (auto gbk = win32::wideToGbk(name)) converted.push_back(std::move(*gbk));
    }
    return converted;
}

// Used only in messages; the fallback matches rootKey's.
const char* rootName(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case RegistryRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG";
        case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case RegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::Users: return "HKEY_USERS";
    }
    return "HKEY_CURRENT_USER";
}

// Whether the failed call meant to change the registry: it decides between ReadOnly and CannotOpen
// for a denied call.
enum class Change { No, Yes };

/// What a registry call's result says, in the store's terms: a key or value
/// that is not there is no failure.
StoreFailure failureOf(LONG result, Change change, std::string where) {
    // A missing key or value gives no failure, yet record still returns false for it: openKey of a
    // missing key gives none while lastFailure stays None.
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return {};
    StoreFailure failure{.file = std::move(where), .detail = win32::systemErrorText(static_cast<std::uint32_t>(result))};
    if (result == ERROR_ACCESS_DENIED) {
        failure.kind = change == Change::Yes ? StoreFailureKind::ReadOnly : StoreFailureKind::CannotOpen;
    } else if (result == ERROR_BADDB || result == ERROR_BADKEY || result == ERROR_REGISTRY_CORRUPT) {
        failure.kind = StoreFailureKind::Corrupt;
    } else {
        failure.kind = StoreFailureKind::Other;
    }
    return failure;
}

/// One line on standard error for each failure, as the program's other
/// stores tell theirs; the same failure twice in a row is told once.
void report(const StoreFailure& failure, Change change) {
    // Shared by every store in the process, so the repeat check spans all of them.
    static std::string lastLine;
    // A call with no failure returns before the check, so it does not reset it: failure A, a
    // success, then A again prints A only once.
    if (failure.kind == StoreFailureKind::None) return;
    const std::string line = std::string(change == Change::Yes ? "cannot change" : "cannot read") +
                             " the registry key " + failure.file + ": " + failure.detail + "\n";
    if (line == lastLine) return;
    lastLine = line;
    writeConsole(ConsoleStream::Error, line);
}

class RegistryStore final : public SettingsStore {
public:
    // An unconvertible path sets InvalidName and returns before any registry call.
    std::optional<KeyHandle> openKey(RegistryRoot root, TextView path, KeyAccess access) override {
        const auto wide = nameOrFailure(path);
        if (!wide) return std::nullopt;
        HKEY key = nullptr;
        const LONG result = ::RegOpenKeyExW(rootKey(root), wide->c_str(), 0, rightsFor(access), &key);
        // A denied open counts as ReadOnly when allowsWrite is true for the access, and as
        // CannotOpen otherwise.
        const Change change = allowsWrite(access) ? Change::Yes : Change::No;
        if (!record(result, change, where(root, path))) return std::nullopt;
        return handleOf(key);
    }

    // Opens the key if it exists and makes it (and any missing keys above it) otherwise, always
    // with read and write rights, kept across restarts.
    std::optional<KeyHandle> createKey(RegistryRoot root, TextView path) override {
        const auto wide = nameOrFailure(path);
        if (!wide) return std::nullopt;
        HKEY key = nullptr;
        const LONG result = ::RegCreateKeyExW(rootKey(root), wide->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
        if (!record(result, Change::Yes, where(root, path))) return std::nullopt;
        return handleOf(key);
    }

    // The close's result is not checked.
    void closeKey(KeyHandle key) override { ::RegCloseKey(hkeyOf(key)); }

    // Failures here are not recorded, so lastFailure keeps what an earlier call left.
    std::optional<ValueInfo> queryValue(KeyHandle key, TextView name) override {
        const auto wide = registryName(name);
        if (!wide) return std::nullopt;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (::RegQueryValueExW(hkeyOf(key), wide->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The system's type number is handed over unchanged as the store's ValueType; setValue
        // casts it back the same way.
        if (!isText(type)) return ValueInfo{static_cast<ValueType>(type), size};
        // A text's size as the callers count it: its GBK bytes.
        const auto value = readForCaller(hkeyOf(key), *wide);
        // A text that does not convert reports its UTF-16 size instead, which readValue will then
        // refuse.
        if (!value) return ValueInfo{static_cast<ValueType>(type), size};
        return ValueInfo{static_cast<ValueType>(type), static_cast<std::uint32_t>(value->data.size())};
    }

    std::optional<ValueInfo> readValue(KeyHandle key, TextView name, std::span<std::byte> buffer) override {
        const auto wide = registryName(name);
        if (!wide) return std::nullopt;
        const auto value = readForCaller(hkeyOf(key), *wide);
        // A buffer too small for the whole value gets nothing copied; queryValue gives the size
        // needed.
        if (!value || value->data.size() > buffer.size()) return std::nullopt;
        std::memcpy(buffer.data(), value->data.data(), value->data.size());
        return ValueInfo{static_cast<ValueType>(value->type), static_cast<std::uint32_t>(value->data.size())};
    }

    // Text data is converted byte for byte, so the caller's zero byte becomes the stored zero
    // character. Other data is stored exactly as given.
    bool setValue(KeyHandle key, TextView name, ValueType type, std::span<const std::byte> data) override {
        const auto wide = nameOrFailure(name);
        if (!wide) return false;
        const DWORD systemType = static_cast<DWORD>(type);
        std::vector<std::byte> stored(data.begin(), data.end());
        if (isText(systemType)) {
            auto converted = wideData(data);
            if (!converted) {  // a text that is not GBK is refused, never replaced
                m_failure = {.kind = StoreFailureKind::InvalidName, .detail = "the text is not GBK"};
                return false;
            }
            stored = std::move(*converted);
        }
        const LONG result = ::RegSetValueExW(hkeyOf(key), wide->c_str(), 0, systemType,
                                             reinterpret_cast<const BYTE*>(stored.data()),
                                             static_cast<DWORD>(stored.size()));
        // The handle carries no path, so the failure names no key.
        return record(result, Change::Yes, "(a key opened before)");
    }

    // A missing value and a failure both give false here, and neither changes lastFailure.
    bool deleteValue(KeyHandle key, TextView name) override {
        const auto wide = registryName(name);
        return wide && ::RegDeleteValueW(hkeyOf(key), wide->c_str()) == ERROR_SUCCESS;
    }

    bool deleteKey(RegistryRoot root, TextView path) override {
        const auto wide = nameOrFailure(path);
        // An empty path would name the root itself.
        if (!wide || wide->empty()) return false;  // never a root
        const LONG result = ::RegDeleteKeyW(rootKey(root), wide->c_str());
        // A key that still has keys under it stays: that is the call's rule,
        // not a failure of the store.
        if (result == ERROR_ACCESS_DENIED && hasSubkeys(root, *wide)) return false;
        // A missing key gives false with no failure recorded. A denied delete of a key with
        // subkeys returns above, leaving lastFailure at None from nameOrFailure.
        return record(result, Change::Yes, where(root, path)) && result == ERROR_SUCCESS;
    }

    std::vector<Text> valueNames(KeyHandle key) override {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            // 16384 wide characters hold the longest value name the registry allows, plus its
            // zero.
            wchar_t name[16384];
            DWORD length = static_cast<DWORD>(std::size(name));
            // Any result other than success ends the listing, so a failed read returns the names
            // found so far.
            if (::RegEnumValueW(hkeyOf(key), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return gbkNames(names);
    }

    std::vector<Text> subkeyNames(KeyHandle key) override {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            // 256 wide characters hold the longest key name the registry allows, plus its zero.
            wchar_t name[256];
            DWORD length = static_cast<DWORD>(std::size(name));
            if (::RegEnumKeyExW(hkeyOf(key), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return gbkNames(names);
    }

    StoreFailure lastFailure() const override { return m_failure; }

private:
    /// Keeps the call's failure (or none) and tells it; true on success.
    bool record(LONG result, Change change, std::string place) {
        m_failure = failureOf(result, change, std::move(place));
        report(m_failure, change);
        return result == ERROR_SUCCESS;
    }

    std::optional<std::wstring> nameOrFailure(TextView gbk) {
        // Each call that goes through here clears the previous failure when the name converts.
        auto wide = registryName(gbk);
        m_failure = wide ? StoreFailure{}
                         : StoreFailure{.kind = StoreFailureKind::InvalidName, .detail = "the name is not GBK"};
        return wide;
    }

    // For example, CurrentUser with the path Software\X gives HKEY_CURRENT_USER\Software\X, with
    // the path shown in UTF-8.
    static std::string where(RegistryRoot root, TextView path) {
        std::string place = rootName(root);
        if (!path.empty()) place += "\\" + gbkToUtf8(path);
        return place;
    }

    static bool hasSubkeys(RegistryRoot root, const std::wstring& path) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(rootKey(root), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        // If the count query fails, the count stays 0 and the key reads as having no subkeys.
        DWORD subkeys = 0;
        ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
        ::RegCloseKey(key);
        return subkeys > 0;
    }

    StoreFailure m_failure;
};

// Nothing needs holding: the registry does its own locking.
class NoHold final : public SettingsStoreHold {};

}  // namespace

std::filesystem::path defaultConfigHome() { return {}; }

std::unique_ptr<SettingsStore> openSettingsStore(const std::filesystem::path&) {
    return std::make_unique<RegistryStore>();
}

std::unique_ptr<SettingsStoreHold> holdSettingsStores() { return std::make_unique<NoHold>(); }

}  // namespace qv::platform
