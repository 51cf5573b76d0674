/*
 * Turns voxel values into 256 levels and derives thresholds from them. The constructors copy the
 * values and mark the region; level_growing then fills the levels, the histogram and a map from
 * each non-empty level to its rank. The first-order search reads the histogram, while the
 * second-order search counts pairs of neighbouring ranks in the co-occurrence matrix and scores
 * its four quadrants. Both searches run level_growing themselves if it has not run. Fine tuning
 * and calc_entropy work on that matrix, so they have an effect only after the second-order search.
 */
#include "pixstore/TThresholder.h"

#include "pixstore/TPixelVol.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr double kEps = 1e-15;

// The voxel value truncated to an integer and then to 16 bits.
int16_t Truncate16(float v) {
  // A cast of NaN or of a float beyond the int range is undefined, so those cases are settled
  // before it. The upper constant rounds to 2 to the power 31 as a float, hence the >= test.
  int i;
  if (!(v == v))
    i = 0;
  else if (v >= 2147483647.0f)
    i = INT_MAX;
  else if (v <= -2147483648.0f)
    i = INT_MIN;
  else
    i = static_cast<int>(v);
  return static_cast<int16_t>(i);
}

} // namespace

TThresholder::TThresholder(TPixelVol *vol) : volume(vol) {
  Setup(vol);
  const float *v = vol->getPxPtr();
  for (int i = 0; i < count; ++i) {
    const int16_t s = Truncate16(v[i]);
    // The test uses the truncated value, so a voxel of 0.7 becomes 0 and stays outside the region.
    if (s > 0) {
      region[i] = 1;
      intensities[i] = s;
    }
  }
}

TThresholder::TThresholder(TPixelVol *vol, bool *mask) : volume(vol) {
  Setup(vol);
  const float *v = vol->getPxPtr();
  for (int i = 0; i < count; ++i)
    if (mask[i]) {
      // The mask alone decides here and must have one entry per voxel. A masked voxel may
      // therefore have intensity 0 or below, which the other constructor excludes.
      region[i] = 1;
      intensities[i] = Truncate16(v[i]);
    }
}

TThresholder::~TThresholder() = default;

void TThresholder::Setup(TPixelVol *vol) {
  xdim = vol->xDim();
  ydim = vol->yDim();
  zdim = vol->zDim();
  slice = vol->sliceSize();
  count = vol->volSize();
  // Size() reads count, so the dimensions are set first. make_unique zeroes the arrays, which is
  // why voxels outside the region have level 0.
  levels = std::make_unique<unsigned char[]>(Size());
  intensities = std::make_unique<int16_t[]>(Size());
  region = std::make_unique<unsigned char[]>(Size());
  minIntensity = 0;
  // The maximum comes from the volume's maxValue field, not from a scan, so the creator must have
  // set it. Raising it to at least 1 keeps the range in level_growing above zero.
  maxIntensity = Truncate16(vol->maxValue);
  if (maxIntensity <= 0)
    maxIntensity = 1;
  nLevels = 256;
  initiate_neighbours();
}

void TThresholder::initiate_neighbours() {
  const int w = xdim, s = slice;
  // The table holds all 26 offsets, but the loops here use the first six, the face neighbours.
  LinearNeighbourOffsets(w, s, neighbours);
  neighbourCount = 6;
}

int *TThresholder::intensity_levels() { return level_growing(); }

int *TThresholder::level_growing() {
  nLevels = 256;
  const double range = static_cast<double>(maxIntensity) - minIntensity;
  // Ranges up to 255 keep one level per intensity; wider ones are compressed. With a maximum of
  // 1000 the scale is 0.25599, so 500 gives 128.495 and level 128, while 1000 gives 256.49 and is
  // clamped to 255.
  const double scale = std::min(1.0, 255.99 / range);
  histogram = std::make_unique<int[]>(static_cast<size_t>(nLevels));
  levelIndexMap = std::make_unique<int[]>(static_cast<size_t>(nLevels));
  int counted = 0;
  for (int i = 0; i < count; ++i) {
    // Zero intensities are neither counted nor given a new level, even inside a mask.
    const int v = intensities[i];
    if (v == 0)
      continue;
    // The top half level (and values beyond the maximum) keep the top level.
    double l = std::floor((v - minIntensity) * scale + 0.5);
    l = std::clamp(l, 0.0, 255.0);
    levels[i] = static_cast<unsigned char>(l);
    ++histogram[levels[i]];
    ++counted;
  }
  // At least 1, so that the histogram can be divided by it when nothing was counted.
  countedVoxels = counted > 0 ? counted : 1;
  int rank = 0;
  // If only levels 0, 40 and 90 are filled, they get ranks 0, 1 and 2. Empty levels also map to 0,
  // so the histogram is needed to tell them from the first rank.
  for (int k = 0; k < nLevels; ++k)
    levelIndexMap[k] = histogram[k] != 0 ? rank++ : 0;
  return levelIndexMap.get();
}

