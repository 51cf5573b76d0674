#pragma once
// Values the parts of the system share while the program runs and that are
// never stored: acquisition parameters of the current dynamic series, the
// baseline range, temporal smoothing, the CT window preset and two options
// of the vendor pixel scaling.

#include <cstdint>

class GeneralAttrib {
public:
  // Index into "-- None --", "Abdomen", "Head", "Lung", "Mediastium", "Spine", "Vertebrae".
  int32_t ctWindowPreset = 0;
  float TE = 40.0f; // ms
  int32_t numDynamics = 0;
  float tempRes = 2.0f; // s
  // Divides the private scale slope (2005,100E) when that slope is not 1.
  float philipsAttnFactor = 0.001f;
  bool ApplyPhilipsAttnFct = true;
  bool usePhilipsPrePulseDelay = false;
  int32_t flipAngle = 10; // degrees
  float TR = 100.0f;      // ms
  float TD = 50.0f;       // ms
  int32_t preBolusMin = 2;
  int32_t preBolusMax = 4;
  int32_t lastDynamic = 0;
  int32_t tempSmooth = 0;

  static GeneralAttrib *GetInstance();
};
