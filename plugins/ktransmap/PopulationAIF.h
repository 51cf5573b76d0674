#pragma once
// The population arterial input function that the DCE analysis unit and the
// DCE window both use: the bi-exponential model or a curve file of raw
// little-endian 32-bit floats (no header, value count = file size / 4).
//
// Types (`fPopAIFType`): 2 the bi-exponential r1·D·(a1·e^(−m1·τ) + a2·e^(−m2·τ))
// with τ in minutes (m1 and m2 are per minute); 0 and 1 the bolus files
// `fPopAIF1File` and `fPopAIF2File` of the common folder's
// "Perf_Configurations" (one value per 0.1 s from the arrival, for a dose of
// 0.1 mmol/kg, so scaled by r1·D/0.1); 3 the settings' own AIF file
// (`popAIFFileName` as it stands, one value per `fPopAIFTempRes` seconds,
// scaled by r1). Any other type reads the second bolus file.

#include <string>

class PermeabilityAttrib;

class PopulationAIF {
public:
  // out[k] := the AIF τ = tau[k] seconds after the arrival, k = first ... last.
  // A file shorter than the times asked for repeats its last value; the
  // result then is true. Raises "Failed to load population bolus AIF." when
  // the file cannot be opened or holds no value, "Error reading AIF file"
  // when reading it fails.
  static bool Fill(const PermeabilityAttrib &settings, const float *tau, float *out, int first, int last);

  // The curve file the settings' type reads; empty for the bi-exponential.
  static std::string CurveFile(const PermeabilityAttrib &settings);
  // The common folder's "Perf_Configurations/".
  static std::string BolusFolder();
  // Where the program's own copies of the bolus files lie: the folder
  // "Perf_Configurations/" beside the program's folder.
  static std::string ShippedFolder();
  // Copies the shipped bolus file `name` into BolusFolder() when it is
  // missing there; nothing when there is no shipped copy.
  static void InstallBolusFile(const std::string &name);
};
