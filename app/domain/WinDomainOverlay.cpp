// Overlays of a window domain: resampling another volume into this grid,
// empty planes, whole domains as overlays, their geometry, palettes, windows,
// colour bar, flipping, deleting and overlay files.

#include "app/domain/WinDomain.h"

#include "app/domain/OverlayResampling.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/TPixelVol.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A 4x4 float matrix with rows and columns 1 to 4: zeros, or a copy.
class Matrix4 : public utilities::WorkMatrix4 {
public:
  // The sixteen elements lie in one run starting at [1][1], so a single fill clears the whole
  // matrix.
  Matrix4() { std::fill(&(*this)[1][1], &(*this)[1][1] + 16, 0.0f); }
  explicit Matrix4(float **from) : Matrix4() {
    // A null source is allowed and leaves the zeros in place.
    if (from)
      std::copy(&from[1][1], &from[1][1] + 16, &(*this)[1][1]);
  }
};

// Progress window for the length of one resampling.
class Progress {
public:
  Progress(QWidget *owner, int max, const std::string &text) {
    seriesDialogs().ProgressOpen(owner, max, text);
  }
  // Closing in the destructor ends the window on every way out of the scope, an exception
  // included.
  ~Progress() { seriesDialogs().ProgressClose(); }
  // A copy would close the same window a second time from its own destructor.
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  void Step() { seriesDialogs().ProgressStep(); }
};

// Clamps before the cast, so 40000 becomes 32767 and does not wrap to a negative number. Fractions
// are cut towards zero.
int16_t Saturate16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

using app::detail::RoundedVoxel;

// The voxel helper answers with a negative index for a coordinate that rounds to a place outside 0
// to extent - 1.
bool Inside(float c, int extent) { return RoundedVoxel(c, extent) >= 0; }

// A missing image or missing parameters count as raw, which makes the callers apply no orientation
// correction.
ImageFileType FormatOf(const nImage *image) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  return p ? p->fileType : FT_RAW;
}

std::string PathOf(const nImage *image) {
  return image->filePath.empty() ? image->fileName : image->filePath;
}

// The orientation corrections of a series when its planes are read or written.
struct Orientation {
  // Reverse concerns the order of the images, the two mirror flags the pixels within one image.
  // All false means the stored order is used as it stands.
  bool reverse = false, mirrorColumns = false, mirrorRows = false;
};

// The first image decides for the whole series. DICOM and ACR-NEMA can ask for a reversed slice
// order, NIfTI for mirrored columns or rows; other formats and empty series get no correction.
Orientation OrientationOf(WinDomainInterface *domain) {
  Orientation o;
  ImageList *images = domain->getActiveImageArray();
  if (!images || images->Count() == 0)
    return o;
  const ImageFileType f = FormatOf(images->First());
  if (f == FT_DICOM || f == FT_ACRNEMA) {
    if (ImageGeometry *g = domain->getSeriesGeometry())
      o.reverse = g->needSliceReordering;
  } else if (f == FT_NIFTI) {
    if (ImageSeries *s = domain->getImageSeries()) {
      o.mirrorColumns = s->columnsMirrored;
      o.mirrorRows = s->rowsMirrored;
    }
  }
  return o;
}

// Puts both selectors back to their start: dimension 0 is scrolled to position 0 first, then the
// selector is switched to item 1 and dimension 1 is scrolled. Callers must fetch the active image
// array again afterwards.
void BrowseFirstDimension(WinDomainInterface *d) {
  d->scrollComboChange(0u);
  d->scrollAndUpdate(0, true);
  d->setSelectedItem(1);
  d->scrollComboChange(1u);
  d->scrollAndUpdate(1, true);
}

