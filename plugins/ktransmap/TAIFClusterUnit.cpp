/*
 * Finds the pixels whose time curves serve as the input function, by clustering candidates in two
 * stages. initiateParam fills the caller's list with pixels that pass the noise and curve checks;
 * getAIF must follow it and narrows that list in place. The first stage clusters on area alone,
 * the second clusters the survivors on the features enabled in the settings, with restarts scored
 * by mean membership. The selection travels between the stages as a byte mask indexed by list
 * position, while Allocate rebuilds the working arrays for each stage. If the roughness filter is
 * left with too few candidates, the search becomes invalid and getAIF does nothing.
 */
#include "plugins/ktransmap/TAIFClusterUnit.h"

#include "parameters/PermeabilityAttrib.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

int CompareBy(const ClusterAIFattrib *a, const ClusterAIFattrib *b, int k) {
  const float x = a->Features[k], y = b->Features[k];
  return x < y ? -1 : (x > y ? 1 : 0);
}

void SortBy(ClusterAIFList &list, int k) {
  std::stable_sort(list.begin(), list.end(),
                   [k](const auto &a, const auto &b) { return CompareBy(a.get(), b.get(), k) < 0; });
}

const char *const kTooFew =
    "Not enough pixels with possible AIF characteristics detected in region.\nAIF cannot be "
    "determied.\nTry expanding the AIF search region or reduce number of target AIF pixels.";

// Beyond this relative distance exp(-d) is 0 in double precision: every
// membership then is 0 and the candidate keeps its cluster.
constexpr double kNoMembership = 745.2;

} // namespace

int CompareCmax(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 0); }
int CompareTTP(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 1); }
int CompareFM_AUC(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 2); }
int CompareAUC(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 3); }
int CompareRoughness(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 4); }
int CompareTd(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 5); }
int CompareChiSq(const ClusterAIFattrib *a, const ClusterAIFattrib *b) { return CompareBy(a, b, 6); }

// Returns a reference to one static function object, so assigning to it changes the clock for
// later runs of any unit in the process. A fixed time makes the centroid draws repeatable.
std::function<std::time_t()> &TAIFClusterUnit::Clock() {
  static std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  return clock;
}

// Keeps the caller's list by pointer without owning it, so the list must outlive the search.
TAIFClusterUnit::TAIFClusterUnit(ClusterAIFList *out, bool arterialCriteria)
    : list(out), arterial(arterialCriteria) {
  nIterations = PermeabilityAttrib::GetInstance()->AutoAIFIterations;
}

TAIFClusterUnit::~TAIFClusterUnit() { cleanUp(); }

void TAIFClusterUnit::initiateParam(ImageList *rawImages, ImageList *convImages, TRect r, short noiseLevel,
                                    int targetCount, bool smoothing, int firstPoint, int lastPoint,
                                    int meanCurvePeak) {
  raw = rawImages;
  conv = convImages;
  rect = r;
  noise = noiseLevel;
  target = targetCount;
  smooth = smoothing;
  first = firstPoint;
  last = lastPoint;
  meanPeak = meanCurvePeak;
  if (raw && raw->Count() > 0) {
    width = raw->First()->width;
    height = raw->First()->height;
  }
  // The order matters: the roughness filter reads the Samples stored by generateFeatureList. On a
  // fresh unit nClusters is still 5 here, because the init_ methods run later.
  generateFeatureList();
  eliminateNonAIFPixels();
}

// Adds nothing when a series is missing or the converted one does not reach time point last. The
// rectangle is clipped to the image, with right and bottom exclusive.
void TAIFClusterUnit::generateFeatureList() {
  if (!raw || raw->Count() == 0 || !conv || last < first || conv->Count() <= last)
    return;
  const nImage *base = raw->First();
  const int right = std::min(rect.right, width), bottom = std::min(rect.bottom, height);
  for (int row = std::max(rect.top, 0); row < bottom; ++row)
    for (int col = std::max(rect.left, 0); col < right; ++col) {
      if (base->pixels[static_cast<size_t>(row) * width + col] < noise)
        continue;
      auto a = std::make_unique<ClusterAIFattrib>(7);
      a->PixelX = col;
      a->PixelY = row;
      if (getCurveFeatures(a.get()))
        list->push_back(std::move(a));
    }
}

