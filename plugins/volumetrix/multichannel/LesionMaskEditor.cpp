/*
 * Edits a lesion mask of one byte per voxel by brush, seed growing and morphology, and exchanges
 * it with the overlays and series of a domain. An edit saves the mask to undoCopy, changes
 * maskBytes in place, redraws and passes the mask to the multi-channel domain through handOver.
 * Images, the grower and the morphology count rows from the opposite end to the mask, so rows are
 * flipped with ny - 1 - j and slices converted with imageOfSlice on each crossing. The editing
 * methods do nothing while maskBytes is null.
 */
#include "plugins/volumetrix/multichannel/LesionMaskEditor.h"

#include "parameters/MCAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TMorphology.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/SeedGrower.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathUtils.h"

#include <vtkImageData.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

LesionMaskEditor::LesionMaskEditor(TMCDomainInterface *mcDomain, SeedGrower *seedGrower, int x, int y, int z,
                                   bool reorderedSlices, int viewerType)
    : mc(mcDomain), grower(seedGrower), nx(x), ny(y), nz(z), count(x * y * z), reordered(reorderedSlices),
      viewer(viewerType) {}

LesionMaskEditor::~LesionMaskEditor() = default;

void LesionMaskEditor::handOver() {
  if (mc && maskBytes)
    mc->updateLesionMask(maskBytes);
}

// The copies are made on first need and then kept. The export methods also take the existence of
// undoCopy as the sign that there is a mask worth writing, so creating it earlier would change
// what they do.
void LesionMaskEditor::ensureCopies() {
  if (!undoCopy)
    undoCopy = std::make_unique<unsigned char[]>(static_cast<size_t>(count));
  if (!baseCopy)
    baseCopy = std::make_unique<unsigned char[]>(static_cast<size_t>(count));
}

// Brackets a brush stroke. The start saves the mask, so one undo takes back the whole stroke; the
// end hands the result over once instead of after each brush move.
void LesionMaskEditor::startInteraction(bool start) {
  if (!maskBytes)
    return;
  strokeInProgress = start;
  if (start) {
    if (!undoCopy)
      undoCopy = std::make_unique<unsigned char[]>(static_cast<size_t>(count));
    std::memcpy(undoCopy.get(), maskBytes, static_cast<size_t>(count));
    lastEdit2DGrow = false;
  } else {
    handOver();
  }
}

// Paints at the cursor during a stroke: tool 0 sets voxels and the other tools erase them. It
// saves no undo state and hands nothing over, as startInteraction does both.
void LesionMaskEditor::updateMaskTrace() {
  if (!maskBytes || !mc)
    return;
  double pos[3];
  mc->GetPlaneCursorPosition(pos);
  const int x = static_cast<int>(pos[0]), y = static_cast<int>(pos[1]), z = static_cast<int>(pos[2]);
  const MCAttrib *a = MCAttrib::GetInstance();
  const unsigned char value = a->drawTool == 0 ? 1 : 0;
  auto paint = [&](int i, int j, int k) {
    // The brush may reach over the edge of the volume; those voxels are dropped, as their index
    // would fall in another row or outside the mask.
    if (i >= 0 && i < nx && j >= 0 && j < ny && k >= 0 && k < nz)
      maskBytes[at(i, j, k)] = value;
  };
  if (a->brushSize <= 1) {
    paint(x, y, z);
  } else {
    // Brush size 5 gives radius 2, so the brush spans 5 voxels along an axis: the centre and two
    // on each side.
    const int r = MathUtils::round(static_cast<float>((a->brushSize - 1) * 0.5));
    // Off the 3D setting the brush is flat in the viewer's own plane.
    const bool flat = !a->seedGrow3D;
    // Viewer 1 flattens the brush along x, viewer 2 along y, and 3 and above along z.
    const int ri = flat && viewer == 1 ? 0 : r, rj = flat && viewer == 2 ? 0 : r,
              rk = flat && viewer >= 3 ? 0 : r;
    for (int k = -rk; k <= rk; ++k)
      for (int j = -rj; j <= rj; ++j)
        for (int i = -ri; i <= ri; ++i) {
          // The round brush keeps offsets within the radius. At r = 2, the offset (1, 1, 1) has
          // length 1.73 and is painted, while (2, 1, 0) has length 2.24 and is not.
          if (a->roundCursor && std::sqrt(static_cast<double>(i * i + j * j + k * k)) > r)
            continue;
          paint(x + i, y + j, z + k);
        }
  }
  redrawNow();
}

