// Single-series operations: every pixel S2 of every image with a reference
// S1 (an image, the mean of an image range, the image's overlay, its region
// mean or the mean of all region means).

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "mapcalc/detail/ArithmDetail.h"
#include "parameters/GeneralAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>

using mapcalc::detail::allocate;
using mapcalc::detail::kOutOfMemory;
using mapcalc::detail::PixelReader;

namespace {

// The shown region mean of an image; 0 when it has none.
float ShownRoiMean(nImage *image) {
  // No image, no region and a region not present all give 0, which the callers treat as having no
  // reference.
  if (!image || !image->currentRoi || !image->currentRoi->present)
    return 0.0f;
  return image->currentRoi->stats[0];
}

} // namespace

float ArithmUnit::getCurrentROI(nImage *image) { return ShownRoiMean(image); }

// Averages the region means with equal weight per image, whatever the region sizes. Images without
// a region are left out of the count: means 10 and 20 plus one image without a region give 15.
float ArithmUnit::getRoiMean() {
  if (!images)
    return 0.0f;
  double sum = 0;
  int count = 0;
  for (int i = 0; i < images->Count(); ++i) {
    nImage *img = images->getItem(i);
    if (img && img->currentRoi && img->currentRoi->present) {
      sum += img->currentRoi->stats[0];
      ++count;
    }
  }
  return count ? static_cast<float>(sum / count) : 0.0f;
}

// Fills reference with the mean of images baseStart to baseEnd for imSource 1, or with the single
// image refIndex otherwise. The images list must not be empty, since image 0 is the fallback.
void ArithmUnit::getBaseMeanImg() {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  allocate(reference, pixelCount, kOutOfMemory);
  int start = a.imSource == 1 ? baseStart : refIndex;
  int end = a.imSource == 1 ? baseEnd : refIndex;
  // A range reaching outside the list is replaced by image 0 after a message, before getItem sees
  // a bad index. The stored base range is reset too.
  if (end >= images->Count() || start < 0) {
    showGeneralMessage(itInformation, dtOK, "Velmorane",
                       "Source image range is larger than number of images.\nSource range set to one");
    baseStart = baseEnd = 0;
    start = end = 0;
  }
  nImage *first = images->First();
  for (int i = start; i <= end; ++i) {
    PixelReader r(images->getItem(i));
    // The first image of the list decides for the whole range which pixels are noise; those add
    // nothing to the reference.
    for (int j = 0; j < pixelCount; ++j)
      if (!a.ShowNoiseLevel || first->pixels[j] >= noiseLevel)
        reference[j] += r.physical(j, a.doSmooth);
  }
  // Images 2 to 5 are four images, so the sum is divided by 4. A single image already is its own
  // mean.
  if (end - start > 0)
    for (float &v : reference)
      v /= static_cast<float>(end - start + 1);
}

// Loads the scaled overlay of one image into reference, which must already have its full size
// because only its contents are replaced.
void ArithmUnit::getBaseImgFromOverlay(int position) {
  // reference is reused from image to image, so it is zeroed first; an image without a usable
  // overlay then gets zeros and not the plane of the image before.
  std::fill(reference.begin(), reference.end(), 0.0f);
  nImage *img = images->getItem(position);
  if (!img->overlays || img->overlays->empty() || !domain)
    return;
  const uint8_t *index = domain->getCurrentOverlayIndexPtr();
  const size_t k = index ? *index : 0;
  if (k >= img->overlays->size())
    return;
  OverlayStruct *ovl = (*img->overlays)[k].get();
  if (!ovl || !ovl->values)
    return;
  for (int j = 0; j < pixelCount && j < img->pixelCount; ++j)
    reference[j] = ovl->values[j] * ovl->scale;
}

