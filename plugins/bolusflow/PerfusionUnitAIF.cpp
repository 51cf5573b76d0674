// The arterial input function of a perfusion analysis: given, population,
// automatic (global, best slice, per slice), from the tissue response, and
// the singular value decomposition of its convolution matrix.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "plugins/bolusflow/TAIFClusterUnit.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileReplace.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The records this engine leaves in the batch settings; a record someone else
// put there is never freed here.
std::unique_ptr<AIFAttrib> &OwnedBatchAIF() {
  static std::unique_ptr<AIFAttrib> record;
  return record;
}
// Kept apart from the AIF record so that storing a residue never frees the AIF. Both are function
// statics, so the records outlive the unit that made them and the batch settings can go on
// pointing at them.
std::unique_ptr<AIFAttrib> &OwnedResidue() {
  static std::unique_ptr<AIFAttrib> record;
  return record;
}

// Copies the 1-based values[1..n] into the 0-based Samples, so values[1] becomes Samples[0]. The
// returned pointer is valid until the next Replace on the same owner.
AIFAttrib *Replace(std::unique_ptr<AIFAttrib> &owned, AIFAttrib *&slot, const float *values, int n) {
  auto record = std::make_unique<AIFAttrib>();
  for (int i = 1; i <= n; ++i)
    record->Samples.push_back(std::make_unique<float>(values[i]));
  // The slot must move to the new record first: the next line destroys the old one, and the slot
  // would otherwise dangle. A record that did not come from `owned` is only unlinked.
  slot = record.get();
  owned = std::move(record);
  return slot;
}

// Trapezoid sum in sample units; callers multiply by dt. The samples 2, 4, 6 give 1 + 4 + 3 = 8,
// and n = 0 gives 0.
double Trapezoid(const float *c, int n) {
  double s = 0;
  for (int i = 1; i <= n; ++i)
    s += (i == 1 || i == n) ? 0.5 * c[i] : c[i];
  return s;
}

} // namespace

// Decomposes the convolution matrix of `source`, which later Deconvolve calls use. There is one
// set of matrices per unit, so each call replaces the previous kernel; the tissue response methods
// rely on this and build twice, first for the residue, then for the AIF.
void PerfusionUnit::BuildMatrix(const std::vector<float> &source) {
  // Work matrices are kept between calls and reallocated only when deconvLength has changed, as
  // setAIFProps may cause.
  if (!aifMatrixU || !aifMatrixV || matrixSize != deconvLength) {
    aifMatrixU.release();
    aifMatrixV.release();
    matrixSize = deconvLength;
    aifMatrixU.allocate(matrixSize, matrixSize);
    aifMatrixV.allocate(matrixSize, matrixSize);
  }
  aifSingularValues.assign(matrixSize + 1, 0.0f);
  // A source shorter than the matrix is padded with zeros, a longer one is cut.
  std::vector<float> a(matrixSize + 1, 0.0f);
  for (int i = 1; i <= matrixSize && i < static_cast<int>(source.size()); ++i)
    a[i] = source[i];
  MathUtils::SVD_aif(a.data(), matrixSize, aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(),
                     &maxSingularValue, false, 0.0f);
  // V by columns, for the deconvolution of every pixel.
  const int n = matrixSize;
  vColumns.assign(static_cast<size_t>(n + 1) * (n + 1), 0.0f);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      vColumns[static_cast<size_t>(i) * (n + 1) + j] = aifMatrixV[j][i];
  // Lets getAIF fall back on this decomposition for a slice without candidates.
  haveAIF = true;
}

