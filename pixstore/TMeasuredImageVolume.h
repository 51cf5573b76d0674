#pragma once
// An image volume that measures its bright object once, when initialised:
// cumulative-histogram thresholds, the intensity-weighted centre, the radius
// of the sphere of equal volume and the median intensity inside it.

#include "pixstore/TImageVolume.h"
#include "utilities/geometry/TVector3D.h"

#include <memory>

class TMeasuredImageVolume : public TImageVolume {
public:
  TMeasuredImageVolume(const ImageList *list, const ImageGeometry *geometry, int overlayIndex = -1);
  TMeasuredImageVolume(const TMeasuredImageVolume &src, const bool &owner);
  TMeasuredImageVolume(const TMeasuredImageVolume &src, const short &value);
  TMeasuredImageVolume(const TMeasuredImageVolume &) = delete;
  TMeasuredImageVolume &operator=(const TMeasuredImageVolume &src);
  ~TMeasuredImageVolume() override;

  void Build();
  void Init() override;
  void FindThresholds();
  // The new centre, or null when no voxel lies above the lower threshold.
  virtual const TVector3D<double> *FindCenterOfGravity();
  virtual void FindRadius();
  void FindMedianIntensity();
  void GetHistogram(double *hist, const int &nbins, short &lo, short &hi, int &count);

  void SetLowerCumulativeFrac(double f) { fLowerCumulativeFrac = static_cast<float>(f); }
  void SetUpperCumulativeFrac(double f) { fUpperCumulativeFrac = static_cast<float>(f); }
  float GetLowerCumulativeFrac() const { return fLowerCumulativeFrac; }
  float GetUpperCumulativeFrac() const { return fUpperCumulativeFrac; }
  bool HasCenterOfGravity() const { return fCenterOfGravity != nullptr; }

  TVector3D<double> GetCenterOfGravity() const;
  short GetLowCumulativeThr() const;
  short GetUpCumulativeThr() const;
  double GetRadius() const;
  double GetTM() const;

protected:
  std::unique_ptr<TVector3D<double>> fCenterOfGravity;
  float fLowerCumulativeFrac;
  short fLowCumulativeThr;
  double fRadius;
  double fTM;
  float fUpperCumulativeFrac;
  short fUpCumulativeThr;

private:
  void CopyMeasurements(const TMeasuredImageVolume &src);
  void RequireInit(const char *reader) const;
};
