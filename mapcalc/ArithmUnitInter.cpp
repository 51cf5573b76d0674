// Operations on two series (pairwise arithmetic and the per-pixel t-test)
// and the pCASL blood flow quantification.

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "mapcalc/detail/ArithmDetail.h"
#include "parameters/ASLAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

using mapcalc::detail::allocate;
using mapcalc::detail::kOutOfMemory;
using mapcalc::detail::PixelReader;
using mapcalc::detail::ValueRange;

// Combines two image series, or two halves of one, into result images. Codes 5 and 6 go to
// doInterSeriesTtest, which takes its progress window from progressDomain, so that member is set
// before the call; the other codes pair images by list index. The blood flow method is a separate
// entry point working on a single window. All three collect floats and their range and hand both
// to fillImArray, which relies on images, columns, pixelCount, outputCount and totalCount having
// been set.
void ArithmUnit::doInterSeriesArithmetics(WinDomainInterface *s1, WinDomainInterface *s2,
                                          WinDomainInterface *progress) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  noiseLevel = static_cast<short>(a.NoiseLevel);
  showNoise = a.ShowNoiseLevel;
  const int code = a.dd_imArithmType;
  if (code == 5 || code == 6) {
    progressDomain = progress;
    doInterSeriesTtest(s1, s2);
    return;
  }
  ImageList *l1 = s1->getActiveImageArray();
  ImageList *l2 = s2->getActiveImageArray();
  if (!l1 || !l2 || l1->Count() == 0 || l2->Count() == 0)
    throw plat::Exception("No images to process");
  images = l1;
  domain = progress;
  nImage *first = l1->First();
  columns = first->width;
  pixelCount = first->width * first->height;
  // Pairs stop at the shorter list: with 10 and 8 images, the last 2 of the first list are not
  // used.
  const int n = std::min(l1->Count(), l2->Count());
  outputCount = n;
  totalCount = static_cast<long long>(n) * pixelCount;
  std::vector<float> result;
  allocate(result, totalCount, kOutOfMemory);
  if (domain)
    domain->setProgressBar(static_cast<unsigned>(std::max(n - 1, 0)), 0);
  ValueRange range;
  for (int i = 0; i < n; ++i) {
    nImage *im1 = l1->getItem(i);
    nImage *im2 = l2->getItem(i);
    PixelReader r1(im1), r2(im2);
    float *out = result.data() + static_cast<long long>(i) * pixelCount;
    // The smallest of the three sizes bounds the loop, so neither input is read past its end.
    const int count = std::min({pixelCount, im1->pixelCount, im2->pixelCount});
    for (int j = 0; j < count; ++j) {
      // The gate compares the stored 16-bit value of the first series, before pixelScale. A
      // skipped pixel keeps its initial value and does not enter the range.
      if (showNoise && im1->pixels[j] < noiseLevel)
        continue;
      const float va = r1.physical(j, a.doSmooth);
      const float vb = r2.physical(j, a.doSmooth);
      float v = 0;
      switch (code) {
      case 0:
        // The second series minus the first. For va = 50 and vb = 60, code 0 gives 10, code 2
        // gives 1.2, code 3 gives 20 and code 4 gives 55.
        v = vb - va;
        break;
      case 1:
        v = va * vb;
        break;
      case 2:
        // A zero in the first series yields 0, because an infinite or undefined quotient would
        // ruin the range used for scaling.
        v = va == 0.0f ? 0.0f : vb / va;
        break;
      case 3:
        v = va == 0.0f ? 0.0f : (vb - va) * 100.0f / va;
        break;
      case 4:
        v = (va + vb) * 0.5f;
        break;
      case 7:
        // With factors 2 and -1 and offset 5, the pair 50 and 60 gives 100 - 60 + 5 = 45.
        v = a.Arithmf1 * va + a.Arithmf2 * vb + a.Arithmf3;
        break;
      default:
        v = 0;
      }
      out[j] = v;
      range.add(v);
    }
    if (domain)
      domain->stepProgress(1);
  }
  // Skipped pixels hold 0, so the range is stretched down to include them when all computed values
  // are positive.
  if (range.lo > 0 && showNoise)
    range.lo = 0;
  fillImArray(result.data(), range.hi, range.lo, true);
  if (domain)
    domain->setProgressBarVisible(false);
}

