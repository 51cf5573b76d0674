// Deconvolution of the pixel curves, the second pass over the pixels, the
// reference residues and the contrast agent leakage correction.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/CpuDispatch.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>

namespace bolusflow::detail {
AIFAttrib *StoreGlobalResidue(const float *values, int n);
}

namespace {

// acc[1..n] += row[1..n] * s: the step of both deconvolution products, built
// for the wider vector registers too where the processor has them.
VELM_KERNEL void AddScaled(float *__restrict acc, const float *__restrict row, float s, int n) {
  // The __restrict promise needs separate arrays. Deconvolve keeps it by accumulating into
  // deconvWork or the residue while reading rows of U or vColumns.
  for (int i = 1; i <= n; ++i)
    acc[i] += row[i] * s;
}

} // namespace

// Besides r, this sets residueMax and residueMaxIndex, which FinishAIFDeconv reads next. Calling
// it for another curve in between would replace the pixel's peak. Arrays are one-based with n + 1
// elements.
void PerfusionUnit::Deconvolve(float **U, float **V, float *w, float lambda, const float *c, int n,
                               std::vector<float> &r) {
  // r = V diag(w / (w^2 + lambda^2)) U^T c, both products as sums of scaled
  // rows (U's rows, V's columns) so that they run in vector registers; the
  // peak over r[1..n-1].
  std::vector<float> &t = deconvWork;
  t.assign(n + 1, 0.0f);
  for (int j = 1; j <= n; ++j) {
    const float cj = c[j];
    if (cj == 0)
      continue;
    plat::Dispatched<AddScaled>(t.data(), U[j], cj, n);
  }
  const double l2 = static_cast<double>(lambda) * lambda;
  for (int i = 1; i <= n; ++i) {
    // The damping keeps small singular values from amplifying noise. With lambda = 1, w = 2 gives
    // a factor of 2 / 5 = 0.4, while w = 0.01 gives about 0.01 instead of the undamped 100. If
    // both are zero the component is dropped.
    const double d = static_cast<double>(w[i]) * w[i] + l2;
    t[i] = static_cast<float>(t[i] * (d != 0 ? w[i] / d : 0.0));
  }
  // V is transposed once and kept for later pixels. Only the size is tested, so code that installs
  // a new V of the same n must also clear vColumns, or the old matrix stays in use.
  if (static_cast<int>(vColumns.size()) != (n + 1) * (n + 1)) {
    vColumns.assign(static_cast<size_t>(n + 1) * (n + 1), 0.0f);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i)
        vColumns[static_cast<size_t>(i) * (n + 1) + j] = V[j][i];
  }
  r.assign(n + 1, 0.0f);
  float *__restrict out = r.data();
  for (int i = 1; i <= n; ++i) {
    const float ti = t[i];
    if (ti == 0)
      continue;
    plat::Dispatched<AddScaled>(out, vColumns.data() + static_cast<size_t>(i) * (n + 1), ti, n);
  }
  // Starting from 0 means a residue without positive values reports a peak of 0 at index 0. The
  // stored index is zero-based: a peak at r[7] is kept as 6.
  residueMax = 0;
  residueMaxIndex = 0;
  for (int j = 1; j < n; ++j)
    if (r[j] > residueMax) {
      residueMax = r[j];
      residueMaxIndex = j - 1;
    }
}

// Turns the area under the tissue curve into a volume relative to the arterial input. Without a
// positive AIF area both volumes stay as they are.
void PerfusionUnit::ScaleByAIFArea(PerfModelParam &r) const {
  if (aifArea > 0) {
    r.volume /= aifArea;
    r.volumeUncorrected /= aifArea;
  }
}

