#pragma once
// The volume the registration works on: an image volume with double data, a
// resolution level, the transformations applied so far, robust intensity
// limits, and the per-level tables of the Gauss-Newton step.
//
// Edge points, derivative (delta) volumes and octree points describe the one
// reference volume of the running registration and are shared by every
// instance; DeleteDeltaVolAndEdges discards them when the run ends. They are
// not locked: one registration uses them at a time. Neighbour matrices are
// each instance's own.

#include "pixstore/TImageVolume.h"

#include <array>
#include <memory>
#include <vector>

class ImageList;
class OverlaySpec;
class TCoregTransformation;
class WinDomainInterface;
struct ImageGeometry;

class TCoregImageVolume : public TImageVolume {
public:
  // Every constructor starts at level 0 at the original resolution, with no
  // applied transformations and invalid robust limits, and adds double data
  // when there is none.
  TCoregImageVolume(const ImageList *list, const ImageGeometry *geometry, int overlayIndex = -1,
                    const OverlaySpecList *overlaySpecs = nullptr);
  TCoregImageVolume(WinDomainInterface *domain, const OverlaySpec *spec);
  TCoregImageVolume(const TImageVolume &source, const bool &owner);
  // Also copies level, resolution flag, applied transformations and robust
  // limits; the copy starts without neighbour matrices.
  TCoregImageVolume(const TCoregImageVolume &source, const bool &owner);
  TCoregImageVolume &operator=(const TCoregImageVolume &source);
  ~TCoregImageVolume() override;

  void Init() override;
  void Build();

  int GetLevel() const { return level; }
  void SetLevel(int l) { level = l; }
  bool IsOriginalResolution() const { return originalResolution; }
  TGeomTransformation *GetAxlAppTrf() const { return axlAppTrf; }
  void SetAxlAppTrf(TGeomTransformation *t) { axlAppTrf = t; }
  TGeomTransformation *GetMgnAppTrf() const { return mgnAppTrf; }
  void SetMgnAppTrf(TGeomTransformation *t) { mgnAppTrf = t; }

  using OctTreePoints = std::vector<std::array<int, 3>>;
  static OctTreePoints &GetOctTree();

  // (x, y, z) triples of the reference's edge points at this level, slice
  // after slice, computed from this volume when the level has none.
  int *GetMaxEdgePoints();
  // One row per edge point: its 3x3 in-plane neighbourhood less its mean.
  TMatrixD *GetNeighbourMatrix(bool recompute);
  // The finite-difference step of registration parameter p.
  double GetDelta(int p) const;
  // Derivative volumes of the parameters optimised at this level, in
  // parameter order; built from this volume when the level has none.
  std::vector<TCoregImageVolume *> &GetDeltaVolumes();
  static void DeleteDeltaVolAndEdges();

  // Halve x and y (and z) by means of 2x2 (2x2x2) double values; an odd
  // count drops its last row, column or slice.
  void DownSample2D();
  void DownSample3D();
  void SetToUniformGrid(double voxelSize);
  void ResampleOriginalToUniform(double voxelSize);
  // Fills the volume with the tricubic values of source at m * (x, y, z, 1).
  void ReSample(TMatrixD &m, short *source, int nx, int ny, int nz);
  // The same from the images of the volume's domain.
  void ReSample(TMatrixD &m);
  void ReSampleOcttree(TMatrixD &) {}
  void UpdateAppliedTrf(TCoregTransformation &t, double scale);
  void Smooth(double width);
  // Robust limits: the values at the fraction from either end of the sorted
  // voxels, cached until recomputed.
  double GetMinD(bool recompute, double fraction);
  double GetMaxD(bool recompute, double fraction);
  using TImageVolume::GetMaxD;
  using TImageVolume::GetMinD;
  // With all six bounds 0 the whole volume is the box and the point list
  // starts empty.
  void ComputeOctTree(double factor, int x0, int x1, int y0, int y1, int z0, int z1);

private:
  int level;
  bool originalResolution;
  TGeomTransformation *axlAppTrf;
  TGeomTransformation *mgnAppTrf;
  std::vector<std::unique_ptr<TMatrixD>> neighbourMatrices;
  int robustMin;
  int robustMax;
  bool robustMinValid;
  bool robustMaxValid;

  void InitCoregFields();
  void CopyCoregFields(const TCoregImageVolume &source);
  void EnsureDoubleData();
  void ComputeRobustLimits(double fraction);
  void OctTreeBox(double factor, double spread, int x0, int x1, int y0, int y1, int z0, int z1);
  // New owned short and double slices of the given size, zero-filled, in
  // place of the present data.
  void ReplaceData(int nx, int ny, int nz, short **shorts, double **doubles);
};
