#pragma once
// Deterministic streamline tracking through the principal directions of a
// tensor series, from voxel face to voxel face, and the fibre tract stream
// that hands the result to the 3D viewer (host cookie
// "FiberTracking_Output").
//
// The tracker is one process-wide object that the main thread and the
// diffusion worker share without a lock: its callers keep it to one thread
// at a time.

#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIUnit.h"
#include "utilities/Observable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class TDiffusionDomain;
class WinDomainInterface;

// Where a tracking run reports its progress (the diffusion worker).
class TrackingProgress {
public:
  virtual void InitProgress(const std::string &caption, int count) = 0;
  virtual void StepProgress() = 0;
  virtual void StopProgress() = 0;
  // Checked between z planes: a run asked to stop keeps what it has.
  virtual bool CancelRequested() { return false; }

protected:
  ~TrackingProgress() = default;
};

// The bytes of one fibre tract stream; the tracker owns the one it stores.
using FiberTractStream = std::vector<uint8_t>;

// One reconstructed fibre: its points from the forward end to the backward
// end, and the volumes of interest (bits) it passes.
class FiberTrack {
public:
  // x, y, z in grid units and the linear grid index of the point's voxel.
  using Point = std::array<float, 4>;

  // The grid's voxel sizes and strides, to place and index points.
  FiberTrack(const float *voxelSize, int32_t xStride, int32_t yStride);
  FiberTrack(const FiberTrack &other);
  FiberTrack &operator=(const FiberTrack &other);
  ~FiberTrack();

  void Reset();
  // direction -1 adds at the back, anything else at the front.
  void AddVoxel(const int16_t *voxel, const float *position, int direction, uint32_t roiBits);
  float GetLength() const;
  uint32_t GetROIMask() const { return roiMask; }
  int GetNumberOfVoxels() const { return static_cast<int>(points.size()); }
  const std::deque<Point> &GetVoxelList() const { return points; }

  static void ResetPointCounter() { assignedPoints = 0; }
  static int64_t GetNAssignedPoints() { return assignedPoints; }

  // The point of a voxel at a position (millimetres from its centre).
  static Point MakePoint(const int16_t *voxel, const float *position, const float *size, int32_t index) {
    Point p;
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<float>(voxel[k] + 0.5 + static_cast<double>(position[k]) / size[k]);
    p[3] = static_cast<float>(index);
    return p;
  }
  // The same with the sizes' reciprocals, where they are exact (powers of
  // two) and the division therefore gives the same result.
  static Point MakePoint(const int16_t *voxel, const float *position, const float *size,
                         const double *inverse, int32_t index) {
    Point p;
    for (int k = 0; k < 3; ++k) {
      const double offset = inverse[k] != 0 ? static_cast<double>(position[k]) * inverse[k]
                                            : static_cast<double>(position[k]) / size[k];
      p[k] = static_cast<float>(voxel[k] + 0.5 + offset);
    }
    p[3] = static_cast<float>(index);
    return p;
  }

private:
  friend class FiberTracker;
  std::deque<Point> points;
  uint32_t roiMask = 0;
  float size[3];
  int32_t xStride, yStride;

  // Points held by all tracks; only the tracking thread touches it.
  static int64_t assignedPoints;
};

class FiberTracker : public FiberTrackerInput, public Observer {
public:
  static FiberTracker &getInstance();
  // The instance if one exists, without making one.
  static FiberTracker *peekInstance();
  static void deleteInstance();

  FiberTracker();
  ~FiberTracker() override;
  FiberTracker(const FiberTracker &) = delete;
  FiberTracker &operator=(const FiberTracker &) = delete;

  void Init(WinDomainInterface *observed, WinDomainInterface *geometry);
  bool IsInitialized(WinDomainInterface *domain) const;

  void FillTensor(int x, int y, int slice, const float *direction, float fa) override;
  void FillAttribute(int x, int y, int slice, float value) override;

  int32_t GetIndex(const int16_t *voxel) const;
  int32_t GetIndex(const float *point) const;
  float GetFAValue(const int16_t *voxel) const;
  const float *GetVoxelSize() const { return voxelSize; }

  // Copies the view's volumes of interest into the grid; null: none.
  void SetROIs(TDiffusionDomain *view);
  // Without a progress receiver nothing is reported.
  void DoTracking(TrackingProgress *thread);
  void FillOutputTracks();
  int GetNumberOfTracks() const { return static_cast<int>(tracks.size()); }
  const std::vector<std::unique_ptr<FiberTrack>> &GetTracks() const { return tracks; }
  // The stream of the last FillOutputTracks, null after clearing.
  const FiberTractStream *GetOutput() const { return output.get(); }

