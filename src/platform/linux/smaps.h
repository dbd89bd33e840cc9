#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "helper/pageout/pageout_walk.h"
#include "platform/process_info.h"
#include "platform/processes.h"

// /proc/<pid>/smaps and what MADV_PAGEOUT would take of each mapping out of
// the process's resident set. Pure: the file rule and the shared-memory test
// come in as functions.
//
// The kernel takes only pages that this one process maps (a page shared with
// another process stays). It unmaps the pages of files and of shared memory
// whether or not it can free them (a dirty file page stays cached until it
// is written; shared memory stays without swap), but it leaves anonymous
// pages mapped unless swap takes them.

namespace qv::platform::kernel {

/// One mapping of an smaps text: its maps line and the figures under it, in kB.
struct SmapsEntry {
    pageout::Mapping mapping;  // its path is a view into the text
    std::uint64_t rssKb = 0;
    std::uint64_t privateCleanKb = 0;
    std::uint64_t privateDirtyKb = 0;
    std::uint64_t anonymousKb = 0;
};

std::vector<SmapsEntry> parseSmaps(std::string_view text);

/// Whether swap takes anonymous pages.
enum class SwapRoom { None, Available };

struct EstimateRules {
    SwapRoom swap = SwapRoom::None;
    std::function<pageout::FileVerdict(const pageout::Mapping&)> fileVerdict;
    std::function<bool(const pageout::Mapping&)> isSharedMemory;
};

struct SmapsEstimate {
    ResidentKinds leaving;
    KeptPages kept;
};

SmapsEstimate estimateLeaving(const std::vector<SmapsEntry>& entries, const EstimateRules& rules);

}  // namespace qv::platform::kernel