// Tracks the smallest and largest value, from the first one seen.
struct Range {
  // Without this flag the initial zeros would count as data: the values -5 and -3 would give a
  // maximum of 0 instead of -3. If nothing is added, both limits stay 0.
  bool any = false;
  double lo = 0, hi = 0;
  void Add(double v) {
    if (!any) {
      lo = hi = v;
      any = true;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
};

} // namespace

// ---- Resampling

void WinDomain::addOverlays(WinDomainInterface *source, short *voxels, int nx, int ny, int nz, float **T,
                            float pixelScale, int windowMin, int windowMax, bool *skipSlices, bool) {
  // Appends one plane to each handled image, filled by sending its pixels through T into the
  // source voxels. T maps voxel indices of this domain to voxel indices of the source, as
  // copyOverlayGeometry computes it; voxels must hold nx * ny * nz values in corrected order.
  ImageList *images = imageSeries.activeImageArray.get();
  if (!currentImage || !images || images->Count() == 0 || !voxels || !T || nx <= 0 || ny <= 0 || nz <= 0)
    return;
  if (isMultiDim())
    BrowseFirstDimension(this);
  if (source && source != this && source->isMultiDim())
    BrowseFirstDimension(source);
  // Browsing may have changed the active array, so the pointer taken above is not used further.
  images = imageSeries.activeImageArray.get();
  if (!images || images->Count() == 0)
    return;
  const Orientation o = OrientationOf(this);
  // For multi-dimensional data one pass over the slices is handled; the cap keeps the index inside
  // the array when it holds fewer images than slices.
  const int c = std::min(isMultiDim() ? getSliceCount() : images->Count(), images->Count());
  const bool nearest = GeneralSettings::GetInstance()->MPRIntrplState == 0;

  Progress progress(getComponent(), c, "Adding overlay...");
  // One sampler for planes of one width: its weights carry over.
  std::unique_ptr<app::detail::OverlayRowSampler> sampler;
  for (int k = 0; k < c; ++k) {
    progress.Step();
    // k is the slice in geometric order, the image index follows storage order. With 10 reversed
    // slices, k = 0 fills image 9.
    nImage *I = images->getItem(o.reverse ? c - 1 - k : k);
    if (!I->overlays)
      I->overlays = std::make_unique<OverlayList>();
    // The plane goes to the end of the list, and the current index follows it, so that
    // updateAfterAddedOverlay later finds the matching spec.
    I->overlays->push_back(std::make_unique<OverlayStruct>(I));
    OverlayStruct *plane = I->overlays->back().get();
    currentOverlayIndex = static_cast<uint8_t>(I->overlays->size() - 1);
    const int rows = I->height, cols = I->width;
    Range range;
    bool any = false;
    // Extremes of the pixels written in this plane, kept up to date by the sampler from row to
    // row; they mean something once any is true.
    int16_t lo = 0, hi = 0;
    // Allocated ahead and dropped again when no pixel is written: the plane
    // has values exactly when the source reaches one of its pixels.
    // The rows are written whole, 0 where the source does not reach.
    const size_t size = static_cast<size_t>(std::max(I->pixelCount, rows * cols));
    plane->values.reset(new int16_t[size]);
    // Clears just the tail behind the last row. A 4 x 4 image with a pixelCount of 20 gets its
    // last 4 elements set to 0 here, the first 16 by the sampler.
    std::fill(plane->values.get() + static_cast<size_t>(rows) * cols, plane->values.get() + size, int16_t{0});
    // The sampler is tied to the column count, so a change of width between images needs a new
    // one.
    if (!sampler || sampler->Columns() != cols)
      sampler = std::make_unique<app::detail::OverlayRowSampler>(T, voxels, nx, ny, nz, skipSlices, nearest,
                                                                 cols, o.mirrorColumns);
    for (int j = 0; j < rows; ++j) {
      // The sampler is asked for the geometric row jj while the result is stored in row j. With
      // 256 mirrored rows, storage row 0 takes geometric row 255.
      const int jj = o.mirrorRows ? rows - 1 - j : j;
      sampler->Row(jj, k, plane->values.get() + static_cast<size_t>(j) * cols, any, lo, hi);
    }
    if (!any)
      plane->values.reset();
    // An unreached plane adds nothing, so its extremes become 0 and 0.
    if (any) {
      range.Add(lo);
      range.Add(hi);
    }
    plane->maxValue = static_cast<int16_t>(range.hi);
    plane->minValue = static_cast<int16_t>(range.lo);
    int wMin, wMax;
    // A limit of 0 stands for "not given", and then both limits come from the plane itself. Values
    // from -50 to 300 give a window of 0 to 300, since the lower limit is not allowed below 0.
    // Planes of one overlay can thus start with different windows.
    if (windowMin == 0 || windowMax == 0) {
      wMin = std::max(plane->minValue, int16_t{0});
      wMax = plane->maxValue;
    } else {
      wMin = windowMin;
      wMax = windowMax;
    }
    // The window must span at least one step: a plane of zeros gets 0 to 1.
    if (wMax <= wMin)
      wMax = wMin + 1;
    plane->windowMin = Saturate16(wMin);
    plane->windowMax = Saturate16(wMax);
    // A plane holding just 32767 gives 32767 to 32768, which saturates to two equal limits; the
    // lower one then moves down to 32766.
    if (plane->windowMax <= plane->windowMin) // only at the top of the range
      plane->windowMin = static_cast<int16_t>(plane->windowMax - 1);
    plane->scale = pixelScale;
  }
}

// Adds a plane of zeros to every image, lying on this domain's own grid. The selector is moved
// before the image array is read, because that step may change the array.
void WinDomain::createEmptyOverlay() {
  if (isMultiDim()) {
    setSelectedItem(1);
    scrollComboChange(1u);
    scrollAndUpdate(1, true);
  }
  ImageList *images = imageSeries.activeImageArray.get();
  if (!currentImage || !images || images->Count() == 0)
    return;
  {
    // The call is made for its side effect: it stores the name and this domain's matrix in
    // overlayGeometry, from where updateAfterAddedOverlay copies them into the spec. The mapping
    // itself is dropped.
    Matrix4 source(imageSeries.geometry.M), mapping;
    copyOverlayGeometry(PathOf(images->First()), source.get(), mapping.get(), false);
  }
  const int n = currentImage->pixelCount;
  for (int i = 0; i < images->Count(); ++i) {
    nImage *im = images->getItem(i);
    if (!im->overlays)
      im->overlays = std::make_unique<OverlayList>();
    auto plane = std::make_unique<OverlayStruct>(im);
    // make_unique zeroes the array, which is what makes the plane empty. At least one element is
    // allocated even for a pixel count of 0.
    plane->values = std::make_unique<int16_t[]>(static_cast<size_t>(std::max(n, 1)));
    plane->windowMin = 0;
    plane->windowMax = 1;
    plane->maxValue = 1;
    plane->minValue = 0;
    plane->scale = 1.0f;
    im->overlays->push_back(std::move(plane));
    currentOverlayIndex = static_cast<uint8_t>(im->overlays->size() - 1);
  }
  nImage *last = images->Last();
  const ImagePar *p = last->GetImageParameters();
  const std::string description =
      p && p->seriesDescription && !p->seriesDescription->empty() ? *p->seriesDescription : " ";
  // Has to come after the loop and the geometry call, since it reads currentOverlayIndex and
  // overlayGeometry.
  updateAfterAddedOverlay(description, PathOf(last));
}

// Writes the source, resampled on this domain's grid, into out and leaves the overlay lists alone.
// Voxels that fall outside the source are not written, so out keeps there what it held before.
void WinDomain::resampleToRefDomain(WinDomainInterface *source, TPixelVol *out, int interpolation,
                                    int *region) {
  ImageList *S = source ? source->getActiveImageArray() : nullptr;
  ImageList *images = imageSeries.activeImageArray.get();
  if (!S || S->Count() == 0 || !out || !images || images->Count() == 0)
    return;
  Progress progress(getComponent(), isMultiDim() ? getSliceCount() : images->Count(),
                    "Resampling to reference...");

  // The source as a float volume, slice order and mirroring corrected.
  nImage *first = S->First();
  // The first image sets the size of the volume. A smaller image fills just its part and one
  // without pixels fills nothing; the rest stays 0.
  const int nx = first->width, ny = first->height, nz = S->Count();
  const Orientation so = OrientationOf(source);
  std::vector<float> volume(static_cast<size_t>(nx) * ny * nz, 0.0f);
  for (int m = 0; m < nz; ++m) {
    nImage *im = S->getItem(m);
    const int slice = so.reverse ? nz - 1 - m : m;
    PxScl scl{1.0f, 1.0f, 0.0f, 0.0f};
    // The result picks the scaling below. When true, both intercepts and slopes are undone in
    // turn: stored 120 with intIntercept 20, slope 2, floatIntercept 0 and scale 5 gives (100 / 2
    // - 0) / 5 = 10. Otherwise the stored value is multiplied by pixelScale.
    const bool vendor = im->setPxlScls(&scl);
    float *dst = volume.data() + static_cast<size_t>(slice) * nx * ny;
    if (!im->pixels)
      continue;
    for (int y = 0; y < ny && y < im->height; ++y)
      for (int x = 0; x < nx && x < im->width; ++x) {
        const int sx = so.mirrorColumns ? nx - 1 - x : x;
        const int sy = so.mirrorRows ? ny - 1 - y : y;
        const float stored = im->pixels[static_cast<size_t>(sy) * im->width + sx];
        dst[static_cast<size_t>(y) * nx + x] =
            vendor ? ((stored - scl.intIntercept) / scl.slope - scl.floatIntercept) / scl.scale
                   : stored * im->pixelScale;
      }
  }

  const bool sourceNifti = FormatOf(first) == FT_NIFTI;
  // Both sides must use the same kind of matrix: M for coregistered or NIfTI sources, baseM for
  // the others. The negated flag in the call below makes the same choice for this domain.
  const bool useM = isCoregisteredToIF(source) || sourceNifti;
  ImageGeometry *sg = source->getSeriesGeometry();
  Matrix4 matrix(sg ? (useM ? sg->M : sg->baseM) : nullptr), T;
  // Besides filling T, this replaces the name and matrix held in overlayGeometry.
  copyOverlayGeometry(PathOf(S->Last()), matrix.get(), T.get(), !useM);

  if (isMultiDim()) {
    setSelectedItem(1);
    scrollComboChange(1u);
    scrollAndUpdate(1, true);
    // Fetched anew, since the selector change above may have switched the active array.
    images = imageSeries.activeImageArray.get();
  }
  const Orientation o = OrientationOf(this);
  const int c = images->Count();
  // The region holds six numbers, start and end for i, j and k in that order, each end excluded.
  // The slice limits are clipped to the images here, whereas those for i and j are used as given.
  // The -1 values are not read without a region.
  int k0 = 0, k1 = c, j0 = 0, j1 = -1, i0 = 0, i1 = -1;
  if (region) {
    i0 = region[0];
    i1 = region[1];
    j0 = region[2];
    j1 = region[3];
    k0 = std::max(region[4], 0);
    k1 = std::min(region[5], c);
  }
  Range range;
  for (int k = k0; k < k1; ++k) {
    progress.Step();
    nImage *I = images->getItem(o.reverse ? c - 1 - k : k);
    const int cols = I->width, rows = I->height;
    const int ja = region ? j0 : 0, jb = region ? j1 : rows;
    const int ia = region ? i0 : 0, ib = region ? i1 : cols;
    for (int j = ja; j < jb; ++j) {
      const int jj = o.mirrorRows ? rows - 1 - j : j;
      for (int i = ia; i < ib; ++i) {
        const int ii = o.mirrorColumns ? cols - 1 - i : i;
        // The matrix counts from 1 and the voxels from 0; column 4 holds the shift. The corrected
        // indices ii and jj go into the mapping, while out is addressed with the plain i and j.
        const float x = T[1][1] * ii + T[1][2] * jj + T[1][3] * k + T[1][4];
        const float y = T[2][1] * ii + T[2][2] * jj + T[2][3] * k + T[2][4];
        const float z = T[3][1] * ii + T[3][2] * jj + T[3][3] * k + T[3][4];
        // Tested on the rounded position, so a point up to about half a voxel beyond the outer
        // centres can still belong to the source.
        if (!Inside(x, nx) || !Inside(y, ny) || !Inside(z, nz))
          continue;
        const FloatPoint p{x, y, z};
        const float v = interpolation == 0 ? MathUtils::NN(p, volume.data(), nx, ny, nz)
                                           : MathUtils::TriCubic(p, volume.data(), nx, ny, nz);
        out->setPx(i, j, k, v);
        range.Add(v);
      }
    }
  }
  // The extremes cover the voxels written in this call; if there were none, both are 0.
  out->maxValue = static_cast<float>(range.hi);
  out->minValue = static_cast<float>(range.lo);
}

// ---- Overlay domains and geometry

OverlayGeometry *WinDomain::getOvlGeometry() {
  if (!overlayGeometry)
    overlayGeometry = std::make_unique<OverlayGeometry>();
  return overlayGeometry.get();
}

// Solves overlayMatrix * mapping = own matrix, so mapping leads from a voxel here through the
// common space to a voxel of the overlay. If this grid has step 1 and offset 10 and the overlay
// step 2 and offset 0, voxel 4 lies at 14 and maps to 7.
void WinDomain::copyOverlayGeometry(std::string fileName, float **overlayMatrix, float **mapping,
                                    bool useBase) {
  OverlayGeometry *g = getOvlGeometry();
  g->name = fileName;
  // The name is already stored at this point, so a call without matrices renames the geometry and
  // does nothing else.
  if (!overlayMatrix || !mapping)
    return;
  std::copy(&overlayMatrix[1][1], &overlayMatrix[1][1] + 16, &g->matrix[1][1]);
  // With no own matrix the mapping is left as the caller passed it, although the overlay matrix
  // has been stored.
  float **own = useBase ? imageSeries.geometry.baseM : imageSeries.geometry.M;
  if (!own)
    return;
  // The decomposition overwrites its matrix: the caller's stays as given.
  Matrix4 lu(overlayMatrix);
  int pivots[5] = {0, 0, 0, 0, 0};
  float parity = 1.0f;
  MathUtils::ludcmp(lu.get(), 4, pivots, &parity);
  // One decomposition serves four solves, one for each column of the result. The arrays count from
  // 1, so b[0] is a filler; lubksb replaces b with the solution.
  for (int i = 1; i <= 4; ++i) {
    float b[5] = {0.0f, own[1][i], own[2][i], own[3][i], own[4][i]};
    MathUtils::lubksb(lu.get(), 4, pivots, b);
    // Rounding remains below 0.0001 are set to exact zeros.
    for (int r = 1; r <= 4; ++r)
      mapping[r][i] = std::fabs(b[r]) < 0.0001f ? 0.0f : b[r];
  }
}

// Two domains match when they share the reference domain or name the same reference series. An
// empty UID does not count as a match, or two series without one would seem aligned.
bool WinDomain::isCoregisteredTo(WinDomain *other) {
  if (!other)
    return false;
  if (getRefWinDomain() == other->getRefWinDomain())
    return true;
  const std::string theirs = other->getRefSeriesInsUID();
  return !theirs.empty() && getRefSeriesInsUID() == theirs;
}

bool WinDomain::isCoregisteredToIF(WinDomainInterface *other) {
  if (!other)
    return false;
  // Domains of the concrete class take the other overload; the tests below are the same ones done
  // through the interface.
  if (auto *d = dynamic_cast<WinDomain *>(other))
    return isCoregisteredTo(d);
  if (getRefWinDomainIF() == other->getRefWinDomainIF())
    return true;
  const std::string theirs = other->getRefSeriesInsUID();
  return !theirs.empty() && getRefSeriesInsUID() == theirs;
}

// Runs all checks before anything is changed, and tells the user the reason for a refusal.
// addAcceptedOverlay relies on them and does not repeat them.
bool WinDomain::acceptsAsOverlay(WinDomain *source) {
  ImageList *S = source ? source->getActiveImageArray() : nullptr;
  if (!S) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Missing link to image array");
    return false;
  }
  if (source->isMultiDim() && source->getSelectedItemText() != SERIES_SLICE) {
    showGeneralMessage(
        itError, dtOK, "Velmorane",
        "Image selector must be set to 'Slice' for multi-dimensional data to be added as overlay");
    return false;
  }
  const int n = S->Count();
  if (n == 0) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Missing link to image array");
    return false;
  }
  const nImage *first = S->First();
  const int w = first->width, h = first->height;
  // Every image is copied with the first one's size, so a series of mixed
  // sizes or colour pictures would be read past its end.
  for (int m = 0; m < n; ++m) {
    const nImage *im = S->getItem(m);
    // The copy loop indexes each image with w and h of the first one, so pixelCount must reach w *
    // h as well.
    if (im->width != w || im->height != h || im->isColour || !im->pixels || im->pixelCount < w * h) {
      showGeneralMessage(itError, dtOK, "Velmorane",
                         "Images of different size or colour images can not be added as overlay");
      return false;
    }
  }
  return true;
}

