/*
 * Copies a domain's image list into VTK volumes and keeps the overlay volumes and lookup tables
 * that go with them. init comes first: it fixes the dimensions, voxel size and slice order by
 * which the other methods size and index their volumes. The fills from the domain's own list pick
 * each image with imageOfSlice and turn its rows upside down. Overlays live in two parallel lists,
 * volumes and value ranges, which have to grow and empty together. The handler holds a VTK
 * reference on what it creates and gives it up in the clear methods, which the destructor runs
 * through clear.
 */
#include "plugins/volumetrix/core/ImageVolumeHandler.h"

#include "pixstore/ImagePar.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkType.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int Nearest(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Without an image or its parameters the voxel counts as a cube of size 1, so the spacing given to
// VTK is not left at the 0 that clear puts there.
void VoxelSizeOf(const nImage *im, float out[3]) {
  const ImagePar *p = im ? im->parameters.get() : nullptr;
  out[0] = p ? p->pixelSpacingRow : 1.0f;
  out[1] = p ? p->pixelSpacingColumn : 1.0f;
  out[2] = p ? p->sliceSpacing : 1.0f;
}

// One test for the callers: null stands for a missing image, a missing overlay list, an index
// outside it, an empty entry or an overlay without values.
const OverlayStruct *OverlayOf(const nImage *im, int i) {
  if (!im || !im->overlays || i < 0 || i >= static_cast<int>(im->overlays->size()))
    return nullptr;
  const OverlayStruct *o = (*im->overlays)[static_cast<size_t>(i)].get();
  return o && o->values ? o : nullptr;
}

} // namespace

ImageVolumeHandler::ImageVolumeHandler(TvtkBorlandRenderWindow *rw) : renderWindow(rw) {}

// An outline still held is taken off the scene here by its remover, so whatever that function uses
// has to outlive the handler. The render window is only pointed to and is not deleted.
ImageVolumeHandler::~ImageVolumeHandler() { clear(); }

// Takes its size and spacing from the members, so both must be set before the call. The caller
// receives the one reference and has to Delete it.
vtkImageData *ImageVolumeHandler::NewVolume(int scalarType) const {
  vtkImageData *d = vtkImageData::New();
  d->SetDimensions(dims[0], dims[1], dims[2]);
  d->SetSpacing(spacing[0], spacing[1], spacing[2]);
  d->SetOrigin(0, 0, 0);
  d->AllocateScalars(scalarType, 1);
  // AllocateScalars leaves the memory as it finds it. Zeroing it lets the fills skip a slice that
  // has no pixels and still leave a defined, empty slice.
  std::memset(d->GetScalarPointer(), 0,
              static_cast<size_t>(d->GetNumberOfPoints()) * static_cast<size_t>(d->GetScalarSize()));
  return d;
}

