/*
 * Binds the region-tool settings to ini keys through one table that loading and saving both walk
 * in table order. A member without a row, such as roiType, keeps its in-memory value across a
 * load.
 */
#include "parameters/RoiAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using S = RoiAttrib;

// The macro turns each member's spelling into its key, "HistogramPosition[0]" included, so
// renaming a member orphans the values already stored.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, xAxisScale),
    VELM_SETTING(S, yAxisScale),
    VELM_SETTING(S, HistAutoXscale),
    VELM_SETTING(S, HistXscaleMax),
    VELM_SETTING(S, HistXscaleMin),
    VELM_SETTING(S, GetHistogramFromMultSlice),
    VELM_SETTING(S, HistBinCount),
    VELM_SETTING(S, isRelHistFreqScale),
    VELM_SETTING(S, isContinousHist),
    VELM_SETTING(S, isHistogram),
    VELM_SETTING(S, defPointerStyle),
    VELM_SETTING(S, defPenStyle),
    VELM_SETTING(S, defColor),
    VELM_SETTING(S, defPointerVisible),
    VELM_SETTING(S, defLineWidth),
    VELM_SETTING(S, histChartType),
    VELM_SETTING(S, HistogramPosition[0]),
    VELM_SETTING(S, HistogramPosition[1]),
    VELM_SETTING(S, BufferPosition[0]),
    VELM_SETTING(S, BufferPosition[1]),
    VELM_SETTING(S, CurvesPosition[0]),
    VELM_SETTING(S, CurvesPosition[1]),
    VELM_SETTING(S, StatisticsPosition[0]),
    VELM_SETTING(S, StatisticsPosition[1]),
};

} // namespace

RoiAttrib *RoiAttrib::GetInstance() { return settingsInstance<RoiAttrib>(); }

// Leaves "RoiSettings" selected in the manager; only saving ends with writeSection.
void RoiAttrib::LoadFromFile() { loadSettingSection(*this, "RoiSettings", kKeys); }

void RoiAttrib::SaveToFile() { saveSettingSection(*this, "RoiSettings", kKeys); }
