// Operations that rewrite the domain's pixels in place (Gaussian smoothing,
// the pixel mask and rescale, reslicing onto the first volume, the noise
// marking) and the line profile's file and clipboard texts.

#include "app/domain/WinDomain.h"

#include "app/domain/ProcessDialogs.h"
#include "app/domain/detail/SmoothKernel.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TImageVolume.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

namespace {

// Rewrites pixels in place for whole series and exchanges line profiles as text. Smoothing,
// masking and reslicing each gather the images of all volumes when the series has such a list,
// work on float values or a copy, and store 16-bit results in the same images. They therefore
// check their input and allocate their buffers before the first pixel is written. The noise
// marking touches only the bitmap, not the image pixels. Copying and pasting a line profile share
// a format read by line position, so the two must change together.
constexpr double kFwhhToSigma = 2.3548248342498854;

// Limits to the 16-bit range and then cuts off the fraction, so 40000 becomes 32767. Callers round
// with floor(v + 0.5) beforehand.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// These words are the only sizes pasteLineProfile accepts. Any other size gives null, and
// copyLineProfile then writes no size line.
const char *SizeToken(DisplaySize size) {
  switch (size) {
  case Size256:
    return "SMALL";
  case Size512:
    return "MEDIUM";
  case Size768:
    return "LARGE";
  }
  return nullptr;
}

// Solves a x = b for a 4x4 system by elimination with partial pivoting;
// false when the matrix is singular.
bool Solve4(double a[4][4], double b[4]) {
  // Works in place: a is destroyed and b ends up holding the solution, so a caller with several
  // right sides must rebuild a for each.
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
        p = r;
    if (a[p][c] == 0.0)
      return false;
    // Brings the largest remaining entry of the column onto the diagonal, which keeps the factors
    // at or below 1 and limits rounding errors. b has to be swapped along with a.
    std::swap(a[p], a[c]);
    std::swap(b[p], b[c]);
    for (int r = c + 1; r < 4; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 4; ++k)
        a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution from the last row up: every b[k] with k > r is already a solved unknown when
  // row r needs it.
  for (int r = 3; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < 4; ++k)
      s -= a[r][k] * b[k];
    b[r] = s / a[r][r];
  }
  return true;
}

} // namespace

std::vector<float> app::detail::GaussKernel(float fwhh, float voxel, int &h, double *sigmaOut) {
  // The kernel reaches three full widths to each side, in voxels. A width of 4 with voxels of 2
  // gives h = 6, so 13 weights, and a sigma of about 0.85 voxels.
  h = static_cast<int>(std::floor(3.0 * fwhh / voxel + 0.5));
  const double sigma = fwhh / (voxel * kFwhhToSigma);
  if (sigmaOut)
    *sigmaOut = sigma;
  // A width of 0 leaves the axis as it is.
  if (!(sigma > 0) || h < 0) {
    h = 0;
    return {1.0f};
  }
  std::vector<float> w(static_cast<size_t>(2 * h + 1), 0.0f);
  double sum = 0;
  for (int i = -h; i <= h; ++i) {
    w[static_cast<size_t>(i + h)] = static_cast<float>(std::exp(-(double(i) * i) / (2 * sigma * sigma)));
    sum += w[static_cast<size_t>(i + h)];
  }
  // Weights that add up to 1 leave an even area at its brightness. The edge factors in
  // smoothImages rely on this sum as well.
  for (float &v : w)
    v = static_cast<float>(v / sum);
  return w;
}

// ---- Gaussian smoothing

void WinDomain::setGaussRes(GaussSmoothStruct *settings, ImagePar *attributes) {
  if (!settings)
    return;
  if (!attributes) {
    showGeneralMessage(itWarning, dtOK, "Velmorane",
                       "Image resolution has not been defined - default values (1x1x1 mm^3) will be used");
    settings->voxelX = settings->voxelY = settings->voxelZ = 1.0f;
    return;
  }
  settings->voxelX = attributes->pixelSpacingRow;
  settings->voxelY = attributes->pixelSpacingColumn;
  settings->voxelZ = attributes->sliceSpacing;
}

