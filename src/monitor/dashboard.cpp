/*
 * Fills the dashboard captions from sampler queries, then derives the load percentage and the two
 * chart bars by parsing those captions back. RefreshDashboard either takes the whole-refresh path
 * through refreshAll, which keeps one fixed query order, or updates only the requested groups. In
 * both paths each memory group asks for its total, its available figure and then its total again.
 * The caption shows the second total, while the used figure is the first total minus available.
 * The read-back step must run last, since it reads 标签22, 标签5 and 标签13 as they were just written.
 */
#include "monitor/dashboard.h"

#include "core/conversions.h"
#include "monitor/dashboard_texts.h"

namespace qv {
namespace {

// The integer overload is used for totals; the double overload is used for differences.
Text megabytesText(std::int32_t megabytes) { return ConcatText({NumberToText(megabytes), kMegabyteSuffix}); }
Text megabytesText(double megabytes) { return ConcatText({NumberToText(megabytes), kMegabyteSuffix}); }

// Both figures become double before subtracting, so two large int32 values cannot overflow. An
// available figure above the total gives a negative result.
double difference(std::int32_t minuend, std::int32_t subtrahend) {
    return static_cast<double>(minuend) - static_cast<double>(subtrahend);
}

/// A total on screen comes from a query of its own, after the two figures
/// its difference is taken from.
struct MemoryFigures {
    std::int32_t total = 0;
    std::int32_t available = 0;
    // Taken by a later query of the same kind as total, so it can differ from total if the figure
    // moved in between.
    std::int32_t totalShown = 0;
};

void writePhysical(MainWindowControls& controls, const MemoryFigures& physical) {
    controls.标签5.setCaption(megabytesText(physical.totalShown));
    // The used figure, for example a total of 8192 and an available figure of 3072 give 5120 with
    // the megabyte suffix.
    controls.标签22.setCaption(megabytesText(difference(physical.total, physical.available)));
}

void writeAddressSpace(MainWindowControls& controls, const MemoryFigures& addressSpace) {
    controls.标签24.setCaption(megabytesText(addressSpace.totalShown));
    // Same shape as writePhysical, for the address-space figures.
    controls.标签26.setCaption(megabytesText(difference(addressSpace.total, addressSpace.available)));
}

void writeProcessor(MainWindowControls& controls, Sampler& sampler) {
    controls.标签13.setCaption(ConcatText({NumberToText(sampler.QueryCpuUsage()), kPercentSuffix}));
}

/// The percentage and the bars, read back from the captions on screen.
void writeReadBackFigures(MainWindowControls& controls, DashboardFigures figures) {
    // The percentage is used over whole from the two captions, for example 4096 over 8192 gives
    // 50, rounded to no decimals.
    if (includes(figures, DashboardFigures::PhysicalMemory)) {
        const double used = TextToNumber(controls.标签22.caption());
        const double whole = TextToNumber(controls.标签5.caption());
        controls.标签15.setCaption(
            ConcatText({NumberToText(RoundDecimal((used / whole) * 100.0, 0)), kPercentSuffix}));
    }
    if (includes(figures, DashboardFigures::Processor)) {
        // The processor bar takes the whole number parsed back from 标签13.
        controls.CPU占用图.setValue(static_cast<double>(TextToInteger(controls.标签13.caption())));
    }
    if (includes(figures, DashboardFigures::PhysicalMemory)) {
        // The memory bar is set to the used figure in 标签22, not to the percentage in 标签15.
        controls.内存占用图.setValue(static_cast<double>(TextToInteger(controls.标签22.caption())));
    }
}

MemoryFigures queryFigures(Sampler& sampler, MemorySizeKind total, MemorySizeKind available) {
    // A braced initialiser list is evaluated left to right, so total is queried before available,
    // and the shown total comes third.
    MemoryFigures figures{.total = sampler.QueryMemorySize(total), .available = sampler.QueryMemorySize(available)};
    figures.totalShown = sampler.QueryMemorySize(total);
    return figures;
}

/// Every figure, asking the sampler in the order the whole refresh always has:
/// both differences' figures first, then the two totals on screen.
void refreshAll(MainWindowControls& controls, Sampler& sampler) {
    // Physical total and available, then virtual total and available, come before either shown
    // total is queried.
    MemoryFigures physical{.total = sampler.QueryMemorySize(MemorySizeKind::TotalPhys),
                           .available = sampler.QueryMemorySize(MemorySizeKind::AvailPhys)};
    MemoryFigures addressSpace{.total = sampler.QueryMemorySize(MemorySizeKind::TotalVirtual),
                               .available = sampler.QueryMemorySize(MemorySizeKind::AvailVirtual)};
    // Each shown total is queried just before its own group is written.
    physical.totalShown = sampler.QueryMemorySize(MemorySizeKind::TotalPhys);
    writePhysical(controls, physical);
    addressSpace.totalShown = sampler.QueryMemorySize(MemorySizeKind::TotalVirtual);
    writeAddressSpace(controls, addressSpace);
    writeProcessor(controls, sampler);
    // All three groups are read back after every caption is written.
    writeReadBackFigures(controls, DashboardFigures::All);
}

}  // namespace

void RefreshDashboard(MainWindowControls& controls, Sampler& sampler, DashboardFigures figures) {
    // Only the exact All mask takes the fixed-order path. Any other mask, None included, goes
    // through the per-group branches below.
    if (figures == DashboardFigures::All) {
        refreshAll(controls, sampler);
        return;
    }
    if (includes(figures, DashboardFigures::PhysicalMemory)) {
        writePhysical(controls, queryFigures(sampler, MemorySizeKind::TotalPhys, MemorySizeKind::AvailPhys));
    }
    if (includes(figures, DashboardFigures::AddressSpace)) {
        writeAddressSpace(controls,
                          queryFigures(sampler, MemorySizeKind::TotalVirtual, MemorySizeKind::AvailVirtual));
    }
    if (includes(figures, DashboardFigures::Processor)) writeProcessor(controls, sampler);
    // The same mask limits the read-back, so a refresh of AddressSpace alone reads nothing back.
    writeReadBackFigures(controls, figures);
}

}  // namespace qv