// Computes peak, time to peak, area and first moment in one walk along the curve. Samples 1, 2, 4,
// 2, 1 give an area of 9 and a moment sum of 18, hence a first moment of 2. That moment counts
// from first, whereas the time to peak is an absolute time point.
bool TAIFClusterUnit::getCurveFeatures(ClusterAIFattrib *a) {
  const int n = last - first + 1;
  const unsigned index = static_cast<unsigned>(width * a->PixelY + a->PixelX);
  std::vector<float> v(static_cast<size_t>(n) + 1, 0.0f);
  a->Samples.reserve(static_cast<size_t>(n));
  bool accepted = true;
  float peak = 0, ttp = 0, area = 0, moment = 0, tail = 0;
  for (int k = 0; k < n; ++k) {
    const int t = first + k;
    nImage *im = conv->getItem(t);
    float pixel = im->pixels[index];
    if (smooth) {
      float mean = 0;
      MathUtils::FastSmooth(im->pixels.get(), index, static_cast<unsigned>(im->pixelCount), im->width, &mean);
      pixel = mean;
    }
    const float s = pixel * im->pixelScale;
    a->Samples.push_back(std::make_unique<float>(s));
    v[static_cast<size_t>(k) + 1] = s;
    // The first three points may be zero or negative; from the fourth on, a single such sample
    // rejects the pixel.
    if (t > first + 2 && s <= 0)
      accepted = false;
    // Collects the points last - 4 ... last, whose mean must not be negative.
    if (t > last - 5)
      tail += s;
    // Trapezoidal weights: the two end points count half.
    const float w = (t == first || t == last) ? 0.5f : 1.0f;
    area += w * s;
    moment += w * s * static_cast<float>(k);
    // Tested before peak is raised, so the first of several equal maxima sets the time. As peak
    // starts at 0, a curve without positive samples leaves both at 0.
    if (s > peak)
      ttp = static_cast<float>(t);
    peak = std::max(peak, s);
  }
  // Negated as a whole, the test also rejects sums that are NaN, since comparisons with NaN are
  // false.
  if (!(moment > 0 && area > 0 && tail / 5 >= 0))
    accepted = false;
  if (area > 0)
    moment /= area;
  // An arterial curve must not peak later than the slice's mean curve; a meanPeak of 0 switches
  // the check off.
  if (meanPeak > 0 && arterial && ttp > static_cast<float>(meanPeak))
    accepted = false;
  float arrival = 1.0f;
  if (accepted && PermeabilityAttrib::GetInstance()->useTd)
    arrival = static_cast<float>(MathUtils::BAT(v.data(), n, 1));
  a->Features[0] = peak;
  a->Features[1] = ttp;
  a->Features[2] = moment;
  a->Features[3] = area;
  a->Features[5] = arrival;
  a->Features[6] = 0;
  return accepted;
}

// Sums the squares of the curve's Laplacian, so a jagged curve scores high and a straight one low.
// The Laplacian overwrites its input, so a copy is used to keep Samples intact.
void TAIFClusterUnit::getAIFRoughness(ClusterAIFattrib *a) {
  const int n = static_cast<int>(a->Samples.size());
  if (n == 0)
    return;
  std::vector<float> v(static_cast<size_t>(n) + 1, 0.0f);
  for (int k = 0; k < n; ++k)
    v[static_cast<size_t>(k) + 1] = *a->Samples[static_cast<size_t>(k)];
  MathUtils::Laplacian(v.data(), n);
  double sum = 0;
  for (int k = 1; k <= n; ++k)
    sum += static_cast<double>(v[static_cast<size_t>(k)]) * v[static_cast<size_t>(k)];
  a->Features[4] = static_cast<float>(sum);
}

