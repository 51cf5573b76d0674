#pragma once
// Outlier rejection of ASL label/control pairs by a modified Thompson tau
// test on one statistic per pair. TOutlUnit computes the statistics of a
// run and removes outliers at once; OutlierDetection holds the rules of the
// "Outlier detection" dialog (value sequence, limits, candidate, removal)
// that TOutlierForm shows. Both append pair numbers to the caller's list.

#include <list>
#include <string>
#include <vector>

class ImageList;

// The statistics of one label/control pair.
struct stats {
  float meanControl = 0;
  float sdControl = 0;
  float meanLabel = 0;
  float sdLabel = 0;
  float meanDiff = 0;
  float sdDiff = 0;
  int index = 0; // the pair number
};
using outlStats = stats;

// One record per pair with at least two pixels whose control value is at
// least the threshold; images of pair i in slice k at i + pairs * k.
std::list<stats> PairStatistics(int pairs, int slices, int pixelsPerSlice, short noiseThreshold,
                                const ImageList &labels, const ImageList &controls);

// The values tested: the mean difference (or its SD) per record, or with the
// raw source the control then the label value of each record.
std::vector<float> OutlierValues(const std::list<stats> &records, bool raw, bool useSD);

// The critical t of a two-tailed test at p with dof degrees of freedom: the
// 0.05 grid from 0.1, one step past the first t whose probability is not
// above p.
float OutlierTvalue(int dof, float p);
// The modified Thompson tau; with `guard`, 0 when the denominator is below 1.
float ThomsonTau(float t, int dof, bool guard);

// Mean, SD and degrees of freedom of a value sequence; the limits only
// exist from two values on.
struct OutlierLimits {
  int dof = -1;
  float mean = 0;
  float sd = 0;
  float tau = 0;
  bool valid = false;
};
OutlierLimits OutlierLimitsOf(const std::vector<float> &values, float p, bool guardTau);

// The record whose value (raw: either value, control first) lies farthest
// from the mean; a later one wins only with a strictly larger deviation.
// end() when there is none.
std::list<stats>::iterator OutlierCandidate(std::list<stats> &records, bool raw, bool useSD, float mean,
                                            float *deviation);

class TOutlUnit {
public:
  // Reads the settings, computes the statistics and removes the outliers.
  TOutlUnit(int pairs, int slices, int pixelsPerSlice, short noiseThreshold, ImageList *labelImages,
            ImageList *controlImages, std::list<int> *outliers);

  void getOutlierSpec();
  void RemoveOutliers();
  void updateStats();
  void updateOutlierLimits();
  float getTvalue() const { return OutlierTvalue(dof, pValue); }
  float getThomsonTau(float t) const { return ThomsonTau(t, dof, true); }

  int getMaxRemoved() const { return maxRemoved; }
  const std::list<outlStats> &getRecords() const { return records; }

private:
  float mean = 0, sd = 0;
  int dof = -1;
  int pairs, slices, pixelsPerSlice;
  short noiseThreshold;
  float pValue = 0.05f;
  bool proceed = true;
  int maxRemoved = 0;
  bool raw = false, useSD = true;
  std::list<outlStats> records;
  std::list<outlStats>::iterator candidate;
  float deviation = 0;
  std::list<int> *outliers;
  ImageList *labels, *controls;
};

// What the dialog plots: the values and the three lines over the x range.
struct OutlierCurves {
  std::vector<std::pair<double, double>> points;
  bool hasAverage = false;
  double average = 0, upper = 0, lower = 0;
  double xFirst = 0, xLast = 0;
};

// The rules of the "Outlier detection" dialog, without its widgets. The
// controls start from their design values.
class OutlierDetection {
public:
  OutlierDetection(std::list<stats> statistics, std::list<int> *outliers);

  // "delM(mean)" and the like; `handlers` gives the wording of the source
  // and SD handlers ("deltaM" in place of "delM").
  std::string axisTitle(bool handlers) const;
  // Recomputes the plot and whether "Find outliers" is enabled.
  void updateCurves();
  // "Find outliers": once, or with iterative removal until the button turns
  // disabled or the list holds more than the maximum.
  void removeClick();
  // "Clear outlier list".
  void clearClick();
  void setMaxPercent(int percent);
  std::string countText() const;

  void setSourceRaw(bool on) { sourceRaw = on; }
  void setUseSD(bool on) { useSD = on; }
  void setIterative(bool on) { iterative = on; }
  void setPValue(float p) { pValue = p; }
  bool getSourceRaw() const { return sourceRaw; }
  bool getUseSD() const { return useSD; }
  bool getIterative() const { return iterative; }
  float getPValue() const { return pValue; }
  int getMaxPercent() const { return maxPercent; }
  int getMaxRemoved() const { return maxRemoved; }
  int getPairCount() const { return pairCount; }
  bool getRemoveEnabled() const { return removeEnabled; }
  const OutlierCurves &getCurves() const { return curves; }
  const OutlierLimits &getLimits() const { return limits; }
  const std::list<stats> &getWorking() const { return working; }
  const std::list<int> &getOutliers() const { return *outliers; }

private:
  std::list<stats> working, backup;
  std::list<int> *outliers;
  std::list<stats>::iterator candidate;
  int maxRemoved = 0, pairCount = 0, maxPercent = 10;
  bool sourceRaw = false, useSD = false, iterative = true;
  float pValue = 0.05f;
  bool removeEnabled = false;
  OutlierLimits limits;
  OutlierCurves curves;
};
