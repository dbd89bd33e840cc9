#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "monitor/metrics_text.h"

// The optimiser's figures as metric families: the six dashboard figures
// (processor and memory load as ratios, memory in bytes), and the running
// figures of the passes (counters, which only grow while it watches). A
// figure the system does not give is left out rather than written as 0.

namespace qv::metrics {

/// The dashboard as it shows: percentages, and megabytes (2^20 bytes).
struct DashboardFigures {
    std::optional<double> processorPercent;
    std::optional<double> memoryLoadPercent;
    std::optional<double> totalPhysicalMb;
    std::optional<double> usedPhysicalMb;
    std::optional<double> totalVirtualMb;
    std::optional<double> usedVirtualMb;
};

struct OptimiserFigures {
    std::uint64_t passes = 0;
    std::uint64_t passesSkippedByBrake = 0;
    std::uint64_t refusedProcesses = 0;
    std::uint64_t removedBytes = 0;
    /// Empty where the system does not split memory by kind.
    struct ByKind {
        std::uint64_t fileBytes = 0;
        std::uint64_t anonymousBytes = 0;
        std::uint64_t sharedMemoryBytes = 0;
    };
    std::optional<ByKind> removedByKind;
    /// Empty where the system counts no refaults.
    std::optional<std::uint64_t> cameBackBytes;
    std::optional<std::int64_t> lastMemAvailableChangeBytes;
    std::optional<bool> swapPresent;
    std::optional<double> pressureSomeAvg10Percent;
};

std::vector<Family> optimiserFamilies(const DashboardFigures& dashboard, const OptimiserFigures& optimiser);

}  // namespace qv::metrics
