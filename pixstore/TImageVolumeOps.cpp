// Whole-volume voxel operations, the noise range, zero padding, conversions
// between 16-bit and double slices and the write-back into the images.

#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every voxel v of the present slices with pred(v) becomes make(v).
template <class T, class Pred, class Make> void ReplaceWhere(T **s, int nz, size_t n, Pred pred, Make make) {
  if (!s)
    return;
  // A missing slice is skipped and not allocated, so null entries stay null.
  for (int z = 0; z < nz; ++z) {
    T *p = s[z];
    if (!p)
      continue;
    for (size_t i = 0; i < n; ++i)
      if (pred(p[i]))
        p[i] = make(p[i]);
  }
}

// Copies the interior block (nx x ny x nz from `from`) of old slices into new
// zero-filled slices of size pnx x pny with the block at `to`.
template <class T>
T **Rebox(T *const *old, int oldPnx, const int from[3], int nx, int ny, int nz, int pnx, int pny, int pnz,
          const int to[3]) {
  const size_t n = static_cast<size_t>(pnx) * pny;
  T **s = new T *[pnz];
  // The trailing parentheses zero every voxel, so whatever the block does not cover, the pads
  // included, reads as 0.
  for (int z = 0; z < pnz; ++z)
    s[z] = new T[n]();
  for (int z = 0; z < nz; ++z) {
    // A missing old slice leaves its new slice all zeros, so the result has no null entries even
    // where the input had some.
    const T *src = old[from[2] + z];
    if (!src)
      continue;
    // Rows are copied one by one because the old and new row lengths differ. With pnx = 150 and to
    // = {25, 10, 5}, voxel (0, 0, 0) of the block lands in slice 5 at offset 10 * 150 + 25 = 1525.
    for (int y = 0; y < ny; ++y)
      std::memcpy(s[to[2] + z] + static_cast<size_t>(to[1] + y) * pnx + to[0],
                  src + static_cast<size_t>(from[1] + y) * oldPnx + from[0],
                  static_cast<size_t>(nx) * sizeof(T));
  }
  return s;
}

// The nz passed in must be the slice count the table was allocated with, so callers free before
// they change fPaddedNZ. The pointer is nulled through the reference, which makes a second call
// harmless.
template <class T> void FreeSlices(T **&s, int nz) {
  if (!s)
    return;
  for (int z = 0; z < nz; ++z)
    delete[] s[z];
  delete[] s;
  s = nullptr;
}

} // namespace

// Works on the 16-bit slices only; double data is left as it is. The comparison is strict, so
// voxels equal to t keep their value.
void TImageVolume::ZeroAbove(short t) {
  ReplaceWhere(
      fPixels, fPaddedNZ, SliceSize(), [t](short v) { return v > t; }, [](short) { return short(0); });
}

void TImageVolume::ZeroBelow(short t) {
  ReplaceWhere(
      fPixels, fPaddedNZ, SliceSize(), [t](short v) { return v < t; }, [](short) { return short(0); });
}

// Changes one representation only: the doubles when the volume holds them, otherwise the shorts.
// The shorts of a volume with double data therefore stay behind until SetDoubleData2Short writes
// them.
void TImageVolume::ClipAbove(const double &t, const double &v) {
  if (fHasDoubleData && fDPixels) {
    ReplaceWhere(
        fDPixels, fPaddedNZ, SliceSize(), [t](double d) { return d > t; }, [v](double) { return v; });
    return;
  }
  // The replacement value is brought into the 16-bit range once, but the threshold stays a double.
  // With t = 100.5 a voxel of 100 is kept and one of 101 is replaced.
  const short s = Saturate16(v);
  ReplaceWhere(
      fPixels, fPaddedNZ, SliceSize(), [t](short d) { return static_cast<double>(d) > t; },
      [s](short) { return s; });
}

