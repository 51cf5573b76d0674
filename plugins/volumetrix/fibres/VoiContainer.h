#pragma once
// The regions ("VOIs") that select fibres: up to four voxel lists, each of
// type AND, OR or NOT, the type mask the fibre renderer tests fibre by fibre,
// and the forwarding of region events to that renderer. One container is
// current for the process; the drawing tools derive from it. Main thread only.

#include "stagechain/TDiffusionDomainInterface.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

class FiberRenderer;
class vtkPoints;

class VoiContainer {
public:
  using VoiType = TDiffusionDomainInterface::VoiType;
  using Voxel = TDiffusionDomainInterface::Voxel;
  using VoxelList = TDiffusionDomainInterface::VoxelList;
  enum VoiEvent {
    VoiAdded = 0,
    BoxChanged = 1,
    RoiTraced = 2,
    VoiRetagged = 3,
    TagsReset = 4,
    AllVoisRetagged = 5
  };
  static constexpr int MaxVois = 4;

  static VoiContainer *getInstance();
  static void setInstance(VoiContainer *container);
  static void deleteInstance();

  VoiContainer() = default;
  virtual ~VoiContainer();
  VoiContainer(const VoiContainer &) = delete;
  VoiContainer &operator=(const VoiContainer &) = delete;

  virtual void ClearVois();
  virtual void Enable() {}
  virtual void Disable() {}
  virtual void VolumeChanged(bool) {}
  virtual int AddCurrentVoi(VoiType) { return -1; }
  virtual void PlaceVoi(int) {}
  virtual void TriggerSelect() {}
  virtual void SetVisibility(bool) {}
  virtual bool IsDefined() { return false; }
  // The drawing tools' region files (the magic first); a plain container
  // writes and reads nothing.
  virtual void Save(std::ostream &) {}
  virtual void Load(std::istream &) {}

  int AddVoi(VoiType type);
  void SetVoiType(int index, VoiType type);
  // -1 for an index without a type.
  int GetVoiType(int index) const;
  // Null when no such region exists.
  VoxelList *GetVoi(int index);
  bool HasVois() const { return vois && !vois->empty(); }
  int GetNumberOfVois() const { return vois ? static_cast<int>(vois->size()) : 0; }
  void AddVoiVoxel(int index, int x, int y, int z);
  void AddVoiVoxels(int index, const int box[6]);
  void AddCurrentVoiVoxel(int x, int y, int z) { currentVoxels.push_back({x, y, z}); }
  void ClearCurrentVoiVoxels() { currentVoxels.clear(); }
  const VoxelList &GetCurrentVoxels() const { return currentVoxels; }
  bool GetVoiOuterBoundary(int index, int bounds[6]) const;
  void SetDiffusionDomainIF(TDiffusionDomainInterface *d) { diffusionDomain = d; }

  void EnableFiberSelection(FiberRenderer *renderer) { fiberRenderer = renderer; }
  void DisableFiberSelection();
  void Notify(VoiEvent event);

  void SetMask(unsigned char &mask, int index) const;
  bool IntersectANDandNOT(unsigned char mask) const { return (mask & 0x0F) == (typeMask & 0x0F); }
  static bool IntersectOR(unsigned char mask) { return (mask & 0x80) != 0; }
  bool HasType(int type) const;

  uint8_t GetTypeMask() const { return typeMask; }
  int GetCurrentVoi() const { return currentVoi; }
  void SetRoiTrace(vtkPoints *points, int axis) {
    roiTracePoints = points;
    roiTraceAxis = axis;
  }
  void SetSelectionBox(const int box[6]) {
    for (int i = 0; i < 6; ++i)
      selectionBox[i] = box[i];
  }

protected:
  // A region read from a file: added as the tool adds its shape, handed to
  // the diffusion view state, typed and shown; -1 when the container is full.
  int AddLoadedVoi(VoiType type);
  void UpdateTypeMask(int index, VoiType type);
  bool RendererHasFibers() const;

  std::unique_ptr<std::vector<VoxelList>> vois;
  std::map<int, VoiType> voiTypes;
  uint8_t typeMask = 0;
  vtkPoints *roiTracePoints = nullptr;
  int roiTraceAxis = 0;
  FiberRenderer *fiberRenderer = nullptr;
  int selectionBox[6] = {0, 0, 0, 0, 0, 0};
  int currentVoi = -1;
  VoxelList currentVoxels;
  TDiffusionDomainInterface *diffusionDomain = nullptr;
};