void WinDomain::addWinDomainAsOverlay(WinDomainInterface *sourceIF, bool flag) {
  // An object of another class gives a null pointer, which acceptsAsOverlay reports and refuses.
  auto *source = dynamic_cast<WinDomain *>(sourceIF);
  if (acceptsAsOverlay(source))
    addAcceptedOverlay(source, flag);
}

void WinDomain::addWinDomainAsOverlay(std::unique_ptr<WinDomain> source, bool flag) {
  // Ownership is given up just after acceptance. A refused source is still held by the unique_ptr
  // and is destroyed on return.
  if (acceptsAsOverlay(source.get()))
    addAcceptedOverlay(source.release(), flag);
}

// Expects a source that has passed acceptsAsOverlay. The order matters: the domain is registered,
// its pixels are copied in corrected order, the mapping is computed, the planes are resampled, and
// the spec comes last.
void WinDomain::addAcceptedOverlay(WinDomain *source, bool flag) {
  ImageList *S = source->getActiveImageArray();
  const int n = S->Count();
  nImage *first = S->First();
  const int w = first->width, h = first->height;
  addContainedDomain(source);
  // updateAfterAddedOverlay looks for this role bit before it takes over the palette of the
  // domain.
  source->domainRoles |= 1u << edmOverlay;
  const BusyCursorScope busy(baseWin, BusyCursor);

  const ImageFileType f = FormatOf(first);
  const ImageGeometry &sg = source->imageSeries.geometry;
  const bool reverse = (f == FT_DICOM || f == FT_ACRNEMA) && sg.needSliceReordering;
  const bool nifti = f == FT_NIFTI;
  const bool mirrorRows = nifti && source->imageSeries.rowsMirrored;
  const bool mirrorColumns = nifti && source->imageSeries.columnsMirrored;
  const size_t plane = static_cast<size_t>(w) * h;
  std::vector<short> buffer(plane * n);
  for (int m = 0; m < n; ++m) {
    // Images are gathered in geometric order: with 10 reversed slices, buffer plane 0 comes from
    // image 9.
    nImage *im = S->getItem(reverse ? n - 1 - m : m);
    short *dst = buffer.data() + plane * m;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Mirroring is undone while copying, so the mapping can treat the buffer as a plain grid.
        // In a mirrored row of width 4, x = 0 reads column 3.
        const int sx = mirrorColumns ? w - 1 - x : x, sy = mirrorRows ? h - 1 - y : y;
        dst[static_cast<size_t>(y) * w + x] = im->pixels[static_cast<size_t>(sy) * w + sx];
      }
  }
  // Baseline matrices are used for a source that is neither coregistered nor NIfTI; the flag
  // passed on makes this domain use the same kind.
  const bool useM = isCoregisteredTo(source) || nifti;
  Matrix4 matrix(useM ? sg.M : sg.baseM), mapping;
  nImage *L = S->Last();
  copyOverlayGeometry(PathOf(L), matrix.get(), mapping.get(), !useM);
  // The last image supplies scale and window for all planes. If one of its limits is 0,
  // addOverlays derives the window of each plane from its values.
  addOverlays(source, buffer.data(), w, h, n, mapping.get(), L->pixelScale, L->windowMin, L->windowMax,
              nullptr, flag);
  const ImagePar *p = L->GetImageParameters();
  const std::string name = p && p->seriesDescription && !p->seriesDescription->empty() ? *p->seriesDescription
                                                                                       : source->getCaption();
  updateAfterAddedOverlay(name, PathOf(L));
}