void TImageVolume::ClipBelow(const double &t, const double &v) {
  if (fHasDoubleData && fDPixels) {
    ReplaceWhere(
        fDPixels, fPaddedNZ, SliceSize(), [t](double d) { return d < t; }, [v](double) { return v; });
    return;
  }
  const short s = Saturate16(v);
  ReplaceWhere(
      fPixels, fPaddedNZ, SliceSize(), [t](short d) { return static_cast<double>(d) < t; },
      [s](short) { return s; });
}

// Multiplies voxel by voxel, pads included, so both volumes must agree in their padded sizes. The
// left side decides the representation: if it holds doubles the right side must too, otherwise the
// shorts of both are used.
TImageVolume &TImageVolume::operator*=(const TImageVolume &o) {
  if (fPaddedNX != o.fPaddedNX || fPaddedNY != o.fPaddedNY || fPaddedNZ != o.fPaddedNZ)
    throw plat::Exception("TImageVolume::operator*=(): Dimension mismatch.");
  const size_t n = SliceSize();
  if (fHasDoubleData && fDPixels) {
    if (!o.fHasDoubleData || !o.fDPixels)
      throw plat::Exception("TImageVolume::operator*=(): The other volume holds no double data.");
    for (int z = 0; z < fPaddedNZ; ++z) {
      double *a = fDPixels[z];
      const double *b = o.fDPixels[z];
      if (a && b)
        for (size_t i = 0; i < n; ++i)
          a[i] *= b[i];
    }
    return *this;
  }
  if (!fPixels || !o.fPixels)
    return *this;
  // Where either volume lacks a slice, this volume's slice keeps its values. A product beyond 16
  // bits is saturated: 300 * 200 = 60000 is stored as 32767.
  for (int z = 0; z < fPaddedNZ; ++z) {
    short *a = fPixels[z];
    const short *b = o.fPixels[z];
    if (a && b)
      for (size_t i = 0; i < n; ++i)
        a[i] = Saturate16(static_cast<long long>(a[i]) * b[i]);
  }
  return *this;
}

// Smooths the 16-bit slices in place, and only once: after a successful run fSmoothed turns later
// calls into no-ops, even with other widths. Double data is not touched.
void TImageVolume::Smooth3D(double wx, double wy, double wz) {
  if (fSmoothed)
    return;
  // The smoother works on the unpadded block laid out with padded sizes.
  CheckNotPadded("Smooth3D()");
  if (!fPixels)
    return;
  TGaussianSmoothDomain smoother;
  smoother.SetDimensionState(TGaussianSmoothDomain::dim3D);
  smoother.SetDimensions(fPaddedNX, fPaddedNY, fPaddedNZ);
  smoother.SetWidths(wx, wy, wz);
  smoother.SetResolutions(GetDimX(), GetDimY(), GetDimZ());
  const size_t n = static_cast<size_t>(fNX) * fNY;
  // The smoother needs one contiguous block, while the slices are separate allocations. The buffer
  // starts at zero, so a missing slice takes part as zeros and is not written back afterwards.
  std::vector<short> buffer(SliceSize() * static_cast<size_t>(fPaddedNZ));
  for (int z = 0; z < fNZ; ++z)
    if (fPixels[z])
      std::memcpy(buffer.data() + n * z, fPixels[z], n * sizeof(short));
  smoother.Process(buffer.data());
  for (int z = 0; z < fNZ; ++z)
    if (fPixels[z])
      std::memcpy(fPixels[z], buffer.data() + n * z, n * sizeof(short));
  fSmoothed = true;
}

