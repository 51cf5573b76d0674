/*
 * Builds a volume from an image list or a window, copies it, and gives access to its voxels and
 * extremes. A constructor first resets the fields, then TakeImages checks the images and sets the
 * sizes, the geometry gives orientation and slice order, and an array of slice pointers is filled.
 * Those pointers borrow the images' planes until SetOwnership or an owning copy duplicates them,
 * and fDataOwner decides whether slices are freed. The padded sizes govern indexing and freeing,
 * so they must match the arrays held at that moment.
 */
#include "pixstore/TImageVolume.h"

#include "pixstore/ImageGeometry.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/TSOExceptions.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>

namespace {

// A geometry without its matrix is read through a null pointer by the
// transformation: report it the way such a fault is reported.
void CheckGeometry(const ImageGeometry *g) {
  if (!g || !g->M)
    TSOExceptions::ThrowExceptionFromSEHError(0xC0000005LL);
}

} // namespace

// Orientation and axes are set before Build, because Build calls SetAxisInformation, which reads
// fOrientation and leaves the axes alone for an unlisted value.
void TImageVolume::InitFields() {
  fPixels = nullptr;
  fDPixels = nullptr;
  fMPRData = nullptr;
  fMPRDim = 0;
  fOrientation = TGeomTransformation::eAxial;
  fAxisX = eAxisColumn;
  fAxisY = eAxisRow;
  fAxisZ = eAxisSlice;
  fMaxD = fMinD = 0.0;
  fMin = 0;
  Build();
}

void TImageVolume::Build() {
  fPaddedNX = fPaddedNY = fPaddedNZ = 0;
  fNX = fNY = fNZ = 0;
  fCaption = "Untitled Volume";
  fImageArray = nullptr;
  fPixels = nullptr;
  fDPixels = nullptr;
  fWinDomainIF = nullptr;
  fDataOwner = fHasDoubleData = fInverseSliceOrder = fReordered = fZeroPadded = fSmoothed = false;
  fInterpolState = eTriLinear;
  fMaxValid = fMaxDValid = fMinValid = fMinDValid = false;
  fMax = 0;
  fMinX = fMinY = fMinZ = 0;
  fMaxX = fMaxY = fMaxZ = 0;
  fPadX = fPadY = fPadZ = 0;
  fName.clear();
  paletteType = ptHot;
  Set3(fRot, 0, 0, 0);
  Set3(fScale, 1, 1, 1);
  Set3(fTrans, 0, 0, 0);
  fSmoothState = eNoSmoothing;
  fInitState = 0;
  fZeroPadFraction = 0.0;
  fTransformation.UnitTransformation();
  SetAxisInformation();
  fMPRData = nullptr;
  fMPRDim = 0;
}

// Signs are stored by volume axis, not by role. For orientation 2 the x role falls on slices
// (index 2) and the z role on rows (index 1), giving signs 1, -1, -1; GetAxisSignX then reads
// index 2 and returns -1.
void TImageVolume::SetAxisInformation() {
  fAxisSigns[0] = fAxisSigns[1] = fAxisSigns[2] = 1;
  switch (fOrientation) {
  case 0:
    fAxisX = eAxisColumn, fAxisY = eAxisRow, fAxisZ = eAxisSlice;
    break;
  case 1:
    fAxisX = eAxisColumn, fAxisY = eAxisSlice, fAxisZ = eAxisRow;
    fAxisSigns[fAxisZ] = -1;
    break;
  case 2:
    fAxisX = eAxisSlice, fAxisY = eAxisColumn, fAxisZ = eAxisRow;
    fAxisSigns[fAxisX] = -1;
    fAxisSigns[fAxisZ] = -1;
    break;
  default:
    break;
  }
}

void TImageVolume::ExtractCaption() {
  if (!fImageArray || fImageArray->Count() == 0)
    return;
  const nImage *first = fImageArray->First();
  const ImagePar *par = first->GetImageParameters();
  if (par && par->patientName && !par->patientName->empty())
    fCaption = *par->patientName;
  else
    fCaption = first->fileName;
}

