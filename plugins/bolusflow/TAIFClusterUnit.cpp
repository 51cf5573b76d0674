/*
 * Searches a rectangle of a dynamic image series for the pixels whose curves look most like an
 * arterial input or a venous output. initiateParam turns pixels into candidates with seven
 * features and prunes the spiky ones; eliminateLowAUCPixels can thin them further; getAIF then
 * clusters in stages and sorts what is left. The stages share the caller's candidate list, the
 * current features, clusterCount and criterion, and the flag ok. Once a count check clears ok,
 * getAIF does nothing. The pruning steps use the clusterCount in force when they run, so an init_
 * method meant to affect them has to be called first.
 */
#include "plugins/bolusflow/TAIFClusterUnit.h"

#include "plugins/bolusflow/BolusflowSeams.h"

#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

const char *const kTooFew = "Not enough pixels with possible AIF characteristics detected in region.\nAIF "
                            "cannot be determied.\nTry expanding the AIF search region or reduce number of "
                            "target AIF pixels.";

// Ascending, a NaN after every number.
bool Less(float a, float b) {
  // Testing a first makes two NaN values compare as equal. A plain < would break the strict weak
  // ordering that std::stable_sort requires.
  if (std::isnan(a))
    return false;
  if (std::isnan(b))
    return true;
  return a < b;
}

// A missing candidate, a missing feature array or a code past FeatureCount reads as 0, so sorting
// and clustering need no checks of their own.
float Value(const std::unique_ptr<ClusterAIFattrib> &c, int code) {
  return c && c->Features && code < c->FeatureCount ? c->Features[code] : 0.0f;
}

// The code is a template argument so that each instance is an ordinary function with the same
// signature, which can be passed as a sort order.
template <int Code>
bool CompareBy(const std::unique_ptr<ClusterAIFattrib> &a, const std::unique_ptr<ClusterAIFattrib> &b) {
  return Less(Value(a, Code), Value(b, Code));
}

} // namespace

bool TAIFClusterUnit::CompareCmax(const std::unique_ptr<ClusterAIFattrib> &a,
                                  const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fPeak>(a, b);
}
bool TAIFClusterUnit::CompareTTP(const std::unique_ptr<ClusterAIFattrib> &a,
                                 const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fTTP>(a, b);
}
bool TAIFClusterUnit::CompareFM_AUC(const std::unique_ptr<ClusterAIFattrib> &a,
                                    const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fFM_AUC>(a, b);
}
bool TAIFClusterUnit::CompareAUC(const std::unique_ptr<ClusterAIFattrib> &a,
                                 const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fAUC>(a, b);
}
bool TAIFClusterUnit::CompareRoughness(const std::unique_ptr<ClusterAIFattrib> &a,
                                       const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fRoughness>(a, b);
}
bool TAIFClusterUnit::CompareTd(const std::unique_ptr<ClusterAIFattrib> &a,
                                const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fTd>(a, b);
}
bool TAIFClusterUnit::CompareChiSq(const std::unique_ptr<ClusterAIFattrib> &a,
                                   const std::unique_ptr<ClusterAIFattrib> &b) {
  return CompareBy<fChiSq>(a, b);
}

// At least one k-means run is forced, because kMeansCluster falls back on the result of its last
// run. The target count taken from the settings holds until initiateParam or setTargetCount
// replaces it.
TAIFClusterUnit::TAIFClusterUnit(ClusterCandidates *list, bool silentRun, bool aifSearch)
    : candidates(list), silent(silentRun), isAIF(aifSearch),
      targetCount(PerfusionAttrib::GetInstance()->AIFTargetPixelCount),
      kmeansRuns(std::max(1, PerfusionAttrib::GetInstance()->AutoAIFIterations)),
      random(BolusflowSeams::NextSeed()) {}

