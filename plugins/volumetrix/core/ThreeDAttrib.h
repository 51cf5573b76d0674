#pragma once
// The persistent settings of the 3D viewers, section "3DSettings" of the
// settings file. Static members only: they hold their defaults until the
// section is loaded (the plug-in loads it in init and saves it when it goes).
// Main thread only.

class ThreeDAttrib {
public:
  // -1 not tested, 0 no, 1 yes. Only read: a 1 placed in the file is the one
  // way to switch 3D texture rendering on.
  static short TextureMappingSupported;
  static bool DTIViewerFiberColorDir;
  static bool DTIViewerWinLevel;
  static bool DTIViewerOrientationBox;
  static bool DTIViewerTextureInterpolation;
  static int DTIViewerPosition[2];
  static int AVIFrameRate;
  static int DTIViewerAnimationOutput;
  static bool DTIViewerFiberProperties;
  static int DTIViewerFiberOpacity;
  static bool DTIViewerUseRoi;
  static bool DTIViewerExportEnabled;

  // Missing keys keep the values held now.
  static void LoadFromFile();
  // Every key but TextureMappingSupported, then the file goes to disk.
  static void SaveToFile();
  // Puts every member back to its default (tests, a fresh start).
  static void Reset();
};