// Starts from nothing each time, so earlier pointers to volumes and tables are given up. With no
// domain or no images it stops early and getImageData stays null; a domain without images is still
// remembered.
void ImageVolumeHandler::init(WinDomainInterface *d) {
  clear();
  domain = d;
  if (!d)
    return;
  isRGB = d->hasRGBimages();
  // Has to come before the image array is fetched, so that the dimensions and pixels below are
  // those of the list that is active after the change.
  if (d->getDynScanCount() > 0)
    d->scrollComboChange(1u);
  ImageList *images = d->getActiveImageArray();
  if (!images || images->Count() == 0)
    return;
  const nImage *first = images->First();
  dims[0] = first->width;
  dims[1] = first->height;
  dims[2] = images->Count();
  // The slice order flag is asked for per orientation, and its sense is not the same in each:
  // cases 0 and 2 reverse the slices when the flag is set, case 1 when it is not.
  switch (d->getImageGeometryImOrient()) {
  case 0:
    flipSlices = d->getImageGeometry_isSag_L_R_slice_order();
    break;
  case 1:
    flipSlices = !d->getImageGeometry_isAxial_H_F_slice_order();
    break;
  case 2:
    flipSlices = d->getImageGeometry_isCor_A_P_slice_order();
    break;
  default:
    flipSlices = false;
  }
  overlayFlip = flipSlices;
  // The first image stands for the whole list, in voxel size as in width and height. This must be
  // done before NewVolume, which copies dims and spacing into the VTK object.
  VoxelSizeOf(first, spacing);

  const int cols = dims[0], rows = dims[1];
  const size_t plane = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  if (!isRGB) {
    imageData = NewVolume(VTK_UNSIGNED_SHORT);
    auto *out = static_cast<uint16_t *>(imageData->GetScalarPointer());
    for (int k = 0; k < dims[2]; ++k) {
      // With 20 slices and flipSlices set, slice 0 takes image 19 and slice 19 takes image 0.
      const nImage *im = images->getItem(imageOfSlice(k, flipSlices));
      if (!im || !im->pixels)
        continue;
      for (int j = 0; j < rows; ++j) {
        const int16_t *src = im->pixels.get() + static_cast<size_t>(rows - 1 - j) * cols;
        uint16_t *dst = out + k * plane + static_cast<size_t>(j) * cols;
        // Negative values are raised to 0 before the cast: as an unsigned 16-bit number, -5 would
        // become 65531 and count among the brightest voxels.
        for (int i = 0; i < cols; ++i)
          dst[i] = static_cast<uint16_t>(std::max<int16_t>(src[i], 0));
      }
    }
  } else {
    imageData = NewVolume(VTK_UNSIGNED_INT);
    auto *out = static_cast<uint32_t *>(imageData->GetScalarPointer());
    for (int k = 0; k < dims[2]; ++k) {
      const nImage *im = images->getItem(imageOfSlice(k, flipSlices));
      // A colour needs all three channels; a slice that lacks one stays 0 throughout, which is
      // black in the table.
      if (!im || !im->pixels || !im->greenPixels || !im->bluePixels)
        continue;
      for (int j = 0; j < rows; ++j) {
        const size_t row = static_cast<size_t>(rows - 1 - j) * cols;
        uint32_t *dst = out + k * plane + static_cast<size_t>(j) * cols;
        for (int i = 0; i < cols; ++i)
          dst[i] = static_cast<uint32_t>(
              PackRGB(im->pixels[row + i], im->greenPixels[row + i], im->bluePixels[row + i]));
      }
    }
    // The voxels hold no colours but entry numbers of this table, so the volume can't be shown
    // without it.
    BuildRGBLookupTable();
  }
  // The voxels were written through a raw pointer, which VTK does not notice. Without this call a
  // pipeline that has already run would go on showing the old data.
  imageData->Modified();
}

// Works on the volume that init made and keeps its slice order. A slice whose image is missing or
// of another size keeps the voxels it had. Colour volumes are left alone, as their voxels are
// 32-bit and the pointer below is 16-bit.
void ImageVolumeHandler::updateImages(ImageList *images) {
  if (!imageData || !images || isRGB)
    return;
  const int cols = dims[0], rows = dims[1];
  const size_t plane = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  auto *out = static_cast<uint16_t *>(imageData->GetScalarPointer());
  for (int k = 0; k < dims[2]; ++k) {
    const nImage *im = images->getItem(imageOfSlice(k, flipSlices));
    if (!im || !im->pixels || im->width != cols || im->height != rows)
      continue;
    for (int j = 0; j < rows; ++j) {
      const int16_t *src = im->pixels.get() + static_cast<size_t>(rows - 1 - j) * cols;
      uint16_t *dst = out + k * plane + static_cast<size_t>(j) * cols;
      for (int i = 0; i < cols; ++i)
        dst[i] = static_cast<uint16_t>(src[i]);
    }
  }
  imageData->Modified();
}

// Compares only width, height and number of images; a change of voxel size or slice order alone is
// not reported. With no domain or no images the answer is true.
bool ImageVolumeHandler::NeedsResampling(WinDomainInterface *d) const {
  ImageList *images = d ? d->getActiveImageArray() : nullptr;
  if (!images || images->Count() == 0)
    return true;
  const nImage *first = images->First();
  return first->width != dims[0] || first->height != dims[1] || images->Count() != dims[2];
}

// The outline goes first, while the rest still stands. The render window, the plug-in instance,
// the world bounds and the flip flags are kept, and isRGB holds its old value until init sets it.
void ImageVolumeHandler::clear() {
  ClearOutlineActor();
  clearImageData();
  clearOverlayData();
  ClearLookupTables();
  domain = nullptr;
  std::fill(dims, dims + 3, 0);
  std::fill(spacing, spacing + 3, 0.0f);
}

