#include "platform/reclaim_estimate.h"

// A platform that cannot page out other processes.

namespace qv::platform {
namespace {

class NullReclaimEstimator final : public ReclaimEstimator {
public:
    ReclaimEstimate estimate(std::uint32_t) override {
        return {.failure = {ProcessFailureKind::Unsupported, 0}};
    }
};

}  // namespace

std::unique_ptr<ReclaimEstimator> makeReclaimEstimator(ProcessLayerSetup) {
    return std::make_unique<NullReclaimEstimator>();
}

}  // namespace qv::platform