// On false, voi is left unfilled, so callers must pass null to the grower instead of the array.
bool LesionMaskEditor::currentVoi(int *voi) const {
  if (viewer > 3 || !mc)
    return false;
  mc->getTargetVOIinImgCoords(voi, reordered);
  return true;
}

// Writes a grown region into the mask, where merge decides each voxel from its old value, the
// grown value and its mask index. A 2D result goes to seedSlice alone, so that must still be the
// slice the region was grown in.
template <class Merge>
void LesionMaskEditor::writeResult(const std::vector<unsigned char> &result, bool is3D, Merge merge) {
  const int k0 = is3D ? 0 : seedSlice, k1 = is3D ? nz - 1 : seedSlice;
  for (int k = k0; k <= k1; ++k) {
    // In one slice the result holds that slice only.
    const size_t image = is3D ? static_cast<size_t>(imageOfSlice(k)) : 0;
    for (int j = 0; j < ny; ++j) {
      // The result's rows run the other way: with ny = 4, mask row 0 is read from result row 3.
      const unsigned char *row = result.data() + (image * ny + (ny - 1 - j)) * nx;
      unsigned char *dst = maskBytes + at(0, j, k);
      for (int i = 0; i < nx; ++i)
        dst[i] = merge(dst[i], row[i], at(i, j, k));
    }
  }
}

namespace {

// Runs the grower into a byte buffer (bool and byte share their size here).
std::vector<unsigned char> Grow(SeedGrower *grower, int n, int range, int thres, bool is3D, int sens,
                                const int *voi) {
  static_assert(sizeof(bool) == 1, "the result buffer holds bools as bytes");
  std::vector<unsigned char> result(static_cast<size_t>(n));
  // The flags start as false, so voxels the grower does not touch count as not grown. n must fit
  // the mode: one slice in 2D, the whole volume in 3D.
  auto flags = std::make_unique<bool[]>(static_cast<size_t>(n));
  grower->seed_growing(flags.get(), range, thres, is3D, sens, voi);
  for (int i = 0; i < n; ++i)
    result[static_cast<size_t>(i)] = flags[static_cast<size_t>(i)] ? 1 : 0;
  return result;
}

// Whether any image of the domain carries a first overlay plane with values.
bool HasOverlayData(WinDomainInterface *domain) {
  ImageList *images = domain ? domain->getActiveImageArray() : nullptr;
  for (int k = 0; images && k < images->Count(); ++k) {
    const nImage *im = images->getItem(k);
    // Only the presence of a value array is tested, so a plane filled with zeros counts as data.
    if (im && im->overlays && !im->overlays->empty() && im->overlays->front() &&
        im->overlays->front()->values)
      return true;
  }
  return false;
}

} // namespace

