#pragma once
// The fibre tracts of the fibre tract viewer: one VTK poly data per loaded
// set read from the fibre tract stream, each fibre's statistics of the
// diffusion maps, a voxel index of every fibre point, the selection by
// regions, the marked groups, co-registration, export and saving. Everything
// here runs without a render window; the actors, the picker and the caption
// live in the window's FiberDisplay, which the renderer tells when to redraw.
// Main thread only.

#include "platform/rtl/Classes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class ImageVolumeHandler;
class TvtkBorlandRenderWindow;
class WinDomainInterface;
class vtkPlane;
class vtkPoints;
class vtkPolyData;
class FiberSubset;
class vtkPolygon;
class FiberRenderer;

struct TrackingProperties {
  float faThreshold = 0;
  float angleThreshold = 0; // radians
  float minLength = 0;
  int32_t seedCount = 0;
  std::string description; // UTF-8
};

// The display side of the renderer (actors, picking, caption); the renderer
// calls it whenever what it shows changes. Without one nothing is drawn.
class FiberDisplay {
public:
  virtual ~FiberDisplay() = default;
  virtual void DisplayFibers(FiberRenderer &renderer) = 0;
  virtual void DisplayMarkedFibers(FiberRenderer &renderer) = 0;
  // The set's colouring (direction or hue) changed.
  virtual void UpdateSetColor(FiberRenderer &renderer, int set) = 0;
  virtual void UpdateMarkedColor(FiberRenderer &renderer, int group) = 0;
  virtual void UpdateOpacityAndVisibility(FiberRenderer &renderer) = 0;
  // Fibre or group actors are about to go with their data.
  virtual void ClearFiberActors(FiberRenderer &renderer) = 0;
  virtual void ClearMarkedFiberActors(FiberRenderer &renderer) = 0;
  // The renderer is going: everything drawn from it goes too.
  virtual void DetachRenderer(FiberRenderer &renderer) = 0;
};

class FiberRenderer {
public:
  // A point of the voxel index: its set and its id within the set.
  struct PointCode {
    int set;
    int64_t id;
  };
  // The point codes of one voxel, in the order they were added.
  struct VoxelCell {
    const uint64_t *data = nullptr;
    size_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint64_t front() const { return data[0]; }
    uint64_t operator[](size_t i) const { return data[i]; }
    const uint64_t *begin() const { return data; }
    const uint64_t *end() const { return data + count; }
  };

  FiberRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler);
  ~FiberRenderer();
  FiberRenderer(const FiberRenderer &) = delete;
  FiberRenderer &operator=(const FiberRenderer &) = delete;

  void SetDisplay(FiberDisplay *d) { display = d; }
  FiberDisplay *GetDisplay() const { return display; }
  TvtkBorlandRenderWindow *GetRenderWindow() const { return renderWindow; }
  ImageVolumeHandler *GetVolumeHandler() const { return volumeHandler; }
  // The random colour indices of fibres follow this seed from now on.
  void SetRandomSeed(uint32_t seed) { random.seed(seed); }

  // Loading: the number of sets read, or -1.
  int setInputFibers(const std::vector<uint8_t> *stream);
  int LoadFibers(const std::string &path);
  int BuildFibers(const uint8_t *data, size_t size);
  vtkPolyData *AllocateFiberStructure() const;

  void DisplayFibers();
  void SetRenderAsTubes(bool tubes) { renderAsTubes = tubes; }
  bool GetRenderAsTubes() const { return renderAsTubes; }
  void SetOpacity(float value);
  float GetOpacity() const { return opacity; }
  void setColor(int set, float r, float g, float b);
  void setColorByDirection(int set, bool flag);
  bool isColoredByDirection(int set) const;
  uint32_t getColor(int set) const;
  void setVisibility(bool visible, int unused);
  bool getVisibility(int set) const;
  bool GetVisibilityFlag() const { return visible; }
  float getTerminationCriterias(int set, float &fa, float &angleDegrees, float &minLength) const;
  std::string getDescription(int set) const;
  int GetNumberOfTensorProperties() const;
  bool HasFA() const { return hasFA; }
  bool HasVR() const { return hasVR; }
  bool HasADC() const { return hasADC; }
  bool HasEigenvalues() const { return hasEigenvalues; }
  void SetPropertyFlags(bool fa, bool vr, bool adc, bool eigenvalues);

  int GetNumberOfSets() const { return static_cast<int>(fiberSets.size()); }
  bool HasFibers() const { return !fiberSets.empty(); }
  vtkPolyData *GetFiberSet(int set) const;
  const TrackingProperties *GetTrackingProperties(int set) const;
  // What set `set` shows now: the traced fibres, the selection's output or the set.
  vtkPolyData *GetDisplayedFibers(int set) const;
  bool HasSelectionFilters() const { return !selectionFilters.empty(); }
  vtkPolyData *GetRoiFibers() const { return roiFibers; }

  void ClearFibers();
  void ClearFiberData();
  void ClearFiberActors();
  void ClearOccupiedPoints();

  // Voxel index.
  bool AddPoint(const int ijk[3], int set, int64_t id);
  int64_t GetPointIndex(int i, int j, int k) const;
  static uint64_t EncodePoint(int set, int64_t id) {
    return (static_cast<uint64_t>(set) << 40) | static_cast<uint64_t>(id);
  }
  static PointCode getPointId(uint64_t code) {
    return {static_cast<int>(code >> 40), static_cast<int64_t>(code & ((uint64_t{1} << 40) - 1))};
  }
  // The point codes in voxel (i, j, k); empty when none.
  VoxelCell GetVoxelCell(int i, int j, int k) const;
  bool HasOccupiedPoints() const { return !cellStart.empty() || !pendingPoints.empty(); }
  // Bytes the voxel index holds now (grid and lists).
  size_t GetIndexBytes() const;

  // Selection by regions.
  void tagFibers(int region);
  void tagFibersInVoxel(int region, const int voxel[3]);
  void resetTaggedFibers();
  bool InitSelectionFilters();
  void SelectFibersInVoxel(const int voxel[3]);
  void SelectFibers(const std::vector<std::array<int32_t, 3>> &voxels);
  void SelectFibers(const int box[6]);
  void SelectFibers();
  void SelectVOIFibers();
  void SelectROIFibers();
  void TagFibersInROIs(vtkPolyData *set);
  void SetROITrace(vtkPoints *points, int axis, int index);
  bool PassThroughROI(const double p[3], const double q[3], int trace) const;
  bool ShouldFiberBeVisible(const std::vector<bool> &passed) const;
  int GetNumberOfTraces() const { return static_cast<int>(roiPolygons.size()); }
  void ClearROIData();
  void ClearSelectedFibers();
  void BuildRoiTestFibers();
  unsigned char GetFiberMask(int set, int64_t fiber) const;

  // Marked groups and properties.
  int MarkSelectedFibers();
  void DisplayMarkedFibers();
  void SetMarkedFiberColor(int group, float r, float g, float b);
  int GetNumberOfMarkedGroups() const { return static_cast<int>(markedFilters.size()); }
  vtkPolyData *GetMarkedFibers(int group) const;
  float GetMarkedHue(int group) const;
  bool getMarkedFiberProperties(int group, plat::TStringList *list) const;
  // The lines of fibre `cell` of `fibers` (the picked fibre's caption).
  bool GetFiberProperties(vtkPolyData *fibers, int64_t cell, plat::TStringList *list) const;
  void ClearMarkedFibers();
  void ClearMarkedFiberData();

  // Co-registration, export and saving.
  static void getTransformationMatrix(float **a, float **b, float **out);
  static void transformPoint(double p[3], float **m);
  void coregisterFibers(WinDomainInterface *previous);
  int ExportMarkedFibersToPixelData(int group, short **slices);
  void saveSelectedFibers(const std::string &path);

  // The progress step of loading F fibres and of aligning P points.
  static int LoadStep(int64_t fibres) { return fibres > 10000 ? 10 : 1; }
  static int AlignStep(int64_t points);

private:
  int ReadSets(const uint8_t *data, size_t size);
  int RandomIndex(int colors);
  void AppendSet(vtkPolyData *set);
  void TransformFromDomain(vtkPoints *points, WinDomainInterface *previous, float **m, bool index, int set,
                           const std::string &text);

  TvtkBorlandRenderWindow *renderWindow;
  ImageVolumeHandler *volumeHandler;
  FiberDisplay *display = nullptr;
  float opacity = 1.0f;
  bool visible = true;
  bool renderAsTubes = false;
  // The voxel index: points added since the last query as (cell, code)
  // pairs, sorted by cell into `cellCodes` (cell c's codes start at
  // cellStart[c]) when the index is next read.
  void CompactIndex() const;
  mutable std::vector<std::pair<uint64_t, uint64_t>> pendingPoints;
  mutable std::vector<uint64_t> cellStart;
  mutable std::vector<uint64_t> cellCodes;
  int indexDims[3] = {0, 0, 0};
  bool hasFA = false, hasVR = false, hasADC = false, hasEigenvalues = false;
  std::vector<bool> colorByDirection;
  std::vector<std::unique_ptr<TrackingProperties>> trackingProperties;
  std::vector<vtkPolyData *> fiberSets;
  std::vector<FiberSubset *> selectionFilters;
  std::vector<vtkPolygon *> roiPolygons;
  std::vector<vtkPlane *> roiPlanes;
  vtkPolyData *roiFibers = nullptr;
  std::vector<FiberSubset *> markedFilters;
  std::vector<float> markedHues;
  std::mt19937 random{5489u};
};
