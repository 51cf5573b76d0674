#pragma once
// The volume the brain surface is fitted on: the measured volume with the
// brain/non-brain threshold t, and a centre of gravity and radius that count
// only voxels brighter than t (bright voxels clamped), or the user's own.

#include "pixstore/TMeasuredImageVolume.h"

class TBETVolume : public TMeasuredImageVolume {
public:
  TBETVolume(const ImageList *images, const ImageGeometry *geometry);
  // With the voxels when copyData, sharing them otherwise.
  TBETVolume(const TBETVolume &other, const bool &copyData);
  // Same geometry, every voxel fillValue.
  TBETVolume(const TBETVolume &other, const short &fillValue);
  TBETVolume(const TBETVolume &) = delete;
  TBETVolume &operator=(const TBETVolume &other);
  ~TBETVolume() override;

  void Build();
  // Once only: later calls change nothing, whatever the settings say then.
  void Init() override;
  short FindBrainNonBrainThreshold();
  // Leaves the centre unset when no voxel lies above t.
  const TVector3D<double> *FindCenterOfGravity() override;
  void FindRadius() override;

  short GetT() const;
  bool IsInitialised() const { return fInitState > 0; }

protected:
  short fT;
};
