#include "ui/chart_template.h"

namespace qv {

ChartSettings processorChartSettings() {
    // "销售金额": the series' name as the template keeps it; no legend shows it.
    return ChartSettings{.seriesName = "\xcf\xfa\xca\xdb\xbd\xf0\xb6\xee"};
}

ChartSettings memoryChartSettings() {
    return ChartSettings{.maxValue = 3072.0, .divisions = 12, .seriesColor = {255, 128, 0}};
}

ChartSettings chartSettingsFor(std::string_view formName) {
    return formName == "内存占用图" ? memoryChartSettings() : processorChartSettings();
}

}  // namespace qv
