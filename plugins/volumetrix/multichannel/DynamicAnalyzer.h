#pragma once
// Turns the series of a multi-channel viewing into what the curve and
// statistics panels show: it sorts each series into volumes per dynamic scan
// and echo, keeps one slice's images over all volumes, extracts the curves
// under the cursor, in a region or in the lesion mask, fits multi-echo data,
// computes the lesion statistics of a parameter map, builds the time axis and
// makes the Mo and R2 input series of the DCE analysis. Every result goes to
// the multi-channel domain, which tells the panels. Arrays indexed by the
// `structural` flag hold the functional value at [0], the structural at [1].
// One instance for the process; main thread only.

#include "stagechain/TMCDomainInterface.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class nImage;
class WinDomainInterface;

// One voxel of a lesion mask.
struct PtStruct {
  int x;
  int y;
  int z;
};

class DynamicAnalyzer {
public:
  static DynamicAnalyzer *getInstance();
  static void deleteInstance();

  DynamicAnalyzer(const DynamicAnalyzer &) = delete;
  DynamicAnalyzer &operator=(const DynamicAnalyzer &) = delete;

  // Binds a data set; the multi-channel domain is read from the first one's
  // cookie (a plat::Exception when it has none).
  void setInterface(WinDomainInterface *domain, bool reordered, bool structural);
  // Forgets the dynamic lists before a new structural series is bound.
  void cleanUp();
  // Sorts a data set into volumes and finds its echoes; throws plat::Exception
  // when the volumes cannot be split into dynamics and echoes, or with
  // kSizesDiffer when its images do not all have the current image's size.
  void setupSortedImageArray(bool structural);
  static constexpr const char *kSizesDiffer = "Image series contains images of different sizes";
  void updateSliceIdx(int slice, bool structural, bool reordered);
  // Selects a dynamic scan and answers the volume index to show.
  int updateDynScanIdx(int dynamic, bool structural);

  void extractCoordsAtCursor(double *pos, bool structural);
  void updateRoiIntensityValues(bool structural);
  void getRoiIntensityValues(bool structural, std::list<int> *pixels);
  void getVAIIntensityValues(bool structural, std::list<int> *pixels);
  void updateRoiIntensityValuesFromLesionMask(bool structural);
  // A new list the caller frees; null without a mask.
  std::list<PtStruct> *getRoiCoordsFromLesionMask(bool structural);
  void getMCMaskIntensityValues(bool structural, std::list<PtStruct> *voxels);
  void getVAIMaskIntensityValues(bool structural, std::list<PtStruct> *voxels);
  void updateLesionStats();
  void updateTempRes(bool structural);

  // The DCE input series Mo and R2 of the functional series.
  void makeDCEInputDomainData();
  // Fills one Mo and one R2 image (either may be null).
  void getMoR2Data(int dynamic, int slice, nImage *mo, nImage *r2);
  // The functional VOI mask from the target VOI.
  void getFuncVoi();
  void sortNiftiDomain(WinDomainInterface *domain, int slices, int dynamics);

  // ---- For the callers that inspect it
  TMCDomainInterface *getMCDomain() const { return mcDomain; }
  int getDynScanCount(bool structural) const { return dynScanCount[structural]; }
  int getEchoCount(bool structural) const { return echoCount[structural]; }
  const std::list<float> &getEchoTimes() const { return echoTimes; }
  MCVolumeList *getVolumeList(bool structural) const { return volumes[structural].get(); }
  MCSliceList *getSliceList(bool structural) const { return slices[structural].get(); }
  const char *getFuncVoiMask() const { return funcVoiMask.get(); }
  // The record of the last updateLesionStats; the session keeps its volume
  // only from volume-only updates.
  const ROIstruct *getLesionStatsRecord() const { return lesionStats.get(); }
  std::list<float> *getMCCurve() const { return mcCurve.get(); }
  std::list<float *> *getVAICurves() const { return vaiCurves.get(); }
  // Seconds spent in the pixel fits of the last makeDCEInputDomainData.
  double getLastFitSeconds() const { return lastFitSeconds; }

private:
  DynamicAnalyzer() = default;
  ~DynamicAnalyzer();

  // Frees a volume list and the image lists it holds.
  struct VolumeListDeleter {
    void operator()(MCVolumeList *list) const;
  };
  using OwnedVolumeList = std::unique_ptr<MCVolumeList, VolumeListDeleter>;

  // One pixel's curve value from its echo values: the mean signal in mode 0,
  // R2* in mode 1, S0 otherwise.
  float fitEchoes(const float *te, const float *values, int echoes, int mode) const;
  std::vector<float> teVector() const;
  int volumeIndex(int dynamic, int echo, bool structural) const;
  void clearVAICurves();
  void setDefaultAxis(TFloatPtrList &axis, int count, float delta);

  TMCDomainInterface *mcDomain = nullptr;
  WinDomainInterface *domains[2] = {nullptr, nullptr};
  std::unique_ptr<std::list<float>> mcCurve;
  std::unique_ptr<std::list<float *>> vaiCurves;
  OwnedVolumeList volumes[2];
  std::unique_ptr<MCSliceList> slices[2];
  std::list<float> echoTimes;
  int dynScanCount[2] = {0, 0};
  int echoCount[2] = {1, 1};
  std::unique_ptr<char[]> funcVoiMask;
  bool reorderedSlices[2] = {false, false};
  std::unique_ptr<ROIstruct> lesionStats;
  double lastFitSeconds = 0.0;
};
