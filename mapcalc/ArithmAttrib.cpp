/*
 * Ties the persistent arithmetic settings to their ini section: one key table serves both loading
 * and saving, so the two cannot drift apart.
 */
#include "mapcalc/ArithmAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using S = ArithmAttrib;

// Only fields listed here are stored; others, such as pValueCutoff and commonDisplayWindow, live
// in memory only.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, imArithmType), VELM_SETTING(S, dd_imArithmType),   VELM_SETTING(S, Arithmf1),
    VELM_SETTING(S, Arithmf2),     VELM_SETTING(S, Arithmf3),          VELM_SETTING(S, SourceCurrentIndex),
    VELM_SETTING(S, imSource),     VELM_SETTING(S, doSmooth),          VELM_SETTING(S, ShowNoiseLevel),
    VELM_SETTING(S, NoiseLevel),   VELM_SETTING(S, DialogPosition[0]), VELM_SETTING(S, DialogPosition[1]),
};

} // namespace

ArithmAttrib *ArithmAttrib::GetInstance() { return settingsInstance<ArithmAttrib>(); }

void ArithmAttrib::LoadFromFile() { loadSettingSection(*this, "ArithmSettings", kKeys); }

void ArithmAttrib::SaveToFile() { saveSettingSection(*this, "ArithmSettings", kKeys); }
