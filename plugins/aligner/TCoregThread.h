#pragma once
// The worker that registers the volumes of one series, one after another, to
// a reference volume: type 1 (motion correction) by Gauss-Newton steps
// against the reference's derivative volumes, type 2 (motion and eddy
// currents) by the per-volume registration, whose parameters it leaves on
// each volume's domain as "Coreg_trf_params". The driver hands out the
// volumes and collects the parameters on the main thread.

#include "platform/thread/Thread.h"

#include <memory>
#include <vector>

class TAutoCoregDomain;
class TCoregImageVolume;
class TCoregTransformation;
class TImageVolume;
class TVectorD;
class WinDomainInterface;

class TCoregThread : public plat::TThread {
public:
  // Type 1; the reference stays the caller's.
  TCoregThread(bool createSuspended, TAutoCoregDomain *driver, WinDomainInterface *referenceDomain,
               TImageVolume *reference);
  // Type 2; the reference stays the caller's.
  TCoregThread(bool createSuspended, TAutoCoregDomain *driver, WinDomainInterface *referenceDomain,
               TCoregImageVolume *reference);
  // Builds its own reference from the series' first volume.
  TCoregThread(bool createSuspended, TAutoCoregDomain *driver, WinDomainInterface *referenceDomain);
  ~TCoregThread() override;

  bool IsCloseEnough(const TCoregTransformation &step) const;
  void CalculateTranslationThresholds(const TImageVolume &v);

  static int fgCount;

protected:
  void Execute() override;

private:
  void Init();
  void InitIntraMod();
  void SetupAlignmentParams();
  void CreateWeights();
  void InitStep();
  void Register();
  void RegisterIntraMod();
  void RegisterInterMod();
  void EstimateTransform();
  void EstimateInterTransform();
  void GetSrcDomain();
  void SetTransformation();
  // Ends the run (by an exception Execute swallows) when asked to stop.
  void CheckTerminate(int code);

  double thresholdY = 0.0;
  TAutoCoregDomain *driver;
  std::vector<std::unique_ptr<TImageVolume>> alignmentVolumes;
  double translationFactor = 0.007;
  double rotationThreshold = 0.021;
  double thresholdZ = 0.0;
  double thresholdX = 0.0;
  TCoregImageVolume *coregReference = nullptr;
  TImageVolume *reference = nullptr;
  std::unique_ptr<TImageVolume> weightVolume;
  WinDomainInterface *referenceDomain;
  WinDomainInterface *sourceDomain = nullptr;
  std::unique_ptr<TVectorD> finalTransformation;
  std::unique_ptr<TCoregImageVolume> ownReference;
  int type = 0;
};
