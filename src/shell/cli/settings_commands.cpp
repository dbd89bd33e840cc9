/*
 * Runs quorvelctl's reg and autostart commands against the settings store under the default config
 * home. runReg turns the root into a number, converts the UTF-8 path to GBK and checks it against
 * the store's name bounds before opening the store. Mistakes in the command return 2 without
 * touching the store, and failed store calls return 1. Store calls signal failure with empty
 * results, and failed() reads the store's lastFailure to decide whether it must print a line
 * itself. runAutostart drives the window's own check-box click handler on a plain check box, so
 * the command takes the same path a click in the window would.
 */
#include "shell/cli/settings_commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "shell/cli/terminal_shell.h"
#include "core/registry_names.h"
#include "registry/registry.h"
#include "platform/codec.h"
#include "shell/cli/terminal.h"
#include "platform/settings_store.h"
#include "ui/autostart.h"
#include "ui/plain_controls.h"

namespace qv::cli {
namespace {

// These are the exit codes: 0 for success, 1 when the store refused or found nothing, 2 for a
// malformed command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

using platform::ValueType;

std::unique_ptr<platform::SettingsStore> openStore() {
    return platform::openSettingsStore(platform::defaultConfigHome());
}

std::string typeName(ValueType type) {
    switch (type) {
        case ValueType::Sz: return "REG_SZ";
        case ValueType::ExpandSz: return "REG_EXPAND_SZ";
        case ValueType::Binary: return "REG_BINARY";
        case ValueType::Dword: return "REG_DWORD";
        case ValueType::MultiSz: return "REG_MULTI_SZ";
        case ValueType::Qword: return "REG_QWORD";
        // A type outside the six known ones is shown by its number, for example "type 11".
        default: return "type " + std::to_string(static_cast<std::uint32_t>(type));
    }
}

/// A value as a line shows it: a number, a text, or its bytes in hex.
std::string describe(ValueType type, const std::vector<std::byte>& data) {
    // A DWORD is shown as a number only when it is exactly 4 bytes, read in host order and treated
    // as signed, so ff ff ff ff prints -1. A DWORD of any other length falls through to hex.
    if (type == ValueType::Dword && data.size() == 4) {
        std::int32_t number = 0;
        std::memcpy(&number, data.data(), 4);
        return std::to_string(number);
    }
    if (type == ValueType::Sz || type == ValueType::ExpandSz) {
        std::string text(reinterpret_cast<const char*>(data.data()), data.size());
        // The text is cut at the first NUL, so a stored terminator and anything after it are not
        // printed.
        if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        return platform::gbkToUtf8(text);
    }
    // Every other value prints as space-separated hex, for example "01 0a ff"; an empty value
    // prints nothing.
    std::string hex;
    // Each buffer holds two hex digits and the terminating NUL.
    char byte[4];
    for (std::byte b : data) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(b));
        if (!hex.empty()) hex += ' ';
        hex += byte;
    }
    return hex;
}

struct ReadValue {
    ValueType type;
    std::vector<std::byte> data;
};

std::optional<ReadValue> readValue(platform::SettingsStore& store, platform::KeyHandle key,
                                   TextView name) {
    const auto info = store.queryValue(key, name);
    if (!info) return std::nullopt;
    // The buffer takes the size the query reported. After the read it shrinks to the size actually
    // returned.
    std::vector<std::byte> data(info->size);
    const auto read = store.readValue(key, name, data);
    if (!read) return std::nullopt;
    data.resize(read->size);
    return ReadValue{read->type, std::move(data)};
}

/// The exit code of a store call that failed. The store has said why in
/// its own line when its file failed; otherwise the call found nothing, and
/// `nothing` says so.
int failed(const platform::SettingsStore& store, const char* nothing) {
    const platform::StoreFailure failure = store.lastFailure();
    // A kind of None means the call simply found nothing, so `nothing` is printed. InvalidName
    // prints the store's own detail. Any other kind prints nothing here, because the store has
    // already reported it.
    if (failure.kind == platform::StoreFailureKind::None) {
        err(std::string("quorvelctl: ") + nothing + "\n");
    } else if (failure.kind == platform::StoreFailureKind::InvalidName) {
        err("quorvelctl: " + failure.detail + "\n");
    }
    return kExitFailed;
}

int get(platform::SettingsStore& store, std::int32_t root, const Text& path) {
    const RegistryPath split = SplitRegistryPath(path);
    const auto key = store.openKey(RegistryRootFromNumber(root), split.keyPath,
                                   platform::KeyAccess::Read);
    if (!key) return failed(store, "no such key");
    const auto value = readValue(store, *key, split.valueName);
    // The exit code is settled before closeKey runs, while the store's last failure still belongs
    // to the read.
    const int valueFailed = value ? kExitOk : failed(store, "no such value");
    store.closeKey(*key);
    if (!value) return valueFailed;
    out(typeName(value->type) + " " + describe(value->type, value->data) + "\n");
    return kExitOk;
}

// Numbers go in as REG_DWORD: the four operations write only texts, and the
// skin settings are numbers.
bool setNumber(platform::SettingsStore& store, std::int32_t root, const Text& path,
               std::int32_t number) {
    const RegistryPath split = SplitRegistryPath(path);
    const auto key = store.createKey(RegistryRootFromNumber(root), split.keyPath);
    if (!key) return false;
    std::byte data[4];
    // The number's four bytes are copied in host order, the same way describe reads them back.
    std::memcpy(data, &number, 4);
    const bool set = store.setValue(*key, split.valueName, ValueType::Dword, data);
    store.closeKey(*key);
    return set;
}