// With 5 clusters and a target of 5 the minimum is 25: of 100 candidates 75 stay, of 30 the
// rounded 23 is raised to 25, and of 20 all stay but the search is marked invalid. Without
// exclSpikes neither the filter nor the minimum applies. The ascending sort puts the roughest
// last, where resize cuts them off.
void TAIFClusterUnit::eliminateNonAIFPixels() {
  const int minimum = nClusters * target;
  if (!PermeabilityAttrib::GetInstance()->exclSpikes)
    return;
  // Both searches drop the roughest quarter.
  for (auto &a : *list)
    if (!a->Samples.empty())
      getAIFRoughness(a.get());
  SortBy(*list, 4);
  const int count = static_cast<int>(list->size());
  int keep = static_cast<int>(std::floor(count * 0.75 + 0.5));
  if (keep < minimum)
    keep = std::min(minimum, count);
  list->resize(static_cast<size_t>(keep));
  if (static_cast<int>(list->size()) < minimum) {
    showGeneralMessage(itWarning, dtOK, "", kTooFew);
    valid = false;
  }
}

void TAIFClusterUnit::init_maxAUC_features() {
  features = {3};
  nClusters = 4;
}

// Uses three clusters per enabled feature, so arrival, time to peak and peak together give 9. With
// nothing enabled the peak alone is used, which keeps the list from being empty.
void TAIFClusterUnit::init_AIF_features() {
  const PermeabilityAttrib *s = PermeabilityAttrib::GetInstance();
  features.clear();
  if (s->useTd)
    features.push_back(5);
  if (s->useTTP)
    features.push_back(1);
  if (s->useFMAUC)
    features.push_back(2);
  if (s->useSmax)
    features.push_back(0);
  if (features.empty())
    features.push_back(0);
  nClusters = 3 * static_cast<int>(features.size());
}

void TAIFClusterUnit::init_VOF_features() {
  const PermeabilityAttrib *s = PermeabilityAttrib::GetInstance();
  features.clear();
  if (s->useVOFTd)
    features.push_back(5);
  if (s->useVOFTTP)
    features.push_back(1);
  if (s->useVOFSmax)
    features.push_back(0);
  if (features.empty())
    features.push_back(0);
  nClusters = 3 * static_cast<int>(features.size());
}

// An invalid search leaves allocated false, which makes getKMeansCluster return at once. Values
// are copied in list order, so the list must not be reordered until the mask has been applied to
// it.
void TAIFClusterUnit::Allocate() {
  if (!valid)
    return;
  cleanUp();
  nCand = static_cast<int>(list->size());
  nFeat = static_cast<int>(features.size());
  values.assign(static_cast<size_t>(nCand) * nFeat, 0.0f);
  for (int i = 0; i < nCand; ++i)
    for (int f = 0; f < nFeat; ++f)
      values[static_cast<size_t>(i) * nFeat + f] = (*list)[static_cast<size_t>(i)]->Features[features[f]];
  centres.assign(static_cast<size_t>(nClusters) * nFeat, 0.0);
  sums.assign(static_cast<size_t>(nClusters) * nFeat, 0.0);
  members.assign(static_cast<size_t>(nClusters), 0);
  cluster.resize(static_cast<size_t>(nCand), 0);
  selected.reserve(static_cast<size_t>(nCand));
  inverse.assign(static_cast<size_t>(nFeat) * ((nClusters + 3) / 4) * 4, 0.0f);
  lanes.assign(static_cast<size_t>((nClusters + 3) / 4) * 4, 0.0f);
  allocated = true;
}

void TAIFClusterUnit::cleanUp() {
  if (!allocated)
    return;
  values.clear();
  centres.clear();
  inverse.clear();
  sums.clear();
  members.clear();
  allocated = false;
}