// The init_ methods choose the features to cluster on together with the number of clusters.
// clusterCount also sets the smallest acceptable list: 4 clusters and a target of 10 pixels ask
// for 40 candidates.
void TAIFClusterUnit::init_AUC_feature() {
  features = {fAUC};
  clusterCount = 4;
}
void TAIFClusterUnit::init_Td_feature() {
  features = {fTd};
  clusterCount = 2;
}
void TAIFClusterUnit::init_Peak_feature() {
  features = {fPeak};
  clusterCount = 4;
}
void TAIFClusterUnit::init_VOF_features() {
  features = {fAUC, fFM_AUC, fTTP};
  clusterCount = 6;
}
void TAIFClusterUnit::init_AIF_features() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  features.clear();
  if (p.useTd)
    features.push_back(fTd);
  if (p.useTTP)
    features.push_back(fTTP);
  if (p.useFMAUC)
    features.push_back(fFM_AUC);
  if (p.useSmax)
    features.push_back(fPeak);
  // Without a feature there would be zero clusters and nothing to measure a distance on, so the
  // peak stands in.
  if (features.empty())
    features.push_back(fPeak);
  // Three clusters per feature: two enabled features give 6.
  clusterCount = 3 * static_cast<int>(features.size());
}

float TAIFClusterUnit::getMeanPeak() const {
  if (candidates->empty())
    return 0.0f;
  double sum = 0.0;
  for (const auto &c : *candidates)
    sum += Value(c, fPeak);
  return static_cast<float>(sum / candidates->size());
}

// Sums the squares of the curve after the Laplacian has been applied and divides by the squared
// peak: a sum of 50 with a peak of 10 gives 0.5. An empty curve gives 0, and each sample must be
// non-null.
float TAIFClusterUnit::getAIFRoughness(const ClusterAIFattrib &candidate) const {
  const int n = static_cast<int>(candidate.Samples.size());
  if (n == 0)
    return 0.0f;
  std::vector<float> y(n + 1, 0.0f);
  for (int i = 0; i < n; ++i)
    y[i + 1] = *candidate.Samples[i];
  // The peak is read before the Laplacian works on the same buffer.
  const float peak = *std::max_element(y.begin() + 1, y.end());
  MathUtils::Laplacian(y.data(), n);
  double sum = 0.0;
  for (int i = 1; i <= n; ++i)
    sum += static_cast<double>(y[i]) * y[i];
  // Relative to the curve's height, or the spike filter would take the
  // arteries, the highest curves, for the roughest.
  if (peak > 0)
    sum /= static_cast<double>(peak) * peak;
  return static_cast<float>(sum);
}

// Stores the search input, appends the candidates to the caller's list without clearing it, and
// runs the spike filter at once. The caller therefore gets a list that is already pruned, and isOk
// may already be false.
void TAIFClusterUnit::initiateParam(ImageList *raw, ImageList *conc, const TRect &rect, int minimum,
                                    int target, bool smoothing, int first, int last, int limit) {
  rawImages = raw;
  concImages = conc;
  rectLeft = rect.left;
  rectTop = rect.top;
  rectRight = rect.right;
  rectBottom = rect.bottom;
  minValue = minimum;
  targetCount = target;
  smooth = smoothing;
  firstIndex = first;
  lastIndex = last;
  peakLimit = limit;
  if (raw && raw->Count() > 0) {
    width = raw->First()->width;
    height = raw->First()->height;
  }
  generateFeatureList();
  eliminateSpikyPixels();
}

void TAIFClusterUnit::generateFeatureList() {
  if (!rawImages || rawImages->Count() == 0 || !concImages)
    return;
  nImage *first = rawImages->First();
  // The rectangle is clipped to the image, and its right and bottom edges are exclusive: with a
  // width of 128 and a right edge of 200, the last column is 127.
  for (int row = std::max(0, rectTop); row < std::min(rectBottom, height); ++row)
    for (int col = std::max(0, rectLeft); col < std::min(rectRight, width); ++col) {
      const int index = row * width + col;
      // The threshold looks at the first raw image only and comes first, since building a curve
      // reads each image of the range.
      if (first->GetPixelAt(index) < minValue)
        continue;
      // Seven slots, one for each feature code from fPeak to fChiSq.
      auto candidate = std::make_unique<ClusterAIFattrib>(7);
      candidate->PixelX = col;
      candidate->PixelY = row;
      // A rejected candidate is freed at the end of the iteration; only accepted ones move into
      // the list.
      if (getCurveFeatures(*candidate))
        candidates->push_back(std::move(candidate));
    }
}