void WinDomain::doGaussSmooth() {
  GaussSmoothStruct settings;
  // The voxel sizes are filled in before the dialog gets the settings. Cancelling there leaves the
  // images as they were.
  setGaussRes(&settings, currentImage ? currentImage->GetImageParameters() : nullptr);
  bool threeD = false;
  if (!processDialogs().GaussSmooth(getComponent(), settings, threeD))
    return;
  // The in-place processing ends with the normal cursor, whatever the
  // window showed before.
  const BusyCursorScope busy(baseWin, BusyCursor, NormalCursor);
  smoothImages(&settings, threeD, nullptr);
}

void WinDomain::smoothImages(GaussSmoothStruct *settings, bool threeD, void (*progress)(int, int, void *)) {
  ImageSeries &s = imageSeries;
  ImageList *active = s.activeImageArray.get();
  if (!settings || !active || active->Count() == 0)
    return;
  const int images = active->Count();
  setProgressBar(static_cast<unsigned>(images - 1), 0);
  if (progress)
    progress(0, images - 1, nullptr);
  int hx = 0, hy = 0, hz = 0;
  std::vector<float> kx = app::detail::GaussKernel(settings->fwhhX, settings->voxelX, hx);
  std::vector<float> ky = app::detail::GaussKernel(settings->fwhhY, settings->voxelY, hy);
  std::vector<float> kz, edge;
  if (threeD) {
    kz = app::detail::GaussKernel(settings->fwhhZ, settings->voxelZ, hz);
    edge.resize(static_cast<size_t>(std::max(hz, 1)));
    for (int l = 0; l < hz; ++l) {
      double outside = 0;
      // Adds up the weights that fall outside the volume for a slice l steps from its end; the
      // factor makes up for them. With weights 0.25, 0.5, 0.25 the end slice lacks 0.25 and is
      // multiplied by 1 / 0.75, about 1.33.
      for (int m = l + 1; m <= hz; ++m)
        outside += kz[static_cast<size_t>(m + hz)];
      edge[static_cast<size_t>(l)] = static_cast<float>(1.0 / (1.0 - outside));
    }
  }
  const int S = std::max(s.sliceCount, 1);
  nImage *first = active->First();
  // The first image sets the size of the work matrix, so images of another size are left out
  // further down.
  const int W = first->width, H = first->height;
  // Work matrix with rows and columns from 1, as the kernel expects.
  std::vector<float> workBuffer(static_cast<size_t>(W + 1) * static_cast<size_t>(H + 1));
  std::vector<float *> work(static_cast<size_t>(W + 1));
  // Each entry points to a stretch of H + 1 floats in the one buffer, so an element is addressed
  // as work[x][y].
  for (int x = 0; x <= W; ++x)
    work[static_cast<size_t>(x)] = workBuffer.data() + static_cast<size_t>(x) * static_cast<size_t>(H + 1);
  std::vector<float> zline(threeD ? static_cast<size_t>(W) * S : 0);

  std::vector<std::vector<nImage *>> volumes;
  const int second = s.dynScanCount > 1 ? s.dynScanCount : s.teCount;
  // The multi-dimensional branch takes its images from the full list, so all volumes are smoothed
  // even when the window shows only a part of them.
  ImageList *all = s.allImageArray ? s.allImageArray.get() : active;
  if (S >= 2 && multiDim && second > 1) {
    const int n = second;
    setProgressBar(static_cast<unsigned>(n), 0, 1);
    if (progress)
      progress(0, n, nullptr);
    for (int k = 0; k < n; ++k) {
      std::vector<nImage *> v;
      for (int l = 0; l < S; ++l) {
        // For 3 slices and 4 volumes, volume k = 1 has the images 3, 4, 5 when slices run fastest,
        // and 1, 5, 9 otherwise.
        const int index = s.seqSlices ? l + k * S : k + l * n;
        if (index < all->Count())
          v.push_back(all->getItem(index));
      }
      volumes.push_back(std::move(v));
    }
  } else {
    for (int k = 0; k < std::max(s.dynScanCount, 1); ++k) {
      std::vector<nImage *> v;
      // Cuts the active list into runs of S images. The second condition ends a last volume that
      // is not complete.
      for (int l = 0; l < S && k * S + l < images; ++l)
        v.push_back(active->getItem(k * S + l));
      volumes.push_back(std::move(v));
    }
  }
  const int count = static_cast<int>(volumes.size());
  for (int k = 0; k < count; ++k) {
    std::vector<short *> slices;
    // Images without pixels or with a different size stay unsmoothed. The pointers collected here
    // lead to the images' own pixels, so the results land directly in the series.
    for (nImage *img : volumes[static_cast<size_t>(k)])
      if (img && img->pixels && img->width == W && img->height == H)
        slices.push_back(img->pixels.get());
    if (!slices.empty()) {
      if (threeD && zline.size() < static_cast<size_t>(W) * slices.size())
        zline.resize(static_cast<size_t>(W) * slices.size());
      MathUtils::Gauss3DSmooth(slices.data(), W, H, static_cast<int>(slices.size()), work.data(),
                               threeD ? zline.data() : nullptr, static_cast<float>(hx),
                               static_cast<float>(hy), static_cast<float>(hz), kx.data(), ky.data(),
                               threeD ? kz.data() : nullptr, threeD ? edge.data() : nullptr);
    }
    stepProgress();
    if (progress)
      progress(k, count, nullptr);
  }
  setProgressBarVisible(false);
  notifyUpdateBitmap();
}

