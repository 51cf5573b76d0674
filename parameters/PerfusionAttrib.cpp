/*
 * Moves the perfusion settings between the shared object and the ini file, and allocates the
 * feature array of an AIF candidate. One table ties key names to members. Saving walks that table,
 * while loading picks entries from it by name through two lists, with the window placement between
 * them. A new stored setting therefore needs a table entry and its name, spelled identically, in
 * one of the lists. Members outside the table, such as fCADose, last only as long as the object.
 */
#include "parameters/PerfusionAttrib.h"

#include "parameters/ScreenSize.h"
#include "parameters/SettingsField.h"

namespace {

using S = PerfusionAttrib;

// In the order SaveToFile writes them; the last four are only read.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, MTTfromAUC),
    VELM_SETTING(S, fTissueScalingFactor),
    VELM_SETTING(S, fAIFScalingFactor),
    VELM_SETTING(S, fBaselineMax),
    VELM_SETTING(S, fNoiseLevel),
    VELM_SETTING(S, ThresSVD),
    VELM_SETTING(S, fLowPassFilterFact),
    VELM_SETTING(S, fDelT),
    VELM_SETTING(S, fTR),
    VELM_SETTING(S, fTE),
    VELM_SETTING(S, fTE2),
    VELM_SETTING(S, fTD),
    VELM_SETTING(S, fFA),
    VELM_SETTING(S, fT1BaselineValue),
    VELM_SETTING(S, fDoSpatSmooth),
    VELM_SETTING(S, fBaselineMin),
    VELM_SETTING(S, fAutoDetectNoiseLevel),
    VELM_SETTING(S, fDoTempSmooth),
    VELM_SETTING(S, fUseNoiseCutoff),
    VELM_SETTING(S, fLeakageCorrect),
    VELM_SETTING(S, fDetectPosNegLeakage),
    VELM_SETTING(S, fClusterCount),
    VELM_SETTING(S, AIFTargetPixelCount),
    VELM_SETTING(S, fMaskClusterCount),
    VELM_SETTING(S, fRemoveSpikes),
    VELM_SETTING(S, fUseSIcluster),
    VELM_SETTING(S, fUseMTTcluster),
    VELM_SETTING(S, normalizeAUC),
    VELM_SETTING(S, fMakeUnmaskedCBV),
    VELM_SETTING(S, FPfit_type),
    VELM_SETTING(S, fSIConvType),
    VELM_SETTING(S, SVDThresType),
    VELM_SETTING(S, fAIFDetectionType),
    VELM_SETTING(S, fMakeVesselMask),
    VELM_SETTING(S, fRemoveVessels),
    VELM_SETTING(S, fMakeBFmap),
    VELM_SETTING(S, fMakeBVmap),
    VELM_SETTING(S, fMakeMTTmap),
    VELM_SETTING(S, fMakeTTPmap),
    VELM_SETTING(S, fMakeLeakageMap),
    VELM_SETTING(S, fMakeChiSquareMap),
    VELM_SETTING(S, fAutoDetectBaselineRange),
    VELM_SETTING(S, PerfusionWinPosition[0]),
    VELM_SETTING(S, PerfusionWinPosition[1]),
    VELM_SETTING(S, FDAWarning),
    VELM_SETTING_LOADONLY(S, doMultiSlicePerfusion),
    VELM_SETTING_LOADONLY(S, fDoAIFDeconv),
    VELM_SETTING_LOADONLY(S, fPopAIFType),
    VELM_SETTING_LOADONLY(S, fEstimateDelay),
};

// Keys up to the window position, in the order LoadFromFile reads them.
const char *const kLoadOrder[] = {"fTissueScalingFactor",
                                  "fAIFScalingFactor",
                                  "fNoiseLevel",
                                  "fBaselineMax",
                                  "fDelT",
                                  "fTR",
                                  "fTE",
                                  "fTE2",
                                  "fTD",
                                  "fFA",
                                  "fT1BaselineValue",
                                  "ThresSVD",
                                  "fRemoveSpikes",
                                  "fLowPassFilterFact",
                                  "doMultiSlicePerfusion",
                                  "fDoSpatSmooth",
                                  "fDoTempSmooth",
                                  "fBaselineMin",
                                  "fUseNoiseCutoff",
                                  "fAutoDetectNoiseLevel",
                                  "MTTfromAUC",
                                  "fLeakageCorrect",
                                  "fDetectPosNegLeakage",
                                  "fMakeVesselMask",
                                  "fRemoveVessels",
                                  "fClusterCount",
                                  "fMaskClusterCount",
                                  "AIFTargetPixelCount",
                                  "fUseSIcluster",
                                  "fUseMTTcluster",
                                  "normalizeAUC",
                                  "fMakeUnmaskedCBV",
                                  "fSIConvType",
                                  "FPfit_type",
                                  "fAIFDetectionType",
                                  "SVDThresType",
                                  "fMakeBFmap",
                                  "fMakeBVmap",
                                  "fMakeMTTmap",
                                  "fMakeTTPmap",
                                  "fMakeLeakageMap",
                                  "fMakeChiSquareMap",
                                  "fAutoDetectBaselineRange",
                                  "FDAWarning",
                                  "PerfusionWinPosition[0]",
                                  "PerfusionWinPosition[1]"};

// Read after the window has been placed.
const char *const kLoadOrderTail[] = {"fDoAIFDeconv", "fPopAIFType", "fEstimateDelay"};

} // namespace

// The count is kept as passed, even when negative, so test Features or FeatureCount > 0 before
// indexing. A count of 3 gives three values of 0.0f, because make_unique clears the array; a count
// of -1 gives a null Features and a FeatureCount of -1.
ClusterAIFattrib::ClusterAIFattrib(int count) : FeatureCount(count) {
  if (count > 0)
    Features = std::make_unique<float[]>(count);
}

// This is the user's set. The vessel analysis works on its own copy, taken from here by
// TakeUserPerfusion, so changes made there do not reach this object.
PerfusionAttrib *PerfusionAttrib::GetInstance() { return settingsInstance<PerfusionAttrib>(); }

// The manager is only borrowed: it is used by reference and not released here.
void PerfusionAttrib::LoadFromFile(IniSeriesdesk *ini) {
  IniSeriesdesk &manager = ini ? *ini : *IniSeriesdesk::getInstance(nullptr);
  // loadSettingKeys is told no section name, so this has to come before both calls below.
  manager.setSection("PerfusionSettings");
  loadSettingKeys(manager, *this, kKeys, kLoadOrder);
  // -1 in both coordinates means "not placed yet", so this test must follow the load that reads
  // them. A single -1 is kept as a real coordinate: (-1, 200) stays. On a 1920 by 1080 screen an
  // unplaced window gets (960, 270). The result goes into the members themselves, so the next
  // SaveToFile stores it as an ordinary position.
  if (PerfusionWinPosition[0] == -1 && PerfusionWinPosition[1] == -1) {
    ScreenSize screen = primaryScreenSize();
    PerfusionWinPosition[0] = screen.width / 2;
    PerfusionWinPosition[1] = screen.height / 4;
  }
  // These three keys, like doMultiSlicePerfusion in the first list, are read but not written by
  // SaveToFile, so a change made to them while the program runs is not stored.
  loadSettingKeys(manager, *this, kKeys, kLoadOrderTail);
}

// Unlike LoadFromFile, this takes no manager, so a caller that loaded through its own cannot pass
// it here.
void PerfusionAttrib::SaveToFile() { saveSettingSection(*this, "PerfusionSettings", kKeys); }
