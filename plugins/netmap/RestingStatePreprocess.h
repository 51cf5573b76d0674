#pragma once
// Prepares the preprocessed copy of a resting-state series in place: finds
// its noise range, corrects head motion through the co-registration module
// (which fills the motion parameters handed over as the domain's cookie
// "Translation Vectors"), smooths every image with a Gaussian kernel and
// band-pass filters every pixel's course. Status texts go through the
// analysis object. One instance at a time.

#include <memory>
#include <vector>

class TImageVolume;
class TRestingStateAttrib;
class TVectorD;
class VLMPluginInstanceInterface;
class WinDomainInterface;

class RestingStatePreprocess {
public:
  using MotionVectors = std::vector<TVectorD *>;

  static RestingStatePreprocess *instance();
  // Deletes the instance when there is one.
  static void DeleteInstance();
  ~RestingStatePreprocess();
  RestingStatePreprocess(const RestingStatePreprocess &) = delete;
  RestingStatePreprocess &operator=(const RestingStatePreprocess &) = delete;

  void init(WinDomainInterface *domain);
  // Failures of the motion correction leave here as exceptions.
  void Execute();
  void FindNoiseLevel(int &level, int &maximum);
  void MotionCorrection();
  void GaussianSmoothing();
  void BandpassFiltering();
  // Element `volume` of motion parameter `parameter` (0-2 rotations in
  // degrees, 6-8 translations in mm); std::out_of_range past the list.
  double getTransVecElement(int parameter, int volume) const;

  const MotionVectors *getMotionVectors() const { return fMotion.get(); }
  int getNoiseLevel() const { return fNoiseLevel; }
  int getNoiseMaximum() const { return fNoiseMaximum; }

private:
  RestingStatePreprocess() = default;
  void FreeMotion();

  WinDomainInterface *fDomain = nullptr;
  bool fReady = false;
  VLMPluginInstanceInterface *fAligner = nullptr;
  std::unique_ptr<MotionVectors> fMotion;
  std::unique_ptr<TImageVolume> fNoiseVolume;
  TRestingStateAttrib *fSettings = nullptr;
  int fNoiseLevel = 0;
  int fNoiseMaximum = 0;
};