// Completes an overlay whose planes are already in the images: it adds the spec, copies the
// geometry, builds the palette and refreshes the display.
void WinDomain::updateAfterAddedOverlay(std::string name, std::string fileName) {
  if (!overlaySpecs)
    overlaySpecs = std::make_unique<OverlaySpecList>();
  // The list holds raw pointers; deleteOverlayLists frees them.
  overlaySpecs->push_back(new OverlaySpec());
  // Normally the new spec sits at currentOverlayIndex. If the planes outnumber the specs, say
  // index 2 with a single spec, the last spec is used.
  const size_t at =
      currentOverlayIndex < overlaySpecs->size() ? currentOverlayIndex : overlaySpecs->size() - 1;
  OverlaySpec *spec = (*overlaySpecs)[at];
  spec->name = name;
  spec->secondName = fileName;
  if (overlayGeometry && spec->matrix)
    std::copy(&overlayGeometry->matrix[1][1], &overlayGeometry->matrix[1][1] + 16, &spec->matrix[1][1]);
  try {
    // The newest contained domain passes its palette on, provided it has the overlay role and its
    // palette is not greyscale. Otherwise the spec keeps its initial type.
    if (containedDomains && !containedDomains->empty()) {
      WinDomain *last = containedDomains->back();
      if (last && (last->domainRoles & (1u << edmOverlay)) && last->activePaletteType != ptGreyscale)
        spec->paletteType = last->activePaletteType;
    }
    setOverlayPalette(spec);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Velmorane", e.what());
    // A failure while the palette is set up removes all overlays of this domain, not just the new
    // one.
    deleteOverlay(true);
    return;
  }
  notifyUpdateBitmap();
  // Reads the colour bitmap, so it has to follow setOverlayPalette.
  updateOverlayColorBar(spec->colourBitmap.get(), spec->paletteLength);
  if (baseWin && baseWin->getOverlaySetWin())
    baseWin->updateOverlaySettingsOverlayList();
}