TThresholder::Split TThresholder::SplitAt(const double *p, int t) const {
  // Starting from zeros lets an empty class keep zero moments. H0 and H1 are sums of p ln(p/P),
  // not yet divided by P. With p = 0.25 at levels 0 and 2, 0.5 at level 10 and t = 5, P0 is 0.5,
  // mu0 is 1 and var0 is 1.
  Split s{};
  for (int k = 0; k <= t; ++k)
    s.P0 += p[k];
  s.P1 = 1.0 - s.P0;
  if (s.P0 >= kEps) {
    for (int k = 0; k <= t; ++k)
      s.mu0 += k * p[k];
    s.mu0 /= s.P0;
    for (int k = 0; k <= t; ++k) {
      s.var0 += (k - s.mu0) * (k - s.mu0) * p[k];
      if (p[k] >= kEps)
        s.H0 += p[k] * std::log(p[k] / s.P0);
    }
    s.var0 /= s.P0;
  }
  if (s.P1 >= kEps) {
    for (int k = t + 1; k < nLevels; ++k)
      s.mu1 += k * p[k];
    s.mu1 /= s.P1;
    for (int k = t + 1; k < nLevels; ++k) {
      s.var1 += (k - s.mu1) * (k - s.mu1) * p[k];
      if (p[k] >= kEps)
        s.H1 += p[k] * std::log(p[k] / s.P1);
    }
    s.var1 /= s.P1;
  }
  return s;
}

void TThresholder::find_1st_order_thresholds() {
  if (!histogram)
    level_growing();
  std::vector<double> p(static_cast<size_t>(nLevels));
  for (int k = 0; k < nLevels; ++k)
    p[k] = static_cast<double>(histogram[k]) / countedVoxels;
  double bestVar = -DBL_MAX, bestEnt = -DBL_MAX, bestErr = -DBL_MAX;
  varianceThreshold = entropyThreshold = errorThreshold = 0;
  for (int t = 0; t < nLevels; ++t) {
    const Split s = SplitAt(p.data(), t);
    // The weighted variance within the classes is negated so that all three criteria are
    // maximised. The strict comparison keeps the lowest t on a tie.
    const double var = -(s.P0 * s.var0 + s.P1 * s.var1);
    if (var > bestVar) {
      bestVar = var;
      varianceThreshold = t;
    }
    // The entropies divide by both class weights and the error criterion takes logarithms of both
    // variances, so splits that lack them are skipped. A threshold stays 0 if no split qualifies.
    if (s.P0 < kEps || s.P1 < kEps)
      continue;
    const double ent = -(s.H0 / s.P0 + s.H1 / s.P1);
    if (ent > bestEnt) {
      bestEnt = ent;
      entropyThreshold = t;
    }
    if (s.var0 < kEps || s.var1 < kEps)
      continue;
    const double err = s.P0 * std::log(s.P0) + s.P1 * std::log(s.P1) -
                       0.5 * (s.P0 * std::log(s.var0) + s.P1 * std::log(s.var1));
    if (err > bestErr) {
      bestErr = err;
      errorThreshold = t;
    }
  }
}

namespace {

// Sums of one quadrant of the co-occurrence matrix: total and entropy.
struct Quadrant {
  double P = 0.0, H = 0.0;
};

// Rows [r0, r1), columns [c0, c1).
Quadrant QuadrantOf(double **T, int r0, int r1, int c0, int c1) {
  Quadrant q;
  for (int i = r0; i < r1; ++i)
    for (int j = c0; j < c1; ++j)
      q.P += T[i][j];
  if (q.P < kEps)
    return q;
  for (int i = r0; i < r1; ++i)
    for (int j = c0; j < c1; ++j)
      if (T[i][j] >= kEps) {
        // Entries are scaled by the quadrant's own total, so H is its entropy alone: two equal
        // cells give ln 2, about 0.69, whatever their size.
        const double r = T[i][j] / q.P;
        q.H -= r * std::log(r);
      }
  return q;
}

// Sum of (T/N) ln(T/N) over entries with T/N >= eps.
double RelativeSum(double **T, int r0, int r1, int c0, int c1, double N) {
  double s = 0.0;
  for (int i = r0; i < r1; ++i)
    for (int j = c0; j < c1; ++j) {
      const double r = T[i][j] / N;
      if (r >= kEps)
        s += r * std::log(r);
    }
  return s;
}

} // namespace

