#pragma once
// Settings of the diffusion-weighted imaging analysis, section "DWISettings".
// Sixteen fields are stored; the b-value list and the model choice live only
// while the program runs.

#include <cstdint>
#include <vector>

class DWIAttrib {
public:
  bool fDo_DWI_ADC_map = true;
  bool fDo_DWI_T2Corr_map = false;
  bool fDo_DWI_bMax_map = false;
  bool fDo_DWI_Anisotropy_map = false;
  bool fDo_DWI_fADC_map = false;
  bool fDo_DWI_sADC_map = false;
  bool fDo_DWI_FastFract_map = false;
  bool fDo_DWI_SlowFract_map = false;
  bool fDo_DWI_Chi2_map = false;
  bool boIsLast = false;
  std::vector<float> bValues; // s/mm², image order, b = 0 included
  bool fEliminateSpikes = false;
  bool doSmooth = true;
  bool BaselineCorrect = false;
  int32_t NoiseLevel = 40;
  bool AutoDetectNoiseLevel = true;
  int32_t LSQWeighting = 0;
  bool ShowNoiseLevel = true;
  bool bUseLowNoiseCutoff = false;
  int32_t fLowPassFilterFact = 5;
  bool fDoTempSmooth = false;
  bool fDoExpFit = true;
  float fDWIMinB = 0.0f;
  float fDWIDelB = 500.0f;
  int32_t ExpModel = 0;
  int32_t NoOfDirections = 1;
  float FTestPValue = 0.005f;
  int32_t bValCutoff = 200;
  float bValSyn = 1000.0f;

  static DWIAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
