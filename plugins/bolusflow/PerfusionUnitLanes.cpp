// The fixed-threshold chain of a block of pixels at once, one pixel per
// vector lane: every pixel's values go through the same operations in the
// same order as in convertRawCurve, getFPCurveProps and Deconvolve, so the
// results are the same to the bit; only the work of many pixels shares the
// vector registers and the matrix rows.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "parameters/PerfusionAttrib.h"
#include "platform/rtl/CpuDispatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr int L = 32; // PerfusionUnit::kLanes
using v8 = float __attribute__((vector_size(32)));
using v8i = int __attribute__((vector_size(32)));

// Y[r] = sum over q = 1..n, in that order, of rows[r][q] * X[q] for
// r = 1..n, each row of X and Y holding the lanes. The one-pixel form leaves
// a term out where X is zero; adding it instead changes no sum (each starts
// at +0 and so is never -0) as long as the row's value is finite, so the
// terms are masked only for rows that hold other values.
VELM_KERNEL void LaneProduct(const float *const *rows, const float *X, float *Y, int n, bool finite) {
  int r = 1;
  if (finite)
    for (; r + 1 <= n; r += 2) {
      const float *m0 = rows[r], *m1 = rows[r + 1];
      v8 a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
      for (int q = 1; q <= n; ++q) {
        const float s0 = m0[q], s1 = m1[q];
        const float *x = X + static_cast<size_t>(q) * L;
        v8 x0, x1, x2, x3;
        std::memcpy(&x0, x, sizeof x0);
        std::memcpy(&x1, x + 8, sizeof x1);
        std::memcpy(&x2, x + 16, sizeof x2);
        std::memcpy(&x3, x + 24, sizeof x3);
        a0 += s0 * x0;
        a1 += s0 * x1;
        a2 += s0 * x2;
        a3 += s0 * x3;
        b0 += s1 * x0;
        b1 += s1 * x1;
        b2 += s1 * x2;
        b3 += s1 * x3;
      }
      float *y = Y + static_cast<size_t>(r) * L;
      const v8 out[8] = {a0, a1, a2, a3, b0, b1, b2, b3};
      std::memcpy(y, out, sizeof out);
    }
  for (; r <= n; ++r) {
    const float *m = rows[r];
    v8 acc[4] = {};
    for (int q = 1; q <= n; ++q) {
      const float s = m[q];
      const float *x = X + static_cast<size_t>(q) * L;
      for (int g = 0; g < 4; ++g) {
        v8 v;
        std::memcpy(&v, x + 8 * g, sizeof v);
        const v8 p = s * v;
        acc[g] += reinterpret_cast<v8>(reinterpret_cast<v8i>(p) & (v != 0));
      }
    }
    std::memcpy(Y + static_cast<size_t>(r) * L, acc, sizeof acc);
  }
}

// Signals of the block's pixels, scan by scan: the pixel times the scan's scale.
VELM_KERNEL void LaneSignals(const int16_t *const *scans, const float *scales, int first, int count,
                             float *out) {
  for (int k = 0; k < count; ++k) {
    const int16_t *pixels = scans[k] + first;
    const float scale = scales[k];
    float *o = out + static_cast<size_t>(k) * L;
    for (int l = 0; l < L; ++l)
      o[l] = static_cast<float>(pixels[l]) * scale;
  }
}

// The baseline mean of every lane, and the sum and the sum of squares of
// its baseline for the noise figure.
VELM_KERNEL void LaneBaselines(const float *sig, int baselineEnd, int baselineCount, double *S0, double *sum,
                               double *squares) {
  for (int l = 0; l < L; ++l)
    S0[l] = sum[l] = squares[l] = 0;
  for (int k = 0; k <= baselineEnd; ++k) {
    const float *row = sig + static_cast<size_t>(k) * L;
    for (int l = 0; l < L; ++l) {
      const float v = row[l];
      S0[l] += v;
      sum[l] += v;
      squares[l] += static_cast<double>(v) * v;
    }
  }
  for (int l = 0; l < L; ++l)
    S0[l] /= baselineCount;
}