// Grows a region from the cursor and merges it into the mask. It also leaves the seed, seedSlice
// and lastGrow3D behind, which updateSeedGrowThresholds relies on when the user moves a threshold
// afterwards.
void LesionMaskEditor::doSeedGrow() {
  if (!grower || !maskBytes || !mc)
    return;
  mc->GetPlaneCursorPosition(cursor);
  const MCAttrib *a = MCAttrib::GetInstance();
  const bool is3D = a->seedGrow3D;
  lastGrow3D = is3D;
  // Growing in a single slice works on the x-y plane, so the viewers numbered 1 and 2 offer it
  // only in 3D.
  if (!is3D && viewer <= 2)
    return;
  std::optional<BusyCursorScope> busy;
  if (is3D)
    busy.emplace();
  ensureCopies();
  // The whole mask goes into the undo copy, so that undoing a growing in one
  // slice keeps what the other slices hold.
  std::memcpy(undoCopy.get(), maskBytes, static_cast<size_t>(count));
  std::fill(baseCopy.get(), baseCopy.get() + count, 0);
  // A cursor outside the volume is moved to the nearest border voxel, so the seed is a valid
  // index.
  const int x = std::clamp(static_cast<int>(cursor[0]), 0, nx - 1);
  const int y = std::clamp(static_cast<int>(cursor[1]), 0, ny - 1);
  seedSlice = std::clamp(static_cast<int>(cursor[2]), 0, nz - 1);
  // The seed is given in image coordinates, hence the flipped row. The radius is an integer
  // division: brush sizes 1 and 2 give 0, and size 5 gives 2.
  grower->setRef(imageOfSlice(seedSlice), x, ny - 1 - y, (a->brushSize - 1) / 2);
  int voi[6];
  const bool withVoi = currentVoi(voi);
  const std::vector<unsigned char> result =
      Grow(grower, is3D ? count : nx * ny, mc->getPixEditSeedRange(), mc->getPixEditThres(), is3D,
           a->seedGrowSensitivity, withVoi ? voi : nullptr);
  hasGrown = true;
  if (withVoi) {
    // Each VOI is compared with the one of the first growing, not with the previous one. When it
    // differs, the mask as it was before this growing goes into baseCopy, so that later threshold
    // changes keep what was segmented before.
    if (!firstVoi) {
      firstVoi = std::make_unique<int[]>(6);
      std::copy(voi, voi + 6, firstVoi.get());
    } else if (!std::equal(voi, voi + 6, firstVoi.get())) {
      voiIsChanged = true;
      std::memcpy(baseCopy.get(), maskBytes, static_cast<size_t>(count));
    } else {
      voiIsChanged = false;
    }
  }
  const int mode = a->seedGrowMode;
  // Mode 2 replaces the old mask, mode 1 removes the grown voxels from it and other modes add
  // them. In 2D this touches the seed slice only, even when replacing.
  writeResult(result, is3D, [mode](unsigned char old, unsigned char grown, size_t) -> unsigned char {
    if (mode == 2)
      return grown;
    if (mode == 1)
      return grown ? 0 : old;
    return (old || grown) ? 1 : 0;
  });
  lastEdit2DGrow = !is3D;
  redrawNow();
  handOver();
}

// Repeats the last growing from the same seed with the current thresholds. undoCopy is left alone,
// so an undo still returns to the mask from before the growing, however often the thresholds were
// moved.
void LesionMaskEditor::updateSeedGrowThresholds() {
  if (!grower || !maskBytes || !mc || !hasGrown)
    return;
  const MCAttrib *a = MCAttrib::GetInstance();
  const bool is3D = a->seedGrow3D;
  // After a switch between 2D and 3D the stored seed belongs to the other mode, so nothing happens
  // until a new growing.
  if (is3D != lastGrow3D)
    return;
  std::optional<BusyCursorScope> busy;
  if (is3D)
    busy.emplace();
  int voi[6];
  const bool withVoi = currentVoi(voi);
  const std::vector<unsigned char> result =
      Grow(grower, is3D ? count : nx * ny, mc->getPixEditSeedRange(), mc->getPixEditThres(), is3D,
           a->seedGrowSensitivity, withVoi ? voi : nullptr);
  const bool orBase = voiIsChanged && baseCopy;
  const unsigned char *base = baseCopy.get();
  // The voxel's old value is not used, so a tighter threshold can shrink the region; voxels in
  // baseCopy survive if the VOI has changed.
  writeResult(result, is3D, [orBase, base](unsigned char, unsigned char grown, size_t i) -> unsigned char {
    return (grown || (orBase && base[i])) ? 1 : 0;
  });
  redrawNow();
  handOver();
}

// Copies the mask into a new volume in image orientation. The caller owns it, and without a mask
// no voxel is filled in.
TPixelVol *LesionMaskEditor::setPxlVol() const {
  auto *vol = new TPixelVol(nx, ny, nz);
  vol->maxValue = 1;
  vol->minValue = 0;
  if (maskBytes)
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          vol->setPx(i, ny - 1 - j, imageOfSlice(k), maskBytes[at(i, j, k)]);
  return vol;
}