// Reads the pixel's concentration curve into Samples, computes the features from it and answers
// whether the pixel may stay a candidate. Areas and moments use a time step of one image, not
// seconds.
bool TAIFClusterUnit::getCurveFeatures(ClusterAIFattrib &candidate) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const int index = candidate.PixelY * width + candidate.PixelX;
  const int last = std::min(lastIndex, concImages->Count() - 1);
  double area = 0, moment = 0, tail = 0;
  float peak = 0.0f;
  int peakIndex = firstIndex;
  for (int t = firstIndex; t <= last; ++t) {
    nImage *image = concImages->getItem(t);
    float value = static_cast<float>(image->GetPixelAt(index));
    if (smooth) {
      float mean = 0.0f;
      value = MathUtils::FastSmooth(image->pixels.get(), static_cast<unsigned>(index),
                                    static_cast<unsigned>(image->pixelCount), image->width, &mean);
    }
    value *= image->pixelScale;
    candidate.Samples.push_back(std::make_unique<float>(value));
    // Trapezoidal weights: the two end images count half.
    const double w = (t == firstIndex || t == last) ? 0.5 : 1.0;
    area += w * value;
    moment += (t - firstIndex) * w * value;
    // The peak starts at 0 and the test is strict, so a curve that is never positive keeps peak 0
    // at firstIndex, and of equal maxima the earliest wins.
    if (value > peak) {
      peak = value;
      peakIndex = t;
    }
    // Collects the last five images: with last = 39, these are 35 to 39.
    if (t > last - 5)
      tail += value;
  }
  const double tailMean = tail / 5.0;
  bool usable = moment > 0 && area > 0 && tailMean >= 0;
  float *f = candidate.Features.get();
  // Stays in place when the pixel is already unusable and no arrival time is computed.
  f[fTd] = 1.0f;
  if (isAIF) {
    // peakIndex and peakLimit are both image indexes of the series. A limit of 0 or less switches
    // the test off.
    if (peakLimit > 0 && peakIndex > peakLimit)
      usable = false;
    // An arterial curve must fall again after its peak: with a peak of 80, a tail mean of 45
    // exceeds 40 and the pixel is dropped here, before the costly fit. The return at the end
    // applies the same test to the venous search.
    if (tailMean > 0.5 * peak)
      return false;
  }
  const int n = static_cast<int>(candidate.Samples.size());
  // The MathUtils routines count from 1, so element 0 is padding.
  std::vector<float> curve(n + 1, 0.0f);
  for (int i = 0; i < n; ++i)
    curve[i + 1] = *candidate.Samples[i];
  if (usable && n > 0) {
    f[fTd] = static_cast<float>(MathUtils::BAT(curve.data(), n, 1));
    if (p.FPfit_type == 2) {
      // The fit works on its own copy, which leaves curve as it was. Times are plain image steps
      // 0, 1, 2 and so on.
      std::vector<float> t(n + 1), copy(curve);
      for (int i = 1; i <= n; ++i)
        t[i] = static_cast<float>(i - 1);
      float chisq = 0, params[5] = {}, fitArea = 0, t0 = 0;
      try {
        usable = MathUtils::GammaFit(copy.data(), t.data(), n, 1.0f, &chisq, params, &fitArea, &t0, false,
                                     p.fDoTempSmooth);
      } catch (...) {
        // A fit that throws costs only this pixel; the search goes on.
        usable = false;
      }
      f[fChiSq] = chisq;
    }
  }
  // Computed only when spikes are excluded, because only eliminateSpikyPixels sorts by it.
  if (n > 0 && p.exclSpikes)
    f[fRoughness] = getAIFRoughness(candidate);
  // Turns the moment into the curve's centre of gravity, counted in images from firstIndex:
  // samples 0, 4, 4, 0 have area 8 and moment 12, giving 1.5. fTTP, in contrast, is an index into
  // the whole series.
  if (area > 0)
    moment /= area;
  f[fPeak] = std::max(peak, 0.0f);
  f[fTTP] = static_cast<float>(peakIndex);
  f[fFM_AUC] = static_cast<float>(moment);
  f[fAUC] = static_cast<float>(area);
  return usable && tailMean <= 0.5 * peak;
}

