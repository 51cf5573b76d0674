#pragma once
// The BOLD analysis settings of one window domain: preferences stored in
// section "BOLDSettings", the per-run switches a design file sets, and the
// limits the dialogs check input against. One object per domain (a null
// domain is an ordinary key), created with the defaults on first use and kept
// until ClearInstances; only LoadParams and LoadFromFile read the file.
// Objects are created on the main thread; the worker of a run only looks its
// domain's object up, which the lock around the map keeps safe.

#include <string>

class WinDomainInterface;

class BOLDAttrib {
public:
  double DefaultAccuracy = 100.0;
  bool DefaultDesignInSecons = true;
  double DefaultHrfLenSec = 32.0;
  double DefaultHrfPeak1 = 5.4;
  double DefaultHrfFwhm1 = 5.2;
  double DefaultHrfPeak2 = 10.8;
  double DefaultHrfFwhm2 = 7.35;
  double DefaultHrfDip = 0.35;
  std::string DefaultSpatialSmoothingDim = "2D";
  double Accuracy = 100.0;
  bool SliceTimeAscending = true;
  bool DesignInSecons = true;
  double HrfLenSec = 32.0;
  double HrfPeak1 = 5.4;
  double HrfFwhm1 = 5.2;
  double HrfPeak2 = 10.8;
  double HrfFwhm2 = 7.35;
  double HrfDip = 0.35;
  bool SliceTimeInterleaved = true;
  bool SliceTimeOdd = true;
  bool TValueThresholdAll = false;
  bool GlmOn = false;
  bool TemporalOn = false;
  double CutOffFreqStep = 0.0001;
  double HpWavelength = 100000.0;
  double MaxCutOffFreq = 0.5;
  double MinCutOffFreq = 0.00001;
  double DefaultHpWavelength = 100000.0;
  double MinHpWavelength = 2.0;
  bool MotionOn = false;
  int MinDynScans = 25;
  int Volumes = 0;
  bool PreProcOn = false;
  bool SliceTimeOn = false;
  std::string SpatialSmoothingDim = "2D";
  bool SmoothOn = false;
  double FwhmZ = 0.0;
  double FwhmX = 0.0;
  double FwhmY = 0.0;
  double RepetitionTime = 0.0;
  double FwhmXSet = 0.0;
  double FwhmYSet = 0.0;
  double FwhmZSet = 0.0;
  int VolumeEndOffset = 0;
  int VolumeStartOffset = 0;
  bool VoxelThresholdOn = true;

  // Contrasts are also shown in the reformat viewer; one value for the process.
  static bool ViewContrastsInMPR;

  BOLDAttrib();
  BOLDAttrib(const BOLDAttrib &) = delete;
  BOLDAttrib &operator=(const BOLDAttrib &) = delete;
  // Writes the settings.
  ~BOLDAttrib();

  static BOLDAttrib *GetInstance(WinDomainInterface *domain);
  // Writes and destroys every object, in key order.
  static void ClearInstances();

  double GetAccuracy() const { return Accuracy; }

  // The twelve per-window keys, each field's value the default of its key.
  void LoadParams();
  // Only "ViewContrastsInMPR".
  void LoadFromFile();
  // All thirteen keys, then the file is written.
  void SaveToFile();
  void ResetHRFParams();
  void CleanUpSelected();
  void CleanUp();
  // The design folder, created when missing; ends with the folder delimiter.
  static std::string GetDesignPath();
};