// Must run before the other AIF methods: it settles the time window, sizes and zeroes aif, and
// sets the SVD threshold. A given or population AIF is also completed here, matrix included.
void PerfusionUnit::setAIFProps() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  aifArea = aifPeak = 0;
  svdThreshold = p.ThresSVD;
  const bool batchGiven = batchRun && givenAIFType && givenAIF && !givenAIF->isEmpty();
  const int given = givenAIF ? static_cast<int>(givenAIF->Samples.size()) : 0;
  // Scans in the analysed window, without padding: lastIndex 39 and baselineEnd 10 give 30.
  const int window = lastIndex - baselineEnd + 1;
  if ((batchGiven || tissueResponseAIF) && given > 0 && given < window) {
    // A shorter AIF shortens the analysed range.
    p.fLastImage -= window - given;
    // With fBaselineMin 0, fLastImage 39 and 25 samples for a window of 30, fLastImage drops to 34
    // and so does lastIndex. The change is made in the shared settings, so other readers see the
    // shorter range too.
    lastIndex = p.fLastImage - p.fBaselineMin;
    // The window needs at least 6 points from baselineEnd to lastIndex.
    if (lastIndex - baselineEnd < 5)
      throw plat::Exception("Too few dynamic timepoints for perfusion analysis");
    pointCount = lastIndex + 1;
    deconvLength = lastIndex - baselineEnd + 1;
    curveLength = pointCount;
    // padOffset and curveLength take the unpadded length, so deconvLength is doubled last: 25
    // window points and 35 analysed points give padOffset 25, curveLength 60 and deconvLength 50.
    if (padOffset > 0) {
      padOffset = deconvLength;
      curveLength += deconvLength;
      deconvLength *= 2;
    }
    for (int i = 1; i <= curveLength && i < static_cast<int>(timeAxis.size()); ++i)
      timeAxis[i] = (i - 1) * dt;
  }
  aif.assign(deconvLength + 1, 0.0f);
  if (populationAIF) {
    getPopAIF();
  } else if (givenAIF && !givenAIF->isEmpty() && !tissueResponseAIF) {
    // Chooses where aif[1] is read from: the record's first sample, or the sample at fBaselineMax
    // when the record is taken to cover the series from its start.
    const bool fromStart = (batchGiven && given < dynamicCount) || gammaFit;
    const int first = fromStart ? 0 : p.fBaselineMax;
    const int length = fromStart ? deconvLength : p.fLastImage - p.fBaselineMax + 1;
    int n = 0;
    for (int i = 1; i <= deconvLength && i <= length; ++i) {
      const int j = first + i - 1;
      // Past the record's end the AIF reads 0.
      aif[i] = j >= 0 && j < given ? *givenAIF->Samples[j] : 0.0f;
      n = i;
    }
    aifArea = static_cast<float>(dt * Trapezoid(aif.data(), n));
    int peakAt = 1;
    for (int i = 1; i <= n; ++i)
      if (aif[i] > aif[peakAt])
        peakAt = i;
    aifPeak = n > 0 ? aif[peakAt] : 0.0f;
    aifPeakTime = peakAt * dt;
    aifArrival = static_cast<float>(arrivalIndex);
    if (!gammaFit) {
      // The AIF is put back behind a baseline of zeros before the arrival search, so that the
      // index counts from the first analysed scan: with baselineEnd 10, aif[1] lands in c[11].
      std::vector<float> c(curveLength + 1, 0.0f);
      for (int i = 1; i <= n && baselineEnd + i <= curveLength; ++i)
        c[baselineEnd + i] = aif[i];
      aifArrival = static_cast<float>(BAT(c.data(), curveLength));
    }
  } else {
    // Automatic and tissue response AIFs are found later by their own methods; until then aif is
    // all zeros and the matrix is left as it was.
    return;
  }
  bolusIndex = static_cast<int>(aifArrival);
  aifCopy = aif;
  BuildMatrix(aif);
}

