/*
 * Builds the monitoring text from two sources, the dashboard captions as they read now and the
 * running pass counters, and writes it to a watch's metrics file. A caption is turned back into a
 * number, so a dashboard not yet refreshed gives no figure. The optimiser figures take by-kind
 * totals, refaults, swap and pressure only where the platform reports them. A failed write is told
 * once for each distinct reason until a write succeeds again.
 */
#include "shell/cli/metrics_output.h"

#include "core/conversions.h"
#include "monitor/optimiser_metrics.h"
#include "platform/memory_signals.h"
#include "platform/named_file.h"
#include "platform/process_info.h"
#include "shell/cli/terminal.h"

namespace qv::cli {
namespace {

/// The number a caption starts with ("12 %", "7841  M"); none before the
/// dashboard was first refreshed.
std::optional<double> captionFigure(const LabelControl& label) {
    const Text caption = label.caption();
    if (caption.empty()) return std::nullopt;
    // The caption's leading number, so "12 %" gives 12 and "7841  M" gives 7841.
    return TextToNumber(caption);
}

metrics::DashboardFigures dashboardFigures(const MainWindowControls& w) {
    return {.processorPercent = captionFigure(w.标签13),
            .memoryLoadPercent = captionFigure(w.标签15),
            .totalPhysicalMb = captionFigure(w.标签5),
            .usedPhysicalMb = captionFigure(w.标签22),
            .totalVirtualMb = captionFigure(w.标签24),
            .usedVirtualMb = captionFigure(w.标签26)};
}

metrics::OptimiserFigures optimiserFigures(const PassCounters& c) {
    metrics::OptimiserFigures figures{.passes = c.passes,
                                      .passesSkippedByBrake = c.skippedByBrake,
                                      .refusedProcesses = c.refusedProcesses,
                                      .removedBytes = c.removedBytes};
    // By-kind totals are filled only where the system tells resident memory by kind; otherwise
    // removedByKind stays unset.
    if (platform::residentKindsKnown()) {
        figures.removedByKind = metrics::OptimiserFigures::ByKind{.fileBytes = c.removedFileBytes,
                                                                  .anonymousBytes = c.removedAnonymousBytes,
                                                                  .sharedMemoryBytes = c.removedSharedMemoryBytes};
    }
    // Returned bytes are given only where the system counts refaults.
    if (platform::refaults()) figures.cameBackBytes = c.cameBackBytes;
    figures.lastMemAvailableChangeBytes = c.lastMemAvailableChangeBytes;
    if (const auto swap = platform::swapSpace()) figures.swapPresent = swap->present();
    if (const auto pressure = platform::memoryPressure()) figures.pressureSomeAvg10Percent = pressure->some.avg10;
    return figures;
}

}  // namespace

std::string metricsText(const MainWindowControls& window, const PassCounters& counters, metrics::Format format) {
    const auto families = metrics::optimiserFamilies(dashboardFigures(window), optimiserFigures(counters));
    return metrics::exposition(families, format);
}

bool MetricsFile::write(const MainWindowControls& window, const PassCounters& counters) {
    const auto result = platform::replaceNamedFile(m_path, metricsText(window, counters, m_format));
    if (result.written) {
        // A success forgets the reasons already told, so the same failure coming back later is
        // told again.
        m_toldFailures.clear();
        return true;
    }
    // insert().second is false for a reason already told, so a failure that repeats each pass
    // stays quiet after the first message.
    if (m_toldFailures.insert(result.reason).second) {
        err("quorvelctl: cannot write the metrics file " + m_path + ": " + result.reason + "\n");
    }
    return false;
}

}  // namespace qv::cli