// Common first steps of both image sources: sizes, limits and caption.
void TImageVolume::TakeImages(const ImageList *list) {
  if (!list || list->Count() == 0)
    throw plat::Exception("TImageVolume::TImageVolume(): The image list is empty.");
  const nImage *first = list->First();
  // Slices are read with the first image's size: a smaller image would be read past its end.
  for (int i = 0; i < list->Count(); ++i) {
    const nImage *im = list->getItem(i);
    if (!im || im->width != first->width || im->height != first->height)
      throw plat::Exception("TImageVolume::TImageVolume(): The images differ in size.");
  }
  fImageArray = list;
  fNX = first->width;
  fNY = first->height;
  fNZ = list->Count();
  fMinX = fMinY = fMinZ = 0;
  fMaxX = fNX - 1;
  fMaxY = fNY - 1;
  fMaxZ = fNZ - 1;
  ExtractCaption();
  fPaddedNX = fNX;
  fPaddedNY = fNY;
  fPaddedNZ = fNZ;
}

TImageVolume::TImageVolume(const ImageList *list, const ImageGeometry *geometry, int overlayIndex,
                           const OverlaySpecList *overlaySpecs)
    : TAttWin(), fTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001) {
  InitFields();
  // A null list leaves an empty volume without an error, whereas a list with no images throws in
  // TakeImages.
  if (list)
    FromList(list, geometry, overlayIndex, overlaySpecs);
}

// Missing geometry only raises a warning here and the slices stay in list order; FromWindow throws
// instead unless noGeometry is set.
void TImageVolume::FromList(const ImageList *list, const ImageGeometry *geometry, int overlayIndex,
                            const OverlaySpecList *overlaySpecs) {
  TakeImages(list);
  if (geometry) {
    CheckGeometry(geometry);
    fTransformation = TGeomTransformation(*geometry, 0.001);
    fOrientation = fTransformation.GetOrientation();
    SetAxisInformation();
    fReordered = geometry->needSliceReordering;
  } else {
    showGeneralMessage(itWarning, dtOK, "Warning",
                       "TImageVolume::TImageVolume(): Image geometry is missing. Transformation and slice "
                       "reordering may be wrong.");
  }
  // Check the overlays before anything is allocated.
  if (overlayIndex >= 0)
    for (int k = 0; k < fNZ; ++k) {
      const nImage *im = list->getItem(k);
      if (!im->overlays)
        throw plat::Exception("TImageVolume::TImageVolume(): No working data set.");
      const int n = static_cast<int>(im->overlays->size());
      if (n <= overlayIndex)
        throw plat::Exception(plat::Format(
            "TImageVolume::TImageVolume(): The overlay index is out of bounds: %d / %d", overlayIndex, n));
    }
  // Allocated only after the checks, since a constructor that throws never runs its destructor and
  // the array would leak.
  fPixels = new short *[fNZ];
  int bestLevel = INT_MIN, bestWidth = 0;
  short ovMax = -32768, ovMin = 32767;
  for (int z = 0; z < fNZ; ++z) {
    // Slice z of a reordered series comes from the opposite end: with 5 images, slice 0 reads
    // image 4.
    nImage *im = list->getItem(fReordered ? fNZ - 1 - z : z);
    if (overlayIndex < 0) {
      fPixels[z] = im->pixels.get();
      // The image with the highest level supplies the width as well; on equal levels the first
      // slice read wins.
      if (im->windowLevel > bestLevel) {
        bestLevel = im->windowLevel;
        bestWidth = im->windowWidth;
      }
    } else {
      OverlayStruct *ov = (*im->overlays)[overlayIndex].get();
      fPixels[z] = ov->values.get();
      // The overlay's window is the union over the slices: -5 to 10 and 0 to 30 give -5 to 30. The
      // extreme start values make the first slice replace them.
      ovMax = std::max(ovMax, ov->windowMax);
      ovMin = std::min(ovMin, ov->windowMin);
    }
  }
  if (overlayIndex < 0) {
    layerKind = 0;
    level = bestLevel;
    // The width is still 0 here, so the limits count only from the next call, after a width below
    // 1 has been raised to 1. Level 40 with width 400 ends as -160 to 240.
    UpdateWinMinMax();
    width = bestWidth > 0 ? bestWidth : 1;
    UpdateWinMinMax();
    defaultLevel = level;
    defaultWidth = width;
    UpdateWinMinMax();
  } else {
    layerKind = 1;
    windowMin = ovMin;
    windowMax = ovMax;
    UpdateWinLevelWidth();
    // The base operator is named in full because this class's own operator= hides it. It replaces
    // opacity, palette and name but keeps the window just computed.
    if (overlaySpecs && overlayIndex < static_cast<int>(overlaySpecs->size()) &&
        (*overlaySpecs)[overlayIndex])
      TAttWin::operator=((*overlaySpecs)[overlayIndex]);
  }
}