// Delete gives up the handler's reference only; a VTK object that holds its own keeps the volume
// alive. Setting the pointers to null makes a second call harmless and lets
// ApplyExternalDomainColors build the colours anew.
void ImageVolumeHandler::clearImageData() {
  if (imageData)
    imageData->Delete();
  imageData = nullptr;
  if (colourData)
    colourData->Delete();
  colourData = nullptr;
}

void ImageVolumeHandler::clearOverlayData() {
  for (vtkImageData *o : overlayData)
    o->Delete();
  overlayData.clear();
  overlayRanges.clear();
  hasOverlayLists = false;
}

void ImageVolumeHandler::ClearLookupTables() {
  // The loop runs over the addresses of the members, not their values, so that it can also set
  // them to null.
  for (vtkLookupTable **t : {&rgbLookupTable, &overlayColourTable, &paletteTable}) {
    if (*t)
      (*t)->Delete();
    *t = nullptr;
  }
}

void ImageVolumeHandler::ClearOutlineActor() {
  if (!outlineActor)
    return;
  // The remover runs before Delete, so that the actor still exists while it is taken off the
  // scene.
  if (outlineRemover)
    outlineRemover();
  outlineRemover = nullptr;
  outlineActor->Delete();
  outlineActor = nullptr;
}

// An axis outside 0 to 2 gives -1 here but 0 from getVoxelSize, so a caller has to test the two
// differently.
int ImageVolumeHandler::getDimension(int axis) const { return axis >= 0 && axis < 3 ? dims[axis] : -1; }

float ImageVolumeHandler::getVoxelSize(int axis) const {
  return axis >= 0 && axis < 3 ? spacing[axis] : 0.0f;
}

// Takes over the caller's reference: nothing is registered here, yet ClearOutlineActor calls
// Delete. The outline held before is released first, so `actor` must be a different one.
void ImageVolumeHandler::setOutline(vtkObjectBase *actor, const double bounds[6],
                                    std::function<void()> remove) {
  ClearOutlineActor();
  outlineActor = actor;
  outlineRemover = std::move(remove);
  std::copy(bounds, bounds + 6, worldBounds);
}

void ImageVolumeHandler::GetWorldBoundary(double out[6]) const {
  std::copy(worldBounds, worldBounds + 6, out);
}

// Channels have to lie in 0 to 255, or the result leaves the table. With 50 levels, 128 gives 49 *
// 128 / 255 = 24.6, level 25, and pure white gives 49 + 50 * (49 + 50 * 49) = 124999, the last
// entry.
int ImageVolumeHandler::PackRGB(int r, int g, int b) const {
  const double top = rgbLevels - 1;
  return RGBToScalar(Nearest(top * r / 255.0), Nearest(top * g / 255.0), Nearest(top * b / 255.0));
}

// Built once and then kept until ClearLookupTables, so changes made to its entries later on
// survive further calls.
void ImageVolumeHandler::BuildRGBLookupTable() {
  if (rgbLookupTable)
    return;
  const int n = rgbLevels;
  rgbLookupTable = vtkLookupTable::New();
  rgbLookupTable->SetNumberOfTableValues(static_cast<vtkIdType>(n) * n * n);
  // The range 0 to 124999 for 125000 entries makes a packed value pick the entry of the same
  // number.
  rgbLookupTable->SetTableRange(0, static_cast<double>(n) * n * n - 1);
  const double top = n - 1;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        rgbLookupTable->SetTableValue(RGBToScalar(r, g, b), r / top, g / top, b / top, 1.0);
}

// Solves a * out = b one column at a time instead of forming the inverse. The decomposition
// replaces the matrix it is given, so it works on a copy and `a` stays as it was.
void ImageVolumeHandler::GetTransformationMatrix(float **a, float **b, float **out) {
  utilities::WorkMatrix4 lu;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      lu[r][c] = a[r][c];
  int pivots[5] = {0, 0, 0, 0, 0};
  float parity = 0;
  MathUtils::ludcmp(lu.get(), 4, pivots, &parity);
  for (int c = 1; c <= 4; ++c) {
    // The solver counts from 1, hence the unused element 0 here and in pivots. It overwrites col,
    // which enters as a column of b and comes back as the same column of the result.
    float col[5] = {0, b[1][c], b[2][c], b[3][c], b[4][c]};
    MathUtils::lubksb(lu.get(), 4, pivots, col);
    for (int r = 1; r <= 4; ++r)
      out[r][c] = std::fabs(col[r]) < 0.0001f ? 0.0f : col[r];
  }
}