void TImageVolume::DownSample2D() {
  // Halving a padded volume would leave its pads pointing past the new slices.
  CheckNotPadded("DownSample2D()");
  // The halving is done on shorts only. Double data is rounded into them first and rebuilt at the
  // end, so its fractions are lost.
  const bool hadDouble = fHasDoubleData;
  if (hadDouble)
    SetDoubleData2Short();
  // Odd sizes drop their last column or row.
  const int hx = fNX / 2, hy = fNY / 2;
  const size_t n = static_cast<size_t>(hx) * hy;
  short **next = new short *[fNZ > 0 ? fNZ : 0];
  for (int z = 0; z < fNZ; ++z) {
    // A missing source slice becomes a slice of zeros, not a null entry.
    short *dst = next[z] = new short[n]();
    const short *src = fPixels ? fPixels[z] : nullptr;
    if (!src)
      continue;
    for (int y = 0; y < hy; ++y) {
      const short *r0 = src + static_cast<size_t>(2 * y) * fNX, *r1 = r0 + fNX;
      for (int x = 0; x < hx; ++x) {
        const int sx = 2 * x;
        // Column 2x of both rows, and the diagonal voxel twice: a value of the 2 x 2 block.
        *dst++ = static_cast<short>((r0[sx] + r1[sx] + 2 * r1[sx + 1]) / 4);
      }
    }
  }
  // The old slices may go only now, because the loop above still read from them.
  DeleteData();
  fPixels = next;
  fDataOwner = true;
  // Each new voxel spans two old ones in x and y, so those scales double; z keeps its spacing
  // because no slices are dropped.
  TMatrixD &scale = fTransformation.GetScale();
  scale(0, 0) *= 2.0;
  scale(1, 1) *= 2.0;
  fNX = hx;
  fNY = hy;
  fPaddedNX = fNX;
  fPaddedNY = fNY;
  fPaddedNZ = fNZ;
  fMaxX = fNX - 1;
  fMaxY = fNY - 1;
  // This has to follow the size updates, since the double slices are allocated from the current
  // padded sizes.
  if (hadDouble)
    SetShortData2Double();
}