void PerfusionUnit::getPopAIF() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  aifArrival = static_cast<float>(arrivalIndex);
  const std::string path = filesFolders::getCommonVelmoraneFolder() + "Perf_Configurations/" +
                           (p.fPopAIFType == 0 ? p.fPopAIF1FileName : p.fPopAIF2FileName);
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw plat::Exception("Population AIF file not found: " + path);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is read as raw 4-byte floats in the machine's byte order; leftover bytes at the end
  // are ignored.
  const size_t n = bytes.size() / 4;
  if (in.bad() || n == 0)
    throw plat::Exception("Error reading from AIF file: " + path);
  std::vector<float> samples(n);
  std::memcpy(samples.data(), bytes.data(), n * 4);
  // The dose scales the curve relative to 0.1, so a dose of 0.2 doubles it.
  const double dose = p.fCADose / 0.1;
  bool beyond = false;
  double sum = 0;
  for (int i = 1; i <= deconvLength; ++i) {
    // The stored curve has a step of 0.1 in the unit of dt, and the nearest sample is taken: with
    // dt 1.5, i = 2 reads index 15.
    size_t j =
        static_cast<size_t>(std::max(0.0, std::floor(((i - 1) * static_cast<double>(dt)) / 0.1 + 0.5)));
    if (j >= n) {
      j = n - 1;
      beyond = true;
    }
    const double C = samples[j];
    // The quadratic form turns C = 2 into 15.24 + 2.28 = 17.52 before the dose factor; the other
    // form is linear in the relaxivity.
    aif[i] =
        static_cast<float>(p.fQuadraticAIF ? dose * (7.62 * C + 0.57 * C * C) : dose * p.fCARelaxivity * C);
    sum += aif[i];
  }
  aifArea = static_cast<float>(dt * sum);
  if (beyond)
    Report(
        "Population AIF was too short relative to the number of time-points in the dynamic data.\nLast AIF "
        "time-point used for missing time-points.",
        true);
}

// Collects the pixels that may be arterial. `way` 0 searches all slices and ignores `slice`, 1
// serves the best-slice search and 2 the AIF per slice. It reads the first-pass values in params,
// so these must have been computed; flow serves here as the curve's peak height.
std::vector<std::unique_ptr<ClusterAIFattrib>> PerfusionUnit::Candidates(int way, int slice) {
  std::vector<std::unique_ptr<ClusterAIFattrib>> list;
  const size_t first = way == 0 ? 0 : static_cast<size_t>(slice) * pixelsPerSlice;
  const size_t last = way == 0 ? params.size() : first + pixelsPerSlice;
  double sum = 0;
  long count = 0;
  for (size_t i = first; i < last; ++i)
    if (!params[i].excluded && params[i].timeToPeak > 0) {
      sum += params[i].timeToPeak;
      ++count;
    }
  // Mean time to peak of the usable pixels, the yardstick for early arrival. With a mean of 20,
  // way 0 accepts peaks up to 30, the other ways up to 20.
  const double m = count ? sum / count : 0.0;
  for (size_t i = first; i < last; ++i) {
    const PerfModelParam &r = params[i];
    if (!r.inBrain || r.lesion)
      continue;
    bool ok;
    if (way == 0)
      ok = r.timeToPeak <= 1.5 * m && r.tailAverage <= 0.5 * r.flow;
    else if (way == 1)
      ok = r.timeToPeak <= m && r.tailAverage <= 0.5 * r.flow && r.volume != 0;
    else
      ok = r.timeToPeak <= m && r.tailAverage <= 0.4 * r.flow && r.volume != 0;
    if (!ok)
      continue;
    auto c = std::make_unique<ClusterAIFattrib>(7);
    c->Features[0] = r.flow;
    c->Features[1] = r.timeToPeak;
    c->Features[2] = r.volume > 0 ? r.firstMoment / r.volume : 0.0f;
    c->Features[3] = r.volume;
    // Roughness grows with a curve's height: taken as it is, the spike
    // filter would drop the arteries first. Relative to the peak it ranks
    // the noise.
    c->Features[4] = way != 0 ? 0.0f : r.flow > 0 ? r.roughness / r.flow : r.roughness;
    c->Features[5] = r.arrivalTime;
    c->PixelX = r.pixelIndex;
    c->Slice = r.slice;
    list.push_back(std::move(c));
  }
  return list;
}

