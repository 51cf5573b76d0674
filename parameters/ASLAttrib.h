/*
 * Keeps the parameters of the ASL quantification as plain public fields that start with usable
 * defaults. LoadFromFile and SaveToFile handle just the fields in the key table of the .cpp file;
 * the others are not touched by either.
 */
#pragma once
// Settings of the arterial spin labelling (ASL) quantification, section
// "ASLSettings", with the statistics of the last run.

#include <cstdint>

// Statistics of one ASL run.
struct ASLStats {
  float MeanMoCoRotation = 0;
  float MeanMoCoTranslation = 0;
  float MaxMoCoRotation = 0;
  float MaxMoCoTranslation = 0;
  float CoV = 0;
  float Mean = 0;
  int32_t OutliersRemoved = 0;
};

class ASLAttrib {
public:
  float fPLD = 1800.0f;
  float fLD = 1800.0f;
  float fTR = 5000.0f;
  float fT1Blood = 1650.0f;
  float fLabelEff = 0.85f;
  float fWTPartCoeff = 0.9f;
  float fSTD = 0.0f;
  int32_t fOutlierHigh = 99;
  int32_t fOutlierLow = 1;
  bool fShowNoiseThreshold = false;
  // Not in the key table, although fShowNoiseThreshold beside it is.
  bool fUseNoiseCutoff = true;
  bool fAutoDetectDcmPar = true;
  float fGEScaleFactor = 32.0f;
  bool fTimeLagCorr = false;
  bool fSmooth = false;
  bool fSmoothMo = false;
  float fMoScaleFact = 1.0f;
  bool fUseAvgCtl = false;
  bool fSliceWiseNorm = false;
  bool fSplitMoCo = true;
  bool fInitMoCo = false;
  bool fSaveStats = true;
  int32_t CBFNormType = 1;
  bool fLabelFirst = true;
  bool fMultiSlicePerDynamic = true;
  float fMoValue = 1.0f;
  float fGlobalCBF = 50.0f;
  bool fExcludeOutliers = false;
  bool fIsPCASL = true;
  // Starts at 99 like fOutlierHigh but is a field of its own: only fOutlierHigh is stored, and
  // setting one does not change the other.
  int32_t OutlHighCutoff = 99;
  bool fDoMoCo = true;
  bool fSetNegToZero = true;
  bool fDoPerfMap = true;
  bool fDoAvgMap = false;
  bool fAutoDetectSliceOrder = true;
  ASLStats Stats; // never stored
  int32_t MaxOutlierPercent = 20;
  bool fOutlUseRawSI = false;
  bool fOutlUseSD = true;
  float fGELabelEff = 0.6f;
  float fGET1Ref = 1200.0f;
  float fGETR = 2000.0f;
  float fGELD = 1500.0f;
  int32_t GENEX = 1;
  bool bCorrectMoForT1 = true;
  float fMoTR = 5000.0f;
  float fMoT1ref = 1400.0f;
  int32_t MoSource = 1;
  float fMeanCSFSignal = 1.0f;
  // The Def fields start equal to the working values above, such as 1650 here and in fT1Blood. For
  // the label efficiency, fLabelEff starts at the PCASL value 0.85, in step with fIsPCASL being
  // true. Change such a default in both places.
  float DefT1Blood = 1650.0f;
  float DefLabelEffPCASL = 0.85f;
  float DefLabelEffPASL = 0.98f;
  float DefPartCoeff = 0.9f;
  float DefPLD = 1800.0f;
  float DefLD = 1800.0f;

  static ASLAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