// ---- Pixel mask

void WinDomain::doPixelMask() {
  ImageSeries &s = imageSeries;
  ImageList *source = s.allImageArray ? s.allImageArray.get() : s.activeImageArray.get();
  if (!source || source->Count() == 0)
    return;
  const int n = source->Count();
  // Counted in 64 bits, as the pixels of a long series can exceed the range of int.
  long long total = 0;
  for (int i = 0; i < n; ++i)
    total += source->getItem(i)->pixelCount;
  std::vector<float> values;
  try {
    // The only large allocation, made before any image has changed, so running out of memory
    // leaves the series as it was.
    values.assign(static_cast<size_t>(total), 0.0f);
  } catch (const std::bad_alloc &) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "Memory allocation error.\nBailing out...");
    return;
  }
  int noiseLimit = 0, upper = 0;
  {
    TImageVolume volume(this, nullptr, false);
    volume.FindNoiseRange(noiseLimit, upper, multiDim ? -1 : 0, false);
  }
  std::vector<bool> vendor(static_cast<size_t>(n), false);
  bool any = false;
  float lo = 0, hi = 0;
  double meanSum = 0;
  long long meanCount = 0;
  long long pos = 0;
  for (int i = 0; i < n; ++i) {
    nImage *img = source->getItem(i);
    PxScl sc{1, 1, 0, 0};
    vendor[static_cast<size_t>(i)] = img->setPxlScls(&sc);
    for (int j = 0; j < img->pixelCount; ++j, ++pos) {
      const float raw = img->pixels ? img->pixels[j] : 0;
      // Undoes the scaling in two steps, first the integer one and then the float one. A raw value
      // of 110 with intIntercept 10, slope 2, floatIntercept 5 and scale 3 gives (50 - 5) / 3 =
      // 15.
      const float v = vendor[static_cast<size_t>(i)]
                          ? ((raw - sc.intIntercept) / sc.slope - sc.floatIntercept) / sc.scale
                          : raw * img->pixelScale;
      values[static_cast<size_t>(pos)] = v;
      if (!any)
        lo = hi = v, any = true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      // The limit is compared with the stored pixel, not the scaled value. Only pixels above it
      // enter the mean, which keeps the background from pulling it down.
      if (raw > noiseLimit) {
        meanSum += v;
        ++meanCount;
      }
    }
  }
  const float mean = meanCount ? static_cast<float>(meanSum / meanCount) : 0.0f;
  PixelMaskSettings r;
  // The limits start at the extremes found, so an option switched on with its defaults changes
  // nothing. Replacing low values is preselected when there are negative ones.
  r.greaterThan = r.greaterValue = hi;
  r.lessThan = r.lessValue = lo;
  r.equalValue = r.equalReplacement = 0;
  r.targetMean = mean;
  r.setLess = lo < 0;
  if (!processDialogs().PixelRescale(getComponent(), r))
    return;
  if (!r.setLess && !r.setGreater && !r.setEqual && !r.rescale)
    return;
  // A mean of 50 and a target of 100 give 2. The mean dates from before the replacements below;
  // when it is 0 the values keep their size.
  const float factor = mean != 0.0f ? r.targetMean / mean : 1.0f;
  any = false;
  for (float &v : values) {
    // The steps build on each other. If values below 0 become 0 and values equal to 0 become 5,
    // then -3 ends as 5, and a factor of 2 makes it 10.
    if (r.setLess && v < r.lessThan)
      v = r.lessValue;
    if (r.setGreater && v > r.greaterThan)
      v = r.greaterValue;
    if (r.setEqual && v == r.equalValue)
      v = r.equalReplacement;
    if (r.rescale)
      v *= factor;
    if (!any)
      lo = hi = v, any = true;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // One factor for the whole series, so its images stay comparable. Were SclMax 4000, values from
  // 0 to 4 would be stored times 1000. Even data has no range to divide by and uses 1.
  float t = lo < hi ? GeneralSettings::GetInstance()->SclMax / (hi - lo) : 1.0f;
  // The stored pixels stay within 16 bits, as the arithmetic maps do.
  const float magnitude = std::max(std::fabs(hi), std::fabs(lo));
  // A narrow range far from zero would overflow: 900 to 1000 with SclMax 4000 gives 40, and 1000 *
  // 40 is too large. The factor then drops to 32.767.
  if (magnitude * t > 32767.0f)
    t = 32767.0f / magnitude;
  pos = 0;
  for (int i = 0; i < n; ++i) {
    nImage *img = source->getItem(i);
    img->setNumberOfDecimalDigits(hi - lo);
    bool first = true;
    int16_t imax = 0, imin = 0;
    // pos advances even for an image without pixels, so that each image finds its own stretch of
    // values, in the same order as they were read.
    for (int j = 0; j < img->pixelCount; ++j, ++pos) {
      const int16_t p = Clamp16(std::floor(values[static_cast<size_t>(pos)] * t + 0.5));
      if (img->pixels)
        img->pixels[j] = p;
      if (first)
        imax = imin = p, first = false;
      imax = std::max(imax, p);
      imin = std::min(imin, p);
    }
    // The values written already include this scaling. The slope and intercept are reset so that
    // they are not applied a second time.
    if (vendor[static_cast<size_t>(i)]) {
      img->rescalePending = false;
      img->rescaleSlope = 1.0f;
      if (ImagePar *par = img->GetImageParameters()) {
        par->rescaleSlope = 1.0f;
        par->rescaleIntercept = 0;
      }
    }
    img->imageMax = imax;
    img->imageMin = imin;
    // The window runs from 0 to nine tenths of the image maximum: 1000 gives a width of 900 and a
    // level of 450.
    img->windowMax = Clamp16(std::floor(0.9 * imax + 0.5));
    img->windowMin = 0;
    img->windowWidth = img->windowMax;
    img->windowLevel = static_cast<int>(std::floor(0.5 * img->windowMax + 0.5));
    // The inverse of the storing factor: stored pixel times pixelScale gives the value back, apart
    // from rounding and clamping.
    img->pixelScale = 1.0f / t;
  }
  notifyUpdateBitmap();
  setModifiedPixelsFlag(true);
}