namespace {

// Four clusters at a time.
typedef float Lanes __attribute__((vector_size(16)));

// The cluster of the smallest squared relative distance of a candidate:
// ((x - c) / c)^2 summed over the features, written as (x * (1 / c) - 1)^2
// with 1 / c taken as 0 for a centroid value <= 0, so that its term counts 1.
// inverse holds nFeat rows of `blocks` lane groups; acc receives the sums.
template <int F, int B = 0>
int Nearest(const float *x, int nFeatRun, int blocksRun, const Lanes *start, const Lanes *inverse,
            Lanes *acc) {
  const int nFeat = F > 0 ? F : nFeatRun;
  const int blocks = B > 0 ? B : blocksRun;
  const Lanes one = {1, 1, 1, 1};
  for (int b = 0; b < blocks; ++b)
    acc[b] = start[b];
  // Distances are relative to the centre: a value of 6 scores (6/4 - 1)^2 = 0.25 against centre 4
  // and (6/10 - 1)^2 = 0.16 against centre 10, so it joins 10 although 4 is closer in absolute
  // terms.
  for (int f = 0; f < nFeat; ++f) {
    const Lanes xf = {x[f], x[f], x[f], x[f]};
    const Lanes *ic = inverse + static_cast<size_t>(f) * blocks;
    for (int b = 0; b < blocks; ++b) {
      const Lanes r = xf * ic[b] - one;
      acc[b] += r * r;
    }
  }
  // exp(-sqrt(s)) is largest where s is smallest: the first smallest wins.
  // The minimum across the lanes first, then its first cluster.
  Lanes m = acc[0];
  for (int b = 1; b < blocks; ++b)
    m = acc[b] < m ? acc[b] : m;
  const float smallest = std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
  const float *d = reinterpret_cast<const float *>(acc);
  int best = 0;
  // smallest is a copy of one of the lanes, so the exact comparison finds it; equal distances go
  // to the lowest cluster number.
  while (d[best] != smallest)
    ++best;
  return best;
}

// Runs one assignment pass over the candidates in the mask. The centres stay fixed meanwhile, so
// the order of candidates has no influence. limit is compared with a squared distance and must be
// squared too.
template <int F, int B = 0>
bool Passes(int nCand, int nFeat, int blocks, const float *values, const Lanes *start, const Lanes *inverse,
            const uint8_t *mask, int *cluster, bool reassign, float limit, Lanes *acc) {
  bool moved = false;
  for (int i = 0; i < nCand; ++i) {
    if (!mask[i])
      continue;
    const int best =
        Nearest<F, B>(values + static_cast<size_t>(i) * nFeat, nFeat, blocks, start, inverse, acc);
    if (reassign && reinterpret_cast<const float *>(acc)[best] < limit && best != cluster[i]) {
      cluster[i] = best;
      moved = true;
    }
  }
  return moved;
}

} // namespace

// Must run after the centres change and before Nearest reads them. Each feature row spans whole
// groups of four: 9 clusters take 12 entries, so feature 1 of cluster 5 lies at index 17.
void TAIFClusterUnit::updateInverse() {
  const int blocks = (nClusters + 3) / 4;
  inverse.assign(static_cast<size_t>(nFeat) * blocks * 4, 0.0f);
  // The lanes past the last cluster never win.
  start.assign(static_cast<size_t>(blocks) * 4, 0.0f);
  // Half the float maximum leaves room for adding the feature terms without overflow and lies far
  // above the reassignment limit.
  for (size_t j = static_cast<size_t>(nClusters); j < start.size(); ++j)
    start[j] = std::numeric_limits<float>::max() / 2;
  for (int j = 0; j < nClusters; ++j)
    for (int f = 0; f < nFeat; ++f) {
      const double c = centres[static_cast<size_t>(j) * nFeat + f];
      inverse[static_cast<size_t>(f) * blocks * 4 + j] = c > 0 ? static_cast<float>(1.0 / c) : 0.0f;
    }
}

// Needs current, which getKMeansCluster points at its mask. The special cases only fix the loop
// bounds at compile time; the general call at the end computes the same.
bool TAIFClusterUnit::getEuclDist(bool reassign) {
  updateInverse();
  const int blocks = (nClusters + 3) / 4;
  lanes.resize(static_cast<size_t>(blocks) * 4);
  const auto *ic = reinterpret_cast<const Lanes *>(inverse.data());
  const auto *st = reinterpret_cast<const Lanes *>(start.data());
  auto *acc = reinterpret_cast<Lanes *>(lanes.data());
  const float limit = static_cast<float>(kNoMembership * kNoMembership);
  const uint8_t *mask = current->data();
  // The search's stages: 1 feature in 4 clusters, then 3 clusters per feature.
  if (nFeat == 1 && blocks == 1)
    return Passes<1, 1>(nCand, nFeat, blocks, values.data(), st, ic, mask, cluster.data(), reassign, limit,
                        acc);
  if (nFeat == 2 && blocks == 2)
    return Passes<2, 2>(nCand, nFeat, blocks, values.data(), st, ic, mask, cluster.data(), reassign, limit,
                        acc);
  if (nFeat == 3 && blocks == 3)
    return Passes<3, 3>(nCand, nFeat, blocks, values.data(), st, ic, mask, cluster.data(), reassign, limit,
                        acc);
  if (nFeat == 4 && blocks == 3)
    return Passes<4, 3>(nCand, nFeat, blocks, values.data(), st, ic, mask, cluster.data(), reassign, limit,
                        acc);
  return Passes<0>(nCand, nFeat, blocks, values.data(), st, ic, mask, cluster.data(), reassign, limit, acc);
}