void PerfusionUnit::doAIFDeconv(PerfModelParam &r) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  if (!haveAIF)
    return;
  ScaleByAIFArea(r);
  // A gamma fit has rewritten the curve to begin at its own onset in element 1, so reading starts
  // at 0. A measured curve is read from baselineEnd on, which puts sample baselineEnd at
  // c[padOffset + 1].
  const int b = gammaFit ? 0 : baselineEnd;
  const int n = deconvLength;
  std::vector<float> c(n + 1, 0.0f), cs;
  for (int i = 1; i <= n; ++i)
    c[i] = b + i <= curveLength ? curve[b + i] : 0.0f;
  std::vector<float> residue;
  // The regularisation is searched on the smoothed curve, where noise disturbs the choice less,
  // but applied to the unsmoothed one.
  if (tikhonov && !smoothCurve.empty()) {
    cs.assign(n + 1, 0.0f);
    for (int i = 1; i <= n; ++i)
      cs[i] = b + i <= curveLength ? smoothCurve[b + i] : 0.0f;
    const float lambda0 = 0.05f * maxSingularValue;
    const float lambda =
        MathUtils::get_Tikhonov_lambda(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(),
                                       cs.data(), n, lambda0, p.TikhonovIterations);
    Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(), lambda, c.data(), n, residue);
    // A lambda that hardly exceeds the starting value is not used for the result. The second call
    // replaces both residue and peak with those from the fixed threshold, while regIndex still
    // records the searched lambda.
    if (lambda < lambda0 + 0.4f)
      Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(),
                 svdThreshold * maxSingularValue, c.data(), n, residue);
    r.regIndex = lambda;
  } else {
    const float lambda = svdThreshold * maxSingularValue;
    Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(), lambda, c.data(), n, residue);
    r.regIndex = lambda;
  }
  FinishAIFDeconv(r, residue);
}

void PerfusionUnit::FinishAIFDeconv(PerfModelParam &r, const std::vector<float> &residue) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // The residue carries a factor dt from the discrete convolution, so dividing by it gives flow
  // per second. A peak of 0.015 with dt = 1.5 gives 0.01, and the factor 60 below makes that 0.6
  // per minute before tissueScale. Values above 1 count as failed and become 0.
  float f = dt > 0 ? residueMax / dt : 0.0f;
  if (f > 1 || f < 0)
    f = 0;
  // From here on residueMax holds the flow per second, not the residue peak. getLeakageFromResidue
  // expects it in this form.
  residueMax = f;
  r.flow = tissueScale * 60.0f * f;
  // A fitted curve has lost its onset, so the delay comes from the arrival times. For a measured
  // curve it is the position of the residue peak, less the padding.
  r.timeToPeak = gammaFit ? r.arrivalTime - aifArrival * dt : (residueMaxIndex - padOffset) * dt;
  if (residueVolume) {
    // A bolus index later than baselineEnd shortens the usable residue: deconvLength 50,
    // baselineEnd 10 and bolusIndex 14 leave 46.
    const int last = std::min(deconvLength, deconvLength + baselineEnd - bolusIndex);
    double s = 0;
    // No dt appears in this trapezoid sum because the residue already contains it.
    for (int j = padOffset + 1; j <= last; ++j)
      s += (j == padOffset + 1 || j == last) ? 0.5 * residue[j] : residue[j];
    r.volume = last >= padOffset + 1 ? static_cast<float>(s) : 0.0f;
  }
  if (!leakageCorrection && r.volume < 0)
    r.volume = 0;
  // The mean transit time is taken before tissueScale is applied to the volume. f is unscaled, so
  // dividing after the next line would put the factor into mtt.
  if (f > 0)
    r.mtt = r.volume / f;
  r.volume *= tissueScale;
  r.volumeUncorrected *= tissueScale;
  if (leakageCorrection && p.fLeakageCorrMethod == 1) {
    r.volumeUncorrected = r.volume;
    getLeakageFromResidue(r, residue);
  }
  r.volumeUnmasked = r.volume;
  r.extraction = std::min(r.extraction, 3.0f);
}

// Second pass, which converts each pixel again because the shared buffers hold just one. Leakage
// method 0 corrects the curve before fit and deconvolution; method 1 acts on the residue inside
// FinishAIFDeconv. The volumes being corrected are those left in the record by the first pass.
void PerfusionUnit::getCorrectedPerfParameters() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const size_t base = static_cast<size_t>(currentSliceIndex) * pixelsPerSlice;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    PerfModelParam &r = params[base + i];
    if (useNoiseThreshold && r.excluded)
      continue;
    try {
      if (!convertRawCurve(i, nullptr))
        continue;
      if (leakageCorrection && p.fLeakageCorrMethod == 0) {
        getWeisskoffLeakage(r);
        getLeakageCorrectedTimeCurve(r);
      }
      if (gammaFit && !dualEcho)
        doGammaFit(r, curve, true, nullptr);
      if (aifDeconvolution)
        doAIFDeconv(r);
      if (dualEcho)
        getVAImetrics(r, i);
    } catch (const std::exception &) {
      // The pixel keeps what it had.
    }
  }
}