// ---- Reslicing

void WinDomain::reslice() {
  ImageSeries &s = imageSeries;
  const int S = s.sliceCount, V = s.dynScanCount;
  ImageList *all = s.allImageArray ? s.allImageArray.get() : s.activeImageArray.get();
  // Needs a matrix for each volume, a complete set of S * V images and at least two volumes,
  // because the first one is the reference and is not resliced itself.
  if (!s.affineMatrices || static_cast<int>(s.affineMatrices->size()) < V || !currentImage || !all ||
      all->Count() < S * V || V < 2)
    return;
  BusyCursorScope busy(baseWin, BusyCursor, NormalCursor);
  const int W = currentImage->width, H = currentImage->height;
  setProgressBar(static_cast<unsigned>(V - 2), 0);
  float **a0 = (*s.affineMatrices)[0].get();
  std::vector<short> work(static_cast<size_t>(W) * H * S);
  for (int i = 1; i < V; ++i) {
    bool sizesMatch = true;
    for (int j = 0; j < S; ++j) {
      nImage *img = all->getItem(i * S + j);
      if (!img->pixels || img->width != W || img->height != H) {
        sizesMatch = false;
        continue;
      }
      // Copies the volume with its rows upside down, so that row 0 lands at H - 1. The copy is
      // needed because the same images are overwritten below, where the row is turned back.
      for (int r = 0; r < H; ++r)
        std::copy(img->pixels.get() + static_cast<size_t>(r) * W,
                  img->pixels.get() + static_cast<size_t>(r + 1) * W,
                  work.begin() + (static_cast<size_t>(j) * H + (H - 1 - r)) * W);
    }
    float **ai = (*s.affineMatrices)[static_cast<size_t>(i)].get();
    double R[4][4];
    // A volume with an unsuitable image, or with a singular matrix, keeps both its pixels and its
    // matrix.
    bool solved = sizesMatch;
    for (int c = 0; c < 4 && solved; ++c) {
      double m[4][4], b[4];
      for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k)
          m[r][k] = ai[r + 1][k + 1];
        b[r] = a0[r + 1][c + 1];
      }
      // Solves ai * R = a0 one column at a time. R then leads from a voxel of the first volume to
      // the matching position in volume i. The matrix is refilled for every column because Solve4
      // destroys it.
      solved = Solve4(m, b);
      for (int r = 0; r < 4; ++r)
        R[r][c] = std::fabs(b[r]) < 0.0001 ? 0.0 : b[r];
    }
    if (solved) {
      for (int j = 0; j < S; ++j) {
        nImage *img = all->getItem(i * S + j);
        // Positions with no match inside the old volume are skipped below and so stay 0.
        std::fill(img->pixels.get(), img->pixels.get() + img->pixelCount, static_cast<int16_t>(0));
        bool any = false;
        int16_t lo = 0, hi = 0;
        for (int u = 0; u < H; ++u)
          for (int k = 0; k < W; ++k) {
            double p[3];
            for (int r = 0; r < 3; ++r)
              p[r] = R[r][0] * k + R[r][1] * u + R[r][2] * j + R[r][3];
            if (p[0] < 0 || p[0] >= W || p[1] < 0 || p[1] >= H || p[2] < 0 || p[2] >= S)
              continue;
            const FloatPoint fp{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
            const int16_t v = Clamp16(std::floor(MathUtils::TriCubic(fp, work.data(), W, H, S) + 0.5));
            img->pixels[static_cast<size_t>(H - 1 - u) * W + k] = v;
            if (!any)
              lo = hi = v, any = true;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        img->windowMin = img->imageMin = lo;
        // The window is kept at least 1 wide: an image that is 5 throughout gets 5 to 6.
        img->windowMax = img->imageMax = hi > lo ? hi : static_cast<int16_t>(lo + 1);
      }
      for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
          ai[r][c] = a0[r][c];
    }
    stepProgress();
  }
  busy.Restore();
  setProgressBarVisible(false);
}

