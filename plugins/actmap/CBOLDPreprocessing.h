#pragma once
// Preparation of a window's dynamic series before the model is fitted:
// slice-timing correction, motion correction through the co-registration
// plug-in (by name), spatial smoothing through the window and temporal
// high-pass filtering. Every step changes the stored 16-bit pixels in place
// and runs on the run's worker (the thread may be null: no progress); the
// motion warning and the notifications run on the main thread. Aspects:
// 0 slice timing, 1 motion correction, 2 smoothing, 3 high-pass filtering
// finished.

#include "utilities/NApplicationGlobals.h"

#include <memory>
#include <vector>

class BOLDThread;
class TemporalHighPassFilter;
class TVectorD;
class VLMPluginInstanceInterface;
class WinDomainInterface;

class SliceTimeCorr {
public:
  explicit SliceTimeCorr(WinDomainInterface *domain);
  SliceTimeCorr(const SliceTimeCorr &) = delete;
  SliceTimeCorr &operator=(const SliceTimeCorr &) = delete;
  ~SliceTimeCorr();

  // 1-4 interleaved (odd first ascending, descending; even first ascending,
  // descending), 5-6 sequential (ascending, descending).
  void SetSliceOrder(const int &code);
  [[noreturn]] void DetSliceOrder();
  void SetInterleavedOddOrder(bool ascending);
  void SetInterleavedEvenOrder(bool ascending);
  void SetSequentialOrder(bool ascending);
  // Element s: the acquisition rank (from 1) of slice s; null before an order is set.
  TVectorD *GetSliceOrder() const { return fSliceOrder.get(); }

  // Nothing when tr <= 0.
  void ProcessSliceTimeCorr(const double &tr, BOLDThread *thread);
  void SplineTimeCorr(const double &tr, BOLDThread *thread);

private:
  void SetRanks(const std::vector<int> &acquisitionOrder);

  WinDomainInterface *fWinDomain;
  std::unique_ptr<TVectorD> fSliceOrder;
};

class CBOLDPreprocessing : public Domain {
public:
  // The motion parameters as the co-registration plug-in fills them.
  using MotionVectors = std::vector<TVectorD *>;

  explicit CBOLDPreprocessing(WinDomainInterface *domain);
  CBOLDPreprocessing(const CBOLDPreprocessing &) = delete;
  CBOLDPreprocessing &operator=(const CBOLDPreprocessing &) = delete;
  ~CBOLDPreprocessing() override;

  void SliceTimeCorrection(BOLDThread *thread);
  void MotionCorrection(BOLDThread *thread);
  void GaussianSmoothing(BOLDThread *thread);
  void HighpassFiltering(BOLDThread *thread);
  // Main thread; nothing without motion parameters.
  void MotionCorrWarning();
  bool MotionIsEstimated() const;
  TVectorD *GetTranslationVec(const int &i) const;
  void GetMinMax(double &minimum, double &maximum, const int &from, const int &to) const;
  int EstimateSugestedThreshold() const;
  Observable *getObservable() { return this; }

  void NotifySliceTimeFinnished() { notify(makeAspectSet(0)); }
  void NotifyMocoFinnished() { notify(makeAspectSet(1)); }
  void NotifySmoothingFinnished() { notify(makeAspectSet(2)); }
  void NotifyHighpassFinnished() { notify(makeAspectSet(3)); }

private:
  void FreeMotion(bool clearCookie);

  WinDomainInterface *fWinDomain;
  VLMPluginInstanceInterface *fCoregPlugin = nullptr;
  std::unique_ptr<SliceTimeCorr> fSliceTimeCorr;
  std::unique_ptr<TemporalHighPassFilter> fFilter;
  std::unique_ptr<MotionVectors> fMotion;
};
