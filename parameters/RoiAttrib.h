#pragma once
// Settings of the region tools and their chart windows, section
// "RoiSettings". A window position stays -1 until that window has closed once.

#include "parameters/RoiType.h"

#include <cstdint>

class RoiAttrib {
public:
  RoiType roiType = Ellipse; // never stored
  int32_t xAxisScale = 0;
  int32_t yAxisScale = 0;
  int32_t histChartType = 0;
  bool excludeZeroValuePixels = false;
  bool GetHistogramFromMultSlice = false;
  int32_t HistogramPosition[2] = {-1, -1};
  int32_t BufferPosition[2] = {-1, -1};
  int32_t CurvesPosition[2] = {-1, -1};
  int32_t StatisticsPosition[2] = {-1, -1};
  int32_t HistBinCount = 20;
  bool isRelHistFreqScale = false;
  bool isContinousHist = false;
  bool isHistogram = true;
  bool HistAutoXscale = true;
  float HistXscaleMax = 20.0f;
  float HistXscaleMin = 0.0f;
  int32_t defPointerStyle = 1;
  int32_t defPenStyle = 0;
  int32_t defColor = 255; // 0x00BBGGRR: pure red
  bool defPointerVisible = false;
  int32_t defLineWidth = 2;

  static RoiAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
