#pragma once
// Settings of the image arithmetic, one instance per process, partly kept in
// section "ArithmSettings" of the program's ini file. Image windows, the
// window domain and plug-ins write fields directly before they start an
// operation; ArithmUnit reads the instance at the start of every operation.

#include <cstdint>

class WinDomainInterface;

class ArithmAttrib {
public:
  ArithmAttrib() = default;
  ArithmAttrib(const ArithmAttrib &) = default;
  ArithmAttrib &operator=(const ArithmAttrib &) = default;
  ~ArithmAttrib() = default;

  int32_t imArithmType = 0;    // single-series operation, 0 to 11
  int32_t dd_imArithmType = 0; // two-series operation, 0 to 8
  float Arithmf1 = 1.0f;
  float Arithmf2 = -1.0f;
  float Arithmf3 = 0.0f;
  int32_t imSource = 0; // 0 image, 1 image range, 2 region, 4 mean of regions, 5 overlay
  float pValueCutoff = 0.05f;
  bool bonferroniCorrection = false;
  bool pairedTTest = true;
  bool oneSidedTTest = true;
  int32_t SourceCurrentIndex = 1;
  WinDomainInterface *secondSeries = nullptr; // not owned
  bool doSmooth = false;
  bool ShowNoiseLevel = false;
  bool removeOutliers = false;
  int32_t dynScansToInclude = 0;
  bool useConstantT1 = true;
  float t1Baseline = 1000.0f; // ms
  bool linearR1Approx = false;
  int32_t NoiseLevel = 0;
  int32_t DialogPosition[2] = {-1, -1};
  float linFactor = 1.0f;
  float linOffset = 0.0f;
  int32_t blockSize = 0;
  int32_t blockOffset = 0;
  int32_t averageWeight = 1;
  // Run-time, not stored: every output image of an operation gets the one
  // display window of all of them together; off, each its own from its
  // histogram. The conversions of the perfusion modules clear it.
  bool commonDisplayWindow = false;

  static ArithmAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
