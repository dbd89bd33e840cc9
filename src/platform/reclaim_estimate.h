#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/process_info.h"
#include "platform/processes.h"

// What a pass could take from one process, worked out without taking
// anything: the dry run. The estimate applies the rules the system applies to
// a real pass, with the rights a real pass would have.

namespace qv::platform {

struct ReclaimEstimate {
    /// Why a pass could not touch the process; kind None when it could.
    ProcessFailure failure;
    /// What would leave, by kind; empty where the system does not split
    /// memory by kind (see totalKb).
    std::optional<ResidentKinds> byKind;
    std::uint64_t totalKb = 0;
    /// The file mappings whose pages the pass's rights would keep.
    KeptPages kept;
};

class ReclaimEstimator {
public:
    virtual ~ReclaimEstimator() = default;
    virtual ReclaimEstimate estimate(std::uint32_t pid) = 0;
};

/// An estimator with the rights of a process layer made with `setup` (on
/// Linux: the page-out helper's, where that layer would use it).
std::unique_ptr<ReclaimEstimator> makeReclaimEstimator(ProcessLayerSetup setup = {});

}  // namespace qv::platform
