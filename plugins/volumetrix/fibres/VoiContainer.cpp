/*
 * Keeps the voxel regions and their types, encodes them as bits and drives the fibre renderer when
 * they change. A region's type lives both in voiTypes, which SetMask reads while fibres are
 * tagged, and in typeMask, which the selection compares with each fibre's mask. Both must
 * therefore be current before tagFibers runs, and tagging must precede SelectFibers. Without a
 * renderer that has fibres, the regions are still maintained but nothing is selected.
 */
#include "plugins/volumetrix/fibres/VoiContainer.h"

#include "plugins/volumetrix/fibres/FiberRenderer.h"
#include "utilities/MessageSink.h"

#include <algorithm>

namespace {
VoiContainer *current = nullptr;
}

VoiContainer *VoiContainer::getInstance() {
  if (!current)
    current = new VoiContainer;
  return current;
}

// The container installed before is not deleted, while the one passed in is what deleteInstance
// will delete.
void VoiContainer::setInstance(VoiContainer *container) { current = container; }

void VoiContainer::deleteInstance() {
  delete current;
  current = nullptr;
}

VoiContainer::~VoiContainer() {
  // The renderer may be gone already; the regions go without telling it.
  fiberRenderer = nullptr;
  VoiContainer::ClearVois();
}

bool VoiContainer::RendererHasFibers() const { return fiberRenderer && fiberRenderer->HasFibers(); }

void VoiContainer::ClearVois() {
  vois.reset();
  typeMask = 0;
  currentVoi = -1;
  voiTypes.clear();
  // The regions are emptied first, because SelectFibers reads the types and the mask back from
  // this container.
  if (RendererHasFibers()) {
    fiberRenderer->resetTaggedFibers();
    fiberRenderer->SelectFibers();
  }
}

void VoiContainer::UpdateTypeMask(int index, VoiType type) {
  if (index < 0 || index >= MaxVois)
    return;
  // AND bits grow upwards from bit 0 and OR bits downwards from bit 7, so four regions fill the
  // byte. Region 0 AND, 1 OR and 2 NOT give 0x01 | 0x40 = 0x41; NOT is shown by neither bit being
  // set.
  const uint8_t andBit = static_cast<uint8_t>(1u << index), orBit = static_cast<uint8_t>(0x80u >> index);
  typeMask = static_cast<uint8_t>(typeMask & ~(andBit | orBit));
  if (type == TDiffusionDomainInterface::AND)
    typeMask |= andBit;
  else if (type == TDiffusionDomainInterface::OR)
    typeMask |= orBit;
}

int VoiContainer::AddVoi(VoiType type) {
  if (!vois)
    vois = std::make_unique<std::vector<VoxelList>>();
  if (static_cast<int>(vois->size()) >= MaxVois) {
    showGeneralMessage(itInformation, dtOK, "Information", "You can only add 4 ROIs!");
    return -1;
  }
  vois->emplace_back();
  currentVoi = static_cast<int>(vois->size()) - 1;
  voiTypes[currentVoi] = type;
  UpdateTypeMask(currentVoi, type);
  return currentVoi;
}

int VoiContainer::AddLoadedVoi(VoiType type) {
  // The drawing tool's override creates the region; the base version returns -1, so a plain
  // container stops here.
  const int index = AddCurrentVoi(type);
  if (index < 0)
    return index;
  if (diffusionDomain)
    diffusionDomain->AddCurrentVoi(GetVoi(index));
  SetVoiType(index, type);
  PlaceVoi(index);
  return index;
}

void VoiContainer::SetVoiType(int index, VoiType type) {
  auto it = voiTypes.find(index);
  if (it != voiTypes.end())
    it->second = type;
  UpdateTypeMask(index, type);
  currentVoi = index;
  if (RendererHasFibers()) {
    // The fibres are tagged again because their masks carry the OR mark, which depends on the type
    // just stored.
    fiberRenderer->tagFibers(index);
    fiberRenderer->SelectFibers();
  }
}

int VoiContainer::GetVoiType(int index) const {
  auto it = voiTypes.find(index);
  return it == voiTypes.end() ? -1 : static_cast<int>(it->second);
}

VoiContainer::VoxelList *VoiContainer::GetVoi(int index) {
  if (!vois || index < 0 || index >= static_cast<int>(vois->size()))
    return nullptr;
  // The pointer goes into the vector of regions, so it holds only until a region is added or the
  // regions are cleared.
  return &(*vois)[static_cast<size_t>(index)];
}