// Mean of the last stretch of a reference residue, which getLeakageFromResidue subtracts as the
// level present without leakage. With U = 46 it averages entries 41 to 46. A U of 3 or less falls
// back to the end of the whole residue.
float PerfusionUnit::ResidueTailLevel(const std::vector<float> &residue) const {
  if (!TBatchAttrib::GetInstance()->bGlobalResCorr)
    return 0.0f;
  const int U = std::min(deconvLength, deconvLength + baselineEnd - bolusIndex);
  int from = std::max(U - 5, 3), to = U;
  if (U <= 3) {
    from = std::max(deconvLength - 5, 1);
    to = deconvLength;
  }
  double s = 0;
  int n = 0;
  for (int j = from; j <= to && j < static_cast<int>(residue.size()); ++j) {
    s += residue[j];
    ++n;
  }
  return n ? static_cast<float>(s / n) : 0.0f;
}

void PerfusionUnit::FindGlobalResidue() {
  std::vector<float> c(deconvLength + 1, 0.0f), r;
  for (int i = 1; i <= deconvLength; ++i) {
    // meanTissueCurve has no padding, so c[1] is sample baselineEnd itself.
    const int k = baselineEnd + i - 1;
    c[i] = k < pointCount ? meanTissueCurve[k + 1] : 0.0f;
  }
  if (haveAIF)
    Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(), svdThreshold * maxSingularValue,
               c.data(), deconvLength, r);
  else
    r.assign(deconvLength + 1, 0.0f);
  bolusflow::detail::StoreGlobalResidue(r.data(), deconvLength);
  residueTailMean = ResidueTailLevel(r);
}

void PerfusionUnit::FindSliceMeanResidue() {
  getSliceMeanCurveProps();
  std::vector<float> placed(curveLength + 1, 0.0f), c(deconvLength + 1, 0.0f), r;
  // The slice mean is first moved to the padded layout, so that the cut below lines up with the
  // one doAIFDeconv makes from a measured curve.
  for (int k = 0; k < pointCount; ++k)
    placed[padOffset + k + 1] = sliceMeanCurve[k + 1];
  for (int i = 1; i <= deconvLength; ++i)
    c[i] = baselineEnd + i <= curveLength ? placed[baselineEnd + i] : 0.0f;
  if (!haveAIF)
    return;
  // Deconvolve overwrites the peak members, so they are saved and put back around this reference
  // run. Only residueTailMean is meant to change.
  const float keepMax = residueMax;
  const int keepIndex = residueMaxIndex;
  Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(), svdThreshold * maxSingularValue,
             c.data(), deconvLength, r);
  residueMax = keepMax;
  residueMaxIndex = keepIndex;
  residueTailMean = ResidueTailLevel(r);
}

