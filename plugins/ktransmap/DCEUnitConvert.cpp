// The DCE signal conversion: one pixel's signal curve into relative or
// absolute signal change, a change of R2, or a change of R1 from the spoiled
// gradient-echo or the saturation-recovery signal model.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/PermeabilityAttrib.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns pixel p of the current slice into an analysable curve. convertRawCurve gathers the scaled
// signal into rawCurve, smooths it if asked, takes the baseline mean, drops pixels that enhance
// too little, and writes the converted samples to curve. For the two R1 conversions it may first
// read a baseline T1 for the pixel and have SetT1Factors renew the factors kept in the unit. Those
// factors, t10 and both curves are shared state, overwritten from pixel to pixel.
constexpr double kPi = 3.1415927;

// The smoothing kernel of one call, handed back when the call ends.
class GaussKernel {
public:
  explicit GaussKernel(float width) : fKernel(MathUtils::MakeGaussKernel(width, &fSize)) {}
  ~GaussKernel() {
    const unsigned n = static_cast<unsigned>(fSize);
    MathUtils::FreeMatrix(fKernel, 1, n, 1, n);
  }
  GaussKernel(const GaussKernel &) = delete;
  GaussKernel &operator=(const GaussKernel &) = delete;
  float **get() const { return fKernel; }
  int size() const { return fSize; }

private:
  // Must stay declared before fKernel: members are initialised in this order, and a later zero
  // would wipe the size that MakeGaussKernel stores here.
  int fSize = 0;
  float **fKernel;
};

} // namespace

// With perPixel false both gradient-echo factors are made; per pixel only the one that the chosen
// formula reads is renewed.
void DCEUnit::SetT1Factors(bool perPixel) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  if (s.fSIConvType == 3) {
    cosFA = std::cos(flipAngle * kPi / 180.0);
    const bool both = !perPixel;
    if (both || s.fLinearSIR1Conv)
      linearFactor = (1000.0 / t10) / (1.0 - cosFA + tr * cosFA / t10);
    if (both || !s.fLinearSIR1Conv) {
      const double e10 = perPixel ? static_cast<float>(std::exp(-tr / t10)) : std::exp(-tr / t10);
      t1Factor = (1.0 - e10 * cosFA) / (1.0 - e10);
    }
  } else if (s.fSIConvType == 4) {
    t1Factor = 1.0 - std::exp(-td / t10);
    invTD = 1.0 / td;
  }
}

bool DCEUnit::convertRawCurve(unsigned p) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int F = firstDynamic, N = sampleCount, B = baselineCount;
  if (!currentSlice || p >= static_cast<unsigned>(pixelCount))
    return false;
  const float thr = static_cast<float>(s.EnhancementThreshold / 100.0);
  std::fill(rawCurve.get() + 1, rawCurve.get() + 1 + N, 0.0f);

  std::unique_ptr<GaussKernel> kernel;
  if (doSmooth && s.fGaussFWHH > 0)
    kernel = std::make_unique<GaussKernel>(s.fGaussFWHH);
  for (int k = 1; k <= N; ++k) {
    nImage *image = currentSlice->getItem(F + k - 1);
    short *pixels = image->pixels.get();
    if (!pixels)
      return false;
    float v = pixels[p];
    if (kernel)
      MathUtils::Gauss2DSmooth(pixels, static_cast<int>(p), width, height, kernel->get(), kernel->size(), &v);
    rawCurve[k] = v * image->pixelScale;
  }
  if (s.doTempSmooth)
    MathUtils::LowPassFilter1D(rawCurve.get(), N, s.lowPassFilterFact);

  double sum = 0;
  float peak = -1000.0f;
  for (int k = 1; k <= N; ++k) {
    if (k <= B)
      sum += rawCurve[k];
    peak = std::max(peak, rawCurve[k]);
  }
  const float S0 = static_cast<float>(sum / B);
  const int type = s.fSIConvType;
  const bool converts = type < 5;
  // The conversions relate the signal to S0, so a zero baseline rejects the pixel; types from 5 up
  // pass the samples through and need none.
  if (S0 == 0 && converts)
    return false;
  // The rise is relative to the baseline: at a 10 percent threshold S0 = 100 with peak 115 passes
  // and peak 108 fails. Type 0 is exempt because its positive values come from a signal drop.
  if (thr > 0 && type != 0) {
    const float d = S0 > 0 ? S0 : 1.0f;
    if ((peak - S0) / d < thr)
      return false;
  }

  if ((type == 3 || type == 4) && !s.fFixedT1Baseline) {
    const nImage *image = currentSlice->getItem(0);
    const OverlayStruct *plane =
        image->overlays && !image->overlays->empty() ? image->overlays->front().get() : nullptr;
    if (!plane) {
      t10 = PerfusionAttrib::GetInstance()->fT1BaselineValue;
    } else if (plane->values) {
      t10 = plane->values[p] * plane->scale;
      if (t10 < 50.0)
        t10 = PerfusionAttrib::GetInstance()->fT1BaselineValue;
    }
    SetT1Factors(true);
  }

  const double R10 = 1000.0 / t10;
  for (int k = 1; k <= N; ++k) {
    const float S = rawCurve[k];
    const float K = S / S0;
    float value;
    switch (type) {
    case 0:
      value = K > 0 ? -std::log(K) * invTE : K;
      break;
    case 1:
      value = (S - S0) * 100.0f / S0;
      break;
    case 2:
      value = S - S0;
      break;
    case 3:
    case 4: {
      double R1;
      if (type == 3 && s.fLinearSIR1Conv) {
        // An unchanged signal gives back R10: with T1 1000 ms, TR 5 ms and cosFA 0.9, linearFactor
        // is about 9.569, den about 0.957, and R1 comes out as 1 per second.
        const double den = 1.0 - tr * cosFA * linearFactor * K / 1000.0;
        R1 = den == 0 ? 0.0 : linearFactor * K * (1.0 - cosFA) / den;
      } else if (type == 3) {
        const double den = t1Factor - K * cosFA;
        if (den == 0)
          return false;
        const double q = (t1Factor - K) / den;
        if (q <= 0)
          return false;
        const double lnq = std::log(q);
        if (lnq == 0)
          return false;
        R1 = -1000.0 * lnq / tr;
      } else if (s.fLinearSIR1Conv) {
        R1 = S * R10 / S0;
      } else {
        const float x = static_cast<float>(S * t1Factor / S0);
        // At or beyond full recovery the logarithm has no value, so the sample becomes 0 and the
        // pixel is kept. With T1 1000 ms and TD 500 ms this starts near K = 2.54.
        if (x >= 1.0f) {
          curve[k] = 0;
          continue;
        }
        R1 = -1000.0 * std::log(1.0 - x) * invTD;
      }
      const float dR1 = static_cast<float>(R1 - R10);
      // One sample outside -1 to 200 per second rejects the whole pixel; curve is then only partly
      // rewritten and must not be used.
      if (dR1 > 200.0f || dR1 < -1.0f)
        return false;
      value = dR1;
      break;
    }
    default:
      value = S;
    }
    curve[k] = value;
  }
  return true;
}
