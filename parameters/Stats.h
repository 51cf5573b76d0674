#pragma once
// Records filled by the analysis modules for the batch module's files: the
// statistics of one region and the image-quality measures of a perfusion run.

#include <cstdint>
#include <utility>
#include <vector>

// Statistics of one region of one series.
struct Stats {
  float mean = 0;
  float sd = 0;
  float median = 0;
  float q1 = 0;
  float q3 = 0;
  float max = 0;
  float min = 0;
  float upperPercentileMean = 0;
  float lowerPercentileMean = 0;
  float upperPercentile = 0;
  float lowerPercentile = 0;
  float histPeakFreq = 0;
  float histMode = 0;
  // (bin value, relative frequency) pairs made by the batch module; not owned.
  std::vector<std::pair<double, double>> *histogram = nullptr;
  int32_t count = 0;
};

// Image-quality measures of one perfusion run.
struct ImageQA {
  float maxVariance = 0;
  float minVariance = 0;
  float totalVariance = 0;
  float snrRaw = 0;
  float baselineSD = 0;
  int32_t bat = 0; // bolus arrival, image index
  float snrDelR2 = 0;
  int16_t noiseLevel = 0;
  float roughness = 0;
  float peakAIF = 0;
  float areaUnderAIF = 0;
};
