/*
 * Turns the dashboard's and the optimiser's figures into metric families in a fixed order: the
 * dashboard gauges first, then the optimiser's counters and gauges. An empty optional figure adds
 * no family at all. Percentages are scaled to ratios by 1/100, and megabytes to bytes by 2^20.
 * Every family has one unlabelled sample, apart from the removed-by-kind counter, which has three
 * samples labelled by kind.
 */
#include "monitor/optimiser_metrics.h"

#include <string>
#include <utility>

namespace qv::metrics {
namespace {

// 2^20, matching the dashboard's megabyte.
constexpr double kBytesPerMb = 1048576.0;
constexpr double kPercent = 100.0;

Family gauge(std::string name, std::string help, Value value) {
    return {.name = std::move(name), .type = Type::Gauge, .help = std::move(help), .samples = {{.labels = {}, .value = value}}};
}

// The name is given without _total, because exposition appends it to the samples.
Family counter(std::string name, std::string help, std::uint64_t value) {
    return {.name = std::move(name), .type = Type::Counter, .help = std::move(help), .samples = {{.labels = {}, .value = value}}};
}

void addIf(std::vector<Family>& families, const std::optional<double>& figure, double scale, const char* name,
           const char* help) {
    // The value is always stored as a double. For example, 2048 MB becomes 2147483648 bytes, and
    // 45 percent becomes 0.45.
    if (figure) families.push_back(gauge(name, help, *figure * scale));
}

void addDashboard(std::vector<Family>& families, const DashboardFigures& d) {
    // The six dashboard gauges appear in this order whenever present.
    addIf(families, d.processorPercent, 1 / kPercent, "quorvel_processor_load_ratio",
          "Share of processor time in use, as the dashboard shows it.");
    addIf(families, d.memoryLoadPercent, 1 / kPercent, "quorvel_memory_load_ratio",
          "Share of physical memory in use, as the dashboard shows it.");
    addIf(families, d.totalPhysicalMb, kBytesPerMb, "quorvel_physical_memory_total_bytes", "Physical memory.");
    addIf(families, d.usedPhysicalMb, kBytesPerMb, "quorvel_physical_memory_used_bytes",
          "Physical memory in use (not available).");
    addIf(families, d.totalVirtualMb, kBytesPerMb, "quorvel_virtual_memory_total_bytes",
          "The user address space of a process, as the dashboard shows it.");
    addIf(families, d.usedVirtualMb, kBytesPerMb, "quorvel_virtual_memory_used_bytes",
          "The part of it the optimiser's own process uses, as the dashboard shows it.");
}

Family removedByKind(const OptimiserFigures::ByKind& kinds) {
    Family family{.name = "quorvel_removed_by_kind_bytes",
                  .type = Type::Counter,
                  .help = "Resident memory the passes removed, by what backs it (a kind that grew in a pass adds nothing).",
                  .samples = {}};
    // All three kinds are written, even at zero bytes.
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"file", kinds.fileBytes}, {"anonymous", kinds.anonymousBytes}, {"shared_memory", kinds.sharedMemoryBytes}};
    for (const auto& [kind, bytes] : rows) family.samples.push_back({.labels = {{"kind", kind}}, .value = bytes});
    return family;
}

void addOptimiser(std::vector<Family>& families, const OptimiserFigures& o) {
    families.push_back(counter("quorvel_passes", "Trim passes run.", o.passes));
    families.push_back(counter("quorvel_passes_skipped_by_brake",
                               "Passes skipped because the pages of the previous pass were coming back.",
                               o.passesSkippedByBrake));
    families.push_back(counter("quorvel_refused_processes", "Processes the passes were refused.", o.refusedProcesses));
    families.push_back(counter("quorvel_removed_bytes", "Resident memory the passes removed.", o.removedBytes));
    if (o.removedByKind) families.push_back(removedByKind(*o.removedByKind));
    if (o.cameBackBytes) {
        families.push_back(counter("quorvel_came_back_bytes",
                                   "Evicted pages read back between passes (the kernel's refaults).", *o.cameBackBytes));
    }
    if (o.lastMemAvailableChangeBytes) {
        // A signed gauge, negative when MemAvailable fell over the last pass.
        families.push_back(gauge("quorvel_last_pass_mem_available_change_bytes",
                                 "How much MemAvailable changed over the last pass.", *o.lastMemAvailableChangeBytes));
    }
    if (o.swapPresent) {
        // The bool is written as a 1 or 0 integer sample, and only when the figure is known.
        families.push_back(gauge("quorvel_swap_present", "1 when swap or zram takes anonymous pages, else 0.",
                                 std::uint64_t{*o.swapPresent ? 1u : 0u}));
    }
    // Scaled to a ratio like the dashboard percentages.
    addIf(families, o.pressureSomeAvg10Percent, 1 / kPercent, "quorvel_memory_pressure_some_avg10_ratio",
          "Share of the last ten seconds in which some tasks stalled waiting for memory.");
}

}  // namespace

// Dashboard families come before optimiser families in the result.
std::vector<Family> optimiserFamilies(const DashboardFigures& dashboard, const OptimiserFigures& optimiser) {
    std::vector<Family> families;
    addDashboard(families, dashboard);
    addOptimiser(families, optimiser);
    return families;
}

}  // namespace qv::metrics
