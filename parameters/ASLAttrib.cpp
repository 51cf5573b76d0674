/*
 * Ties the ASL settings to the section "ASLSettings" through one key table, which both loading and
 * saving use, so the two cover the same fields.
 */
#include "parameters/ASLAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using S = ASLAttrib;

// Eighteen fields are listed. A new field of the class is not stored until it has an entry here;
// fIsPCASL and the Def fields, for example, have none.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, fPLD),         VELM_SETTING(S, fLD),
    VELM_SETTING(S, fTR),          VELM_SETTING(S, fT1Blood),
    VELM_SETTING(S, fLabelEff),    VELM_SETTING(S, fWTPartCoeff),
    VELM_SETTING(S, fSTD),         VELM_SETTING(S, fOutlierHigh),
    VELM_SETTING(S, fOutlierLow),  VELM_SETTING(S, fShowNoiseThreshold),
    VELM_SETTING(S, fMoScaleFact), VELM_SETTING(S, bCorrectMoForT1),
    VELM_SETTING(S, fMoTR),        VELM_SETTING(S, fMoT1ref),
    VELM_SETTING(S, fSmoothMo),    VELM_SETTING(S, fDoMoCo),
    VELM_SETTING(S, fSplitMoCo),   VELM_SETTING(S, fInitMoCo),
};

} // namespace

ASLAttrib *ASLAttrib::GetInstance() { return settingsInstance<ASLAttrib>(); }

void ASLAttrib::LoadFromFile() { loadSettingSection(*this, "ASLSettings", kKeys); }

void ASLAttrib::SaveToFile() { saveSettingSection(*this, "ASLSettings", kKeys); }
