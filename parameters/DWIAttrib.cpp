/*
 * Ties the diffusion settings to the section "DWISettings" through one key table that loading and
 * saving share.
 */
#include "parameters/DWIAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using S = DWIAttrib;

// A field without an entry is neither loaded nor saved: besides bValues and ExpModel this holds
// for fDo_DWI_fADC_map, bValCutoff, FTestPValue and others. Add an entry to make one of them
// persistent.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, fDo_DWI_ADC_map),  VELM_SETTING(S, fDo_DWI_T2Corr_map),
    VELM_SETTING(S, fDo_DWI_bMax_map), VELM_SETTING(S, fDo_DWI_Anisotropy_map),
    VELM_SETTING(S, fDWIMinB),         VELM_SETTING(S, fDWIDelB),
    VELM_SETTING(S, boIsLast),         VELM_SETTING(S, doSmooth),
    VELM_SETTING(S, fEliminateSpikes), VELM_SETTING(S, fLowPassFilterFact),
    VELM_SETTING(S, fDoTempSmooth),    VELM_SETTING(S, BaselineCorrect),
    VELM_SETTING(S, NoiseLevel),       VELM_SETTING(S, AutoDetectNoiseLevel),
    VELM_SETTING(S, ShowNoiseLevel),   VELM_SETTING(S, fDoExpFit),
};

} // namespace

DWIAttrib *DWIAttrib::GetInstance() { return settingsInstance<DWIAttrib>(); }

void DWIAttrib::LoadFromFile() { loadSettingSection(*this, "DWISettings", kKeys); }

void DWIAttrib::SaveToFile() { saveSettingSection(*this, "DWISettings", kKeys); }