// Gathers settings, rejects unusable references, prepares S1 and the relaxation constants, then
// computes each pixel of each image into one float buffer that fillImArray turns into images.
void ArithmUnit::doIntraSeriesArithmetics(ImageList *list, WinDomainInterface *dom) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  images = list;
  domain = dom;
  const int n = images->Count();
  nImage *first = n > 0 ? images->First() : nullptr;
  outputCount = n;
  columns = first ? first->width : 0;
  pixelCount = first ? first->width * first->height : 0;
  totalCount = static_cast<long long>(n) * pixelCount;
  baseStart = g.preBolusMin;
  baseEnd = g.preBolusMax;
  baseCount = baseEnd - baseStart + 1;
  refIndex = a.SourceCurrentIndex;
  noiseLevel = static_cast<short>(a.NoiseLevel);
  const int code = a.imArithmType;
  const int source = a.imSource;
  // Codes that use S1. Code 10 needs S2 alone, so a missing region or overlay does not stop it.
  const bool referenceCode = code == 0 || code == 1 || code == 2 || (code >= 4 && code <= 7);

  // imSource 4 needs its number before anything is shown or made.
  float roiReference = 0;
  if (referenceCode && source == 4) {
    roiReference = n > 0 ? getRoiMean() : 0.0f;
    if (roiReference == 0.0f)
      throw plat::Exception("Zero Mean ROI value. Arithmetic operation cannot be performed");
  }
  if (referenceCode && source == 5 && (!domain || !domain->hasOverlaySpecList()))
    throw plat::Exception("Overlay selected as reference but no image overlay found");

  if (domain)
    domain->setProgressBar(static_cast<unsigned>(std::max(n - 1, 0)), 0);
  const float trMs = g.TR;
  const float trS = trMs / 1000.0f;
  const float tdMs = g.TD;
  const float t1Base = a.t1Baseline;
  // T1 is in milliseconds and rates are per second: a T1 of 1000 gives 1.0.
  float r10 = 1000.0f / t1Base;
  // A positive echo time in the first image's header takes precedence over the general setting.
  float teMs = g.TE;
  if (first && first->parameters && first->parameters->echoTime > 0)
    teMs = first->parameters->echoTime;

  const double c = std::cos(g.flipAngle * 3.1415927 / 180.0);
  double A = 0, B = 0, F = 0;
  // Sets the constant that code 6 needs for a given baseline T1: B for the linear form, A for the
  // exponential one. The formula below reads only the one that belongs to the chosen mode.
  auto spgrFactors = [&](float t1) {
    const float r1 = 1000.0f / t1;
    if (a.linearR1Approx)
      B = r1 / (1.0 - c * (1.0 - trS * r1));
    else {
      const double e = std::exp(-trMs / t1);
      A = (1.0 - e * c) / (1.0 - e);
    }
  };
  // The saturation factor F for code 7; the linear form works without it.
  auto srFactor = [&](float t1) {
    if (!a.linearR1Approx)
      F = 1.0 - std::exp(-tdMs / t1);
  };
  if (code == 6)
    spgrFactors(t1Base);
  if (code == 7)
    srFactor(t1Base);
  const float teS = teMs / 1000.0f;
  // Rate per second for an echo time in seconds: 30 ms gives about 33.3. An echo time of 0 uses 1,
  // which leaves the bare logarithm.
  const float k = teS > 0 ? 1.0f / teS : 1.0f;

  // Turned on only for the two image-based sources, so region and overlay references process
  // pixels regardless of the noise level.
  bool noiseGate = false;
  reference.clear();
  if (referenceCode && (source == 0 || source == 1)) {
    if (n > 0)
      getBaseMeanImg();
    noiseGate = a.ShowNoiseLevel;
  } else if (referenceCode && source == 5) {
    // Only sized here; the image loop refills it for each image through getBaseImgFromOverlay.
    allocate(reference, pixelCount, kOutOfMemory);
  }
  std::vector<float> result;
  allocate(result, totalCount, kOutOfMemory);

  // Per-pixel T1 from the first overlay of the first image.
  const OverlayStruct *t1Source = nullptr;
  if (!a.useConstantT1 && first && first->overlays && !first->overlays->empty()) {
    const OverlayStruct *o = (*first->overlays)[0].get();
    if (o && o->values)
      t1Source = o;
  }

  mapcalc::detail::ValueRange range;
  std::vector<float> source2;
  allocate(source2, pixelCount, kOutOfMemory);
  for (int i = 0; i < n; ++i) {
    nImage *img = images->getItem(i);
    if (referenceCode && source == 5)
      getBaseImgFromOverlay(i);
    float s1Image = 0;
    if (referenceCode && source == 2) {
      s1Image = getCurrentROI(img);
      // Without a region mean there is no S1, so the whole image is left at its initial values.
      if (s1Image == 0.0f)
        continue;
    } else if (referenceCode && source == 4) {
      s1Image = roiReference;
    }
    PixelReader reader(img);
    float *out = result.data() + static_cast<long long>(i) * pixelCount;
    const int count = std::min(pixelCount, img->pixelCount);
    reader.fill(source2.data(), count, a.doSmooth);
    for (int j = 0; j < count; ++j) {
      if (noiseGate && first->pixels[j] < noiseLevel)
        continue;
      const float s2 = source2[j];
      float s1 = 0;
      if (referenceCode) {
        if (source == 2 || source == 4)
          s1 = s1Image;
        else if (!reference.empty())
          s1 = reference[j];
      }
      float r10p = r10;
      if (t1Source && (code == 6 || code == 7)) {
        float t1 = t1Source->values[j] * t1Source->scale;
        // T1 values too small for the chosen code, including empty map pixels at 0, fall back to
        // the baseline T1.
        if ((code == 6 && t1 < 50.0f) || (code == 7 && t1 < 100.0f))
          t1 = t1Base;
        r10p = 1000.0f / t1;
        // A, B and F are shared by all pixels, so they must be recomputed for each pixel with its
        // own T1, even after the fallback; otherwise the previous pixel's constants would be used.
        if (code == 6)
          spgrFactors(t1);
        else
          srFactor(t1);
      }
      float v = 0;
      bool skip = false;
      switch (code) {
      case 0:
        v = s2 - s1;
        break;
      case 1:
        v = s1 == 0.0f ? 0.0f : s2 / s1;
        break;
      case 2:
        v = s1 == 0.0f ? 0.0f : (s2 - s1) * 100.0f / s1;
        break;
      case 4:
        v = s1 * s2;
        break;
      case 5:
        if (s2 != 0.0f) {
          // The logarithm of S1 over S2: for 200 and 100 at 30 ms, 0.693 * 33.3 is about 23.1.
          const float q = s1 / s2;
          v = q > 0 ? std::log(q) * k : q;
        }
        break;
      case 6: {
        if (s1 == 0.0f || s2 == 0.0f) {
          skip = true;
          break;
        }
        const double x = s2 / s1;
        double r1;
        // Both forms solve the signal ratio x for the new rate. With x = 1 each returns the
        // baseline rate, so an unchanged signal gives a result of 0.
        if (a.linearR1Approx) {
          const double d = 1.0 - c * trS * B * x;
          r1 = d == 0.0 ? 0.0 : x * B * (1.0 - c) / d;
        } else {
          const double nn = A - x * c;
          if (nn == 0.0) {
            skip = true;
            break;
          }
          const double y = (A - x) / nn;
          // Only y strictly between 0 and 1 has a negative logarithm, and so a positive finite
          // rate. The negated test also rejects NaN.
          if (!(y > 0.0 && y < 1.0) || std::log(y) == 0.0) {
            skip = true;
            break;
          }
          r1 = -std::log(y) / trS;
        }
        v = static_cast<float>(r1 - r10p);
        // Rate changes outside -1 to 100 are discarded; they are neither stored nor counted in the
        // range.
        skip = v < -1.0f || v > 100.0f;
        break;
      }
      case 7: {
        if (s1 == 0.0f || s2 == 0.0f) {
          skip = true;
          break;
        }
        double r1;
        if (a.linearR1Approx)
          r1 = s2 * r10p / s1;
        else {
          const double z = s2 * F / s1;
          // At z = 1 or above the logarithm below has no finite value, so the pixel is skipped.
          if (z >= 1.0) {
            skip = true;
            break;
          }
          r1 = -1000.0 * std::log(1.0 - z) / tdMs;
        }
        v = static_cast<float>(r1 - r10p);
        skip = v < -1.0f || v > 100.0f;
        break;
      }
      case 10:
        v = s2 * a.linFactor + a.linOffset;
        break;
      default:
        v = 0;
      }
      if (skip)
        continue;
      out[j] = v;
      lastValue = v;
      range.add(v);
    }
    if (domain)
      domain->stepProgress(1);
  }
  // Gated pixels hold 0, so the range has to reach down to 0 for them to be represented.
  if (range.lo > 0 && noiseGate)
    range.lo = 0;
  fillImArray(result.data(), range.hi, range.lo, false);
  if (domain)
    domain->setProgressBarVisible(false);
  reference.clear();
  // clear keeps the capacity; this asks for the memory back, as reference is a member and outlives
  // the call.
  reference.shrink_to_fit();
}
