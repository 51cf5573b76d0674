#pragma once
// Similarity of the fixed and moving sample values of an inter-series
// registration; the normalised mutual information (H(F) + H(M)) / H(F, M),
// between 1 and 2, over a bins x bins joint histogram. The value arrays are
// not owned.

#include "matrixkit/TVectorD.h"

class TCoregMetric {
public:
  TCoregMetric(short *fixed, short *moving, int n);
  TCoregMetric(const TCoregMetric &) = default;
  TCoregMetric &operator=(const TCoregMetric &) = default;
  virtual ~TCoregMetric() = default;

  virtual void Update() = 0;
  double GetValue() const { return value; }
  int GetCount() const { return count; }

protected:
  short *fixedValues;
  short *movingValues;
  int count;
  double value;
};

class TMutualInformationMetric : public TCoregMetric {
public:
  TMutualInformationMetric(short *fixed, short *moving, int n, int bins);
  TMutualInformationMetric(const TMutualInformationMetric &) = default;
  TMutualInformationMetric &operator=(const TMutualInformationMetric &) = default;
  ~TMutualInformationMetric() override = default;

  // 0 when either sample set is constant. Without samples there is no
  // similarity to measure: throws "no sample points".
  void Update() override;
  // Value v counts in bin bins * (v - min) / (max - min + 1); values outside
  // min..max are not counted. Both histograms are divided by the sample count.
  void Histogram(short *values, TVectorD &h, short min, short max);
  void JointHistogram(TVectorD &h, short minFixed, short maxFixed, short minMoving, short maxMoving);

private:
  int bins;
};
