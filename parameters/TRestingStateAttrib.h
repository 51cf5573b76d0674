#pragma once
// Settings of the resting-state analysis, section "RestingStateSettings".
// -1 in FWHMX or TRms means "not derived from the series yet".

#include <cstdint>

class IniSeriesdesk;

class TRestingStateAttrib {
public:
  bool DoMoCo = true;
  bool doBandPassFilter = true;
  bool doNoiseThreshold = true;
  int32_t ExcludeStart = 0;
  int32_t ExcludeEnd = 0;
  bool doGaussianSmooth = true;
  double FWHMX = -1.0;
  double FWHMY = -1.0;
  double FWHMZ = -1.0;
  bool Smooth3D = true;
  double HpCutoff = 0.01;
  double LpCutoff = 0.08;
  double TRms = -1.0; // ms
  double NegThreshold = 0.0;
  double PosThreshold = 1.0;

  static TRestingStateAttrib *GetInstance();
  // Reads through `ini`, or the program's manager when null.
  void LoadFromFile(IniSeriesdesk *ini);
  // Leaves the section selected and does not flush.
  void SaveToFile();
};