// Averages the candidates' concentration curves over the analysed window; an empty list leaves
// zeros. Each curve is converted again from the raw pixels, which overwrites the unit's curve
// buffer.
void PerfusionUnit::AverageCandidates(const std::vector<std::unique_ptr<ClusterAIFattrib>> &list, int way,
                                      std::vector<float> &into) {
  into.assign(deconvLength + 1, 0.0f);
  if (list.empty())
    return;
  const int keep = currentSliceIndex;
  // Way 2 starts one scan earlier, so into[1] comes from scan baselineEnd - 1. If that is before
  // the first scan, the sample stays 0 and the rest keep their places.
  const int shift = way == 2 ? -1 : 0;
  for (const auto &c : list) {
    SetCurrentSlice(c->Slice);
    convertRawCurve(c->PixelX, nullptr);
    for (int k = baselineEnd + shift, i = 1; k <= lastIndex + shift; ++k, ++i)
      if (k >= 0 && i <= deconvLength)
        into[i] += curve[padOffset + k + 1];
  }
  // The loop moves through the candidates' slices, so the caller's current slice has to be
  // restored.
  SetCurrentSlice(keep);
  for (float &v : into)
    v /= static_cast<float>(list.size());
}

void PerfusionUnit::AreaAndPeakTime(const std::vector<float> &c, bool withPeak) {
  // Only the unpadded window counts; a padded curve has nothing but zeros behind it.
  const int n = lastIndex - baselineEnd + 1;
  aifArea = static_cast<float>(dt * Trapezoid(c.data(), n));
  int at = 1;
  for (int i = 1; i <= n; ++i)
    if (c[i] > c[at])
      at = i;
  if (withPeak)
    aifPeak = c[at];
  aifPeakTime = (at - 1) * dt;
}

void PerfusionUnit::FitAIFCopy() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  float chisq = 0, params4[5] = {}, area = 0, t0 = 0;
  // The fit runs on a scratch copy, so one that fails or throws leaves aifCopy, the area and the
  // arrival untouched.
  std::vector<float> copy(aifCopy);
  bool ok = false;
  try {
    ok = MathUtils::GammaFit(copy.data(), timeAxis.data(), deconvLength, dt, &chisq, params4, &area, &t0,
                             true, p.fDoTempSmooth);
  } catch (const std::exception &) {
    ok = false;
  }
  if (ok) {
    aifCopy = copy;
    aifArea = area;
    // The fit's start is a time, the arrival an index: 6 with dt 1.5 becomes 4.
    aifArrival = dt > 0 ? t0 / dt : t0;
  }
}

void PerfusionUnit::FinishAIF() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // Scales the curve to an area of 100: with an area of 250, a sample of 50 becomes 20.
  if (b.bAUCNormAIF && aifArea > 0)
    for (int i = 1; i <= deconvLength; ++i)
      aif[i] = 100.0f * aif[i] / aifArea;
  aifCopy = aif;
  if (gammaFit)
    FitAIFCopy();
  // The matrix comes from the copy, fitted if gammaFit is set, while the batch record keeps the
  // unfitted aif.
  BuildMatrix(aifCopy);
  Replace(OwnedBatchAIF(), b.pAIF, aif.data(), deconvLength);
  // The arrival counts within the AIF window, so baselineEnd is added: 10 and 3 give 13.
  if (p.fLeakageCorrMethod == 1)
    bolusIndex = static_cast<int>(baselineEnd + aifArrival);
}

bool PerfusionUnit::getGlobalAIF() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  ShowProgress("Global AIF");
  aifArea = 0;
  auto list = Candidates(0, 0);
  if (list.empty()) {
    if (!batchRun)
      Report("Unable to determine arterial input function", false);
    b.resultValid = false;
    return false;
  }
  // The cluster works on the list through its address, so the filters must run before the
  // averaging, and the list may be empty afterwards.
  TAIFClusterUnit cluster(&list, true, true);
  cluster.eliminateSpikyPixels();
  cluster.eliminateLowAUCPixels();
  cluster.getAIF();
  AverageCandidates(list, 0, aif);
  if (list.empty())
    return false;
  AreaAndPeakTime(aif, true);
  aifArrival = static_cast<float>(MathUtils::BAT(aif.data(), deconvLength, 1));
  FinishAIF();
  return true;
}