// Sets a lower and an upper level from the sorted voxel values: bin them up to the 97% quantile,
// split the bins where getBgVar is largest, take the split bin's value as lower and the mean of
// the bins from there up as upper.
void TImageVolume::FindNoiseRange(int &lower, int &upper, int slice, bool includeNegative) {
  // Gather the sample as a histogram of the 16-bit values: counting them is
  // the sort, in one pass.
  std::vector<int> counts(65536, 0);
  long long n = 0;
  const size_t nxy = static_cast<size_t>(fNX) * fNY;
  auto take = [&](const short *s) {
    if (!s)
      return;
    for (size_t i = 0; i < nxy; ++i)
      if (includeNegative || s[i] >= 0) {
        // The offset maps -32768 to index 0 and 32767 to index 65535.
        ++counts[s[i] + 32768];
        ++n;
      }
  };
  if (fPixels) {
    // A slice number at or past fNZ gathers nothing and ends in the fallback below. A negative
    // number means all slices, which needs fWinDomainIF, and without it the fallback applies too.
    if (slice >= 0) {
      if (slice < fNZ)
        take(fPixels[slice]);
    } else if (fWinDomainIF) {
      const int sliceCount = std::min(fWinDomainIF->getSliceCount(), fNZ);
      for (int z = 0; z < sliceCount; ++z)
        take(fPixels[z]);
    }
  }
  // With no sample the levels come from the maximum alone: a maximum of 100 gives upper = 80 and
  // lower = 33.
  if (n == 0) {
    const short mx = GetMax(true);
    upper = static_cast<int>(mx * 0.8);
    lower = mx / 3;
    return;
  }
  // v[1] .. v[n], ascending.
  std::vector<int> v(static_cast<size_t>(n) + 1, 0);
  {
    size_t pos = 1;
    for (int k = 0; k < 65536; ++k)
      for (int c = counts[k]; c > 0; --c)
        v[pos++] = k - 32768;
  }
  // For n = 1000 this is 970, so the brightest 3% do not stretch the bins. If v[1] is 0 and v[970]
  // is 512, the step is 2 and the bin edges run 2, 4, up to 512.
  const long long top = static_cast<long long>(std::floor(0.97 * static_cast<double>(n) + 0.5));
  const float step = static_cast<float>(v[top] - v[1]) * (1.0f / 256.0f);
  float levelValue = static_cast<float>(v[1]);
  int values[256], binCounts[256];
  float sum = 0.0f;
  long long s = 1;
  // One pass over the sorted values, with s carried from bin to bin.
  for (int k = 0; k < 256; ++k) {
    levelValue += step;
    const short edge =
        static_cast<short>(static_cast<int>(std::floor(static_cast<double>(levelValue) + 0.5)));
    int counted = 0;
    while (s <= n && v[s] <= edge) {
      if (s > top) {
        ++s; // beyond the top quantile: passed over, not counted
        break;
      }
      ++counted;
      ++s;
    }
    // A bin is represented by the last value passed so far, not by its centre. An empty bin
    // repeats the value before it with a count of 0 and so adds nothing to the sum.
    values[k] = v[s - 1];
    binCounts[k] = counted;
    sum += static_cast<float>(values[k]) * static_cast<float>(counted);
  }
  const float mean = sum / static_cast<float>(top);
  int best = 0;
  float bestVar = 0.0f;
  for (int l = 0; l < 256; ++l) {
    const float var = MathUtils::getBgVar(mean, values, binCounts, l, 256, static_cast<int>(top));
    // The strict comparison keeps the lowest bin on a tie, and bin 0 if no variance is above zero.
    if (var > bestVar) {
      bestVar = var;
      best = l;
    }
  }
  // A split at 255 would leave just the last bin for the upper mean, so the middle bin is used
  // instead.
  const int split = best == 255 ? 128 : best;
  lower = values[split];
  float weighted = 0.0f, total = 0.0f;
  for (int k = split; k < 256; ++k) {
    weighted += static_cast<float>(values[k]) * static_cast<float>(binCounts[k]);
    total += static_cast<float>(binCounts[k]);
  }
  // Guards the division when all bins from the split up are empty.
  const float up = total != 0.0f ? weighted / total : weighted;
  upper = static_cast<int>(std::floor(static_cast<double>(up) + 0.5));
  // Callers need a range with upper above lower, so a mean that does not exceed lower is replaced
  // by the volume's maximum.
  if (upper <= lower)
    upper = GetMax(true);
}

// Rebuilds the double slices from the shorts, discarding any doubles held before. Missing short
// slices become zeros, and the shorts themselves are kept.
void TImageVolume::SetShortData2Double() {
  if (fDPixels) {
    FreeSlices(fDPixels, fPaddedNZ);
  }
  const size_t n = SliceSize();
  fDPixels = new double *[fPaddedNZ];
  for (int z = 0; z < fPaddedNZ; ++z) {
    double *d = fDPixels[z] = new double[n]();
    const short *s = fPixels ? fPixels[z] : nullptr;
    if (s)
      for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
  }
  fHasDoubleData = true;
}

// Writes the doubles back into the existing short slices and then frees them. Missing short slices
// are not created.
void TImageVolume::SetDoubleData2Short() {
  if (!fHasDoubleData || !fDPixels)
    throw plat::Exception("TImageVolume::SetDouble2Short() : TImageVolume should contain double data array.");
  const size_t n = SliceSize();
  if (fPixels)
    for (int z = 0; z < fPaddedNZ; ++z) {
      short *s = fPixels[z];
      const double *d = fDPixels[z];
      // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. Values outside the 16-bit range
      // are saturated.
      if (s && d)
        for (size_t i = 0; i < n; ++i)
          s[i] = Saturate16(std::floor(d[i] + 0.5));
    }
  FreeSlices(fDPixels, fPaddedNZ);
  fHasDoubleData = false;
}