// Tests each pixel's time points in one series against those in the other, giving one output per
// slice: the t values for code 5, or a 0/1 significance mask for code 6.
void ArithmUnit::doInterSeriesTtest(WinDomainInterface *s1, WinDomainInterface *s2) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  const int code = a.dd_imArithmType;
  noiseLevel = static_cast<short>(a.NoiseLevel);
  showNoise = a.ShowNoiseLevel;
  ImageList *l1 = s1->getActiveImageArray();
  ImageList *l2 = s2->getActiveImageArray();
  if (!l1 || !l2 || l1->Count() == 0 || l2->Count() == 0)
    throw plat::Exception("No images to process");
  int t = std::min(s1->getDynScanCount(), s2->getDynScanCount());
  int slices = s1->getSliceCount();
  // The stride of each series is its own number of time points.
  int t1 = s1->getDynScanCount(), t2 = s2->getDynScanCount();
  // If either window has at most one time point, the lists themselves become the samples:
  // everything counts as one slice, and image k is sample k.
  if (t <= 1) {
    t = std::min(l1->Count(), l2->Count());
    slices = 1;
    t1 = t2 = t;
  }
  slices = std::max(slices, 1);
  // The setting can only shorten the test; 0, a negative number or anything from t upwards means
  // all t points.
  const int n = a.dynScansToInclude > 0 && a.dynScansToInclude < t ? a.dynScansToInclude : t;
  const bool seqSlices = s1->getSeqSlices();
  // List index of slice b at time k. With 3 slices and 10 time points, slice 1 at time 2 is 1 + 2
  // * 3 = 7 when whole volumes follow each other, and 1 * 10 + 2 = 12 when each slice's time
  // points lie together.
  auto position = [&](int b, int k, int stride) { return seqSlices ? b + k * slices : b * stride + k; };
  // Images beyond a list count as missing: such a slice is left out.
  auto at = [](ImageList *l, int i) -> nImage * {
    return i >= 0 && i < l->Count() ? l->getItem(i) : nullptr;
  };

  nImage *first = l1->First();
  columns = first->width;
  pixelCount = first->width * first->height;
  outputCount = slices;
  totalCount = static_cast<long long>(slices) * pixelCount;
  std::vector<float> result, pvalues;
  allocate(result, totalCount, kOutOfMemory);
  // Starts at p = 1, so pixels that are never tested stay 0 in the mask for any cutoff up to 1.
  if (code == 6)
    allocate(pvalues, totalCount, kOutOfMemory, 1.0f);
  std::vector<float> x1, x2;
  // One element more than the samples, because values are stored from index 1 on and slot 0 stays
  // unused.
  allocate(x1, t + 1, kOutOfMemory);
  allocate(x2, t + 1, kOutOfMemory);
  // The output has one image per slice while l1 has one per slice and time point. This list
  // supplies one source image per slice, with the first image standing in where a slice has none.
  ownInput = std::make_unique<ImageList>();
  for (int b = 0; b < slices; ++b) {
    nImage *img = at(l1, position(b, 0, t1));
    ownInput->Add(img ? img : first);
  }
  images = ownInput.get();
  domain = progressDomain;
  if (domain)
    domain->setProgressBar(static_cast<unsigned>(std::max(slices - 1, 0)), 0);

  ValueRange range;
  long long tested = 0;
  std::vector<nImage *> c1(n), c2(n);
  for (int b = 0; b < slices; ++b) {
    bool complete = true;
    for (int k = 0; k < n; ++k) {
      c1[k] = at(l1, position(b, k, t1));
      c2[k] = at(l2, position(b, k, t2));
      complete = complete && c1[k] && c2[k] && c1[k]->pixels && c2[k]->pixels;
    }
    if (complete) {
      float *out = result.data() + static_cast<long long>(b) * pixelCount;
      for (int j = 0; j < pixelCount; ++j) {
        bool zero1 = true, zero2 = true;
        for (int k = 0; k < n; ++k) {
          x1[k + 1] = c1[k]->pixels[j] * c1[k]->pixelScale;
          x2[k + 1] = c2[k]->pixels[j] * c2[k]->pixelScale;
          zero1 = zero1 && x1[k + 1] == 0.0f;
          zero2 = zero2 && x2[k + 1] == 0.0f;
        }
        // Only the first time point of the first series decides whether a pixel is dropped as
        // noise.
        if (showNoise && x1[1] < noiseLevel)
          continue;
        // A pixel that is 0 throughout either series is left untested, and so does not count
        // towards the Bonferroni divisor.
        if (zero1 || zero2)
          continue;
        float tv = 0, p = 1;
        // Both tests give t the sign of S2 - S1, so a one-sided test asks S2 > S1.
        if (a.pairedTTest)
          MathUtils::pttest(x1.data(), x2.data(), static_cast<unsigned long>(n), &tv, &p);
        else
          MathUtils::ttest(x2.data(), static_cast<unsigned long>(n), x1.data(), static_cast<unsigned long>(n),
                           &tv, &p);
        // Halves the two-sided p when t points the expected way, so 0.04 becomes 0.02, and sets it
        // to 1 when t is negative.
        if (a.oneSidedTTest) {
          if (tv < 0)
            p = 1;
          else
            p *= 0.5f;
        }
        out[j] = tv;
        if (code == 6)
          pvalues[static_cast<long long>(b) * pixelCount + j] = p;
        ++tested;
        range.add(tv);
      }
    }
    if (domain)
      domain->stepProgress(1);
  }
  float hi = range.hi, lo = range.lo;
  if (code == 6) {
    float threshold = a.pValueCutoff;
    // Divides by the number of pixels tested, not by the image size: a cutoff of 0.05 over 2000
    // tests becomes 0.000025. The check on tested avoids dividing by zero.
    if (a.bonferroniCorrection && tested != 0)
      threshold /= static_cast<float>(tested);
    for (long long i = 0; i < totalCount; ++i)
      result[i] = threshold > pvalues[i] ? 1.0f : 0.0f;
    // Fixed limits for the mask, which replace the range of t values gathered above.
    hi = 1;
    lo = 0;
  }
  fillImArray(result.data(), hi, lo, true);
  if (domain)
    domain->setProgressBarVisible(false);
  // images points into ownInput, so it is cleared along with it and no dangling pointer stays
  // behind.
  ownInput.reset();
  images = nullptr;
}

