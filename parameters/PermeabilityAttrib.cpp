/*
 * Moves the permeability settings between the shared object and their ini section. The table ties
 * each key to a member and sets the order of writing; a separate list of names sets the order of
 * reading. Both hold the same keys, so whatever is saved is also read back. Many members are in
 * neither, among them KineticModel, baselineMax and DCEWinPosition, and a load leaves those as
 * they were.
 */
#include "parameters/PermeabilityAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using S = PermeabilityAttrib;

// In the order SaveToFile writes them. "AIFTargetPixelCount" has always held
// the noise-threshold switch; stored files rely on that.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, fHctFactor),
    VELM_SETTING(S, fNativeT1Blood),
    VELM_SETTING(S, FDAWarning),
    VELM_SETTING_MARKED(S, fSIConvType),
    VELM_SETTING(S, lowPassFilterFact),
    VELM_SETTING(S, doSmooth),
    VELM_SETTING(S, fDoCoarseMotionCorr),
    VELM_SETTING(S, baselineMin),
    VELM_SETTING(S, doTempSmooth),
    VELM_SETTING(S, fDoK12map),
    VELM_SETTING(S, fDoK21map),
    VELM_SETTING(S, fDoVpMap),
    VELM_SETTING(S, fDoVeMap),
    VELM_SETTING(S, fDoWashInMap),
    VELM_SETTING(S, fDoWashOutMap),
    VELM_SETTING(S, fDoTTPmap),
    VELM_SETTING(S, fDoAUCmap),
    VELM_SETTING(S, fDoPeakMap),
    VELM_SETTING(S, fEstimateVp),
    VELM_SETTING(S, fRemoveSpikes),
    VELM_SETTING(S, fNormalizeToAIF),
    VELM_SETTING(S, NoiseLevel),
    VELM_SETTING(S, fEstimateGlobalDelay),
    VELM_SETTING(S, fEstimatePixelWiseDelay),
    VELM_SETTING(S, autoDetectNoiseLevel),
    VELM_SETTING(S, fAutoDetectBaselineRange),
    VELM_SETTING(S, fFitTo),
    VELM_SETTING(S, fDelT),
    VELM_SETTING(S, fFA),
    VELM_SETTING(S, fTR),
    VELM_SETTING(S, fTE),
    VELM_SETTING(S, fTD),
    VELM_SETTING(S, ShowNoiseLevel),
    VELM_SETTING_AS(S, "AIFTargetPixelCount", ShowNoiseLevel),
    VELM_SETTING(S, fT1BaselineValue),
};

// The order matters for one member: ShowNoiseLevel is filled from two keys, first its own and then
// "AIFTargetPixelCount". If a file holds 1 under the first and 0 under the second, the later read
// decides and the switch ends up off. The int member AIFTargetPixelCount takes no part in this and
// keeps its value, 5 by default. A key added to the table must be named here too, or it is written
// but not read.
const char *const kLoadOrder[] = {"fSIConvType",
                                  "lowPassFilterFact",
                                  "baselineMin",
                                  "FDAWarning",
                                  "doSmooth",
                                  "fDoCoarseMotionCorr",
                                  "doTempSmooth",
                                  "fEstimateVp",
                                  "fRemoveSpikes",
                                  "fNormalizeToAIF",
                                  "fDoK12map",
                                  "fDoK21map",
                                  "fDoVpMap",
                                  "fDoVeMap",
                                  "fAutoDetectBaselineRange",
                                  "fFitTo",
                                  "fDoWashInMap",
                                  "fDoWashOutMap",
                                  "fDoTTPmap",
                                  "fDoAUCmap",
                                  "fDoPeakMap",
                                  "NoiseLevel",
                                  "fEstimateGlobalDelay",
                                  "fEstimatePixelWiseDelay",
                                  "autoDetectNoiseLevel",
                                  "fDelT",
                                  "fTD",
                                  "fFA",
                                  "fTR",
                                  "fTE",
                                  "ShowNoiseLevel",
                                  "AIFTargetPixelCount",
                                  "fT1BaselineValue",
                                  "fHctFactor",
                                  "fNativeT1Blood"};

} // namespace

PermeabilityAttrib *PermeabilityAttrib::GetInstance() { return settingsInstance<PermeabilityAttrib>(); }

// Works on the program's own ini manager and leaves it on this section, so code that reads other
// keys afterwards has to select its section again.
void PermeabilityAttrib::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection("PermeabilitySettings");
  loadSettingKeys(ini, *this, kKeys, kLoadOrder);
}

// Writes ShowNoiseLevel under both of its keys, so the two agree in a file saved here and the
// order of reading then makes no difference.
void PermeabilityAttrib::SaveToFile() { saveSettingSection(*this, "PermeabilitySettings", kKeys); }
