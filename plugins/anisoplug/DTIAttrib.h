#pragma once
// Settings of the diffusion tensor analysis and of fibre tracking, section
// "DTISettings" of the settings file, and the folders of the stored gradient
// configurations.

#include <cstdint>
#include <string>

class DTIAttrib {
public:
  DTIAttrib();

  bool DTIConfigOverrideHeader = false;
  bool DisplayMaps = false; // never stored
  bool DoFiberTracking = true;
  bool SaveFiberTracks = false;
  std::string TracksSaveFile; // the user's documents + "fibertracts.ftr"
  std::string FiberTrackingDescription = "My fiber tracts";
  float FiberTrackingFAThreshold = 0.25f;
  float FiberTrackingAngleThreshold = 0.75f;
  int16_t FiberTrackingMethod = 1;
  float FiberTrackingMinLength = 20.0f;
  int32_t FiberTrackingNumSeeds = 1;
  bool fDoDTImap = true;
  bool fDoDTI_FA_map = true;
  bool fDoDTI_TraceW_map = false;
  bool fDoDTI_meandiff_map = false;
  bool fDoDTI_eigenvalues_map = false;
  float MaxFAIntensityScale = 1.0f;
  bool fDoDTIMotionCorrection = false;
  bool fDoDTIEddyCorrection = false;
  int16_t fDoDTIInterpolateTo = 0;
  bool DoDTIAnatomicReference = false;
  bool DoAveraging = false;
  bool doSmooth = false;
  int32_t NoiseLevel = 40;
  bool AutoDetectNoiseLevel = true;
  bool ShowNoiseLevel = true;
  int32_t DialogPosition[2] = {-1, -1};

  static DTIAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
  // The folder of the stored gradient configurations (its "User/" subfolder
  // when `user`), created when missing; ends with '/'.
  std::string GetConfigurationPath(bool user);
};