// Computes blood flow per pixel as the subtracted pCASL signal over the proton density signal,
// times one factor that depends only on the acquisition settings.
void ArithmUnit::doGEpCASLquant(WinDomainInterface *dom) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  const ASLAttrib &asl = *ASLAttrib::GetInstance();
  domain = dom;
  images = dom->getAllImageArray();
  const int n = dom->getSliceCount();
  // The null test comes first so Count is not called on a null list. n < 1 needs its own test,
  // because with n = 0 the size comparison would pass.
  if (!images || images->Count() < 2 * n || n < 1)
    throw plat::Exception("This option requires a dataset containing two dynamic series\nwhere the first "
                          "series represents subtracted pCASL data and\nthe second series Mo (proton "
                          "density) data");
  nImage *first = images->First();
  columns = first->width;
  pixelCount = first->width * first->height;
  outputCount = n;
  totalCount = static_cast<long long>(n) * pixelCount;
  const double pld = asl.fPLD, ld = asl.fGELD, st = asl.fGETR, t1b = asl.fT1Blood, t1t = asl.fGET1Ref;
  const double nex = asl.GENEX, lambda = asl.fWTPartCoeff, alpha = asl.fGELabelEff, sf = asl.fGEScaleFactor;
  // Constant for the whole series, so it is worked out once. Inside the exponents only ratios of
  // times occur, so each pair must share a unit; t1b is divided by 1000 only where it stands
  // outside an exponent. When st equals t1t, that bracket is 1 - 1/e, about 0.632.
  const float factor =
      static_cast<float>(6000.0 * lambda * (1.0 - std::exp(-st / t1t)) * std::exp(pld / t1b) /
                         (2.0 * alpha * (t1b / 1000.0) * (1.0 - std::exp(-ld / t1b)) * sf * nex));
  showNoise = a.ShowNoiseLevel;
  noiseLevel = static_cast<short>(a.NoiseLevel);
  dom->setProgressBar(static_cast<unsigned>(std::max(n - 1, 0)), 0);
  std::vector<float> result;
  allocate(result, totalCount, kOutOfMemory);
  ValueRange range;
  for (int i = 0; i < n; ++i) {
    nImage *p = images->getItem(i);
    // Slice i of the proton density series lies n images after slice i of the subtracted series,
    // which is why 2 * n images are required.
    nImage *m = images->getItem(i + n);
    PixelReader rp(p, false);
    float *out = result.data() + static_cast<long long>(i) * pixelCount;
    const int count = std::min({pixelCount, p->pixelCount, m->pixelCount});
    for (int j = 0; j < count; ++j) {
      // The gate looks at the proton density image, not at the subtracted one.
      if (showNoise && m->pixels[j] < noiseLevel)
        continue;
      const float pv = rp.physical(j, a.doSmooth);
      const float mv = m->pixels[j] * m->pixelScale;
      // With factor 6000, a difference of 8 over a proton density of 1000 gives 48. Zero density
      // gives 0.
      const float v = mv != 0.0f ? pv * factor / mv : 0.0f;
      out[j] = v;
      range.add(v);
    }
    dom->stepProgress(1);
  }
  if (range.lo > 0 && showNoise)
    range.lo = 0;
  fillImArray(result.data(), range.hi, range.lo, false);
  dom->setProgressBarVisible(false);
}