// Needs a volume made by init. Does nothing while a colour volume exists, so call clearImageData
// and init again before taking colours from another domain.
void ImageVolumeHandler::ApplyExternalDomainColors(WinDomainInterface *ext) {
  if (!ext || !ext->hasRGBimages() || colourData || !imageData || !domain)
    return;
  if (ext->getRefSeriesInsUID() != domain->getRefSeriesInsUID()) {
    const int answer = showGeneralMessage(
        itWarning, dtYesNo, "Warning",
        "The DTI dataset is not co-registered with the current dataset."
        "The coloring scheme may therefore not be correctly aligned with the underlying data."
        "Do you want want to proceed?");
    // Only the answer 6 goes on; with any other the handler is left as it was, without a colour
    // volume.
    if (answer != 6)
      return;
  }
  ImageList *extImages = ext->getActiveImageArray();
  if (!extImages || extImages->Count() == 0)
    return;
  utilities::WorkMatrix4 t;
  // The result takes voxel indices of this domain straight to voxel indices of the other: first
  // through this domain's matrix, then back through the inverse of the other's.
  GetTransformationMatrix(ext->getImageGeometry_M(), domain->getImageGeometry_M(), t.get());

  const int ec = extImages->First()->width, er = extImages->First()->height;
  // For a multi-dimensional series the list length is not the number of slices, so the slice count
  // is asked for, and the loop below stops at whichever of the two ends first.
  const int es = ext->isMultiDim() ? ext->getSliceCount() : extImages->Count();
  const size_t ePlane = static_cast<size_t>(ec) * static_cast<size_t>(er);
  const bool reorder = ext->getImageGeometry_needSliceReordering();
  // One contiguous volume for each channel, since TriCubic reads a single array. Slices that can't
  // be copied stay 0.
  std::vector<short> planes[3];
  for (auto &p : planes)
    p.assign(ePlane * static_cast<size_t>(std::max(es, 0)), 0);
  for (int s = 0; s < es && s < extImages->Count(); ++s) {
    const nImage *im = extImages->getItem(s);
    // With 40 slices to be reordered, image 0 goes to slice 39.
    const int slice = reorder ? es - 1 - s : s;
    const int16_t *src[3] = {im->pixels.get(), im->greenPixels.get(), im->bluePixels.get()};
    for (int c = 0; c < 3; ++c)
      if (src[c] && im->width == ec && im->height == er)
        std::copy(src[c], src[c] + ePlane, planes[c].begin() + static_cast<std::ptrdiff_t>(slice * ePlane));
  }

  const int cols = dims[0], rows = dims[1], slices = dims[2];
  // There may be no progress display; the pointer is tested before each use.
  std::unique_ptr<RunProgress> progress = RunFeedback::CreateProgress();
  if (progress) {
    progress->setMax(slices);
    progress->setStatText("Overlaying cDTI maps...");
    progress->setStep(1);
    progress->setCancelVisible(false);
    progress->Show();
  }
  colourData = NewVolume(VTK_UNSIGNED_INT);
  auto *out = static_cast<uint32_t *>(colourData->GetScalarPointer());
  const double top = rgbLevels - 1;
  for (int k = 0; k < slices; ++k) {
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        // The matrices count rows from the top of the image while the volume counts from the
        // bottom, so j is turned back: with 256 rows, j = 0 stands for image row 255.
        const float v[4] = {static_cast<float>(i), static_cast<float>(rows - 1 - j),
                            static_cast<float>(slices - 1 - k), 1.0f};
        float p[3];
        // Only three rows are worked out, as the transformation is taken to be affine; the fourth
        // column, times 1, is the shift.
        for (int r = 0; r < 3; ++r)
          p[r] = t[r + 1][1] * v[0] + t[r + 1][2] * v[1] + t[r + 1][3] * v[2] + t[r + 1][4] * v[3];
        uint32_t packed = 0;
        // A voxel that falls outside the other volume keeps 0, the entry made transparent below.
        if (p[0] >= 0 && p[0] < ec && p[1] >= 0 && p[1] < er && p[2] >= 0 && p[2] < es) {
          int q[3];
          for (int c = 0; c < 3; ++c) {
            const float value =
                MathUtils::TriCubic(FloatPoint{p[0], p[1], p[2]}, planes[c].data(), ec, er, es);
            // Cubic interpolation can overshoot its data, so both ends are limited to stay inside
            // the table: 260 counts as 1.0 and gives level 49, while -3 would round to level -1
            // and becomes 0.
            const double unit = std::min(1.0, value / 255.0);
            q[c] = std::max(0, Nearest(top * unit));
          }
          packed = static_cast<uint32_t>(RGBToScalar(q[0], q[1], q[2]));
        }
        out[(static_cast<size_t>(k) * rows + j) * cols + i] = packed;
      }
    if (progress)
      progress->Step();
  }
  progress.reset();
  BuildRGBLookupTable();
  // Value 0 marks voxels without colour, which must not cover the grey volume. Black inside the
  // other volume packs to 0 too and turns transparent with them. Must follow BuildRGBLookupTable,
  // which makes the table.
  rgbLookupTable->SetTableValue(0, 0, 0, 0, 0);
  // The first voxel gives up its colour for 125000, one above the highest packed value, so the
  // volume's scalar maximum is the same whatever colours it holds.
  out[0] = static_cast<uint32_t>(rgbLookupTable->GetNumberOfTableValues());
  colourData->Modified();
}