void WinDomain::updateAfterPixelEdit() {
  // The reformat viewer mirrors the overlays; without it nothing follows.
}

// ---- Deleting, flipping, palettes and windows

void WinDomain::deleteOverlayLists() {
  if (ImageList *images = imageSeries.activeImageArray.get())
    for (int i = 0; i < images->Count(); ++i)
      images->getItem(i)->overlays.reset();
  if (overlaySpecs)
    for (OverlaySpec *spec : *overlaySpecs)
      delete spec;
  overlaySpecs.reset();
  setOverlayPaletteVisible(false, false);
  currentOverlayIndex = 0;
  clearContainedDomains(edmOverlay);
}

void WinDomain::deleteOverlay(bool closeSettings) {
  // The settings window is closed while the specs still exist.
  if (closeSettings && baseWin)
    baseWin->performGuiCommand(OverlaySetWinClose);
  deleteOverlayLists();
  notifyAspect(aspOverlayDeleted);
}

// Kind 0 mirrors the columns, 1 the rows and 2 the slice order of the current overlay. Other kinds
// just redraw. The values are moved in place and the stored matrices stay unchanged.
void WinDomain::flipOverlay(int kind) {
  ImageList *images = imageSeries.activeImageArray.get();
  if (!images || !currentImage)
    return;
  const int cols = currentImage->width, rows = currentImage->height, n = images->Count();
  const size_t idx = currentOverlayIndex;
  // Gives null for an image that has no plane at the current index, so uneven lists are skipped.
  auto planeOf = [&](int i) -> OverlayStruct * {
    nImage *im = images->getItem(i);
    return im->overlays && idx < im->overlays->size() ? (*im->overlays)[idx].get() : nullptr;
  };
  if (kind == 0 || kind == 1) {
    for (int i = 0; i < n; ++i) {
      OverlayStruct *p = planeOf(i);
      if (!p || !p->values)
        continue;
      // The row and column counts of the current image apply to every plane.
      int16_t *v = p->values.get();
      if (kind == 0)
        for (int r = 0; r < rows; ++r)
          std::reverse(v + static_cast<size_t>(r) * cols, v + static_cast<size_t>(r + 1) * cols);
      else
        for (int r = 0; r < rows / 2; ++r)
          std::swap_ranges(v + static_cast<size_t>(r) * cols, v + static_cast<size_t>(r + 1) * cols,
                           v + static_cast<size_t>(rows - 1 - r) * cols);
    }
  } else if (kind == 2) {
    const size_t count = static_cast<size_t>(cols) * rows;
    // Going halfway swaps each pair once; a second half would restore the old order. With 5
    // slices, 0 and 4 then 1 and 3 trade places and slice 2 stays.
    for (int i = 0; i < n / 2; ++i) {
      OverlayStruct *a = planeOf(i), *b = planeOf(n - 1 - i);
      if (!a || !b)
        continue;
      // A plane without values counts as all zeros.
      if (!a->values && !b->values)
        continue;
      if (!a->values)
        a->values = std::make_unique<int16_t[]>(count);
      if (!b->values)
        b->values = std::make_unique<int16_t[]>(count);
      // Only the value arrays change places; window, extremes and scale stay with their image.
      std::swap(a->values, b->values);
    }
  }
  notifyUpdateBitmap();
}

