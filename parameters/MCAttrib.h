#pragma once
// Run-time hand-overs between modules that keep an ini section but store no
// key: the multi-channel tools (section "MCSettings") and the
// vessel-architecture analysis (section "VAISettings"). Domains, input
// functions and time lists held here are neither owned nor released.

#include "parameters/PerfusionAttrib.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class WinDomainInterface;

// A byte array owned by one settings object. A copy starts without one (the
// owner does not know the array's length), so every array is freed once.
class OwnedByteArray {
public:
  OwnedByteArray() = default;
  OwnedByteArray(std::nullptr_t) {}
  OwnedByteArray(const OwnedByteArray &) {}
  OwnedByteArray &operator=(const OwnedByteArray &other) {
    if (this != &other)
      fBytes.reset();
    return *this;
  }
  OwnedByteArray &operator=(std::unique_ptr<uint8_t[]> bytes) {
    fBytes = std::move(bytes);
    return *this;
  }
  OwnedByteArray &operator=(std::nullptr_t) {
    fBytes.reset();
    return *this;
  }
  uint8_t *get() const { return fBytes.get(); }
  uint8_t &operator[](std::size_t i) const { return fBytes[i]; }
  explicit operator bool() const { return fBytes != nullptr; }

private:
  std::unique_ptr<uint8_t[]> fBytes;
};

class MCAttrib {
public:
  WinDomainInterface *domain = nullptr;
  bool dceFromMC = false;
  bool seedGrow3D = true;
  bool overlayInterpolation = true;
  int32_t seedGrowMode = 0; // 0 add, 1 remove, 2 replace
  int32_t drawTool = 2;     // 0 paint, 1 erase, 2 seed growing
  int32_t voiAnalysisScope = 1;
  int32_t brushSize = 5;
  int32_t seedGrowSensitivity = 100;
  int32_t morphSize = 1;
  bool roundCursor = true;
  bool useDicomPar = true;
  int32_t morphOperation = 2; // 0 erode, 1 dilate, 2 add outline, 3 remove outline
  int32_t numR2Maps = 0;
  int32_t numDCEMaps = 0;
  float maxPeakTime = 0.0f;
  bool multiEchoR2 = true;
  int32_t histBinCount = 20;
  bool histRelFreq = true;
  bool histContinuous = false;
  bool histAutoXscale = true;
  float histXscaleMax = 20.0f;
  float histXscaleMin = 0.0f;
  bool histUsePalColors = true;
  bool exclZeroValPx = true;
  bool roiExcludeZeroVals = true;
  bool excludeLatePeaks = false;
  AIFAttrib *aif = nullptr;
  TFloatPtrList *timePoints = nullptr; // the time of each dynamic image

  static MCAttrib *GetInstance();
  WinDomainInterface *getDomain() const { return domain; }
  void setDomain(WinDomainInterface *d) { domain = d; }
  // Only selects the section.
  void LoadFromFile();
  // Selects the section and flushes; writes no key.
  void SaveToFile();
};

class VAIAttrib {
public:
  WinDomainInterface *perfDomain = nullptr;
  WinDomainInterface *adcDomain = nullptr;
  bool overlayInterpolation = true;
  bool doGaussFit = true;
  bool autoBolusRange = true;
  int32_t seedGrowSensitivity = 100;
  bool useDicomSeqPar = true;
  OwnedByteArray lesionMask; // one byte per voxel, 1 inside the lesion
  bool isSingleEchoSeries = false;
  int32_t histBinCount = 20;
  bool histRelFreq = true;
  bool histContinuous = false;
  bool histAutoXscale = true;
  float histXscaleMax = 20.0f;
  float histXscaleMin = 0.0f;
  bool histUsePalColors = true;
  bool exclZeroValPx = true;
  bool roiExcludeZeroVals = true;
  bool userDefinedAIF = false;
  // The vessel analysis's own perfusion settings. A VAI window starts from
  // the user's (`TakeUserPerfusion`); its panel, the region curve analyser and
  // the series set-up of its multi-channel session work on this copy, and
  // Bolusflow holds it only while a VAI run lasts. The user's settings, and
  // the section Bolusflow saves from them, stay as the user left them.
  PerfusionAttrib perfusion;

  static VAIAttrib *GetInstance();
  static PerfusionAttrib &Perfusion() { return GetInstance()->perfusion; }
  void TakeUserPerfusion() { perfusion = *PerfusionAttrib::GetInstance(); }
  WinDomainInterface *getPerfDomain() const { return perfDomain; }
  void setPerfDomain(WinDomainInterface *d) { perfDomain = d; }
  WinDomainInterface *getADCDomain() const { return adcDomain; }
  void setADCDomain(WinDomainInterface *d) { adcDomain = d; }
  void LoadFromFile();
  void SaveToFile();
};