// VTK gives values above the range the last entry, so the colour serves for each byte from 1 up,
// not just for 1.
vtkLookupTable *ImageVolumeHandler::BuildOvlMaskLookupTable(const float rgb[3]) {
  vtkLookupTable *t = vtkLookupTable::New();
  t->SetNumberOfTableValues(2);
  t->SetTableRange(0, 1);
  t->SetTableValue(0, 0, 0, 0, 0);
  t->SetTableValue(1, rgb[0], rgb[1], rgb[2], 1);
  return t;
}

// The handler owns the result and keeps one such table: the next call gives up the previous one,
// so don't hold on to the pointer without a reference of one's own.
vtkLookupTable *ImageVolumeHandler::GetOvlLookupTableForColor(const float rgb[3]) {
  if (overlayColourTable)
    overlayColourTable->Delete();
  overlayColourTable = BuildOvlMaskLookupTable(rgb);
  return overlayColourTable;
}

// The range is not set and stays at VTK's default of 0 to 1; data on another scale needs
// SetTableRange first. An empty palette still yields a table of one entry.
vtkLookupTable *ImageVolumeHandler::BuildPaletteLookupTable(PaletteType palette) {
  const PaletteEntries entries = TPaletteManager::GetInstance()->GetPaletteEntries(palette);
  vtkLookupTable *t = vtkLookupTable::New();
  const vtkIdType n = static_cast<vtkIdType>(entries.size());
  t->SetNumberOfTableValues(std::max<vtkIdType>(n, 1));
  t->SetNumberOfColors(std::max<vtkIdType>(n, 1));
  for (vtkIdType i = 0; i < n; ++i) {
    const PaletteEntry &e = entries[static_cast<size_t>(i)];
    t->SetTableValue(i, e.red / 255.0, e.green / 255.0, e.blue / 255.0, i == 0 ? 0.0 : 1.0);
  }
  return t;
}

// Owned and replaced like the single-colour table, but kept in a member of its own, so asking for
// one does not release the other.
vtkLookupTable *ImageVolumeHandler::GetOvlLookupTableForPalette(PaletteType palette) {
  if (paletteTable)
    paletteTable->Delete();
  paletteTable = BuildPaletteLookupTable(palette);
  return paletteTable;
}

vtkImageData *ImageVolumeHandler::getOverlayDataSet(int i) const {
  return i >= 0 && i < static_cast<int>(overlayData.size()) ? overlayData[static_cast<size_t>(i)] : nullptr;
}

// Meant for an empty overlay list: the new volume is added at the end, but it is volume 0 that
// gets filled.
int ImageVolumeHandler::addOverlayFromDomain() {
  if (!domain || !domain->hasOverlaySpecList() || !domain->getOverlaySpecList())
    return 0;
  addOverlay(0);
  return getNumberOfOverlays();
}

// The volume is appended while the filling goes to index i, so a non-negative i must equal the
// number of overlays held so far, as it does in the loop of initOverlays.
void ImageVolumeHandler::addOverlay(int i) {
  hasOverlayLists = true;
  overlayData.push_back(NewVolume(VTK_UNSIGNED_CHAR));
  // A negative index asks for a blank volume with a nominal range, for data that does not come
  // from the images' overlays; updateOverlay can then fill it if it is the first.
  if (i < 0) {
    overlayRanges.emplace_back(0, 1);
    return;
  }
  // Starts inside out so that the first value sets both ends: 120 turns (30000, -30000) into (120,
  // 120).
  overlayRanges.emplace_back(30000, -30000);
  fillOverlayRange(i);
  fillOverlayData(i);
}