TImageVolume::TImageVolume(WinDomainInterface *win, const OverlaySpec *spec, bool noGeometry)
    : TAttWin(), fTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001) {
  InitFields();
  if (win)
    FromWindow(win, spec, noGeometry);
}

void TImageVolume::FromWindow(WinDomainInterface *win, const OverlaySpec *spec, bool noGeometry) {
  fWinDomainIF = win;
  layerKind = spec ? 1 : 0;
  const ImageList *list = win->getActiveImageArray();
  TakeImages(list);
  if (!noGeometry) {
    const ImageGeometry *g = win->getSeriesGeometry();
    CheckGeometry(g);
    fTransformation = TGeomTransformation(*g, 0.001);
    fOrientation = fTransformation.GetOrientation();
    fReordered = g->needSliceReordering;
  }
  SetAxisInformation();
  fPixels = new short *[fNZ];
  for (int z = 0; z < fNZ; ++z)
    fPixels[z] = list->getItem(fReordered ? fNZ - 1 - z : z)->pixels.get();
  // Limits of 0 and 0 count as no window set; the union of the images' own windows is used
  // instead.
  if (win->getWinMax() != 0 || win->getWinMin() != 0) {
    pixelScale = win->getPixScale();
    windowMax = win->getWinMax();
    UpdateWinLevelWidth();
    windowMin = win->getWinMin();
    UpdateWinLevelWidth();
  } else {
    short mx = -32768, mn = 32767;
    for (int i = 0; i < fNZ; ++i) {
      mx = std::max(mx, list->getItem(i)->windowMax);
      mn = std::min(mn, list->getItem(i)->windowMin);
    }
    windowMax = mx;
    UpdateWinLevelWidth();
    windowMin = mn;
    UpdateWinLevelWidth();
  }
  UpdateWinLevelWidth();
  UpdateDefaultWinLevelWidth();
  if (spec)
    TAttWin::operator=(spec);
}

// SetVolume must run first, as the slice size, slice count and fHasDoubleData are read from this
// volume. Shared slices still get a pointer array of their own, and the source's planes must then
// outlive this volume. Double slices are duplicated whatever owner says.
void TImageVolume::CopySlicesFrom(const TImageVolume &src, bool owner) {
  const size_t n = SliceSize();
  fDataOwner = owner;
  if (src.fPixels) {
    fPixels = new short *[fPaddedNZ];
    for (int z = 0; z < fPaddedNZ; ++z) {
      const short *s = src.fPixels[z];
      if (owner && s) {
        fPixels[z] = new short[n];
        std::memcpy(fPixels[z], s, n * sizeof(short));
      } else {
        fPixels[z] = owner ? nullptr : src.fPixels[z];
      }
    }
  }
  if (fHasDoubleData && src.fDPixels) {
    fDPixels = new double *[fPaddedNZ];
    for (int z = 0; z < fPaddedNZ; ++z) {
      fDPixels[z] = nullptr;
      if (src.fDPixels[z]) {
        fDPixels[z] = new double[n];
        std::memcpy(fDPixels[z], src.fDPixels[z], n * sizeof(double));
      }
    }
  }
}