  void ClearAllData();
  void ClearROIs();
  void ClearTensorArray();
  void ClearAttributes();
  void ClearTrackArray();
  void ClearOutput();
  void terminateObserver();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // Settings a run uses instead of the shared ones (its own copy); null
  // returns to the shared ones.
  void SetRunSettings(const DTIAttrib *settings);
  // The seed of the next tracking runs' offsets; 0 takes the clock.
  void SetRandomSeed(uint64_t seed) { randomSeed = seed; }
  // Whether the voxel seeds fibres, with the thresholds and method of the
  // last run.
  bool IsValidSeed(const int16_t *voxel) const;

  int32_t GetGridSize() const { return N; }
  int32_t GetSliceCount() const { return S; }
  uint32_t GetTensorCount() const { return tensorCount; }
  WinDomainInterface *GetObservedDomain() const { return observed; }
  // Bytes the grid holds now (index, records, attributes, mask).
  size_t GetGridBytes() const;

private:
  struct Tensor {
    float d[3];
    float fa;
  };
  // A voxel's map values; blocks chain when a voxel gets more.
  struct AttributeBlock {
    float v[6];
    int32_t count;
    int32_t next;
  };
  // A face crossing; `far` for a face parallel to the direction.
  struct Crossing {
    float q[3];
    bool far;
  };

  const DTIAttrib &Settings() const;
  Tensor *TensorAt(int32_t index) {
    const int32_t slot = tensorSlot[static_cast<size_t>(index)];
    return slot < 0 ? nullptr : &tensorPool[static_cast<size_t>(slot)];
  }
  const Tensor *TensorAt(int32_t index) const {
    const int32_t slot = tensorSlot[static_cast<size_t>(index)];
    return slot < 0 ? nullptr : &tensorPool[static_cast<size_t>(slot)];
  }
  void Attach(WinDomainInterface *domain);

  uint32_t IsInROI(const int16_t *voxel) const;
  void BuildFiber(const int16_t *seed);
  int16_t SetDirection(const int16_t *voxel, int sign);
  bool CalculatePlaneIntersection(int axis, const float *direction, Crossing &q) const;
  bool GetNextNeighbour(int16_t *voxel);
  // Walks on from the voxel, adding to the fibre being built; 1 rejected, 0 ended.
  int Prolongate(int16_t *voxel);
  bool IsValidFiber(float length, uint32_t mask) const;
  // The exit face among three crossings, -1 when none is first.
  static int ChooseFace(const Crossing *q, bool strict);
  double NextUniform();

  std::vector<std::unique_ptr<FiberTrack>> tracks;
  std::vector<int32_t> tensorSlot; // per grid point: record in the pool, or -1
  std::vector<Tensor> tensorPool;
  std::vector<int32_t> attributeSlot; // empty until the first attribute
  std::vector<AttributeBlock> attributePool;
  std::vector<uint8_t> roiMask;
  uint32_t requiredSet = 0;
  uint32_t orSet = 0;
  uint32_t notSet = 0;
  int32_t voiCount = 0;
  uint32_t tensorCount = 0;
  int32_t total = 0, xStride = 0, yStride = 0, N = 0, S = 0;
  int32_t sign = 1;
  float voxelSize[3] = {1, 1, 1};
  float position[3] = {0, 0, 0};
  float seedOffset[3] = {0, 0, 0};
  int16_t exitFace = -1;
  WinDomainInterface *observed = nullptr;
  Observable *observable = nullptr;
  std::unique_ptr<FiberTractStream> output;
  std::unique_ptr<DTIAttrib> runSettings;
  uint64_t randomSeed = 0;
  uint64_t rngState = 0;
  // The walk: the current voxel's record and index, the run's thresholds,
  // and the fibre being built (its points in final order, its volumes).
  Tensor *current = nullptr;
  int32_t currentIndex = 0;
  float faThreshold = 0, angleThreshold = 0, minLength = 0;
  double exactInverse[3] = {0, 0, 0}; // 1/size where exact, else 0
  int method = 1;
  std::vector<FiberTrack::Point> building;
  uint32_t buildingMask = 0;

  static FiberTracker *instance;
};