// A domain without an overlay list returns before anything is cleared, so overlays added earlier
// stay.
int ImageVolumeHandler::initOverlays() {
  if (!domain || !domain->hasOverlaySpecList() || !domain->getOverlaySpecList())
    return 0;
  clearOverlayData();
  const int n = static_cast<int>(domain->getOverlaySpecList()->size());
  for (int i = 0; i < n; ++i)
    addOverlay(i);
  hasOverlayLists = true;
  return getNumberOfOverlays();
}

int ImageVolumeHandler::getNumberOfOverlays() const {
  return hasOverlayLists ? static_cast<int>(overlayData.size()) : 0;
}

// Only widens the stored range and does not reset it, so values from earlier calls still count.
// Returns the middle: 100 to 300 gives 200, and a range still at its inside-out start gives 0.
int ImageVolumeHandler::fillOverlayRange(int i) {
  if (i < 0 || i >= static_cast<int>(overlayRanges.size()) || !domain)
    return 0;
  ImageList *images = domain->getActiveImageArray();
  // Bound by reference, so the loop writes straight into the stored pair.
  auto &[lo, hi] = overlayRanges[static_cast<size_t>(i)];
  for (int k = 0; images && k < dims[2]; ++k) {
    const nImage *im = images->getItem(imageOfSlice(k, flipSlices));
    const OverlayStruct *o = OverlayOf(im, i);
    if (!o)
      continue;
    const int n = im->width * im->height;
    for (int p = 0; p < n; ++p) {
      lo = std::min<short>(lo, o->values[p]);
      hi = std::max<short>(hi, o->values[p]);
    }
  }
  return lo + (hi - lo) / 2;
}

void ImageVolumeHandler::fillOverlayData(int i) {
  vtkImageData *vol = getOverlayDataSet(i);
  if (!vol || !domain)
    return;
  auto *out = static_cast<uint8_t *>(vol->GetScalarPointer());
  const int cols = dims[0], rows = dims[1];
  // Cleared first, so that voxels shown under a lower threshold vanish when it rises, and slices
  // without a matching overlay end up empty.
  std::fill(out, out + vol->GetNumberOfPoints(), 0);
  // The surface holds what the 2D views show: the values above the threshold,
  // however low in the map's range; the others stay outside it. The surface
  // is the bytes' only reader, so every shown voxel takes one level: a byte
  // scaled by its value would draw a weak voxel a sliver and a strong one
  // wider than a voxel.
  const int threshold = GetOverlayThreshold(i);
  ImageList *images = domain->getActiveImageArray();
  for (int k = 0; images && k < dims[2]; ++k) {
    const nImage *im = images->getItem(imageOfSlice(k, flipSlices));
    const OverlayStruct *o = OverlayOf(im, i);
    if (!o || im->width != cols || im->height != rows)
      continue;
    for (int j = 0; j < rows; ++j)
      for (int c = 0; c < cols; ++c) {
        const int v = o->values[static_cast<size_t>(rows - 1 - j) * cols + c];
        // With a threshold of 40, the value 40 stays hidden and 41 is shown.
        if (v > threshold)
          out[(static_cast<size_t>(k) * rows + j) * cols + c] = kOverlayShownLevel;
      }
  }
  vol->Modified();
}

// A negative index refreshes all overlays; an index past the last one does nothing.
void ImageVolumeHandler::updateOverlayThreshold(int i) {
  const int n = getNumberOfOverlays();
  if (i >= 0 && i < n)
    fillOverlayData(i);
  else if (i < 0)
    for (int k = 0; k < n; ++k)
      fillOverlayData(k);
}