void WinDomain::hideOverlay() { notifyUpdateBitmap(); }

// Works as a toggle: a hidden bar is shown again.
void WinDomain::hideColorbar() { setOverlayPaletteVisible(!getOverlayPaletteVisible(), false); }

void WinDomain::setOverlayPalette(OverlaySpec *spec) {
  if (spec)
    TPaletteManager::GetInstance()->UpdateOverlayPalette(spec, 5,
                                                         GeneralSettings::GetInstance()->paletteColors + 1);
}

// The spec at currentOverlayIndex, or null if there is none; the palette and colour bar methods
// use it too.
OverlaySpec *WinDomain::getOverlaySpecForSave() {
  if (!overlaySpecs || currentOverlayIndex >= overlaySpecs->size())
    return nullptr;
  return (*overlaySpecs)[currentOverlayIndex];
}

// Does not switch flag1 itself. It rebuilds the palette from the spec as it is now and redraws the
// picture and the bar.
void WinDomain::invOverlay() {
  OverlaySpec *spec = getOverlaySpecForSave();
  if (!spec)
    return;
  setOverlayPalette(spec);
  notifyUpdateBitmap();
  updateOverlayColorBar(spec->colourBitmap.get(), spec->paletteLength);
}

void WinDomain::updateOverlayColorBar(TPaletteBitmap *paletteBitmap, int n) {
  overlayColorBarBitmap = std::make_unique<TPaletteBitmap>();
  // The bitmap gets at least one row even for an empty palette, while the fill below runs over n
  // rows.
  const int rows = std::max(n, 1);
  overlayColorBarBitmap->SetSize(18, rows);
  if (paletteBitmap)
    overlayColorBarBitmap->palette = paletteBitmap->palette;
  const OverlaySpec *spec = getOverlaySpecForSave();
  const bool inverted = spec && spec->flag1;
  // Each row shows one palette index, the highest on top. For n = 4 the rows hold 3, 2, 1, 0, and
  // with flag1 set 0, 1, 2, 3.
  for (int r = 0; r < n; ++r)
    std::fill_n(overlayColorBarBitmap->ScanLine(r), 18, static_cast<uint8_t>(inverted ? r : n - 1 - r));
  setOverlayPaletteVisible(true, true);
}

