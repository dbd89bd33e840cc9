#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimize/pass_account.h"
#include "shell/cli/pass_runner.h"

// The account of a pass as the report gives it: JSON is its one form, the
// text is printed from it.

namespace qv::cli {

/// The status line, each process with what left of it by kind (or in a dry
/// run, what would), the totals, MemAvailable before and after, the swap,
/// and the notes that explain the figures.
nlohmann::ordered_json passReport(const PassRecord& record);

/// What the running figures take of a pass.
PassSummary summarise(const PassRecord& record);

/// All that left the processes the pass visited, in bytes: what the brake
/// weighs the refaults against.
std::uint64_t removedBytes(const PassRecord& record);

/// What a reader needs to know to read the figures right: anonymous memory
/// cannot leave without swap, a system without kinds.
std::vector<std::string> passNotes(const PassRecord& record);

/// The note on anonymous memory for a system without swap.
extern const std::string_view kNoSwapNote;

}  // namespace qv::cli