// Measures how clearly candidates belong to their clusters: distances 0.1 and 1.1 to two clusters
// give exp values 0.905 and 0.333, so a member of the first adds 0.905 / 1.238 = 0.73. The list
// must not be empty, because the sum is divided by its size.
float TAIFClusterUnit::membershipScore(const std::vector<int> &selected) {
  // The memberships of the last pass: its reciprocals are still in `inverse`.
  const int blocks = (nClusters + 3) / 4;
  lanes.resize(static_cast<size_t>(blocks) * 4);
  const auto *ic = reinterpret_cast<const Lanes *>(inverse.data());
  const auto *st = reinterpret_cast<const Lanes *>(start.data());
  auto *acc = reinterpret_cast<Lanes *>(lanes.data());
  double score = 0;
  for (int i : selected) {
    Nearest<0>(&values[static_cast<size_t>(i) * nFeat], nFeat, blocks, st, ic, acc);
    double total = 0;
    for (int j = 0; j < nClusters; ++j)
      total += std::exp(-std::sqrt(static_cast<double>(lanes[static_cast<size_t>(j)])));
    const double own = std::exp(
        -std::sqrt(static_cast<double>(lanes[static_cast<size_t>(cluster[static_cast<size_t>(i)])])));
    if (total > 0)
      score += own / total;
  }
  return static_cast<float>(score / static_cast<double>(selected.size()));
}

// A cluster without members keeps its previous centre, as does a single feature whose mean is
// exactly 0.
void TAIFClusterUnit::getClusterCentroids() {
  const std::vector<uint8_t> &mask = *current;
  std::fill(sums.begin(), sums.end(), 0.0);
  std::fill(members.begin(), members.end(), 0);
  for (int i = 0; i < nCand; ++i) {
    if (!mask[static_cast<size_t>(i)])
      continue;
    const int j = cluster[static_cast<size_t>(i)];
    ++members[static_cast<size_t>(j)];
    for (int f = 0; f < nFeat; ++f)
      sums[static_cast<size_t>(j) * nFeat + f] += values[static_cast<size_t>(i) * nFeat + f];
  }
  for (int j = 0; j < nClusters; ++j) {
    if (members[static_cast<size_t>(j)] == 0)
      continue;
    for (int f = 0; f < nFeat; ++f) {
      const double mean = sums[static_cast<size_t>(j) * nFeat + f] / members[static_cast<size_t>(j)];
      if (mean != 0)
        centres[static_cast<size_t>(j) * nFeat + f] = mean;
    }
  }
}

// Considers only clusters with members and a positive centre in the deciding column; the first
// wins a tie, and 0 is returned when none qualifies. If the wanted feature is not in use, the
// first feature decides.
int TAIFClusterUnit::chooseCluster() const {
  const int wanted = rule == LargestArea ? 3 : 0;
  int column = 0;
  for (int f = 0; f < nFeat; ++f)
    if (features[static_cast<size_t>(f)] == wanted)
      column = f;
  int chosen = -1;
  double best = 0;
  for (int j = 0; j < nClusters; ++j) {
    if (members[static_cast<size_t>(j)] < 1)
      continue;
    const double v = centres[static_cast<size_t>(j) * nFeat + column];
    if (v > 0 && (chosen < 0 || v > best)) {
      chosen = j;
      best = v;
    }
  }
  return chosen < 0 ? 0 : chosen;
}