// SetVolume leaves out the display window, palette, interpolation state and saved planes, so the
// copy starts with the defaults for these.
TImageVolume::TImageVolume(const TImageVolume &src, const bool &owner, const char *name)
    : TAttWin(), fTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001) {
  InitFields();
  SetVolume(src);
  fName = name ? name : "";
  CopySlicesFrom(src, owner);
}

TImageVolume::TImageVolume(const TImageVolume &src, const short &value)
    : TAttWin(), fTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001) {
  InitFields();
  SetVolume(src);
  fDataOwner = true;
  fHasDoubleData = false;
  const size_t n = SliceSize();
  fPixels = new short *[fPaddedNZ];
  for (int z = 0; z < fPaddedNZ; ++z) {
    fPixels[z] = new short[n];
    std::fill(fPixels[z], fPixels[z] + n, value);
  }
}

// Frees double slices without asking fHasDoubleData, unlike DeleteDataD, and needs fPaddedNZ to be
// the count the arrays were allocated with.
void TImageVolume::ReleaseData() {
  DeleteData();
  if (fDPixels) {
    for (int z = 0; z < fPaddedNZ; ++z)
      delete[] fDPixels[z];
    delete[] fDPixels;
    fDPixels = nullptr;
  }
}

TImageVolume &TImageVolume::operator=(const TImageVolume &src) {
  if (this == &src)
    return *this;
  // Must precede SetVolume, which overwrites the fPaddedNZ and fDataOwner that say how the old
  // arrays are freed. The self-assignment test above matters because this would destroy the
  // source.
  ReleaseData();
  SetVolume(src);
  CopySlicesFrom(src, src.fDataOwner);
  return *this;
}

TImageVolume::~TImageVolume() {
  DeleteMPRData();
  ReleaseData();
}

// Repeated calls do nothing once the state is 1, and SetVolume copies the state, so a copy of an
// initialised volume is initialised too.
void TImageVolume::Init() {
  if (fInitState > 0)
    return;
  if (!fPixels)
    throw plat::Exception("TImageVolume::Init(): Missing data. Image volume could not be initialized.");
  fInitState = 1;
}

void TImageVolume::SetVolume(const TImageVolume &s) {
  fPaddedNX = s.fPaddedNX;
  fPaddedNY = s.fPaddedNY;
  fPaddedNZ = s.fPaddedNZ;
  fAxisX = s.fAxisX;
  fAxisY = s.fAxisY;
  fAxisZ = s.fAxisZ;
  std::copy(s.fAxisSigns, s.fAxisSigns + 3, fAxisSigns);
  fCaption = s.fCaption;
  fDataOwner = s.fDataOwner;
  fHasDoubleData = s.fHasDoubleData;
  fImageArray = s.fImageArray;
  fMinX = s.fMinX;
  fMinY = s.fMinY;
  fMinZ = s.fMinZ;
  fMax = s.fMax;
  fMaxValid = s.fMaxValid;
  fMaxD = s.fMaxD;
  fMaxDValid = s.fMaxDValid;
  fMin = s.fMin;
  fMinValid = s.fMinValid;
  fMinD = s.fMinD;
  fMinDValid = s.fMinDValid;
  fPadX = s.fPadX;
  fPadY = s.fPadY;
  fPadZ = s.fPadZ;
  fNX = s.fNX;
  fNY = s.fNY;
  fNZ = s.fNZ;
  fOrientation = s.fOrientation;
  fReordered = s.fReordered;
  std::copy(s.fRot, s.fRot + 3, fRot);
  std::copy(s.fScale, s.fScale + 3, fScale);
  fSmoothState = s.fSmoothState;
  fInitState = s.fInitState;
  std::copy(s.fTrans, s.fTrans + 3, fTrans);
  fTransformation = s.fTransformation;
  fMaxX = s.fMaxX;
  fMaxY = s.fMaxY;
  fMaxZ = s.fMaxZ;
  fWinDomainIF = s.fWinDomainIF;
  fZeroPadded = s.fZeroPadded;
  fZeroPadFraction = s.fZeroPadFraction;
}