void PerfusionUnit::getBestSliceAIF() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::vector<std::vector<std::unique_ptr<ClusterAIFattrib>>> lists(sliceCount);
  int best = -1;
  float bestPeak = 0;
  for (int s = 0; s < sliceCount; ++s) {
    lists[s] = Candidates(1, s);
    TAIFClusterUnit cluster(&lists[s], true, true);
    cluster.eliminateSpikyPixels();
    cluster.getAIF();
    const float peak = cluster.getMeanPeak();
    // A slice needs nearly the target number of pixels: for a target of 10, 9 are enough. On equal
    // peaks the earlier slice stays.
    if (peak > bestPeak && static_cast<int>(lists[s].size()) >= p.AIFTargetPixelCount - 1) {
      best = s;
      bestPeak = peak;
    }
  }
  // Without a qualifying slice the middle one is used, index 5 of 11.
  if (best < 0 || bestPeak == 0)
    best = sliceCount / 2;
  AverageCandidates(lists[best], 1, aif);
  AreaAndPeakTime(aif, false);
  aifArrival = static_cast<float>(MathUtils::BAT(aif.data(), deconvLength, 1));
  FinishAIF();
}

// Finds the AIF of the current slice. aifCopy and the matrix hold this slice's curve, while aif
// adds up the curves of all slices done so far, counted by sliceAIFCount.
void PerfusionUnit::getAIF() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  aifArea = 0;
  aifPeakTime = 0;
  auto list = Candidates(2, currentSliceIndex);
  if (!list.empty()) {
    TAIFClusterUnit cluster(&list, true, true);
    cluster.eliminateSpikyPixels();
    cluster.eliminateLowAUCPixels();
    cluster.getAIF();
  }
  if (list.empty()) {
    // The previous slice's matrix stays in use, and the result is marked as not valid.
    if (sliceAIFCount > 0 && haveAIF) {
      b.resultValid = false;
      return;
    }
    throw plat::Exception("Unable to determine AIF and no previous AIF available");
  }
  AverageCandidates(list, 2, aifCopy);
  AreaAndPeakTime(aifCopy, false);
  if (gammaFit)
    FitAIFCopy();
  BuildMatrix(aifCopy);
  if (aif.size() != aifCopy.size())
    aif.assign(aifCopy.size(), 0.0f);
  for (size_t i = 1; i < aif.size(); ++i)
    aif[i] += aifCopy[i];
  ++sliceAIFCount;
  if (p.fLeakageCorrMethod == 1)
    bolusIndex = MathUtils::BAT(aif.data(), deconvLength, 1);
}

