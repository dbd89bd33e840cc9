#pragma once

#include "monitor/sampler.h"
#include "core/controls.h"

namespace qv {

/// The groups of figures a refresh can bring up to date.
enum class DashboardFigures : unsigned {
    None = 0,
    Processor = 1u << 0,       ///< 标签13 and the processor chart
    PhysicalMemory = 1u << 1,  ///< 标签5, 标签22, 标签15 and the memory chart
    AddressSpace = 1u << 2,    ///< 标签24 and 标签26
    All = Processor | PhysicalMemory | AddressSpace,
};

constexpr DashboardFigures operator|(DashboardFigures a, DashboardFigures b) {
    return static_cast<DashboardFigures>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool includes(DashboardFigures figures, DashboardFigures group) {
    return (static_cast<unsigned>(figures) & static_cast<unsigned>(group)) == static_cast<unsigned>(group);
}

/// Brings the six figure captions and the two chart bars up to date. The
/// percentage and the bars are read back from the captions just written, so
/// that they always agree with the figures on screen. A refresh of some of
/// the groups asks the sampler only for theirs and leaves the others as
/// they are.
void RefreshDashboard(MainWindowControls& controls, Sampler& sampler,
                      DashboardFigures figures = DashboardFigures::All);

}  // namespace qv