void WinDomain::cmOverlayPaletteChange() {
  OverlaySpec *spec = getOverlaySpecForSave();
  if (!spec)
    return;
  setOverlayPalette(spec);
  notifyUpdateBitmap();
  updateOverlayColorBar(spec->colourBitmap.get(), spec->paletteLength);
  if (smoothOn)
    notifyInterpolateImage();
}

// Spreads the window of the current image's plane to the same plane in all images, so scrolling
// does not change the display range.
void WinDomain::cmOvlWinChange() {
  ImageList *images = imageSeries.activeImageArray.get();
  const size_t idx = currentOverlayIndex;
  if (!images || !currentImage || !currentImage->overlays || idx >= currentImage->overlays->size())
    return;
  const OverlayStruct *from = (*currentImage->overlays)[idx].get();
  for (int i = 0; i < images->Count(); ++i) {
    nImage *im = images->getItem(i);
    if (im->overlays && idx < im->overlays->size()) {
      (*im->overlays)[idx]->windowMin = from->windowMin;
      (*im->overlays)[idx]->windowMax = from->windowMax;
    }
  }
  notifyUpdateBitmap();
  if (smoothOn)
    notifyInterpolateImage();
}

namespace {

// Sets one window limit of a plane in every image and evens out the other
// limit to its most extreme value over the images.
void SetOverlayLimit(ImageList *images, nImage *current, int overlay, int value, bool setMin) {
  // The limit being set is the same everywhere after the first pass. The other limit is known just
  // when all images have been seen, which is why a second pass writes it.
  if (!images || !current || overlay < 0 || !current->overlays ||
      static_cast<size_t>(overlay) >= current->overlays->size())
    return;
  const auto idx = static_cast<size_t>(overlay);
  // Start values for the search: upper limits are compared from 0 upwards, lower ones from 60000
  // downwards, which lies above any 16-bit limit. Upper limits of 100, 250 and 180 all end as 250.
  int other = setMin ? 0 : 60000;
  for (int i = 0; i < images->Count(); ++i) {
    nImage *im = images->getItem(i);
    if (!im->overlays || idx >= im->overlays->size())
      continue;
    OverlayStruct *p = (*im->overlays)[idx].get();
    if (setMin) {
      p->windowMin = Saturate16(value);
      other = std::max<int>(other, p->windowMax);
    } else {
      p->windowMax = Saturate16(value);
      other = std::min<int>(other, p->windowMin);
    }
  }
  for (int i = 0; i < images->Count(); ++i) {
    nImage *im = images->getItem(i);
    if (!im->overlays || idx >= im->overlays->size())
      continue;
    OverlayStruct *p = (*im->overlays)[idx].get();
    (setMin ? p->windowMax : p->windowMin) = Saturate16(other);
  }
}

} // namespace

