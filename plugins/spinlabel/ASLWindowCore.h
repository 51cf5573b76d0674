#pragma once
// What the ASL window computes and decides, without its widgets: the live
// perfusion volume of the current control values, the preview of one slice,
// the rendered perfusion and subtraction slices the plug-in asks for, the
// pair statistics of the outlier dialog, the sequence parameters read from
// the DICOM header, the presets, and the M0 reference series with its CSF
// threshold. The window copies its controls into `c` before it calls in and
// back from `c` afterwards. Main thread only.

#include "plugins/spinlabel/ASLUnit.h"
#include "plugins/spinlabel/OutlierUnit.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class TPixelVol;
class VLMHostInterface;
class WinDomainInterface;
class nImage;

// The window's control values, at their design defaults.
struct ASLWindowControls {
  // "Process"
  bool showNoise = false;
  int noisePercent = 100; // of the nominal noise threshold
  int lowCutoff = 1, highCutoff = 99;
  bool excludeOutliers = false, smooth = false, timeLagCorr = false;
  bool splitMoCo = true, initMoCo = false;
  // "Parameters"
  bool labelFirst = false;        // "Label-Control"
  bool slicesConsecutive = false; // "Multi-slice per dynamic"
  float PLD = 1800, LD = 1800, T1Blood = 1650, labelEff = 0.85f, lambda = 0.9f;
  float sliceDelay = 0, TR = 5000;
  bool autoDetectSliceDelay = true;
  bool pCASL = true;
  // "M0 image spec"
  int moEstimation = 1; // 0 "Pixel-wise analysis", 1 "Fixed-value M0"
  bool moFromControl = true, moFromImage = false, moFromImageEnabled = false;
  bool ignoreMo = false, useAvgControl = false;
  float moValue = 1, moScale = 1;
  int clusterCount = 6;
  // "Options"
  bool smoothMo = false, correctT1 = true;
  float moTR = 5000, T1Ref = 4200;
  int normalization = 0; // 0 none, 1 to the global CBF, 2 percent difference
  float globalCBF = 50;
};

// One slice of the preview: palette indices row after row, and the texts
// of the mean and its unit.
struct ASLPreview {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::string mean, units;
};

class ASLWindowCore {
public:
  ASLWindowCore(WinDomainInterface *domain, VLMHostInterface *host);
  ~ASLWindowCore();
  ASLWindowCore(const ASLWindowCore &) = delete;
  ASLWindowCore &operator=(const ASLWindowCore &) = delete;

  ASLWindowControls c;

  // ---- Settings and sequence parameters
  // Series layout and the stored settings; asks about Philips scaling.
  void Initiate();
  // TR and the slice time delay from the DICOM header (DICOM series only).
  void getSeqPar();
  void getSliceTimeDelay();
  void setNoiseLevelRange();
  void UpdateAttrib() const;
  void setT1BloodPreset(int item);
  void setT1RefPreset(int item);
  void resetDefaults();
  // The noise threshold as a percentage of the one detected last.
  void setNoisePercent(int percent);
  void setNoiseThreshold(int value) { noiseThreshold = value; }
  void setMoEstimation(int index);
  static std::string LDCaption(bool pCASL);

  // ---- Computation
  void setTagCntlImgPtrs();
  void setAvgCtrlImg();
  void doImSubtrAndAvg();
  float getQScaleFact(int slice) const;
  ASLPreview updateASLImg(int slice);
  void getSlicePixels(nImage *image, int slice);
  void getOutlierSpec();
  void makeImSubtrTimeSeries();
  void getTimeSlicePixels(nImage *image, int slice, int pair);
  void freeTimeSeries() { timeSeries.clear(); }

