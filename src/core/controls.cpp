/*
 * The clamp every chart applies on storing: +infinity becomes 10,000,000, and -0.0 passes through
 * unchanged.
 */
#include "core/controls.h"

#include <cmath>

namespace qv {

double ClampChartValue(double value) {
    constexpr double kMaxChartValue = 10'000'000.0;
    if (std::isnan(value) || value < 0.0) return 0.0;
    if (value > kMaxChartValue) return kMaxChartValue;
    return value;
}

}  // namespace qv
