#pragma once
// What the two perfusion settings dialogs show and store, without their
// widgets: each loads its values from the settings when it opens and writes
// them back only on OK.

#include <cstdint>
#include <string>

namespace bolusflow {

// "Perfusion Settings".
struct PerfusionSettingsValues {
  bool normalizeCBV = false, removeVessels = false, removeSpikes = false;
  double outlierPercent = 1.0; // shown as (1 - p) * 100
  bool varianceMap = false, brainMask = false, vesselMask = false, meanBaseline = false;
  bool uncorrectedCBV = false, unmaskedCBV = false, chiSquare = false, regIndex = false;
  bool delayInsensitive = false;
  bool iterativeThreshold = false; // SVDThresType 1
  double svdThreshold = 0.2;
  double scalingFactor = 0.5;

  static PerfusionSettingsValues Load();
  void Store() const;
  // The threshold edit is enabled only with the fixed threshold.
  bool ThresholdEnabled() const { return !iterativeThreshold; }
};

// "Advanced Perfusion Settings".
struct AdvancedPerfusionSettingsValues {
  bool mttFromAUC = true, saveBlindAIF = true;
  int clusterCount = 4;
  bool useMTTcluster = false, useSIcluster = false;
  int brainClass = 0;
  bool excludeNonBrain = false;
  int refTissue = 2;
  bool residueLeakage = false; // leakage method 1
  bool parametricResidueFit = false, globalResidueCorrection = false;
  double k2Cutoff = 0;
  bool posNegLeakage = true, bvFromResidue = false;
  int tikhonovIterations = 70, autoAIFIterations = 50;
  bool useSmax = true, useAUC = false, useFMAUC = true, useTTP = true, useTd = false, exclSpikes = true;
  int popAIFButton = 0; // 0 predefined 1, 1 predefined 2, 2 from file
  std::string popAIFFileName = "AIF.bin";
  double dose = 0.1, relaxivity = 4.5;
  bool quadraticAIF = true;
  double popAIFTempRes = 0.1;

  static AdvancedPerfusionSettingsValues Load();
  void Store() const;
  // Enabling and visibility of the idle update.
  bool ArrowVisible() const { return residueLeakage; }
  bool ParametricVisible() const { return residueLeakage; }
  bool GlobalVisible() const { return residueLeakage && !parametricResidueFit; }
  bool FileControlsEnabled() const { return popAIFButton == 2; }
  bool DoseEnabled() const { return popAIFButton != 2; }
  bool RelaxivityEnabled() const { return !quadraticAIF; }
};

// The warning of a population AIF file of `bytes` bytes (32-bit samples) at
// `tempRes` seconds per sample; "" when it covers 30 seconds.
std::string PopAIFLengthWarning(int64_t bytes, double tempRes);

} // namespace bolusflow
