/*
 * Stores the batch settings that have a table row and leaves the other members untouched. Saving
 * walks kKeys from top to bottom through the shared helper, while loading visits the same rows
 * through kLoadOrder, so both directions use identical key texts and field types.
 * AppendExternalError works on the shared instance and touches no file.
 */
#include "parameters/TBatchAttrib.h"

#include "parameters/SettingsField.h"

#include <iterator>

namespace {

using S = TBatchAttrib;

// In the order SaveToFile writes them. A stored -1 in a file-type key counts
// as missing.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING_MARKED(S, fgIpFileType),
    VELM_SETTING_MARKED(S, fgOpFileType),
    VELM_SETTING(S, fgIpDirName),
    VELM_SETTING_MARKED(S, dceIpFileType),
    VELM_SETTING_MARKED(S, dceOpFileType),
    VELM_SETTING(S, dceIpDirName),
    VELM_SETTING(S, sOpSubDir),
    VELM_SETTING(S, sFname1),
    VELM_SETTING(S, saveRoiDataToFile),
    VELM_SETTING(S, fStatSettings.doMean),
    VELM_SETTING(S, fStatSettings.doSD),
    VELM_SETTING(S, fStatSettings.doMedian),
    VELM_SETTING(S, fStatSettings.doIQR),
    VELM_SETTING(S, fStatSettings.doPercentiles),
    VELM_SETTING(S, fStatSettings.doPercentileMeans),
    VELM_SETTING(S, fStatSettings.doHistogram),
    VELM_SETTING(S, fStatSettings.doMinMax),
    VELM_SETTING(S, fStatSettings.doMaskVol),
    VELM_SETTING(S, fStatSettings.doMaskVoxCount),
    VELM_SETTING(S, fStatSettings.ExclNegative),
    VELM_SETTING(S, fStatSettings.ExclZeros),
    VELM_SETTING(S, fStatSettings.ExclHighOutliers),
    VELM_SETTING(S, fStatSettings.ExclLowOutliers),
    VELM_SETTING(S, fStatSettings.showFileSpecs),
    VELM_SETTING(S, fStatSettings.showStatsSettings),
    VELM_SETTING(S, bRemoveSpikes),
    VELM_SETTING(S, dceT1BaselineMap),
    VELM_SETTING(S, sT1BaselineMap),
    VELM_SETTING(S, fMoFileName),
    VELM_SETTING(S, sAIFfName),
    VELM_SETTING(S, sVOFfName),
    VELM_SETTING(S, bUseLowNoiseCutoff),
    VELM_SETTING(S, iNoiseLowCutoff),
    VELM_SETTING(S, bSortImageFiles),
    VELM_SETTING(S, bSortDcm),
    VELM_SETTING(S, bSortFromDicomTime),
    VELM_SETTING(S, bDoCustomFileSort),
    VELM_SETTING(S, sFileSortChar),
    VELM_SETTING(S, sVAI_GREFileName),
    VELM_SETTING(S, sVAI_SEFileName),
    VELM_SETTING(S, bVAISplitGRESE),
    VELM_SETTING(S, sVAI_ADCFileName),
};
// kLoadOrder refers to rows by position, so inserting or moving a row shifts the numbers it must
// use; a changed row count stops the build here first.
static_assert(std::size(kKeys) == 42);

// Loading reads the four vessel-analysis keys before the file names.
constexpr std::size_t kLoadOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 38, 39,
                                      40, 41, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
// Compares lengths only: each row number must still appear exactly once. Rows 38 to 41, from
// sVAI_GREFileName to sVAI_ADCFileName, come right after row 25, bRemoveSpikes.
static_assert(std::size(kLoadOrder) == std::size(kKeys));

} // namespace

TBatchAttrib *TBatchAttrib::GetInstance() { return settingsInstance<TBatchAttrib>(); }

// Joins the text on without a separator, so any line break must be part of `text`.
void TBatchAttrib::AppendExternalError(const std::string &text) { GetInstance()->sExternalErrors += text; }

// Has its own loop because loadSettingSection knows only table order and does not end with
// writeSection.
void TBatchAttrib::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection("BatchSettings");
  for (std::size_t k : kLoadOrder)
    kKeys[k].field(*this).load(ini, kKeys[k].key);
  ini.writeSection();
}

void TBatchAttrib::SaveToFile() { saveSettingSection(*this, "BatchSettings", kKeys); }