// Signal to concentration, scan by scan; bad[l] is set where a value is
// not finite.
VELM_KERNEL void LaneConcentrations(const float *sig, const double *S0, int type, float echoTime, int count,
                                    float *out, int *bad) {
  for (int k = 0; k < count; ++k) {
    const float *row = sig + static_cast<size_t>(k) * L;
    float *o = out + static_cast<size_t>(k) * L;
    if (type == 0) {
      float c[L], lg[L];
      for (int l = 0; l < L; ++l)
        c[l] = static_cast<float>(row[l] / S0[l]);
      for (int l = 0; l < L; ++l)
        lg[l] = c[l] > 0 ? std::log(c[l]) : 0.0f;
      for (int l = 0; l < L; ++l)
        o[l] = c[l] > 0 ? -lg[l] / echoTime : c[l];
    } else if (type == 1) {
      for (int l = 0; l < L; ++l)
        o[l] = static_cast<float>((row[l] - S0[l]) * 100.0 / S0[l]);
    } else {
      for (int l = 0; l < L; ++l)
        o[l] = static_cast<float>(row[l] - S0[l]);
    }
    for (int l = 0; l < L; ++l)
      bad[l] |= !(std::fabs(o[l]) <= FLT_MAX);
  }
}

// getFPCurveProps' sums, lane by lane, the sample indices held as doubles
// so that the selections run in the same registers.
struct LaneFirstPassSums {
  double minimum[L], area[L], moment[L], squares[L], peak[L], bSum[L], bSquares[L], tail[L], minIndex[L],
      peakIndex[L];
};

VELM_KERNEL void LaneFirstPass(const float *curve, int count, int baselineEnd, int lastIndex, int tailStart,
                               float dt, LaneFirstPassSums &s) {
  for (int l = 0; l < L; ++l) {
    s.minimum[l] = 1000;
    s.peak[l] = -1000;
    s.area[l] = s.moment[l] = s.squares[l] = s.bSum[l] = s.bSquares[l] = s.tail[l] = 0;
    s.minIndex[l] = s.peakIndex[l] = 0;
  }
  for (int k = 0; k < count; ++k) {
    const float *row = curve + static_cast<size_t>(k) * L;
    const double at = k;
    for (int l = 0; l < L; ++l) {
      const double C = row[l];
      const bool lower = C < s.minimum[l];
      s.minimum[l] = lower ? C : s.minimum[l];
      s.minIndex[l] = lower ? at : s.minIndex[l];
    }
    if (k >= baselineEnd) {
      const double w = (k == baselineEnd || k == lastIndex) ? 0.5 : 1.0;
      const int j = k - baselineEnd;
      const double jw = j * dt * w, ww = w * w;
      for (int l = 0; l < L; ++l) {
        const double C = row[l];
        s.area[l] += w * C;
        s.moment[l] += jw * C;
        s.squares[l] += ww * C * C;
        const bool higher = C > s.peak[l];
        s.peak[l] = higher ? C : s.peak[l];
        s.peakIndex[l] = higher ? at : s.peakIndex[l];
      }
    }
    if (k <= baselineEnd)
      for (int l = 0; l < L; ++l) {
        const double C = row[l];
        s.bSum[l] += C;
        s.bSquares[l] += C * C;
      }
    if (k >= tailStart)
      for (int l = 0; l < L; ++l)
        s.tail[l] += static_cast<double>(row[l]);
  }
}

} // namespace

bool PerfusionUnit::LanesApply() const {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const int type = p.fSIConvType;
  return !gaussKernel && !dualEcho && currentSliceEcho2 == nullptr && signalEcho2.empty() &&
         curveEcho2.empty() && smoothSignal.empty() && smoothCurve.empty() && smoothSignalEcho2.empty() &&
         smoothCurveEcho2.empty() && !p.fDoTempSmooth && type >= 0 && type <= 2 && !gammaFit && !tikhonov &&
         !secondPass && !autoAIF && !leakageCorrection && pointCount > 0 && baselineEnd >= 0 &&
         baselineEnd < pointCount && static_cast<int>(scanPixels.size()) == pointCount &&
         (!aifDeconvolution || !haveAIF ||
          (matrixSize == deconvLength && deconvLength > 0 && aifMatrixU && aifMatrixV));
}

