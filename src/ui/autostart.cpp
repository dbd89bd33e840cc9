/*
 * Keeps the autostart check box in step with the program's Run value, which may sit under root 4
 * or root 3. The box shows whether the value exists under either. A click writes or deletes the
 * value, puts the box back when the store refuses, and reports the outcome in a message box.
 */
#include "ui/autostart.h"

#include "registry/registry.h"
#include "core/texts.h"

namespace qv {
namespace {

bool autostartPresent(platform::SettingsStore& store) {
    return RegistryValueExists(store, kAutostartRoot, kAutostartPath) ||
           RegistryValueExists(store, kUserAutostartRoot, kAutostartPath);
}

// The || short-circuits, so the root-3 write is tried only when the root-4 write fails.
bool setAutostart(platform::SettingsStore& store, TextView executablePath) {
    return WriteRegistryText(store, kAutostartRoot, kAutostartPath, executablePath) ||
           WriteRegistryText(store, kUserAutostartRoot, kAutostartPath, executablePath);
}

/// A delete that found nothing still leaves autostart off, which is what the
/// user asked for; only a value that is still there is a failure.
bool clearAutostart(platform::SettingsStore& store) {
    // Both deletes run whatever they return. Success is judged only by the presence check
    // afterwards.
    DeleteRegistryItem(store, kAutostartRoot, kAutostartPath);
    DeleteRegistryItem(store, kUserAutostartRoot, kAutostartPath);
    return !autostartPresent(store);
}

}  // namespace

void SetAutostartBox(platform::SettingsStore& store, CheckControl& box) {
    box.setChecked(autostartPresent(store));
}

void OnAutostartClicked(platform::SettingsStore& store, platform::Shell& shell, CheckControl& box,
                        TextView executablePath) {
    const bool wanted = box.checked();
    const bool done = wanted ? setAutostart(store, executablePath) : clearAutostart(store);
    // Example: clearing while a root-4 value cannot be deleted leaves the value present. done is
    // then false, the box is checked again, and the clear-failed text is shown.
    if (!done) box.setChecked(autostartPresent(store));
    const TextView message = wanted ? (done ? texts::kAutostartSet : texts::kAutostartSetFailed)
                                    : (done ? texts::kAutostartCleared
                                            : texts::kAutostartClearFailed);
    shell.showMessageBox(Text(message), Text(texts::kMessageCaption));
}

}  // namespace qv
