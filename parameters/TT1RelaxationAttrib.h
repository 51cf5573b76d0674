#pragma once
// Settings of the T1 and T2 relaxometry analyses, sections
// "T1RelaxationSettings" and "T2RelaxationSettings". Each owns the list of
// timing values of its series, which is never stored.

#include <cstdint>
#include <vector>

class TT1RelaxationAttrib {
public:
  float fDelTI = 30.0f;
  float fMinTI = 30.0f;
  float fMinFA = 10.0f;
  float fDelFA = 10.0f;
  int32_t fSeqType = 0; // 0 inversion recovery, 1 saturation recovery, 2 multiple flip angles
  int32_t iLSQWeighting = 0;
  bool bBrainExtraction = true;
  bool bT1BaselineOffset = false;
  bool bEliminateSpikes = true;
  bool bDoSpatSmooth = false;
  bool bDoTempSmooth = false;
  int32_t iTempSmoothFact = 50;
  bool bAutoDetectNoiseLevel = true;
  int32_t iNoiseLevel = 40;
  bool bUseLowNoiseCutoff = false;
  bool bShowNoiseLevel = true;
  bool bIsModulusCurve = true;
  float fFATR = 10.0f;
  bool bDoLookLockerCorrection = false;
  bool bDoInvPulseCorrection = false;
  bool bFDAWarning = false;
  bool bMakeT1Map = true;
  bool bMakeR1Map = true;
  bool bMakeChiSqMap = false;
  bool bMakeM0Map = false;
  std::vector<float> fTIFAList;

  static TT1RelaxationAttrib *GetInstance();
  // A stored "fSeqType" of -1 counts as missing.
  void LoadFromFile();
  void SaveToFile();
};

class TT2RelaxationAttrib {
public:
  float fDelTE = 3.0f;
  float fMinTE = 1.0f;
  bool bReadTEfromList = false;
  bool bUseDicomTE = true;
  bool bDoSpatSmooth = false;
  bool bDoTempSmooth = false;
  int32_t iTempSmoothFact = 50;
  int32_t iNoiseLevel = 40;
  bool bShowNoiseLevel = true;
  bool bAutoDetectNoiseLevel = true;
  bool bR2BaselineCorrect = false;
  bool bBrainExtraction = true;
  bool bBiExpFit = false;
  int32_t iLSQWeighting = 0;
  bool bEliminateSpikes = false;
  bool bDoLogLinFit = false;
  bool bMakeT2Map = true;
  bool bMakeR2Map = true;
  bool bMakeChiSqMap = false;
  bool bMakeM0Map = false;
  bool bIs5DData = false;
  std::vector<float> fTEList;

  static TT2RelaxationAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