void TThresholder::find_2nd_order_thresholds() {
  if (!levelIndexMap)
    level_growing();
  const int L = nLevels;
  cooccurrence.allocate(0, L - 1, 0, L - 1); // zeros
  double **T = cooccurrence.get();
  for (int k = 0; k < count; ++k) {
    if (!region[k])
      continue;
    const int a = levelIndexMap[levels[k]];
    for (int j = 0; j < 6; ++j) {
      const long long n = static_cast<long long>(k) + neighbours[j];
      // Each pair is met from both ends, so the matrix is symmetric, and two neighbours of equal
      // rank add 2 to one diagonal cell.
      if (Inside(n) && region[n])
        T[a][levelIndexMap[levels[n]]] += 1.0;
    }
  }
  double total = 0.0;
  for (int i = 0; i < L; ++i)
    for (int j = 0; j < L; ++j)
      total += T[i][j];
  cooccurrenceTotal = total != 0.0 ? total : 1.0;
  for (int i = 0; i < L; ++i)
    for (int j = 0; j < L; ++j)
      T[i][j] /= cooccurrenceTotal;
  // Ranks beyond the last non-empty level hold only zeros.
  int R = 0;
  for (int k = 0; k < L; ++k)
    if (histogram[k] != 0)
      ++R;
  const int E = std::max(R, 1);

  double bestLocal = -DBL_MAX, bestJoint = -DBL_MAX, bestGlobal = -DBL_MAX;
  double minGlobalRel = DBL_MAX, minLocalRel = DBL_MAX, minJointRel = DBL_MAX;
  // The value -1 means no split was accepted; globalRelativeEntropyThreshold keeps it when no t
  // fills all four quadrants.
  localEntropyThreshold = jointEntropyThreshold = globalEntropyThreshold = -1;
  globalRelativeEntropyThreshold = localRelativeEntropyThreshold = jointRelativeEntropyThreshold = -1;
  // From t = E - 1 on the quadrants no longer change: they are computed once.
  Quadrant A, B, C, D;
  double relAD = 0.0, relBC = 0.0;
  int lastSplit = -1;
  for (int t = 0; t < L; ++t) {
    // Here t counts ranks, not levels: with levels 0, 40 and 90 filled, t = 1 parts the first two
    // from 90. A is low-low, B low-high, C high-low and D high-high.
    const int s = std::min(t + 1, E);
    if (s != lastSplit) {
      lastSplit = s;
      A = QuadrantOf(T, 0, s, 0, s);
      B = QuadrantOf(T, 0, s, s, E);
      C = QuadrantOf(T, s, E, 0, s);
      D = QuadrantOf(T, s, E, s, E);
      double nAD = A.P + D.P;
      if (nAD == 0.0)
        nAD = 1.0;
      relAD = RelativeSum(T, 0, s, 0, s, nAD) + RelativeSum(T, s, E, s, E, nAD);
      const double nBC = std::max(1e-20, B.P + C.P);
      relBC = RelativeSum(T, 0, s, s, E, nBC) + RelativeSum(T, s, E, 0, s, nBC);
    }
    if (A.H + D.H > bestLocal) {
      bestLocal = A.H + D.H;
      localEntropyThreshold = t;
    }
    if (B.H + C.H > bestJoint) {
      bestJoint = B.H + C.H;
      jointEntropyThreshold = t;
    }
    if (A.H + B.H + C.H + D.H > bestGlobal) {
      bestGlobal = A.H + B.H + C.H + D.H;
      globalEntropyThreshold = t;
    }
    // The mean cell value of each quadrant uses the full L x L matrix, so it still changes with t
    // after the quadrant sums have settled. For t = 9 and L = 256, A has 100 cells, B and C 2460
    // each and D 60516.
    double qA = A.P / static_cast<double>((t + 1) * (t + 1)), qB = 0.0, qC = 0.0, qD = 0.0;
    if (t < L - 1) {
      const int off = (L - 1 - t) * (t + 1);
      qB = B.P / off;
      qC = C.P / off;
      qD = D.P / static_cast<double>((L - 1 - t) * (L - 1 - t));
      if (qA >= kEps && qB >= kEps && qC >= kEps && qD >= kEps) {
        const double g = -(A.P * std::log(qA) + B.P * std::log(qB) + C.P * std::log(qC) + D.P * std::log(qD));
        if (g < minGlobalRel) {
          minGlobalRel = g;
          globalRelativeEntropyThreshold = t;
        }
      }
    }
    {
      double N = A.P + D.P;
      if (N == 0.0)
        N = 1.0;
      // An empty quadrant gets a tiny mean so that the logarithm stays finite; its weight is next
      // to nothing.
      const double a = qA < kEps ? 1e-15 : qA, d = qD < kEps ? 1e-15 : qD;
      const double K = relAD - (D.P / N) * std::log(d / N) - (A.P / N) * std::log(a / N);
      if (K < minLocalRel) {
        minLocalRel = K;
        localRelativeEntropyThreshold = t;
      }
    }
    if (t <= L - 2) {
      const double N = std::max(1e-20, B.P + C.P);
      double M = relBC;
      if (qB >= kEps && qC >= kEps)
        M -= (C.P / N) * std::log(qC / N) + (B.P / N) * std::log(qB / N);
      else
        M += 100.0;
      if (M < minJointRel) {
        minJointRel = M;
        jointRelativeEntropyThreshold = t;
      }
    }
  }
  localRelativeEntropyThresholdPlus10 = localRelativeEntropyThreshold + 10;
}