void LesionMaskEditor::doMorphOp() {
  if (!maskBytes)
    return;
  const MCAttrib *a = MCAttrib::GetInstance();
  const bool is3D = a->seedGrow3D;
  std::optional<BusyCursorScope> busy;
  if (is3D)
    busy.emplace();
  // Declared before morph, which works from this pointer, so the volume is destroyed after it.
  std::unique_ptr<TPixelVol> vol(setPxlVol());
  TMorphology morph(vol.get(), 0);
  const int n = a->morphSize;
  auto repeat = [&](bool dilate) {
    for (int i = 0; i < n; ++i)
      dilate ? morph.dilate(is3D) : morph.erode(is3D);
  };
  // Operation 0 erodes and 1 dilates. Operation 2 dilates and then erodes, which closes small
  // gaps; 3 erodes and then dilates, which removes small specks. Each step runs morphSize times,
  // so the outline returns to about its former size in the last two.
  switch (a->morphOperation) {
  case 0:
    repeat(false);
    break;
  case 1:
    repeat(true);
    break;
  case 2:
    repeat(true);
    repeat(false);
    break;
  case 3:
    repeat(false);
    repeat(true);
    break;
  default:
    // An unknown operation leaves before undoCopy is overwritten, so the previous undo state
    // survives.
    return;
  }
  if (!undoCopy)
    undoCopy = std::make_unique<unsigned char[]>(static_cast<size_t>(count));
  std::memcpy(undoCopy.get(), maskBytes, static_cast<size_t>(count));
  lastEdit2DGrow = false;
  const unsigned char *m = morph.mask.get();
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        maskBytes[at(i, j, k)] =
            m[(static_cast<size_t>(imageOfSlice(k)) * ny + (ny - 1 - j)) * nx + i] ? 1 : 0;
  redrawNow();
  handOver();
}

// There is a single undo level, and the copy is kept, so a second undo in a row changes nothing.
void LesionMaskEditor::undoLesionMask() {
  if (!undoCopy || !maskBytes)
    return;
  // A growing in one slice can be undone only with the cursor in that slice: after growing in
  // slice 12, an undo at slice 13 is ignored.
  if (lastEdit2DGrow && mc) {
    double pos[3];
    mc->GetPlaneCursorPosition(pos);
    if (static_cast<int>(pos[2]) != seedSlice)
      return;
  }
  std::memcpy(maskBytes, undoCopy.get(), static_cast<size_t>(count));
  redrawNow();
  handOver();
}

// The opposite direction to handOver: takes over the domain's mask, which must hold at least count
// bytes, and only redraws.
void LesionMaskEditor::updateLesionMask() {
  if (!mc || !maskBytes || !mc->getLesionMask())
    return;
  std::memcpy(maskBytes, mc->getLesionMask(), static_cast<size_t>(count));
  redrawNow();
}

// Empties the mask and the display only. It saves no undo state and hands nothing over, so an undo
// afterwards restores what undoCopy already held.
void LesionMaskEditor::clearRenderPlane() {
  if (!maskBytes)
    return;
  std::fill(maskBytes, maskBytes + count, 0);
  redrawNow();
}