// Frees all candidates after the first count ones, so the list must already be sorted with the
// best in front.
void TAIFClusterUnit::KeepFirst(size_t count) {
  if (candidates->size() > count)
    candidates->erase(candidates->begin() + static_cast<long>(count), candidates->end());
}

void TAIFClusterUnit::CheckCount() {
  if (static_cast<int>(candidates->size()) < clusterCount * targetCount) {
    if (!silent)
      showGeneralMessage(itWarning, dtOK, "Warning", kTooFew);
    ok = false;
  }
}

// Sorts by roughness and keeps the smoothest three quarters, then does the same by fit error if a
// gamma curve was fitted. Without that fit fChiSq is not filled in, hence the condition.
void TAIFClusterUnit::eliminateSpikyPixels() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  if (!p.exclSpikes)
    return;
  const size_t minKeep = static_cast<size_t>(std::max(0, clusterCount * targetCount));
  auto prune = [&](auto compare) {
    std::stable_sort(candidates->begin(), candidates->end(), compare);
    const size_t count = candidates->size();
    // Rounds to the nearest count and then respects the minimum: 100 candidates become 75 and then
    // 56, but with a minimum of 60 they stop at 60.
    size_t keep = static_cast<size_t>(std::floor(count * 0.75 + 0.5));
    if (keep < minKeep)
      keep = std::min(minKeep, count);
    KeepFirst(keep);
  };
  prune(CompareRoughness);
  if (p.FPfit_type == 2)
    prune(CompareChiSq);
  CheckCount();
}

// Drops the 90 percent with the smallest area, but only if enough remain. With 4 clusters and a
// target of 10, 1000 candidates shrink to 100, while 300 would leave 30, fewer than 40, and are
// all kept.
void TAIFClusterUnit::eliminateLowAUCPixels() {
  std::stable_sort(candidates->begin(), candidates->end(), CompareAUC);
  const long count = static_cast<long>(candidates->size());
  const long drop = static_cast<long>(std::floor(count * 0.9 + 0.5));
  if (count - drop >= static_cast<long>(clusterCount) * targetCount)
    candidates->erase(candidates->begin(), candidates->begin() + drop);
  CheckCount();
}

// column is a position in the current features list, not a feature code.
float TAIFClusterUnit::Feature(size_t candidate, int column) const {
  return Value((*candidates)[candidate], features[column]);
}