// ---- Noise marking

void WinDomain::cmUpdateNoiseLevel() {
  // Comes before the marking, so that the marks go onto a fresh bitmap. The screen is told to
  // update only once they are in place.
  notifyUpdateBitmap();
  if (showNoiseLevel && bitmap && currentImage && currentImage->pixels) {
    const uint8_t marker = static_cast<uint8_t>(GeneralSettings::GetInstance()->paletteColors + 1);
    // Bitmap and image may differ in size, so only the rows and columns they share are compared.
    const int rows = std::min(bitmap->height, currentImage->height);
    const int cols = std::min(bitmap->width, currentImage->width);
    for (int r = 0; r < rows; ++r) {
      uint8_t *line = bitmap->ScanLine(r);
      const int16_t *px = currentImage->pixels.get() + static_cast<size_t>(r) * currentImage->width;
      for (int c = 0; c < cols; ++c)
        if (px[c] < noiseLevel)
          line[c] = marker;
    }
  }
  notifyAspect(aspUpdateScreen);
}

// ---- Line profile texts

void WinDomain::saveLineProfile() {
  if (!lineProfile || !baseWin)
    return;
  if (!baseWin->runSaveFileDialog("Save Line Profile", "Text file (*.txt)|*.txt", "LineProfile.txt", ""))
    return;
  try {
    plat::TStringList lines;
    const bool raw = GeneralSettings::GetInstance()->isPlayBackRaw;
    for (const LineProfileSample &p : processDialogs().LineProfileSamples(lineProfile)) {
      // Raw playback writes the sample value with up to 15 significant digits, otherwise the whole
      // number shown on screen is written, one sample per line.
      if (raw)
        lines.Add(plat::Format("%.15g", static_cast<double>(p.value)));
      else
        lines.Add(plat::Format("%i", p.screenValue));
    }
    // The clipboard is filled before the file is written, so the text is still available there if
    // saving fails.
    clipboard().setText(lines.Text());
    lines.SaveToFile(baseWin->getSaveFileName());
  } catch (const std::exception &e) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", e.what());
  }
}