// Call before writing voxels that must not reach the source images. The old pointer array is freed
// but not its slices, which belong to someone else; null slices stay null.
void TImageVolume::SetOwnership() {
  if (fDataOwner)
    return;
  const size_t n = SliceSize();
  if (fPixels) {
    short **copies = new short *[fPaddedNZ];
    for (int z = 0; z < fPaddedNZ; ++z) {
      copies[z] = nullptr;
      if (fPixels[z]) {
        copies[z] = new short[n];
        std::memcpy(copies[z], fPixels[z], n * sizeof(short));
      }
    }
    delete[] fPixels;
    fPixels = copies;
  }
  fDataOwner = true;
}

void TImageVolume::DeleteData() {
  if (!fPixels)
    return;
  // Borrowed slices are left alone; the pointer array itself is this volume's in both cases.
  if (fDataOwner)
    for (int z = 0; z < fPaddedNZ; ++z)
      delete[] fPixels[z];
  delete[] fPixels;
  fPixels = nullptr;
}

void TImageVolume::DeleteDataD() {
  if (!fHasDoubleData || !fDPixels)
    return;
  for (int z = 0; z < fPaddedNZ; ++z)
    delete[] fDPixels[z];
  delete[] fDPixels;
  fDPixels = nullptr;
}

void TImageVolume::DeleteMPRData() {
  if (!fMPRData)
    return;
  for (int i = 0; i < fMPRDim; ++i)
    delete[] fMPRData[i];
  delete[] fMPRData;
  fMPRData = nullptr;
}

// dst needs room for fNX * fNY * fNZ values. A null slice is written as zeros so that later slices
// keep their place.
void TImageVolume::CopyTo(short *dst) const {
  if (!fPixels)
    return;
  const size_t n = static_cast<size_t>(fNX) * fNY;
  for (int z = 0; z < fNZ; ++z, dst += n) {
    if (fPixels[z])
      std::memcpy(dst, fPixels[z], n * sizeof(short));
    else
      std::fill(dst, dst + n, short(0));
  }
}

// Writes into the slices in use, which are the images' own planes when the volume borrows. src
// advances past null slices too, matching the layout of CopyTo.
void TImageVolume::CopyFrom(const short *src) {
  if (!fPixels)
    return;
  const size_t n = static_cast<size_t>(fNX) * fNY;
  for (int z = 0; z < fNZ; ++z, src += n)
    if (fPixels[z])
      std::memcpy(fPixels[z], src, n * sizeof(short));
}

// Returns 0 for absent data as well as for a stored 0, so callers can't tell them apart. Rows are
// fPaddedNX apart: with 256 columns, x = 3 and y = 2 is element 515.
short TImageVolume::GetValue(int x, int y, int z) const {
  if (!fPixels || !IsWithinBounds(x, y, z) || !fPixels[z])
    return 0;
  return fPixels[z][x + static_cast<size_t>(y) * fPaddedNX];
}

// Throws where GetValue returns 0, because a writable reference needs a real voxel behind it.
short &TImageVolume::operator()(int x, int y, int z) {
  if (!IsWithinBounds(x, y, z))
    throw plat::Exception("TImageVolume::operator() : Out of bounds.");
  if (!fPixels || !fPixels[z])
    throw plat::Exception(plat::Format("TImageVolume::operator() : No data at index %i", z));
  return fPixels[z][x + static_cast<size_t>(y) * fPaddedNX];
}

void TImageVolume::SetValue(const int &x, const int &y, const int &z, const short &v) {
  if (fPixels && IsWithinBounds(x, y, z) && fPixels[z])
    fPixels[z][x + static_cast<size_t>(y) * fPaddedNX] = v;
}

bool TImageVolume::IsValidSlice(int z) const {
  if (fZeroPadded)
    throw plat::Exception("TImageVolume::IsValidSlice(): Zero-padding has not been taken into account.");
  return fPixels && z >= 0 && z < fPaddedNZ && fPixels[z] != nullptr;
}