void PerfusionUnit::PixelsInLanes(int first) {
  static_assert(kLanes == L, "one lane a pixel");
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const int type = p.fSIConvType;
  const int n = deconvLength;
  const bool deconvolve = aifDeconvolution && haveAIF;
  const size_t signalSize = static_cast<size_t>(pointCount) * L;
  const size_t curveSize = static_cast<size_t>(std::max(curveLength, baselineEnd + n)) + 1;
  const size_t productRows = static_cast<size_t>(n) + 1;
  laneWork.assign(signalSize + curveSize * L + 2 * productRows * L, 0.0f);
  float *sig = laneWork.data();
  float *cv = sig + signalSize;     // curve rows 0..curveLength, zero past them
  float *t = cv + curveSize * L;    // U^T c, then scaled
  float *res = t + productRows * L; // the residues
  plat::Dispatched<LaneSignals>(scanPixels.data(), scanScales.data(), first, pointCount, sig);

  double S0[L], sumSignal[L], sumSquares[L];
  int bad[L] = {};
  plat::Dispatched<LaneBaselines>(sig, baselineEnd, baselineCount, S0, sumSignal, sumSquares);
  float *curveRows = cv + static_cast<size_t>(padOffset + 1) * L;
  plat::Dispatched<LaneConcentrations>(sig, S0, type, echoTime, pointCount, curveRows, bad);
  LaneFirstPassSums lane;
  plat::Dispatched<LaneFirstPass>(curveRows, pointCount, baselineEnd, lastIndex,
                                  std::max(pointCount - tailCount, 2), dt, lane);

  float maxima[L] = {};
  int maxIndex[L] = {};
  const float lambda = svdThreshold * maxSingularValue;
  if (deconvolve) {
    std::vector<const float *> rows(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i)
      rows[i] = uColumns.data() + static_cast<size_t>(i) * (n + 1);
    // Rows 1..n of the curve from the end of the baseline on.
    const float *c = cv + static_cast<size_t>(baselineEnd) * L;
    plat::Dispatched<LaneProduct>(rows.data(), c, t, n, laneMatricesFinite);
    const float *w = aifSingularValues.data();
    const double l2 = static_cast<double>(lambda) * lambda;
    for (int i = 1; i <= n; ++i) {
      const double d = static_cast<double>(w[i]) * w[i] + l2;
      const double f = d != 0 ? w[i] / d : 0.0;
      float *row = t + static_cast<size_t>(i) * L;
      for (int l = 0; l < L; ++l)
        row[l] = static_cast<float>(row[l] * f);
    }
    for (int i = 1; i <= n; ++i)
      rows[i] = aifMatrixV[i];
    plat::Dispatched<LaneProduct>(rows.data(), t, res, n, laneMatricesFinite);
    for (int j = 1; j < n; ++j) {
      const float *row = res + static_cast<size_t>(j) * L;
      for (int l = 0; l < L; ++l)
        if (row[l] > maxima[l]) {
          maxima[l] = row[l];
          maxIndex[l] = j - 1;
        }
    }
  }

  const size_t base = static_cast<size_t>(currentSliceIndex) * pixelsPerSlice + first;
  std::vector<float> residue;
  for (int l = 0; l < L; ++l) {
    PerfModelParam &r = params[base + l];
    if ((useNoiseThreshold && r.excluded) || !(S0[l] > 0) || bad[l])
      continue;
    r.baselineSignal = static_cast<float>(S0[l]);
    r.baselineSignalEcho2 = 0.0f;
    if (qualityStats && baselineCount > 2)
      r.baselineVariance =
          static_cast<float>((sumSquares[l] - sumSignal[l] * sumSignal[l] / baselineCount) / baselineCount);
    FPCurveSums sums;
    sums.minimum = lane.minimum[l];
    sums.area = lane.area[l];
    sums.moment = lane.moment[l];
    sums.squares = lane.squares[l];
    sums.peak = lane.peak[l];
    sums.bSum = lane.bSum[l];
    sums.bSquares = lane.bSquares[l];
    sums.tail = lane.tail[l];
    sums.minIndex = static_cast<int>(lane.minIndex[l]);
    sums.peakIndex = static_cast<int>(lane.peakIndex[l]);
    if (!FinishFPCurveProps(r, sums) || !deconvolve)
      continue;
    ScaleByAIFArea(r);
    r.regIndex = lambda;
    residueMax = maxima[l];
    residueMaxIndex = maxIndex[l];
    if (residueVolume) {
      residue.assign(static_cast<size_t>(n) + 1, 0.0f);
      for (int j = 1; j <= n; ++j)
        residue[j] = res[static_cast<size_t>(j) * L + l];
    }
    FinishAIFDeconv(r, residue);
  }
}