int list(platform::SettingsStore& store, std::int32_t root, const Text& path) {
    const auto key = store.openKey(RegistryRootFromNumber(root), path, platform::KeyAccess::Read);
    if (!key) return failed(store, "no such key");
    // The listing goes on through failures, printing what it can. `complete` becomes false, and
    // the exit code 1, if any subkey, value-name or value read reported a failure.
    const auto broken = [&store] { return store.lastFailure().kind != platform::StoreFailureKind::None; };
    bool complete = true;
    for (const Text& name : store.subkeyNames(*key)) {
        out(platform::gbkToUtf8(name) + "\\\n");
    }
    complete = complete && !broken();
    const auto names = store.valueNames(*key);
    complete = complete && !broken();
    for (const Text& name : names) {
        const auto value = readValue(store, *key, name);
        complete = complete && !broken();
        // A value that cannot be read is left out of the listing.
        if (!value) continue;
        out(platform::gbkToUtf8(name) + " " + typeName(value->type) + " " + describe(value->type, value->data) +
            "\n");
    }
    store.closeKey(*key);
    return complete ? kExitOk : kExitFailed;
}

/// One line and false when `path` goes beyond the store's bounds: a key
/// path for a listing, else a key path and a value name.
bool withinBounds(const Text& path, RegCommand::Action action) {
    NameProblem problem = NameProblem::None;
    // A listing's whole path is a key path. The other actions split it into a key path and a value
    // name and check both parts.
    if (action == RegCommand::Action::List) {
        problem = checkKeyPath(path);
    } else {
        const RegistryPath split = SplitRegistryPath(path);
        problem = checkKeyPath(split.keyPath);
        if (problem == NameProblem::None) problem = checkValueName(split.valueName);
    }
    if (problem == NameProblem::None) return true;
    err("quorvelctl: PATH: " + std::string(describeNameProblem(problem)) + "\n");
    return false;
}

int set(platform::SettingsStore& store, std::int32_t root, const Text& path, const RegCommand& command) {
    if (command.dword) {
        const auto number = static_cast<std::int32_t>(*command.dword);
        return setNumber(store, root, path, number) ? kExitOk : failed(store, "the value was not written");
    }
    // Without --dword the --sz text is stored, with an empty text used when none was given. Text
    // that cannot become GBK is a usage error, exit 2.
    const auto text = storedText(command.text.value_or(""), "--sz");
    if (!text) return kExitUsage;
    return WriteRegistryText(store, root, path, *text) ? kExitOk : failed(store, "the value was not written");
}

}  // namespace

std::optional<std::int32_t> parseRoot(const std::string& text) {
    static const std::pair<const char*, std::int32_t> kNames[] = {
        {"1", 1}, {"HKCR", 1}, {"HKEY_CLASSES_ROOT", 1},   {"2", 2}, {"HKCC", 2},
        {"HKEY_CURRENT_CONFIG", 2}, {"3", 3}, {"HKCU", 3}, {"HKEY_CURRENT_USER", 3},
        {"4", 4}, {"HKLM", 4}, {"HKEY_LOCAL_MACHINE", 4}, {"5", 5}, {"HKU", 5},
        {"HKEY_USERS", 5},
    };
    std::string upper = text;
    // The input is upper-cased first, so "hkcu" and "Hkcu" both match. Going through unsigned char
    // keeps bytes above 127 valid for toupper.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [name, number] : kNames) {
        if (upper == name) return number;
    }
    return std::nullopt;
}

std::optional<Text> storedText(const std::string& utf8, const char* what) {
    // The conversion must be exact. The text is refused rather than stored with any character
    // replaced.
    if (auto gbk = platform::utf8ToGbkExactly(utf8)) return gbk;
    err(std::string("quorvelctl: ") + what +
        " holds bytes that are not UTF-8 or characters that GBK lacks; the settings store keeps GBK texts and "
        "refuses rather than replaces them\n");
    return std::nullopt;
}

int runReg(const RegCommand& command) {
    const auto root = parseRoot(command.root);
    if (!root) {
        err("quorvelctl: unknown root '" + command.root + "' (1..5, HKCR, HKCC, HKCU, HKLM, HKU)\n");
        return kExitUsage;
    }
    const auto path = storedText(command.path, "PATH");
    // The root, the encoding and the bounds are all checked before the store is opened.
    if (!path || !withinBounds(*path, command.action)) return kExitUsage;
    auto store = openStore();
    switch (command.action) {
        case RegCommand::Action::Get: return get(*store, *root, *path);
        case RegCommand::Action::List: return list(*store, *root, *path);
        case RegCommand::Action::Delete:
            return DeleteRegistryItem(*store, *root, *path) ? kExitOk : failed(*store, "no such value or key");
        case RegCommand::Action::Set: return set(*store, *root, *path, command);
    }
    // This line is reached only by an Action value outside the four listed cases.
    return kExitUsage;
}

int runAutostart(AutostartAction action, const Text& program) {
    auto store = openStore();
    PlainCheck box;
    // The box starts from the store's current autostart state, which is what Status prints.
    SetAutostartBox(*store, box);
    if (action == AutostartAction::Status) {
        out(box.checked() ? "on\n" : "off\n");
        return kExitOk;
    }
    // The check box's own click handler, with the box clicked to the state
    // asked for; it reports through the terminal and puts the box back to
    // the store's real state when the store refuses.
    const bool wanted = action == AutostartAction::On;
    // The box is set to the wanted state before the handler runs, just as a click changes it
    // first.
    box.setChecked(wanted);
    TerminalShell shell;
    OnAutostartClicked(*store, shell, box, program);
    // On refusal the handler resets the box to the store's real state, so a box that differs from
    // `wanted` means the change failed.
    return box.checked() == wanted ? kExitOk : kExitFailed;
}

}  // namespace qv::cli