  // ---- The M0 reference
  // Takes the dragged window's series as the M0 reference; false when
  // nothing was loaded.
  bool dropMo(WinDomainInterface *mo);
  void resampleMoToASL();
  // Palette indices of slice m of the resampled M0 volume; empty without one.
  std::vector<uint8_t> moThumbnail(int slice) const;
  void updateMeanCSF();
  void findCSFCluster();
  void setCSFThreshold(float value) { csfThreshold = value; }
  // The end of a co-registration of the M0 series: aspect 35 finished,
  // 36 cancelled. False when it was not this window's.
  bool coregistrationEnded(int aspect, bool interCoregRunning);
  void startCoregistration() { coregPending = true; }

  // ---- State the window and tests read
  WinDomainInterface *getDomain() const { return domain; }
  void forgetDomain() { domain = nullptr; }
  int getSliceCount() const { return sliceCount; }
  int getPairCount() const { return pairCount; }
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getNoiseThreshold() const { return noiseThreshold; }
  int getNoiseHigh() const { return noiseHigh; }
  int getNominalNoise() const { return nominalNoise; }
  bool getNotQuantified() const { return notQuantified; }
  bool getPercent() const { return percent; }
  bool getFixedMo() const { return fixedMo; }
  bool getMoLoaded() const { return moLoaded; }
  bool getShowCSF() const { return showCSF; }
  bool getIsPhilips() const { return isPhilips; }
  bool getIsSiemens() const { return isSiemens; }
  bool getIsDicom() const { return isDicom; }
  bool getCoregPending() const { return coregPending; }
  float getMoMax() const { return moMax; }
  float getCSFThreshold() const { return csfThreshold; }
  float getMeanCSF() const { return meanCSF; }
  float getGlobalScale() const { return globalScale; }
  float getPerfMax() const { return perfMax; }
  float getPerfMin() const { return perfMin; }
  const TPixelVol *getPerfusionVolume() const { return perfVol.get(); }
  const TPixelVol *getMoVolume() const { return moVol.get(); }
  const std::vector<float> &getTimeSeries() const { return timeSeries; }
  float getTimeSeriesFactor() const { return tsFactor; }
  const std::list<stats> &getPairStatistics() const { return pairStats; }
  std::list<int> *newOutlierPairs();
  const std::list<int> *getOutlierPairs() const { return outliers.get(); }
  bool pixelwise() const { return c.moEstimation == 0; }
  // MathUtils::eliminateOutlayers(values, n, frac) of the values in work
  // (reordered), of which nonPositive are not above 0.
  static float CutoffValue(std::vector<float> &work, unsigned nonPositive, float frac);

private:
  // Adds every pair's difference (divided by the M0 volume slice or the
  // control value) into sum, pixel by pixel.
  static void SumPairs(std::vector<double> &sum, const std::vector<TASLUnit::Scaling> &ls,
                       const std::vector<TASLUnit::Scaling> &cs, const std::vector<int16_t *> &lp,
                       const std::vector<int16_t *> &cp, const float *mo, bool byControl);
  void eliminateOutliers();
  bool averageMoDomain(WinDomainInterface *&mo);

  WinDomainInterface *domain;
  VLMHostInterface *host;
  WinDomainInterface *moDomain = nullptr;
  int sliceCount = 0, pairCount = 0, pixelsPerSlice = 0, totalPixels = 0, width = 0, height = 0;
  bool isDicom = false, isPhilips = false, isSiemens = false, reversedSliceOrder = false;
  bool moLoaded = false, showCSF = false, fixedMo = true, coregPending = false;
  int noiseThreshold = 0, noiseHigh = 0, nominalNoise = 0;
  float perfMax = -1000, perfMin = 1000, globalScale = 1;
  float moMax = 0, csfThreshold = 0, meanCSF = 0;
  int moImageCount = 0, moWidth = 0, moHeight = 0;
  // Flags of the last computation.
  bool notQuantified = false, percent = false;
  std::unique_ptr<TPixelVol> perfVol, moVol, avgCtrlVol;
  std::unique_ptr<ImageList> labelList, controlList;
  std::vector<float> timeSeries;
  float tsMax = -1000, tsMin = 1000, tsFactor = 1;
  std::list<stats> pairStats;
  std::unique_ptr<std::list<int>> outliers;
};