// Starts the centroids on random active candidates, alternates between assigning members and
// averaging them, then keeps only the cluster that suits criterion best. active needs one entry
// per candidate; its entries outside the chosen cluster are cleared.
float TAIFClusterUnit::getKMeansCluster(std::vector<char> &active, int &count) {
  const int n = static_cast<int>(candidates->size());
  const int k = clusterCount;
  const int nf = static_cast<int>(features.size());
  count = 0;
  // With nothing active, the random draw below could not find a starting member.
  if (std::none_of(active.begin(), active.end(), [](char a) { return a != 0; })) {
    return 0.0f;
  }
  std::vector<double> centroids(static_cast<size_t>(k) * nf);
  for (int i = 0; i < k; ++i) {
    int index = random.Index(n);
    // Redraws until an active candidate turns up. The limit ends the loop when actives are very
    // rare, and then the first active one is taken. Two centroids may start on the same candidate.
    for (int tries = 0; !active[index] && tries < 1000000; ++tries)
      index = random.Index(n);
    if (!active[index])
      index = static_cast<int>(std::find(active.begin(), active.end(), 1) - active.begin());
    for (int f = 0; f < nf; ++f)
      centroids[i * nf + f] = Feature(index, f);
  }
  std::vector<int> cluster(n, 0);
  std::vector<double> prob(static_cast<size_t>(n) * k, 0.0);
  std::vector<double> d(k);
  for (int pass = 0; pass < 101; ++pass) {
    bool changed = false;
    for (int c = 0; c < n; ++c) {
      if (!active[c])
        continue;
      double sum = 0.0;
      for (int j = 0; j < k; ++j) {
        double s = 0.0;
        for (int f = 0; f < nf; ++f) {
          const double cj = centroids[j * nf + f];
          // Distances are relative to the centroid, so features of different size weigh alike: a
          // value of 50 against a centroid of 40 adds 0.25 squared. A centroid that is not
          // positive counts as distance 1 instead of being divided by.
          const double r = cj > 0 ? (Feature(c, f) - cj) / cj : 1.0;
          s += r * r;
        }
        // Distance becomes a membership weight, normalised below: distances 0 and 1 give 1 and
        // 0.368, hence probabilities of about 0.73 and 0.27.
        d[j] = std::exp(-std::sqrt(s));
        sum += d[j];
      }
      int best = -1;
      double bestP = 0.0;
      for (int j = 0; j < k; ++j) {
        prob[c * k + j] = sum > 0 ? d[j] / sum : 0.0;
        if (prob[c * k + j] > bestP) {
          bestP = prob[c * k + j];
          best = j;
        }
      }
      // If no probability is above 0, the candidate stays in its earlier cluster.
      if (best >= 0 && best != cluster[c]) {
        cluster[c] = best;
        changed = true;
      }
    }
    std::vector<double> sums(static_cast<size_t>(k) * nf, 0.0);
    std::vector<int> sizes(k, 0);
    for (int c = 0; c < n; ++c)
      if (active[c]) {
        ++sizes[cluster[c]];
        for (int f = 0; f < nf; ++f)
          sums[cluster[c] * nf + f] += Feature(c, f);
      }
    // A cluster without members, or with a mean of 0, keeps its old centroid.
    for (int j = 0; j < k; ++j)
      if (sizes[j] > 0)
        for (int f = 0; f < nf; ++f) {
          const double mean = sums[j * nf + f] / sizes[j];
          if (mean != 0)
            centroids[j * nf + f] = mean;
        }
    // All candidates begin in cluster 0, so an unchanged first pass proves nothing and a second
    // one is always made.
    if (!changed && pass > 0)
      break;
  }
  // The criterion's feature column: the last position holding its code.
  static const int kCriterionFeature[6] = {fAUC, fFM_AUC, fFM_AUC, fPeak, fTd, fTd};
  // Criteria 1 and 4 look for the lowest centroid, the others for the highest.
  const bool wantMax = criterion == 0 || criterion == 2 || criterion == 3 || criterion == 5;
  int column = 0;
  for (int f = 0; f < nf; ++f)
    if (features[f] == kCriterionFeature[criterion])
      column = f;
  std::vector<int> sizes(k, 0);
  for (int c = 0; c < n; ++c)
    if (active[c])
      ++sizes[cluster[c]];
  int chosen = 0;
  double bestValue = 1000000.0;
  bool any = false;
  for (int j = 0; j < k; ++j) {
    const double v = centroids[j * nf + column];
    // An empty cluster or a zero centroid cannot win; without this test a zero would take every
    // search for the lowest value.
    if (sizes[j] == 0 || v == 0)
      continue;
    if (wantMax ? (!any || v > bestValue) : v < bestValue) {
      bestValue = v;
      chosen = j;
      any = true;
    }
  }
  double quality = 0.0;
  for (int c = 0; c < n; ++c) {
    if (!active[c])
      continue;
    if (cluster[c] != chosen) {
      active[c] = 0;
    } else {
      ++count;
      // Uses the probabilities of the last pass; their mean tells kMeansCluster how clear-cut this
      // run was.
      quality += prob[c * k + chosen];
    }
  }
  return count > 0 ? static_cast<float>(quality / count) : 0.0f;
}

