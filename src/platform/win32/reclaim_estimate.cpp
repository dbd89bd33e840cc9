#include "platform/reclaim_estimate.h"

#include "platform/win32/windows_api.h"

// The dry run on Windows: a trim empties the whole working set of a process
// the caller may set quotas on, so the estimate is the working set; Windows
// does not split it by kind.

namespace qv::platform {
namespace {

ProcessFailure failureOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED: return {ProcessFailureKind::NoPermission, error};
        case ERROR_INVALID_PARAMETER: return {ProcessFailureKind::Gone, error};
        default: return {ProcessFailureKind::Other, error};
    }
}

class WindowsReclaimEstimator final : public ReclaimEstimator {
public:
    ReclaimEstimate estimate(std::uint32_t pid) override {
        // The rights SetProcessWorkingSetSize needs.
        const HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_QUERY_INFORMATION, FALSE, pid);
        if (!process) return {.failure = failureOf(::GetLastError())};
        ::CloseHandle(process);
        const auto sample = sampleProcess(pid);
        if (!sample) return {.failure = failureOf(ERROR_INVALID_PARAMETER)};
        return {.failure = {}, .byKind = std::nullopt, .totalKb = sample->residentKb, .kept = {}};
    }
};

}  // namespace

std::unique_ptr<ReclaimEstimator> makeReclaimEstimator(ProcessLayerSetup) {
    return std::make_unique<WindowsReclaimEstimator>();
}

}  // namespace qv::platform