// Writes the mask into the first overlay plane of each matching image and replaces the values
// there. Images of another size are left as they are, since the mask's rows would not fit them.
void LesionMaskEditor::addLesionMaskAsDomainOvl(WinDomainInterface *domain) {
  if (!undoCopy || !domain || !maskBytes)
    return;
  if (!domain->hasOverlaySpecList())
    domain->createEmptyOverlay();
  ImageList *images = domain->getActiveImageArray();
  if (!images)
    return;
  for (int k = 0; k < nz && imageOfSlice(k) < images->Count(); ++k) {
    nImage *im = images->getItem(imageOfSlice(k));
    if (!im || im->width != nx || im->height != ny)
      continue;
    if (!im->overlays)
      im->overlays = std::make_unique<OverlayList>();
    if (im->overlays->empty())
      im->overlays->push_back(std::make_unique<OverlayStruct>(im));
    OverlayStruct *o = im->overlays->front().get();
    // An existing value array is reused and has to hold nx * ny values.
    if (!o->values)
      o->values = std::make_unique<int16_t[]>(static_cast<size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        o->values[static_cast<size_t>(ny - 1 - j) * nx + i] = maskBytes[at(i, j, k)];
    o->maxValue = 1;
    o->minValue = 0;
    o->scale = 1.0f;
    o->windowMax = 1;
    o->windowMin = 0;
  }
}

void LesionMaskEditor::saveLesionMask(WinDomainInterface *domain) {
  if (!undoCopy || !domain)
    return;
  addLesionMaskAsDomainOvl(domain);
  domain->saveOverlay(nullptr);
}

// Builds a derived series with one 0/1 image per slice. Unlike the overlay export, it walks the
// images in order and looks up the mask slice for each, so the numbers 1, 2, 3 follow the image
// order.
void LesionMaskEditor::createMaskDomainSeries(WinDomainInterface *domain) {
  if (!undoCopy || !domain || !maskBytes)
    return;
  ImageList *images = domain->getActiveImageArray();
  WinDomainInterface *derived = domain->newDerivedDomainIF(true, true, true, nullptr);
  if (!derived || !images)
    return;
  std::string description = "Segmentation mask";
  for (int k = 0; k < nz && imageOfSlice(k) < images->Count(); ++k) {
    // Image k of the series shows mask slice k, or its mirror when reordered.
    nImage *source = images->getItem(k);
    const int slice = imageOfSlice(k);
    nImage im(nullptr, source->filePath);
    im.width = nx;
    im.height = ny;
    im.pixelCount = nx * ny;
    im.Allocate();
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        im.pixels[static_cast<size_t>(ny - 1 - j) * nx + i] = maskBytes[at(i, j, slice)];
    im.imageNo = k + 1;
    if (source->GetImageParameters())
      im.CopyAttributes(source->GetImageParameters(), true);
    im.imageMax = 1;
    im.imageMin = 0;
    im.pixelScale = 1.0f;
    im.windowMax = 1;
    im.windowMin = 0;
    derived->addImage(&im, nullptr, &description, false);
    // The container is named once, when it has received its first image.
    if (k == 0)
      derived->setContainerName("Segmentation mask", true);
  }
}

void LesionMaskEditor::addDomainOvlAsLesionMask(ImageVolumeHandler *handler) {
  if (!maskBytes || !handler)
    return;
  // Mask and undo state are cleared before the overlay is looked at, so a domain without one
  // leaves an empty mask and the message below.
  std::fill(maskBytes, maskBytes + count, 0);
  if (undoCopy)
    std::fill(undoCopy.get(), undoCopy.get() + count, 0);
  handler->updOverlayDataFromDomainOvl(1);
  vtkImageData *vol = handler->getOverlayDataSet(1);
  if (vol && vol->GetPointData() && vol->GetPointData()->GetScalars() &&
      HasOverlayData(handler->getDomain())) {
    // The handler scales the plane to bytes; painted voxels hold 1.
    const auto *bytes = static_cast<const unsigned char *>(vol->GetScalarPointer());
    // Copies no more than the smaller of the two volumes holds; mask voxels beyond that stay 0.
    const int n = std::min<int>(count, static_cast<int>(vol->GetNumberOfPoints()));
    for (int i = 0; i < n; ++i)
      maskBytes[i] = bytes[i] ? 1 : 0;
    if (!undoCopy)
      undoCopy = std::make_unique<unsigned char[]>(static_cast<size_t>(count));
    // The undo state equals the loaded mask, so an undo right after loading changes nothing, and
    // the export methods accept the mask from here on.
    std::memcpy(undoCopy.get(), maskBytes, static_cast<size_t>(count));
    handOver();
    redrawNow();
  } else {
    showGeneralMessage(itInformation, dtOK, "", "No valid mask detected");
  }
}
