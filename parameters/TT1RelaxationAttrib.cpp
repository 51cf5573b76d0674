/*
 * Loads and saves the T1 and T2 relaxometry settings, each class with its own key table and
 * section. One table serves both directions, so what is saved is what a load looks for. Members
 * missing from the tables, such as the bMake flags for the maps, keep their present value on a
 * load.
 */
#include "parameters/TT1RelaxationAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using T1 = TT1RelaxationAttrib;
using T2 = TT2RelaxationAttrib;

// fSeqType uses the marked form because -1 in the settings means that no value is stored.
// bAutoDetectNoiseLevel has no key here, though it has one in the T2 table.
const SettingsKey<T1> kT1Keys[] = {
    VELM_SETTING(T1, bEliminateSpikes),
    VELM_SETTING(T1, fDelTI),
    VELM_SETTING(T1, fMinTI),
    VELM_SETTING(T1, fFATR),
    VELM_SETTING(T1, fMinFA),
    VELM_SETTING(T1, fDelFA),
    VELM_SETTING_MARKED(T1, fSeqType),
    VELM_SETTING(T1, bDoSpatSmooth),
    VELM_SETTING(T1, bT1BaselineOffset),
    VELM_SETTING(T1, bShowNoiseLevel),
    VELM_SETTING(T1, iNoiseLevel),
    VELM_SETTING(T1, bIsModulusCurve),
    VELM_SETTING(T1, bDoLookLockerCorrection),
    VELM_SETTING(T1, bDoInvPulseCorrection),
    VELM_SETTING(T1, bFDAWarning),
};

const SettingsKey<T2> kT2Keys[] = {
    VELM_SETTING(T2, fDelTE),           VELM_SETTING(T2, fMinTE),
    VELM_SETTING(T2, bReadTEfromList),  VELM_SETTING(T2, bUseDicomTE),
    VELM_SETTING(T2, bDoSpatSmooth),    VELM_SETTING(T2, iNoiseLevel),
    VELM_SETTING(T2, bShowNoiseLevel),  VELM_SETTING(T2, bAutoDetectNoiseLevel),
    VELM_SETTING(T2, bEliminateSpikes), VELM_SETTING(T2, bR2BaselineCorrect),
    VELM_SETTING(T2, bDoLogLinFit),
};

} // namespace

TT1RelaxationAttrib *TT1RelaxationAttrib::GetInstance() { return settingsInstance<TT1RelaxationAttrib>(); }

void TT1RelaxationAttrib::LoadFromFile() { loadSettingSection(*this, "T1RelaxationSettings", kT1Keys); }

// The section name must stay equal to the one in LoadFromFile.
void TT1RelaxationAttrib::SaveToFile() { saveSettingSection(*this, "T1RelaxationSettings", kT1Keys); }

TT2RelaxationAttrib *TT2RelaxationAttrib::GetInstance() { return settingsInstance<TT2RelaxationAttrib>(); }

void TT2RelaxationAttrib::LoadFromFile() { loadSettingSection(*this, "T2RelaxationSettings", kT2Keys); }

void TT2RelaxationAttrib::SaveToFile() { saveSettingSection(*this, "T2RelaxationSettings", kT2Keys); }