void WinDomain::updateOverlayWinMin(int overlay, int value) {
  // Repeats the test of SetOverlayLimit so that an index without a plane causes no redraw either.
  if (overlay < 0 || !currentImage || !currentImage->overlays ||
      static_cast<size_t>(overlay) >= currentImage->overlays->size())
    return;
  SetOverlayLimit(imageSeries.activeImageArray.get(), currentImage, overlay, value, true);
  notifyUpdateBitmap();
  if (smoothOn)
    notifyInterpolateImage();
}

void WinDomain::updateOverlayWinMax(int overlay, int value) {
  if (overlay < 0 || !currentImage || !currentImage->overlays ||
      static_cast<size_t>(overlay) >= currentImage->overlays->size())
    return;
  // Here the lower limits are evened out, to the smallest one found.
  SetOverlayLimit(imageSeries.activeImageArray.get(), currentImage, overlay, value, false);
  notifyUpdateBitmap();
  if (smoothOn)
    notifyInterpolateImage();
}

// ---- Overlay files

namespace {
// The handler is looked up by this fixed key, not by the extension of the user's file; saving and
// loading share it.
ImageFileIO *OverlayHandler() { return FileIOFactory::getInstance()->getHandler(".ovlanalyze"); }
} // namespace

// A given file name is used directly; without one the user is asked, and cancelling saves nothing.
void WinDomain::saveOverlay(std::string *fileName) {
  if (!baseWin)
    return;
  std::string target;
  if (fileName) {
    target = *fileName;
  } else {
    const OverlaySpec *spec = getOverlaySpecForSave();
    std::string proposed = spec ? plat::ExtractFileName(spec->secondName) : std::string();
    // Cuts the last four characters as the extension: "brain.nii" proposes "brain". Names of four
    // characters or fewer propose nothing.
    proposed = proposed.size() > 4 ? proposed.substr(0, proposed.size() - 4) : std::string();
    if (!baseWin->runSaveFileDialog("Save Overlay", "NIfTI-1 (*.nii)|*.nii", proposed, ""))
      return;
    target = baseWin->getSaveFileName();
  }
  if (ImageFileIO *h = OverlayHandler())
    h->saveAllImages(target, plat::ExtractFileExt(target), nullptr, this);
}

void WinDomain::loadOverlay() {
  if (!baseWin)
    return;
  if (!baseWin->runOpenFileDialog("Load color overlay", "NIfTI-1 (*.nii)|*.nii", "Image.img",
                                  ofAllowMultiSelect | ofFileMustExist))
    return;
  notifyUpdateScreen();
  // With several slices and several dynamic scans, dimension 0 is set to its start and the
  // selector moved before the handler receives this domain.
  if (isMultiDim() && getSliceCount() > 1 && getDynScanCount() > 1) {
    scrollAndUpdate(0, false);
    scrollComboChange(1u);
  }
  plat::TStringList *files = baseWin->getOpenFileNameList();
  ImageFileIO *h = OverlayHandler();
  if (!files || !h)
    return;
  const BusyCursorScope busy(baseWin, BusyCursor);
  h->loadImageSeries(files, this, 0, 0, 0, nullptr, nullptr);
}

// The loading step of loadOverlay for a list of files already at hand, without a dialog or a
// change of the selectors.
void WinDomain::addOvlFromFile(plat::TStringList *files) {
  ImageFileIO *h = OverlayHandler();
  if (!files || !h)
    return;
  const BusyCursorScope busy(baseWin, BusyCursor);
  h->loadImageSeries(files, this, 0, 0, 0, nullptr, nullptr);
}