// Models the pixel curve as a1 * integral of the mean + a2 * mean, by least squares. a2 is the
// share that follows normal tissue, and a1, kept as k2, is the share that accumulates as agent
// leaks out.
void PerfusionUnit::getWeisskoffLeakage(PerfModelParam &r) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const int m = pointCount;
  if (meanTissueCurve.empty() || m < 2)
    return;
  auto fit = [&](const std::vector<float> &y, const std::vector<float> &integral,
                 const std::vector<float> &mean, float &a1, float &a2) {
    // The design matrix is filled anew for each fit because dsvdcmp replaces it with its own U.
    utilities::WorkMatrix<float> u(1, m, 1, 2), v(1, 2, 1, 2);
    std::vector<float> w(3, 0.0f), b(m + 1, 0.0f), x(3, 0.0f);
    for (int i = 1; i <= m; ++i) {
      u[i][1] = integral[i];
      u[i][2] = mean[i];
      b[i] = y[padOffset + i];
    }
    bool ok = true;
    try {
      MathUtils::dsvdcmp(u.get(), m, 2, w.data(), v.get());
      // Nearly dependent columns give a tiny singular value. Zeroing it makes svbksb drop that
      // direction instead of dividing by it.
      const float wmax = std::max(w[1], w[2]);
      for (int i = 1; i <= 2; ++i)
        if (w[i] < wmax * 1e-6f)
          w[i] = 0;
      MathUtils::svbksb(u.get(), w.data(), v.get(), m, 2, b.data(), x.data());
    } catch (...) {
      ok = false;
    }
    a1 = ok ? x[1] : 0.0f;
    a2 = ok ? x[2] : 0.0f;
    return ok;
  };
  float a1 = 0, a2 = 0;
  if (fit(curve, meanTissueIntegral, meanTissueCurve, a1, a2)) {
    if (!p.fDetectPosNegLeakage && a1 < 0) {
      a1 = 0;
      a2 = 1;
    }
    // The cut-off is per minute and a1 per second: a cut-off of 0.06 means 0.001 here. Below it,
    // or without a positive tissue share, k2 keeps its earlier value.
    if (std::fabs(a1) > p.fKtransCutoff / 60.0f && a2 > 0)
      r.k2 = a1;
  }
  if (dualEcho && !curveEcho2.empty() &&
      fit(curveEcho2, meanTissueIntegralEcho2, meanTissueCurveEcho2, a1, a2))
    r.k2Echo2 = a1;
}

// Subtracts the fitted leakage from the curves in place, from baselineEnd to lastIndex, and redoes
// the figures that depend on them. It needs k2 from getWeisskoffLeakage and must precede
// doAIFDeconv, which reads the corrected curve.
void PerfusionUnit::getLeakageCorrectedTimeCurve(PerfModelParam &r) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  if (r.k2 == 0)
    return;
  double T = 0, T2 = 0, moment = 0, peak = -10000;
  int peakK = baselineEnd;
  for (int k = baselineEnd; k <= lastIndex; ++k) {
    const int i = k - baselineEnd;
    const int at = padOffset + k + 1;
    curve[at] -= r.k2 * meanTissueIntegral[k + 1];
    if (!smoothCurve.empty())
      smoothCurve[at] -= r.k2 * meanTissueIntegral[k + 1];
    if (dualEcho) {
      if (!curveEcho2.empty())
        curveEcho2[at] -= r.k2Echo2 * meanTissueIntegralEcho2[k + 1];
      if (!smoothCurveEcho2.empty())
        smoothCurveEcho2[at] -= r.k2Echo2 * meanTissueIntegralEcho2[k + 1];
    }
    T += meanTissueIntegral[k + 1];
    T2 += meanTissueIntegralEcho2.empty() ? 0.0 : meanTissueIntegralEcho2[k + 1];
    const double w = (i == 0 || k == lastIndex) ? 0.5 : 1.0;
    moment += w * i * dt * curve[at];
    if (curve[at] > peak) {
      peak = curve[at];
      peakK = k;
    }
  }
  // The area removed from the curve is taken off the volume directly. With k2 = 0.002, T = 500 and
  // dt = 1.5 that is 1.5. volumeUncorrected is left alone and keeps the value before correction.
  r.volume = static_cast<float>(r.volume - r.k2 * T * dt);
  r.volumeEcho2 = static_cast<float>(r.volumeEcho2 - r.k2Echo2 * T2 * dt);
  r.volumeUnmasked = r.volume;
  if (p.MTTfromAUC) {
    if (peak > 0) {
      r.flow = static_cast<float>(peak);
      r.mtt = static_cast<float>(r.volume / peak);
    }
  } else if (r.volume > 0) {
    r.mtt = static_cast<float>(moment * dt / r.volume);
    r.flow = r.mtt > 0 ? r.volume / r.mtt : 0.0f;
  } else {
    r.mtt = r.flow = 0;
  }
  r.timeToPeak = (peakK + 1 - baselineEnd) * dt;
}