// Narrows mask to the members of the chosen cluster. With nothing allocated or selected it returns
// 0 and leaves the mask alone.
float TAIFClusterUnit::getKMeansCluster(int *count, std::vector<uint8_t> &mask) {
  *count = 0;
  if (!allocated || nCand == 0)
    return 0;
  current = &mask;
  selected.clear();
  for (int i = 0; i < nCand; ++i)
    if (mask[static_cast<size_t>(i)])
      selected.push_back(i);
  // With no candidate selected there is nothing to seed the centroids from.
  if (selected.empty())
    return 0;
  random.seed(static_cast<uint32_t>(Clock()()));
  std::uniform_int_distribution<int> draw(0, nCand - 1);
  for (int j = 0; j < nClusters; ++j) {
    // Draws from all candidates until one in the mask comes up, so it relies on the check for an
    // empty selection above. Two clusters may start from the same candidate; the higher-numbered
    // one then loses the ties.
    int a = draw(random);
    while (!mask[static_cast<size_t>(a)])
      a = draw(random);
    for (int f = 0; f < nFeat; ++f)
      centres[static_cast<size_t>(j) * nFeat + f] = values[static_cast<size_t>(a) * nFeat + f];
  }
  // Stops at the first pass that moves no candidate, or after 101. The centroids are updated
  // before that test, so members and centres match the final assignment when chooseCluster reads
  // them.
  for (passes = 1; passes <= 101; ++passes) {
    const bool moved = getEuclDist(true);
    getClusterCentroids();
    if (!moved)
      break;
  }
  const int chosen = chooseCluster();
  // Memberships are read only here.
  const float score = membershipScore(selected);
  for (int i : selected) {
    if (cluster[static_cast<size_t>(i)] == chosen)
      ++*count;
    else
      mask[static_cast<size_t>(i)] = 0;
  }
  return score;
}

// Each restart begins from the same incoming mask, and the best score among trials keeping at
// least target candidates wins. If none does, the last trial is taken. *count belongs to the last
// restart, which need not be the one kept.
void TAIFClusterUnit::kMeansCluster(int *count, std::vector<uint8_t> &mask, int length) {
  float best = 0;
  std::vector<uint8_t> kept, trial;
  bool haveKept = false;
  *count = 0;
  for (int r = 0; r < nIterations; ++r) {
    trial.assign(mask.begin(), mask.begin() + length);
    int c = 0;
    const float score = getKMeansCluster(&c, trial);
    *count = c;
    if (score > best && c >= target) {
      kept = trial;
      best = score;
      haveKept = true;
    } else if (r == nIterations - 1 && !haveKept) {
      kept = trial;
      haveKept = true;
    }
  }
  if (haveKept)
    std::copy(kept.begin(), kept.end(), mask.begin());
}

// The mask refers to list positions, so this must run before getAIF sorts the list.
void TAIFClusterUnit::removeUnselected(const std::vector<uint8_t> &mask) {
  ClusterAIFList keep;
  for (size_t i = 0; i < list->size(); ++i)
    if (mask[i])
      keep.push_back(std::move((*list)[i]));
  *list = std::move(keep);
}

void TAIFClusterUnit::getAIF() {
  if (!valid)
    return;
  const int length = static_cast<int>(list->size());
  std::vector<uint8_t> mask(static_cast<size_t>(length), 1);
  init_maxAUC_features();
  rule = LargestArea;
  Allocate();
  int count = 0;
  getKMeansCluster(&count, mask);
  const std::vector<uint8_t> stage1 = mask;
  cleanUp();

  if (arterial) {
    init_AIF_features();
    rule = LargestPeak;
  } else {
    init_VOF_features();
    rule = LargestArea;
  }
  Allocate();
  // A selection above target times nClusters, such as more than 45 for a target of 5 and 9
  // clusters, is clustered once more. If fewer than target remain, the next attempt starts again
  // from the first stage's mask; the twentieth keeps what it has.
  for (int attempt = 0; attempt < 20; ++attempt) {
    kMeansCluster(&count, mask, length);
    if (count > target * nClusters)
      getKMeansCluster(&count, mask);
    if (count >= target)
      break;
    if (attempt < 19)
      mask = stage1;
  }
  removeUnselected(mask);
  cleanUp();

  const int n = static_cast<int>(list->size());
  if (arterial) {
    // Sorted by ascending peak, so erasing from the front keeps the highest: of 12 candidates with
    // a target of 5 the first 7 go.
    SortBy(*list, 0);
    if (n > target)
      list->erase(list->begin(), list->begin() + (n - target));
  } else {
    // Sorted by ascending first moment, so cutting the end keeps the smallest moments.
    SortBy(*list, 2);
    if (n > target)
      list->resize(static_cast<size_t>(target));
  }
}
