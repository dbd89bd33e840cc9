#pragma once

#include "core/text.h"
#include "platform/settings_store.h"
#include "platform/shell.h"
#include "core/controls.h"

// The autostart check box: its state is the presence of the program's value
// under the machine's Run key, and nothing else.

namespace qv {

inline constexpr std::int32_t kAutostartRoot = 4;
/// Where a user who may not write the machine's Run key registers instead.
inline constexpr std::int32_t kUserAutostartRoot = 3;
inline constexpr TextView kAutostartPath =
    "software\\microsoft\\windows\\CurrentVersion\\Run\\Quorvel1.0";

/// Start-up step: the box is checked exactly when the value exists, under
/// the machine's Run key or the user's. Writing Checked raises no click, so
/// nothing is shown.
void SetAutostartBox(platform::SettingsStore& store, CheckControl& box);

/// The box's click handler (the box has already changed). Checked writes the
/// executable's full path under the machine's Run key, or under the user's
/// where the machine's is refused (a standard user on Windows); cleared
/// deletes the value from both; either way a box captioned "信息：" tells
/// the outcome. When the store refuses, the box says so and the check box
/// goes back to what the store really holds.
void OnAutostartClicked(platform::SettingsStore& store, platform::Shell& shell, CheckControl& box,
                        TextView executablePath);

}  // namespace qv