void TImageVolume::PadZeros() {
  const double f = fZeroPadFraction;
  if (f < 0.0)
    throw plat::Exception("TImageVolume::PadZeros(): Zero-pad fraction cannot be negative.");
  // The slices are freed and replaced below, which is only allowed if this volume owns them.
  if (!fDataOwner)
    throw plat::Exception("TImageVolume::PadZeros(): fDataOwner must be true.");
  // The fraction applies to each side: 100 slices with 0.25 get 25 in front and 25 behind, 150 in
  // all.
  const int pz = static_cast<int>(std::floor(fNZ * f + 0.5));
  const int py = static_cast<int>(std::floor(fNY * f + 0.5));
  const int px = static_cast<int>(std::floor(fNX * f + 0.5));
  if (px == fPadX && py == fPadY && pz == fPadZ)
    return;
  const int pnx = fNX + 2 * px, pny = fNY + 2 * py, pnz = fNZ + 2 * pz;
  if (px < 0 || py < 0 || pz < 0 || pnx < 2 || pny < 2 || pnz < 2)
    throw plat::Exception("TImageVolume::PadZeros(): Zero padding beyond bounds.");
  if ((px == 0 || pnx == fPaddedNX) && (py == 0 || pny == fPaddedNY) && (pz == 0 || pnz == fPaddedNZ))
    return;
  // The block is taken from behind the current pads, so padding an already padded volume replaces
  // the old pads and does not add to them.
  const int from[3] = {fPadX, fPadY, fPadZ}, to[3] = {px, py, pz};
  if (fHasDoubleData && fDPixels) {
    double **d = Rebox(fDPixels, fPaddedNX, from, fNX, fNY, fNZ, pnx, pny, pnz, to);
    FreeSlices(fDPixels, fPaddedNZ);
    fDPixels = d;
  }
  if (fPixels) {
    short **s = Rebox(fPixels, fPaddedNX, from, fNX, fNY, fNZ, pnx, pny, pnz, to);
    FreeSlices(fPixels, fPaddedNZ);
    fPixels = s;
  }
  // The sizes change only after both tables are rebuilt, because Rebox and FreeSlices above need
  // the old row length and slice count.
  fPaddedNX = pnx;
  fPaddedNY = pny;
  fPaddedNZ = pnz;
  fPadX = px;
  fPadY = py;
  fPadZ = pz;
  // The limits are inclusive and enclose the original voxels: fNX = 100 with px = 25 gives 25 to
  // 124.
  fMinX = px;
  fMaxX = pnx - px - 1;
  fMinY = py;
  fMaxY = pny - py - 1;
  fMinZ = pz;
  fMaxZ = pnz - pz - 1;
  fZeroPadded = true;
}

// Undoes PadZeros by cutting the interior block out into slices of the unpadded size; a volume
// without pads is left alone.
void TImageVolume::RemoveZeros() {
  if (!fZeroPadded)
    return;
  if (!fDataOwner)
    throw plat::Exception("TImageVolume::RemoveZeros() : fDataOwner must be true.");
  const int from[3] = {fPadX, fPadY, fPadZ}, to[3] = {0, 0, 0};
  if (fHasDoubleData && fDPixels) {
    double **d = Rebox(fDPixels, fPaddedNX, from, fNX, fNY, fNZ, fNX, fNY, fNZ, to);
    FreeSlices(fDPixels, fPaddedNZ);
    fDPixels = d;
  }
  if (fPixels) {
    short **s = Rebox(fPixels, fPaddedNX, from, fNX, fNY, fNZ, fNX, fNY, fNZ, to);
    FreeSlices(fPixels, fPaddedNZ);
    fPixels = s;
  }
  fPaddedNX = fNX;
  fPaddedNY = fNY;
  fPaddedNZ = fNZ;
  fPadX = fPadY = fPadZ = 0;
  fMinX = fMinY = fMinZ = 0;
  fMaxX = fNX - 1;
  fMaxY = fNY - 1;
  fMaxZ = fNZ - 1;
  fZeroPadded = false;
}