void VoiContainer::AddVoiVoxel(int index, int x, int y, int z) {
  if (VoxelList *l = GetVoi(index))
    l->push_back({x, y, z});
}

void VoiContainer::AddVoiVoxels(int index, const int box[6]) {
  VoxelList *l = GetVoi(index);
  if (!l)
    return;
  for (int x = box[0]; x <= box[1]; ++x)
    for (int y = box[2]; y <= box[3]; ++y)
      for (int z = box[4]; z <= box[5]; ++z)
        l->push_back({x, y, z});
}

bool VoiContainer::GetVoiOuterBoundary(int index, int bounds[6]) const {
  if (!vois || index < 0 || index >= static_cast<int>(vois->size()))
    return false;
  // The start values are beyond any expected voxel index, so the first voxel replaces them. An
  // empty region returns true with minimum 100000 above maximum -1.
  const int start[6] = {100000, -1, 100000, -1, 100000, -1};
  std::copy(start, start + 6, bounds);
  for (const Voxel &v : (*vois)[static_cast<size_t>(index)])
    for (int a = 0; a < 3; ++a) {
      bounds[2 * a] = std::min(bounds[2 * a], v[static_cast<size_t>(a)]);
      bounds[2 * a + 1] = std::max(bounds[2 * a + 1], v[static_cast<size_t>(a)]);
    }
  return true;
}

void VoiContainer::DisableFiberSelection() {
  // This comes first because it may select again and so create new subsets, which
  // ClearSelectedFibers then removes. The renderer is forgotten last, as the calls before need it.
  ClearVois();
  if (RendererHasFibers()) {
    fiberRenderer->ClearROIData();
    fiberRenderer->ClearSelectedFibers();
    fiberRenderer->resetTaggedFibers();
    fiberRenderer->DisplayFibers();
  }
  fiberRenderer = nullptr;
}

void VoiContainer::Notify(VoiEvent event) {
  if (!RendererHasFibers())
    return;
  switch (event) {
  case VoiAdded:
    if (GetNumberOfVois() > 0) {
      fiberRenderer->tagFibers(GetNumberOfVois() - 1);
      // Only the new region's voxels are searched. For an AND region that is enough, since a
      // matching fibre must pass through it; OR fibres are seeded separately.
      fiberRenderer->SelectFibers(*GetVoi(GetNumberOfVois() - 1));
    }
    break;
  case BoxChanged:
    fiberRenderer->SelectFibers(selectionBox);
    break;
  case RoiTraced:
    fiberRenderer->DisplayMarkedFibers();
    // SetROITrace selects and displays by itself, so no SelectFibers follows.
    fiberRenderer->SetROITrace(roiTracePoints, roiTraceAxis, currentVoi);
    break;
  case VoiRetagged:
    fiberRenderer->tagFibers(currentVoi);
    fiberRenderer->SelectFibers();
    break;
  case TagsReset:
    fiberRenderer->resetTaggedFibers();
    fiberRenderer->SelectFibers();
    break;
  case AllVoisRetagged:
    if (!vois)
      return;
    for (int i = 0; i < GetNumberOfVois(); ++i)
      fiberRenderer->tagFibers(i);
    fiberRenderer->SelectFibers();
    break;
  }
}

void VoiContainer::SetMask(unsigned char &mask, int index) const {
  if (index < 0 || index >= MaxVois)
    return;
  // Bit index records that the fibre touches the region, and bit 7 is rewritten by each call
  // according to this region's type, so the order of tagging matters. Mask 0x01 tagged by region 2
  // of type OR becomes 0x85.
  mask = static_cast<unsigned char>(mask | (1u << index));
  auto it = voiTypes.find(index);
  if (it != voiTypes.end() && it->second == TDiffusionDomainInterface::OR)
    mask = static_cast<unsigned char>(mask | 0x80u);
  else
    mask = static_cast<unsigned char>(mask & 0x7Fu);
}

bool VoiContainer::HasType(int type) const {
  if (!HasVois())
    return false;
  switch (type) {
  case TDiffusionDomainInterface::AND:
    return typeMask != 0;
  case TDiffusionDomainInterface::OR:
    // The OR bits occupy the upper half of the byte, so any of them makes the value at least 16.
    return typeMask > 15;
  case TDiffusionDomainInterface::NOT:
    for (int i = 0; i < GetNumberOfVois() && i < MaxVois; ++i)
      if (!(typeMask & (1u << i)) && !(typeMask & (0x80u >> i)))
        return true;
    return false;
  default:
    return false;
  }
}