// Reads leakage from the level at which the residue settles after its peak: without leakage it
// should fall towards zero. Runs after FinishAIFDeconv has scaled the volume and turned residueMax
// into flow per second. An early return leaves the record as it was.
void PerfusionUnit::getLeakageFromResidue(PerfModelParam &r, const std::vector<float> &residue) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const bool correction = TBatchAttrib::GetInstance()->bGlobalResCorr;
  const float f = residueMax;
  if (!(f > 0))
    return;
  // Multiplying by dt restores the peak height of the residue, which scales the tail below.
  const float R = dt * f;
  const int U = std::min(deconvLength, deconvLength + baselineEnd - bolusIndex);
  const int n = U - residueMaxIndex;
  int from = U - tailCount, to = U;
  // The tail has to lie behind the peak. If the peak comes too late for that, the window runs from
  // just after it to deconvLength - 1.
  if (from < residueMaxIndex + 1) {
    from = residueMaxIndex + 1;
    to = deconvLength - 1;
  }
  if (to - from + 1 < 2)
    return;
  double s = 0;
  for (int j = from; j <= to; ++j)
    s += residue[j];
  float L = static_cast<float>(s / (to - from + 1));
  const float cutoff = p.fKtransCutoff / 60.0f;
  if (!p.fParametricResidueFit) {
    if (correction)
      L -= residueTailMean;
    r.k2 = L / dt;
    if (!p.fDetectPosNegLeakage && r.k2 < 0)
      r.k2 = 0;
    // k2 is per second, the cut-off per minute.
    if (std::fabs(r.k2) < cutoff)
      r.k2 = 0;
    // Removes the leakage plateau from the volume as a rectangle. With U = 46, a peak index of 6
    // and L = 0.0002, that is 37 * 0.0002 = 0.0074 before tissueScale.
    r.volume -= (U - 3 - residueMaxIndex) * L * tissueScale;
    r.mtt = r.flow > 0 ? r.volume * 60.0f / r.flow : 0.0f;
    r.extraction = std::fabs(r.k2 / R);
    return;
  }
  if (n < 5)
    return;
  std::vector<float> x(n + 1), y(n + 1), sig(n + 1, 1.0f);
  // The fit sees the residue from its peak on, divided by the peak height, so the first point is 1
  // at time 0. Time is counted in samples.
  for (int j = 1; j <= n; ++j) {
    x[j] = static_cast<float>(j - 1);
    const int at = residueMaxIndex + j;
    y[j] = at < static_cast<int>(residue.size()) ? residue[at] / R : 0.0f;
  }
  // Starting decay of 10 time units, expressed in samples, at most 0.8 of the points and at least
  // one sample. With dt = 1.5 and n = 40 it is 6.67, a rate of 0.15.
  float tau0 = std::max(1.0f, std::min(10.0f / dt, 0.8f * n));
  float a[3] = {0, 1.0f / tau0, L / R};
  int ia[3] = {0, 1, 1};
  utilities::FitMatrices m(2);
  const bool ok =
      utilities::MrqFit(utilities::MrqRows::ResidueLeakage,
                        {x.data(), y.data(), sig.data(), n, a, ia, 2, MathUtils::MonoExpLeakage}, m)
          .finished;
  // A zero rate could not be turned into a decay time below, and a plateau beyond twice the peak
  // is no plausible tail.
  if (!ok || a[2] == 1 || std::fabs(a[2]) > 2 || !(a[1] != 0))
    return;
  float p2 = a[2];
  if (correction)
    p2 -= residueTailMean / R;
  const float tau = 1.0f / a[1];
  r.k2 = p2 * R;
  if (!p.fDetectPosNegLeakage && r.k2 < 0)
    r.k2 = 0;
  if (std::fabs(r.k2) < cutoff)
    r.k2 = 0;
  if (r.k2 != 0) {
    r.extraction = std::fabs(p2);
    if (p.MTTfromAUC) {
      r.volume -= (U - tau) * p2 * R * tissueScale;
      r.mtt = r.flow > 0 ? r.volume * 60.0f / r.flow : 0.0f;
    } else {
      // tau is in samples, so dt converts it to time. The volume then follows from flow times
      // transit time.
      r.mtt = tau * dt;
      r.volume = r.mtt * f * tissueScale;
    }
  }
}