void TImageVolume::InvertSliceOrder() {
  CheckNotPadded("InvertSliceOrder()");
  // Only the slice pointers are exchanged, no voxels are copied. With an odd count the middle
  // slice stays in place.
  for (int z = 0; z < fNZ / 2; ++z) {
    if (fPixels)
      std::swap(fPixels[z], fPixels[fNZ - 1 - z]);
    // The double copies follow, so both stay the same volume.
    if (fDPixels)
      std::swap(fDPixels[z], fDPixels[fNZ - 1 - z]);
  }
  // Toggled, not set, since a second call restores the original order.
  fInverseSliceOrder = !fInverseSliceOrder;
}

// Returns a new image built from the reference image at this index, with its pixels and its window
// and value limits taken from the volume.
std::unique_ptr<nImage> TImageVolume::GetImage(int index) {
  if (!fImageArray)
    throw plat::Exception("TImageVolume::GetImage(): Missing reference image array.");
  if (index < fMinZ || index > fMaxZ)
    throw plat::Exception(
        plat::Format("TImageVolume::GetImage(): Index out of bounds: %d vs (%d, %d)", index, fMinZ, fMaxZ));
  CheckNotPadded("GetImage()");
  nImage *src = fImageArray->getItem(index);
  auto image = std::make_unique<nImage>(src->Owner(), src->filePath);
  image->copyImageValues(src, nullptr, true);
  // In a reordered volume the slices run opposite to the images: with fNZ = 10, image 0 belongs to
  // slice 9.
  const int z = fReordered ? fNZ - 1 - index : index;
  const size_t n = static_cast<size_t>(fNX) * fNY;
  if (image->pixels && fPixels && fPixels[z] && static_cast<size_t>(image->pixelCount) >= n)
    std::memcpy(image->pixels.get(), fPixels[z], n * sizeof(short));
  // Starting at the opposite ends of the range lets the first voxel set both limits.
  short mn = 32767, mx = -32768;
  for (int y = fMinY; y <= fMaxY; ++y)
    for (int x = fMinX; x <= fMaxX; ++x) {
      const short v = GetValue(x, y, z);
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
  image->windowMin = image->imageMin = mn;
  image->windowMax = image->imageMax = mx;
  return image;
}

void TImageVolume::UpdateTransformedWinDomain() {
  if (!fImageArray)
    throw plat::Exception("TImageVolume::FillTransformedWinDomain(): Missing internal image list.");
  // Every image is checked before the volume or an image changes.
  const int count = fImageArray->Count();
  if (count > fNZ)
    throw plat::Exception("TImageVolume::FillTransformedWinDomain(): More images than slices.");
  const int nxy = fNX * fNY;
  for (int i = 0; i < count; ++i) {
    const nImage *im = fImageArray->getItem(i);
    if (!im || im->pixelCount != nxy || !im->pixels)
      throw plat::Exception(
          "TImageVolume::FillTransformedWinDomain(): nXY != fImageArray->First()->ImageSize.");
  }
  // The pads must go first, so that each slice has the nxy voxels that the images were checked
  // for. The conversion after it throws if the volume holds no double data.
  RemoveZeros();
  SetDoubleData2Short();
  // Taken after the conversion, so the limits describe the rounded shorts. Every image gets the
  // limits of the whole volume, not of its own slice.
  fMax = GetMax(true);
  fMin = GetMin(true);
  for (int i = 0; i < count; ++i) {
    nImage *im = fImageArray->getItem(i);
    const int z = fReordered ? fNZ - 1 - i : i;
    // An image may share its buffer with the slice; then the values are already in place and no
    // copy is made.
    if (fPixels && fPixels[z] && fPixels[z] != im->pixels.get())
      std::memcpy(im->pixels.get(), fPixels[z], static_cast<size_t>(nxy) * sizeof(short));
    im->imageMax = fMax;
    im->imageMin = fMin;
  }
}