// The index picks only the volume to write; the values come from overlay 0 of each image. Unlike
// fillOverlayData it ignores the threshold and spreads the values over the whole byte range.
void ImageVolumeHandler::updOverlayDataFromDomainOvl(int i) {
  vtkImageData *vol = i < getNumberOfOverlays() ? getOverlayDataSet(i) : nullptr;
  if (!vol || !domain)
    return;
  auto *out = static_cast<uint8_t *>(vol->GetScalarPointer());
  std::fill(out, out + vol->GetNumberOfPoints(), 0);
  ImageList *images = domain->getActiveImageArray();
  int lo = 1000, hi = -1000;
  // Looks at the entire list, which may be longer than the volume, so that the scale does not
  // depend on which images are shown.
  for (int k = 0; images && k < images->Count(); ++k)
    if (const OverlayStruct *o = OverlayOf(images->getItem(k), 0)) {
      lo = std::min<int>(lo, o->minValue);
      hi = std::max<int>(hi, o->maxValue);
    }
  // A flat map would divide by zero; with a range of 1 its values equal to lo become 0.
  const double range = hi - lo > 0 ? hi - lo : 1;
  const int cols = dims[0], rows = dims[1];
  for (int k = 0; images && k < dims[2]; ++k) {
    const nImage *im = images->getItem(imageOfSlice(k, flipSlices));
    const OverlayStruct *o = OverlayOf(im, 0);
    if (!o || im->width != cols || im->height != rows)
      continue;
    for (int j = 0; j < rows; ++j)
      for (int c = 0; c < cols; ++c) {
        const int v = o->values[static_cast<size_t>(rows - 1 - j) * cols + c];
        // For lo = -100 and hi = 300, the value 100 gives 200 * 255 / 400 + 0.5 = 128. This relies
        // on minValue and maxValue enclosing the values, as the byte has no room beyond 0 to 255.
        out[(static_cast<size_t>(k) * rows + j) * cols + c] =
            static_cast<uint8_t>(std::floor((v - lo) * 255.0 / range + 0.5));
      }
  }
  vol->Modified();
}

// Fills volume 0, which must have been added before. Rows and slices are both reversed whatever
// flipSlices says; overlayFlip records this, and is set even when there is nothing to write.
void ImageVolumeHandler::updateOverlay(TPixelVol *vol, float upper, float lower) {
  overlayFlip = true;
  vtkImageData *ov = getOverlayDataSet(0);
  if (!ov || !vol)
    return;
  auto *out = static_cast<uint8_t *>(ov->GetScalarPointer());
  std::fill(out, out + ov->GetNumberOfPoints(), 0);
  const float range = upper - lower > 0 ? upper - lower : 1.0f;
  const int cols = std::min(dims[0], vol->xDim()), rows = dims[1], slices = dims[2];
  const int vRows = vol->yDim(), vSlices = vol->zDim();
  for (int s = 0; s < vSlices && s < slices; ++s)
    for (int r = 0; r < vRows && r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        // With lower = 2 and upper = 8, 5 gives 128, 10 is cut to 255 and 1 is raised to 2 and
        // gives 0. An exact 0 is skipped, as with a negative lower limit it would otherwise get a
        // visible byte.
        const float t = std::max(vol->getPx(c, r, s), lower);
        if (t == 0)
          continue;
        // The source may be narrower than the volume, so the row length is dims[0] and not cols.
        // With 20 slices of 100 rows, source slice 0, row 0 lands in slice 19, row 99.
        const size_t at = (static_cast<size_t>(slices - 1 - s) * rows + (rows - 1 - r)) * dims[0] + c;
        out[at] = static_cast<uint8_t>(std::floor((std::min(upper, t) - lower) * 255.0f / range + 0.5f));
      }
  ov->Modified();
}

// Read from the domain's current image alone and used for the whole volume, so the result can
// change with the image selected. Without an overlay there it is 0.
int ImageVolumeHandler::GetOverlayThreshold(int i) const {
  nImage *im = domain ? domain->getCurrentImage() : nullptr;
  const OverlayStruct *o = OverlayOf(im, i);
  // The lower display limit of the plane is the level from which it shows.
  return o ? o->windowMin : 0;
}

// An overlay for which no value has been read still reports 30000 to -30000, so check that the
// first is not above the second before scaling by it.
std::pair<short, short> ImageVolumeHandler::GetOverlayRange(int i) const {
  return i >= 0 && i < static_cast<int>(overlayRanges.size()) ? overlayRanges[static_cast<size_t>(i)]
                                                              : std::pair<short, short>{0, 0};
}

std::string ImageVolumeHandler::GetOverlayDescription(int i) const {
  OverlaySpecList *list = domain && domain->hasOverlaySpecList() ? domain->getOverlaySpecList() : nullptr;
  if (!list || i < 0 || i >= static_cast<int>(list->size()) || !(*list)[static_cast<size_t>(i)])
    return {};
  return (*list)[static_cast<size_t>(i)]->name;
}