namespace {

// Scans the working region of slices `s` with `keep(best, v)` choosing the extreme.
template <class T, class Keep>
T ScanRegion(T *const *s, int pnx, int x0, int x1, int y0, int y1, int z0, int z1, T start, Keep keep) {
  // Limits are inclusive and not checked here, so they must lie inside the padded grid. Null
  // slices are skipped, and start comes back when nothing was scanned.
  T best = start;
  for (int z = z0; z <= z1; ++z) {
    if (!s[z])
      continue;
    for (int y = y0; y <= y1; ++y) {
      const T *row = s[z] + static_cast<size_t>(y) * pnx;
      for (int x = x0; x <= x1; ++x)
        best = keep(best, row[x]);
    }
  }
  return best;
}

} // namespace

// Returns the cached value unless recompute is true. Pass true after changing voxels or limits,
// since SetValue, CopyFrom and SetXLimits leave the valid flag set. Without data the answer is 0.
short TImageVolume::GetMax(bool recompute) {
  if (!fPixels)
    return 0;
  if (fMaxValid && !recompute)
    return fMax;
  fMax = ScanRegion<short>(fPixels, fPaddedNX, fMinX, fMaxX, fMinY, fMaxY, fMinZ, fMaxZ, short(-32768),
                           [](short a, short b) { return b > a ? b : a; });
  fMaxValid = true;
  return fMax;
}

short TImageVolume::GetMin(bool recompute) {
  if (!fPixels)
    return 0;
  if (fMinValid && !recompute)
    return fMin;
  fMin = ScanRegion<short>(fPixels, fPaddedNX, fMinX, fMaxX, fMinY, fMaxY, fMinZ, fMaxZ, short(32767),
                           [](short a, short b) { return b < a ? b : a; });
  fMinValid = true;
  return fMin;
}

// NaN voxels never win, as the comparison with them is false. The scan starts at -DBL_MAX, the
// lowest finite double; DBL_MIN would be a tiny positive number and hide negative data.
double TImageVolume::GetMaxD(bool recompute) {
  if (!fDPixels)
    return 0.0;
  if (fMaxDValid && !recompute)
    return fMaxD;
  fMaxD = ScanRegion<double>(fDPixels, fPaddedNX, fMinX, fMaxX, fMinY, fMaxY, fMinZ, fMaxZ, -DBL_MAX,
                             [](double a, double b) { return b > a ? b : a; });
  fMaxDValid = true;
  return fMaxD;
}

double TImageVolume::GetMinD(bool recompute) {
  if (!fDPixels)
    return 0.0;
  if (fMinDValid && !recompute)
    return fMinD;
  fMinD = ScanRegion<double>(fDPixels, fPaddedNX, fMinX, fMaxX, fMinY, fMaxY, fMinZ, fMaxZ, DBL_MAX,
                             [](double a, double b) { return b < a ? b : a; });
  fMinDValid = true;
  return fMinD;
}

// Inverts a copy, so the volume's own transformation stays as it is; the caller owns the result.
std::unique_ptr<TGeomTransformation> TImageVolume::GetInverseTransformation() const {
  auto t = std::make_unique<TGeomTransformation>(fTransformation, 0.001);
  t->Invert();
  return t;
}

// Centre in voxel coordinates of the unpadded size: 256 columns give 127.5, halfway between
// columns 127 and 128. The fourth component of 1 lets the matrix's translation act on the point.
TVectorD TImageVolume::GetCenterPoint() const {
  TVectorD c(4, 2.220446049250313e-16, false);
  c[0] = (fNX - 1) * 0.5;
  c[1] = (fNY - 1) * 0.5;
  c[2] = (fNZ - 1) * 0.5;
  c[3] = 1.0;
  return c;
}

TVectorD TImageVolume::GetMgnCenterPoint() { return GetMatrix() * GetCenterPoint(); }

void TImageVolume::CheckNotPadded(const char *method) const {
  if (fZeroPadded)
    throw plat::Exception(std::string("TImageVolume::") + method +
                          ": Zero-padding has not been taken into account.");
}
