#pragma once
// Two small processing steps of the brain extraction module on a measured
// volume, each writing a separate output volume: the outline of the object
// in every slice, and the blanking of voxels outside a cumulative-histogram
// window. The extraction run does not use them.

#include "pixstore/TMeasuredImageVolume.h"

#include <memory>

class TEdgeDetectionUnit {
public:
  // Builds the input volume from all images of the list.
  TEdgeDetectionUnit(const ImageList *images, const ImageGeometry *geometry);
  // Works on the caller's volume.
  explicit TEdgeDetectionUnit(TMeasuredImageVolume *volume);
  ~TEdgeDetectionUnit();

  void Init();
  void Process();
  TMeasuredImageVolume *GetOutputVolume() const { return fOutput.get(); }

  void SetEdgePixValue(short v) { fEdgePixValue = v; }
  void SetNEdgeDefSigmas(double n) { fNSigmas = n; }
  double GetSubThrMean() const { return fSubThrMean; }
  double GetSubThrSigma() const { return fSubThrSigma; }
  // Over the voxels below the low threshold; 0 when there are none.
  void CalculateSubThrMean();
  void CalculateSubThrSigma();
  // In every row and column of a slice, the first voxel above 0 from each end.
  void FindEdge();
  // What lies inside the first voxels above the noise level from each end of
  // every row and column.
  void FindInnerRegion();

private:
  std::unique_ptr<TMeasuredImageVolume> fOwned;
  TMeasuredImageVolume *fInput;
  std::unique_ptr<TMeasuredImageVolume> fOutput;
  short fEdgePixValue = 500;
  double fNSigmas = 3.0;
  double fSubThrMean = 0.0;
  double fSubThrSigma = 0.0;
};

class TNoiseRemoverUnit {
public:
  TNoiseRemoverUnit(const ImageList *images, const ImageGeometry *geometry);
  explicit TNoiseRemoverUnit(TMeasuredImageVolume *volume);
  ~TNoiseRemoverUnit();

  void Init();
  // Mode 0 removes by the cumulative limits; other modes do nothing.
  void Process();
  TMeasuredImageVolume *GetOutputVolume() const { return fOutput.get(); }
  void SetMode(int mode) { fMode = mode; }
  short GetZeroValue() const { return fZeroValue; }
  void SetZeroValue(short v) { fZeroValue = v; }
  void RemoveByCumulativeLimits();

private:
  std::unique_ptr<TMeasuredImageVolume> fOwned;
  TMeasuredImageVolume *fInput;
  std::unique_ptr<TMeasuredImageVolume> fOutput;
  int fMode = 0;
  short fZeroValue = 0;
};
