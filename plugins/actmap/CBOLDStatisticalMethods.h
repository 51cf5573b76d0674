#pragma once
// The t statistic of one contrast for every pixel of every slice, from the
// estimated model of a process. The extremes start at 0 and only widen, so
// the maximum is never below 0 and the minimum never above. Main thread.

#include "matrixkit/TMatrixD.h"

#include <vector>

class CBOLDProcess;

class CBOLDStatisticalMethods {
public:
  explicit CBOLDStatisticalMethods(CBOLDProcess *process) : fProcess(process) {}
  CBOLDStatisticalMethods(const CBOLDStatisticalMethods &) = delete;
  CBOLDStatisticalMethods &operator=(const CBOLDStatisticalMethods &) = delete;

  // Standard errors sqrt(s2 c'(X'X)^-1 c) of contrast k, per slice.
  void CalculateVariance(const int &k);
  // t maps of contrast k; widens the extremes.
  void CalculateStats(const int &k);

  const std::vector<TMatrixD> &GetTMap() const { return fTMaps; }
  const std::vector<TMatrixD> &GetStandardErrors() const { return fStandardErrors; }
  double GetTMax() const { return fTMax; }
  double GetTMin() const { return fTMin; }
  double GetThreshold() const { return fThreshold; }
  void SetThreshold(const double &t) { fThreshold = t; }

private:
  CBOLDProcess *fProcess;
  double fTMax = 0.0;
  double fTMin = 0.0;
  double fThreshold = 0.0;
  std::vector<TMatrixD> fStandardErrors;
  std::vector<TMatrixD> fTMaps;
};