double TThresholder::calc_entropy(int t) {
  if (!cooccurrence)
    return 0.0;
  int R = 0;
  for (int k = 0; k < nLevels; ++k)
    if (histogram[k] != 0)
      ++R;
  // This is the joint entropy that the second-order search maximises, taken from the matrix as it
  // now stands, including any moves. A t below 0 gives an empty low side and the result 0.
  const int E = std::max(R, 1), s = std::clamp(t + 1, 0, E);
  return QuadrantOf(cooccurrence.get(), 0, s, s, E).H + QuadrantOf(cooccurrence.get(), s, E, 0, s).H;
}

double TThresholder::compute_sahoo_uniformity(int t) {
  if (!histogram)
    level_growing();
  std::vector<double> p(static_cast<size_t>(nLevels));
  for (int k = 0; k < nLevels; ++k)
    p[k] = static_cast<double>(histogram[k]) / countedVoxels;
  // An empty class has no spread (its moments stay 0).
  const Split s = SplitAt(p.data(), t);
  // The two variances are added without class weights: 100 and 225 give about 0.99.
  return 1.0 + (s.var0 + s.var1) / -32512.5;
}

double TThresholder::compute_sahoo_shape(int t) {
  const int w = xdim, s = slice;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    if (!region[i])
      continue;
    const auto l = [&](long long k) { return static_cast<double>(levels[k]); };
    // A voxel counts only if its six face and four in-plane diagonal offsets stay in the array.
    const bool inside =
        Inside(i - 1) && Inside(i + 1) && Inside(i - w) && Inside(i + w) && Inside(i - s) && Inside(i + s) &&
        Inside(static_cast<long long>(i) - (w + 1)) && Inside(static_cast<long long>(i) + (w + 1)) &&
        Inside(static_cast<long long>(i) - (w - 1)) && Inside(static_cast<long long>(i) + (w - 1));
    if (!inside)
      continue;
    const double gx = l(i + 1) - l(i - 1), gy = l(i + w) - l(i - w), gz = l(i + s) - l(i - s);
    const double g = std::sqrt(gx * gx + gy * gy + gz * gz);
    const double a = l(i) < t ? -1.0 : 1.0;
    const double b = l(i + s) + l(i - s) - 2.0 * l(i) < 0 ? 1.0 : -1.0;
    // The gradient length is signed by the side of t and by the curvature along z, then cut
    // towards zero. Differences 3, 4 and 0 give 5; below t and above the mean of its z neighbours,
    // the voxel adds -5.
    sum += static_cast<int16_t>(static_cast<int>(g * a * b));
  }
  return sum;
}