int TAIFClusterUnit::kMeansCluster(std::vector<char> &active) {
  std::vector<char> best, last;
  float bestQuality = 0.0f;
  int bestCount = 0, lastCount = 0;
  for (int run = 0; run < kmeansRuns; ++run) {
    // Each run starts from the same active set but with new random centroids. It competes only if
    // its cluster holds at least targetCount members.
    std::vector<char> trial(active);
    int count = 0;
    const float quality = getKMeansCluster(trial, count);
    if (quality > bestQuality && count >= targetCount) {
      bestQuality = quality;
      best = trial;
      bestCount = count;
    }
    last = std::move(trial);
    lastCount = count;
  }
  // If no run qualified, the last one is passed on, so the caller must check the returned count
  // against the target.
  if (best.empty()) {
    active = last;
    return lastCount;
  }
  active = best;
  return bestCount;
}

// Rebuilds the list in its old order and swaps it into the caller's vector; the candidates left
// behind are freed with kept. active must match the list entry for entry.
void TAIFClusterUnit::RemoveInactive(const std::vector<char> &active) {
  ClusterCandidates kept;
  for (size_t i = 0; i < candidates->size(); ++i)
    if (active[i])
      kept.push_back(std::move((*candidates)[i]));
  candidates->swap(kept);
}

// Narrows the candidates first by area, then by arrival time if images are close enough together,
// and finally by the features for the kind of search. The survivors are sorted by the matching
// measure and cut to the target count.
void TAIFClusterUnit::getAIF() {
  if (!ok || candidates->empty())
    return;
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::vector<char> active(candidates->size(), 1);
  init_AUC_feature();
  criterion = 0;
  kMeansCluster(active);
  // Remembers the survivors of the area stage, before the arrival stage, as the starting point for
  // retries.
  const std::vector<char> base(active);
  if (p.fDelT < 2.0f) {
    init_Td_feature();
    // Arteries are sought in the earliest cluster, veins in the latest.
    criterion = isAIF ? 4 : 5;
    kMeansCluster(active);
  }
  const int rank = p.AIFRankCriterion;
  if (isAIF) {
    init_AIF_features();
    // Rank 2 goes for the highest peak, rank 1 for the largest area, and other values for the
    // earliest first moment. The sort at the end follows the same rule.
    criterion = rank == 2 ? 3 : rank == 1 ? 0 : 1;
  } else {
    init_VOF_features();
    criterion = vofByFirstMoment ? 2 : 0;
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    int members = kMeansCluster(active);
    // A cluster that is still large is split once more: with 6 clusters and a target of 10, 75
    // members are clustered again and 60 are not.
    if (members > clusterCount * targetCount)
      members = kMeansCluster(active);
    if (members >= targetCount)
      break;
    // Too few members: the next attempt starts from the wider area-stage set. After 20 failures
    // that set itself goes on to the sort.
    active = base;
  }
  // Must wait until clustering is over, since the active flags refer to positions in the list.
  RemoveInactive(active);
  if (candidates->empty())
    return;
  const size_t keep = std::min(static_cast<size_t>(std::max(targetCount, 0)), candidates->size());
  auto descending = [](auto compare) {
    return [compare](const std::unique_ptr<ClusterAIFattrib> &a, const std::unique_ptr<ClusterAIFattrib> &b) {
      // Swapping the arguments reverses the order and still treats equal values as equal, which
      // negating the result would not.
      return compare(b, a);
    };
  };
  if (isAIF) {
    if (rank == 2)
      std::stable_sort(candidates->begin(), candidates->end(), descending(CompareCmax));
    else if (rank == 1)
      std::stable_sort(candidates->begin(), candidates->end(), descending(CompareAUC));
    else
      std::stable_sort(candidates->begin(), candidates->end(), CompareFM_AUC);
  } else {
    std::stable_sort(candidates->begin(), candidates->end(),
                     descending(vofByFirstMoment ? CompareFM_AUC : CompareAUC));
  }
  KeepFirst(keep);
}
