#pragma once
// The parameters of the deformable-surface brain extraction. They are not
// kept in the ini file: they live in the process from load to unload, the
// configuration window writes them while a run reads them, hence atomics
// (the file name and the user's centre behind a small lock).

#include "utilities/geometry/TVector3D.h"

#include <atomic>
#include <optional>
#include <string>

class TSegmentationAttrib {
public:
  TSegmentationAttrib() = default;

  static constexpr double fgDefBrainMatterThreshold = 0.1;
  static constexpr int fgDefD1 = 7;
  static constexpr int fgDefD2 = 3;
  static constexpr double fgDefFractionalThreshold = 0.5;
  static constexpr double fgDefGradientThreshold = 0.0;
  static constexpr float fgDefLowCumulativeFrac = 0.02f;
  static constexpr float fgDefUpCumulativeFrac = 0.98f;
  static constexpr int fgDefNIterations = 1000;
  static constexpr double fgDefNIntersectionsMax = 4000.0;
  static constexpr double fgDefNormalUpdateFraction = 0.05;
  static constexpr double fgDefRMax = 10.0;
  static constexpr double fgDefRMin = 3.33;
  static constexpr bool fgDefSaveMesh = false;
  static constexpr bool fgDefShow3DMesh = false;
  static constexpr const char *fgDefMeshFileName = "untitled.off";

  static std::atomic<double> fgBrainMatterThreshold;
  static std::atomic<int> fgD1;
  static std::atomic<int> fgD2;
  static std::atomic<double> fgFractionalThreshold;
  static std::atomic<double> fgGradientThreshold;
  static std::atomic<float> fgLowCumulativeFrac;
  static std::atomic<float> fgUpCumulativeFrac;
  static std::atomic<int> fgNIterations;
  static std::atomic<double> fgNIntersectionsMax;
  static std::atomic<double> fgNormalUpdateFraction;
  static std::atomic<double> fgRMax;
  static std::atomic<double> fgRMin;
  static std::atomic<bool> fgSaveMesh;
  static std::atomic<bool> fgShow3DMesh;
  static std::atomic<double> fgR;
  static std::atomic<bool> fgUserDefinedCOG;
  static std::atomic<bool> fgUserDefinedRad;

  // Empty until the first reset.
  static std::string GetMeshFileName();
  static void SetMeshFileName(const std::string &name);
  // The user's centre of gravity (mm), none at load.
  static std::optional<TVector3D<double>> GetCOG();
  static void SetCOG(const std::optional<TVector3D<double>> &cog);

  // Both put every value that has a default back to it, the file name
  // included; the user's centre, radius and flags stay.
  static void ResetBrainExtractionParams();
  static void ResetAllParams();
  // Why the values typed cannot run, by the ranges the configuration window's
  // labels give (the separation and fractional thresholds 0 - 100 %, r_min
  // 0 - r_max, r_max r_min - 20 mm, the gradient -1 - 1); empty when they can.
  static std::string SettingsRefusal();

  // Each changes the value only when its bound holds before the step, so a
  // value may end one step beyond the bound.
  static void IncrementBrainMatterThreshold(double step);
  static void DecrementBrainMatterThreshold(double step);
  static void IncrementFractionalThreshold(double step);
  static void DecrementFractionalThreshold(double step);
  static void IncrementGradientThreshold(double step);
  static void DecrementGradientThreshold(double step);
  static void IncrementNormalUpdateFraction(double step);
  static void DecrementNormalUpdateFraction(double step);
  static void IncrementRMax(double step);
  static void DecrementRMax(double step);
  static void IncrementRMin(double step);
  static void DecrementRMin(double step);
  // These two step in single precision.
  static void IncrementLowCumulativeFrac(double step);
  static void DecrementLowCumulativeFrac(double step);
  static void IncrementUpCumulativeFrac(double step);
  static void DecrementUpCumulativeFrac(double step);
};