void TThresholder::AdaptiveHistogramEqualization() {
  std::vector<long long> offsets;
  offsets.reserve(124);
  for (int dz = -2; dz <= 2; ++dz)
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (dx || dy || dz)
          offsets.push_back(static_cast<long long>(dz) * slice + static_cast<long long>(dy) * xdim + dx);
  // For each region voxel, the number of equal levels among the 124 others in its 5 x 5 x 5 block.
  // The second pass needs this count for neighbours too, so it is completed first.
  std::vector<int> same(Size(), 0);
  for (int i = 0; i < count; ++i) {
    if (!region[i])
      continue;
    int n = 0;
    for (long long o : offsets) {
      const long long j = i + o;
      if (Inside(j) && region[j] && levels[j] == levels[i])
        ++n;
    }
    same[i] = n;
  }
  auto next = std::make_unique<unsigned char[]>(Size());
  std::copy(levels.get(), levels.get() + count, next.get());
  for (int i = 0; i < count; ++i) {
    if (!region[i])
      continue;
    double n = 1.0, lower = 0.0, spread = 0.0;
    for (long long o : offsets) {
      const long long j = i + o;
      if (!Inside(j) || !region[j])
        continue;
      // A neighbour with no equals weighs 1, one with equals far less. At level 90, a lower
      // neighbour of weight 1 and a higher one of weight 0.01 give 1 + 90 * 0.99 / 3 = 30.7,
      // stored as 30.
      const double a = same[j] == 0 ? 1.0 : 0.01 / same[j];
      n += 1.0;
      spread += 1.0 - a;
      if (levels[j] < levels[i])
        lower += a;
    }
    // A level beyond the byte keeps the top level.
    const double v = lower + levels[i] * spread / n;
    next[i] = static_cast<unsigned char>(std::min(255, static_cast<int>(v)));
  }
  // Results went to a separate array so that every voxel saw the old levels. A pointer taken
  // earlier from getLevels() now points to the previous levels, which the next call frees.
  previousLevels = std::move(levels);
  levels = std::move(next);
}

void TThresholder::fine_tune_clustering(int t) {
  if (!cooccurrence)
    return;
  const auto fg = [&](long long i) { return region[i] && levels[i] > t; };
  std::vector<int> collected;
  for (int i = 0; i < count; ++i) {
    if (!fg(i))
      continue;
    bool border = false;
    for (int j = 0; j < 6 && !border; ++j) {
      const long long n = static_cast<long long>(i) + neighbours[j];
      border = Inside(n) && !fg(n);
    }
    if (!border)
      continue;
    for (int j = 0; j < 6; ++j) {
      const long long n = static_cast<long long>(i) + neighbours[j];
      // Only background voxels exactly at t, the last level below the foreground, are candidates.
      if (Inside(n) && !fg(n) && levels[n] == t)
        collected.push_back(static_cast<int>(n));
    }
  }
  for (int i : collected)
    move_pixel_inside(i);
}

void TThresholder::move_pixel_inside(int i) {
  // The top level has no level above it to move to.
  if (!cooccurrence || !levelIndexMap || !Inside(i) || levels[i] >= 255)
    return;
  // The voxel's pairs move from its rank to that of the next level, in rows and columns alike,
  // which keeps the matrix symmetric and its sum unchanged. Only the matrix changes; levels and
  // histogram stay.
  const int a = levelIndexMap[levels[i]], a1 = levelIndexMap[levels[i] + 1];
  const double delta = 1.0 / cooccurrenceTotal;
  double **T = cooccurrence.get();
  for (int j = 0; j < 6; ++j) {
    const long long n = static_cast<long long>(i) + neighbours[j];
    if (!Inside(n) || !region[n])
      continue;
    const int b = levelIndexMap[levels[n]];
    T[a][b] -= delta;
    T[a1][b] += delta;
    T[b][a] -= delta;
    T[b][a1] += delta;
  }
}

// The value at i itself is not tested, and neighbours beyond the array do not make a border.
bool TThresholder::is_border(char *mask, int i) {
  for (int j = 0; j < 6; ++j) {
    const long long n = static_cast<long long>(i) + neighbours[j];
    if (Inside(n) && mask[n] == 0)
      return true;
  }
  return false;
}

// An index beyond the array answers false, not true.
bool TThresholder::is_outside(char *mask, int i) { return Inside(i) && mask[i] == 0; }