// Tissue is the convolution of AIF and residue, and convolution commutes. Deconvolving the mean
// tissue curve with an assumed residue therefore yields the AIF. Needs meanTissueCurve and a
// current slice with an image.
void PerfusionUnit::getAIFfromGloabalTissueResp() {
  std::vector<float> R(deconvLength + 1, 0.0f);
  // Assumed residue: 0.05 at time 0, falling to about 0.018 at time 3.
  for (int i = 1; i <= deconvLength; ++i)
    R[i] = static_cast<float>(0.05 * std::exp(-((i - 1) * dt) / 3.0));
  BuildMatrix(R);
  std::vector<float> c(deconvLength + 1, 0.0f);
  for (int i = 1; i <= deconvLength; ++i) {
    const int k = baselineEnd + i - 1;
    // Points beyond the analysed scans, as in the padded half, are 0.
    c[i] = k < pointCount ? meanTissueCurve[k + 1] : 0.0f;
  }
  std::vector<float> r;
  Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(), 0.1f * maxSingularValue, c.data(),
             deconvLength, r);
  aif = r;
  aifCopy = aif;
  if (gammaFit)
    FitAIFCopy();
  // Replaces the residue's matrix, which has served its purpose, with that of the AIF.
  BuildMatrix(aifCopy);
  if (!gammaFit) {
    std::vector<float> z(curveLength + 1, 0.0f);
    for (int i = 1; i <= deconvLength && baselineEnd + i <= curveLength; ++i)
      z[baselineEnd + i] = aif[i];
    aifArrival = static_cast<float>(BAT(z.data(), curveLength));
  }
  aifArrival = std::max(aifArrival, static_cast<float>(baselineEnd));
  nImage *image = currentSlice->First();
  const std::string file = image->filePath.empty() ? image->fileName : image->filePath;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(file).parent_path().parent_path();
  // The curve goes two levels above the image file, and only if that folder exists; the error code
  // keeps the check from throwing.
  if (!file.empty() && !folder.empty() && std::filesystem::is_directory(folder, ec)) {
    std::string line;
    char text[64];
    for (int i = 1; i <= deconvLength; ++i) {
      std::snprintf(text, sizeof text, "%.4f;", static_cast<double>(aifCopy[i]));
      line += text;
    }
    // As before, a curve that cannot be written is not reported.
    (void)plat::ReplaceFileContents((folder / "bAIF.txt").string(), line + "\n");
  }
  aifArea = static_cast<float>(dt * Trapezoid(aifCopy.data(), deconvLength));
  int at = 1;
  for (int i = 1; i <= deconvLength; ++i)
    if (aifCopy[i] > aifCopy[at])
      at = i;
  aifPeak = aifCopy[at];
  aifPeakTime = (at - 1) * dt;
  bolusIndex = static_cast<int>(aifArrival);
}

// Repeats the tissue response method with the stored global residue in place of the assumed one,
// so that record must be made first. The regularisation is half as strong, 0.05 of the largest
// singular value.
void PerfusionUnit::FindTissueRespCorrAIF() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  std::vector<float> R(deconvLength + 1, 0.0f);
  if (b.globalResidueRecord)
    for (int i = 1; i <= deconvLength && i <= static_cast<int>(b.globalResidueRecord->Samples.size()); ++i)
      R[i] = *b.globalResidueRecord->Samples[i - 1];
  BuildMatrix(R);
  std::vector<float> c(deconvLength + 1, 0.0f);
  for (int i = 1; i <= deconvLength; ++i) {
    const int k = baselineEnd + i - 1;
    c[i] = k < pointCount ? meanTissueCurve[k + 1] : 0.0f;
  }
  std::vector<float> r;
  Deconvolve(aifMatrixU.get(), aifMatrixV.get(), aifSingularValues.data(), 0.05f * maxSingularValue, c.data(),
             deconvLength, r);
  aif = r;
  // Smoothed before the matrix is built, so that the deconvolution and the area below see the same
  // curve.
  MathUtils::LowPassFilter1D(aif.data(), deconvLength, 20);
  BuildMatrix(aif);
  aifArea = static_cast<float>(dt * Trapezoid(aif.data(), deconvLength));
  float peak = -1000;
  int at = 1;
  for (int i = 1; i <= deconvLength; ++i)
    if (aif[i] > peak) {
      peak = aif[i];
      at = i;
    }
  aifPeakTime = (at - 1) * dt;
  if (givenAIF) {
    givenAIF->AUC = aifArea;
    givenAIF->PeakHeight = aifPeakTime;
  }
}

namespace bolusflow::detail {
// The batch settings' global residue record, made by this engine.
AIFAttrib *StoreGlobalResidue(const float *values, int n) {
  return Replace(OwnedResidue(), TBatchAttrib::GetInstance()->globalResidueRecord, values, n);
}
} // namespace bolusflow::detail