void WinDomain::copyLineProfile() {
  if (!lineProfile)
    return;
  plat::TStringList lines;
  lines.Add("LineProfile");
  if (const char *token = SizeToken(imageSize))
    lines.Add(token);
  if (zoomRect) {
    lines.Add("ZoomRct");
    lines.Add(plat::Format("%i", zoomRect->left));
    lines.Add(plat::Format("%i", zoomRect->top));
    // Stored as width and height, not as right and bottom: 10 to 60 is written as 50.
    // pasteLineProfile passes the four numbers to setZoomRect in this order.
    lines.Add(plat::Format("%i", zoomRect->right - zoomRect->left));
    lines.Add(plat::Format("%i", zoomRect->bottom - zoomRect->top));
  }
  lines.Add(plat::Format("%i", mouseOrigin.X));
  lines.Add(plat::Format("%i", mouseOrigin.Y));
  lines.Add(plat::Format("%i", mouseMovePt.X));
  lines.Add(plat::Format("%i", mouseMovePt.Y));
  clipboard().setText(lines.Text());
}

void WinDomain::pasteLineProfile() {
  plat::TStringList lines;
  lines.SetText(clipboard().getText());
  // The shortest valid text has six lines: the title, the size and the four coordinates of the end
  // points.
  if (!(lines.Count() > 5 && lines.Get(0) == "LineProfile")) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "Invalid LineProfile file format");
    return;
  }
  const BusyCursorScope busy(baseWin, BusyCursor, NormalCursor);
  const std::string &size = lines.Get(1);
  if (size != "SMALL" && size != "MEDIUM" && size != "LARGE")
    return;
  // The size and the zoom are restored before the end points, since the coordinates were copied
  // together with that view.
  setImageSize(size);
  int at = 2;
  if (lines.Get(2) == "ZoomRct") {
    if (lines.Count() < 7)
      return;
    const int left = plat::StrToInt(lines.Get(3)), top = plat::StrToInt(lines.Get(4));
    const int width = plat::StrToInt(lines.Get(5)), height = plat::StrToInt(lines.Get(6));
    setZoom(true, true);
    setZoomRect(left, top, width, height, false);
    at = 7;
  } else {
    setZoom(false, true);
  }
  // Asks again for four more lines, because the first check covers only the text without a zoom
  // block; with one, 11 lines are needed.
  if (lines.Count() < at + 4)
    return;
  int start[2] = {plat::StrToInt(lines.Get(at)), plat::StrToInt(lines.Get(at + 1))};
  int end[2] = {plat::StrToInt(lines.Get(at + 2)), plat::StrToInt(lines.Get(at + 3))};
  if (baseWin) {
    baseWin->prepareDistanceAndProfile(start[0], start[1]);
    baseWin->setLineEndPoints(start, end);
  }
  setDistancePoints(true);
  mouseOrigin = plat::TPoint(start[0], start[1]);
  mouseMovePt = plat::TPoint(end[0], end[1]);
  setLineProfile(true);
  // Comes last, when both end points and the profile state are set, because it is given the whole
  // domain to read from.
  processDialogs().UpdateLineProfile(*this);
}
