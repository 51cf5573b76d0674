// One-dimensional shift and scale kernels. A line holds n meaningful values;
// samples outside 0..n-1 count as 0. The Lagrange weights keep their decimal
// constants, so the quintic and heptic weights do not sum exactly to 1.

#include "plugins/aligner/TCoregUtils.h"

#include "plugins/aligner/detail/CoregState.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using aligner::detail::EScratch;
using aligner::detail::Scratch;

namespace {

// new[i] = sum over j of w[j] * old[i + base + j], with old zero outside the
// line; built in the scratch line and copied back. The interior, where every
// node lies inside, runs without bounds tests.
template <int N> void ApplyWeights(int n, const double (&w)[N], int base, double *line) {
  // The result needs its own buffer: writing into line directly would overwrite old samples that
  // later outputs still read.
  double *out = Scratch(EScratch::eKernel, static_cast<size_t>(n));
  // Outputs lo..hi-1 have every node inside the line. For n = 10, four weights and base = -2, lo
  // is 2 and hi is 9: output 8 reads 6..9, while output 9 would read 10. Clamping hi to at least
  // lo leaves the interior empty when the line is shorter than the kernel.
  const int lo = std::clamp(-base, 0, n);
  const int hi = std::clamp(n - (base + N - 1), lo, n);
  auto edge = [&](int i) {
    double sum = 0.0;
    for (int j = 0; j < N; ++j) {
      const int k = i + base + j;
      const double v = k >= 0 && k < n ? line[k] : 0.0;
      // The first term is assigned instead of added to 0, the same sequence of operations as in
      // the interior loop.
      sum = j == 0 ? w[0] * v : sum + w[j] * v;
    }
    return sum;
  };
  for (int i = 0; i < lo; ++i)
    out[i] = edge(i);
  const double *src = line + base;
  for (int i = lo; i < hi; ++i) {
    double sum = w[0] * src[i];
#pragma GCC unroll 8
    for (int j = 1; j < N; ++j)
      sum += w[j] * src[i + j];
    out[i] = sum;
  }
  for (int i = hi; i < n; ++i)
    out[i] = edge(i);
  std::memcpy(line, out, static_cast<size_t>(n) * sizeof(double));
}

void ZeroLine(int n, double *line) { std::fill(line, line + n, 0.0); }

// The base sample floor(-s), formed as trunc(-s) - 1 for s > 0, and the
// fraction past it; false when the whole line moves out (NaN included).
bool ShiftBase(int n, double s, int &base, double &f) {
  // A positive s moves the content to higher indexes. For s = 2.3 the base is -3 and f = 0.7, so a
  // linear shift gives 0.3 old[i - 3] + 0.7 old[i - 2]. A whole positive s gives f = 1, which puts
  // the weight on the node after the base.
  const double b = s > 0.0 ? std::trunc(-s) - 1.0 : std::trunc(-s);
  // Tested as a double, so that NaN and huge shifts never reach the cast to int.
  if (!(b < n && b > -n))
    return false;
  base = static_cast<int>(b);
  f = -s - b;
  return true;
}

// Nodes lo .. lo + N - 1 relative to the base sample.
template <int N, int Lo, class Weights> void ShiftOne(int n, double s, double *line, Weights weights) {
  // A null line is accepted, which lets callers with a single line pass nullptr for the second
  // without a test of their own.
  if (!line || n <= 0)
    return;
  int base;
  double f;
  if (!ShiftBase(n, s, base, f)) {
    ZeroLine(n, line);
    return;
  }
  double w[N];
  weights(f, w);
  // ApplyWeights counts from the first node, not from the base sample, hence the added Lo.
  ApplyWeights<N>(n, w, base + Lo, line);
}

void LinearWeights(double f, double (&w)[2]) {
  w[0] = 1.0 - f;
  w[1] = f;
}
void CubicWeights(double f, double (&w)[4]) { TCoregUtils::GetCubicParams(f, w[0], w[1], w[2], w[3]); }
void QuinticWeights(double f, double (&w)[6]) {
  TCoregUtils::GetQuinticParams(f, w[0], w[1], w[2], w[3], w[4], w[5]);
}
void HepticWeights(double f, double (&w)[8]) {
  TCoregUtils::GetHepticParams(f, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The base sample of a scale kernel, floor(c) formed as trunc(c) - 1 for
// negative c; false when every node lies outside the line.
bool ScaleBase(int n, double c, int &base, double &f) {
  // The nodes reach at most 3 below and 4 above the base, so a position beyond the margin of 16
  // can touch no sample. The test also keeps NaN and values too large for an int out of the casts
  // below.
  if (!(c > -16.0 && c < n + 16.0))
    return false;
  // For c = -0.3 this gives base -1 and f = 0.7; for c = -1 it gives base -2 and f = 1, which
  // still selects sample -1.
  base = c < 0.0 ? static_cast<int>(std::trunc(c)) - 1 : static_cast<int>(c);
  f = c - base;
  return true;
}

// Replaces the first count values of line by samples taken scale apart from its n old values. The
// line must have room for count values even where count exceeds n.
template <int N, int Lo, class Weights>
void ScaleOne(int n, int count, int offset, double scale, double *line, Weights weights) {
  if (!line || count <= 0)
    return;
  double *out = Scratch(EScratch::eKernel, static_cast<size_t>(count));
  // Outputs whose position misses the line are skipped in the loop and keep this 0.
  std::fill(out, out + count, 0.0);
  for (int j = 0; j < count; ++j) {
    // Maps the centre of output j to an input position, with samples centred on whole numbers.
    // With scale = 2 and offset = 0, outputs 0 and 1 read at 0.5 and 2.5, the middles of the pairs
    // 0, 1 and 2, 3; with scale = 1 it is just j + offset.
    const double c = (j + 0.5) * scale - 0.5 + offset;
    int base;
    double f;
    if (!ScaleBase(n, c, base, f))
      continue;
    double w[N];
    weights(f, w);
    double sum = 0.0;
    for (int k = 0; k < N; ++k) {
      const int i = base + Lo + k;
      const double v = i >= 0 && i < n ? line[i] : 0.0;
      sum = k == 0 ? w[0] * v : sum + w[k] * v;
    }
    out[j] = sum;
  }
  std::memcpy(line, out, static_cast<size_t>(count) * sizeof(double));
}

// Shifts by turning the phase of each frequency. The line must have room for m values and work for
// 2m + 1, since its element 0 is unused.
void FourierOne(int n, int m, double s, double *line, double *work) {
  // The Fourier shift is circular: what leaves one end comes back at the other. The zeroed tail
  // takes up that content, and must be cleared here because the line may hold older values there.
  if (m > n)
    std::fill(line + n, line + m, 0.0);
  double minimum = DBL_MAX;
  for (int i = 0; i < n; ++i)
    minimum = std::min(minimum, line[i]);
  // work[1 .. 2m]: interleaved real and imaginary parts.
  for (int i = 0; i < m; ++i) {
    work[2 * i + 1] = line[i];
    work[2 * i + 2] = 0.0;
  }
  MathUtils::FFT1D(work, static_cast<unsigned long>(m), 1);
  for (int i = 0; i < m; ++i) {
    // The upper half of the bins stands for negative frequencies: with m = 8, bin 5 is k = -3.
    // Using i itself would give wrong values for fractional shifts.
    const int k = i < m / 2 ? i : i - m;
    // With m = 8, k = 1 and s = 2 the phase is a quarter turn.
    const double phase = k * 6.283185307179586 * s / m;
    const double c = std::cos(phase), sn = std::sin(phase);
    const double re = work[2 * i + 1], im = work[2 * i + 2];
    work[2 * i + 1] = re * c - im * sn;
    work[2 * i + 2] = re * sn + im * c;
  }
  MathUtils::FFT1D(work, static_cast<unsigned long>(m), -1);
  for (int i = 0; i < n; ++i) {
    // The division by m removes the gain of the forward and inverse transform together.
    const double v = work[2 * i + 1] / m;
    // Undershoot below the smallest input value becomes 0, not that minimum.
    line[i] = v < minimum ? 0.0 : v;
  }
}

} // namespace

// UpdateShiftFunction replaces this default. The shear passes load the pointer once at their
// start, so a change does not mix kernels within a pass.
std::atomic<TCoregUtils::ShiftFunction> TCoregUtils::Shift{&TCoregUtils::ShiftCubic};
std::atomic<TCoregUtils::ScaleFunction> TCoregUtils::Scale{&TCoregUtils::ScaleCubic};

// ---- Weights

void TCoregUtils::GetCubicParams(const double &f, double &wm1, double &w0, double &w1, double &w2) {
  // Lagrange weights for nodes -1, 0, 1 and 2. At f = 0.5 they are about -0.0625, 0.5625, 0.5625
  // and -0.0625; at f = 0 only w0 is nonzero.
  wm1 = (1.0 - f) * f * (f - 2.0) * 0.1666667;
  w0 = (f - 1.0) * (f + 1.0) * (f - 2.0) * 0.5;
  w1 = (2.0 - f) * (f + 1.0) * f * 0.5;
  w2 = (f - 1.0) * (f + 1.0) * f * 0.1666667;
}

void TCoregUtils::GetQuinticParams(const double &f, double &wm2, double &wm1, double &w0, double &w1,
                                   double &w2, double &w3) {
  // f1 holds the factors of nodes -1 and 1, f4 those of nodes -2 and 2. A weight lacks the factor
  // of its own node, so it vanishes at the other five.
  const double f1 = f * f - 1.0, f4 = f * f - 4.0;
  wm2 = (f - 3.0) * f1 * f * (2.0 - f) * 0.008333333;
  wm1 = (f - 3.0) * f4 * f * (f - 1.0) * 0.041666667;
  w0 = (3.0 - f) * f1 * f4 * 0.083333333;
  w1 = (f - 3.0) * f4 * f * (f + 1.0) * 0.083333333;
  w2 = (3.0 - f) * f1 * f * (f + 2.0) * 0.041666667;
  w3 = f1 * f * f4 * 0.008333333;
}

void TCoregUtils::GetHepticParams(const double &f, double &wm3, double &wm2, double &wm1, double &w0,
                                  double &w1, double &w2, double &w3, double &w4) {
  // Node j: the product over the other nodes k of (f - k), times the
  // reciprocal of |prod (j - k)| with that product's sign, (-1)^(4 - j).
  static const double kConstants[8] = {-0.0001984126984, 0.001388888889, -0.004166666667, 0.006944444444,
                                       -0.006944444444,  0.004166666667, -0.001388888889, 0.0001984126984};
  // Entry j belongs to node j - 3, the same order as kConstants.
  double *w[8] = {&wm3, &wm2, &wm1, &w0, &w1, &w2, &w3, &w4};
  for (int j = 0; j < 8; ++j) {
    double product = 1.0;
    for (int k = 0; k < 8; ++k)
      if (k != j)
        product *= f - (k - 3);
    *w[j] = product * kConstants[j];
  }
}

// ---- Shift kernels

void TCoregUtils::ShiftLinear(const int &n, const int &, const double &s1, double *line1, const double &s2,
                              double *line2) {
  // The unnamed argument is the buffer length. Only ShiftFourier uses it; the other kernels take
  // it to fit the common function type.
  ShiftOne<2, 0>(n, s1, line1, LinearWeights);
  ShiftOne<2, 0>(n, s2, line2, LinearWeights);
}

void TCoregUtils::ShiftCubic(const int &n, const int &, const double &s1, double *line1, const double &s2,
                             double *line2) {
  ShiftCubic(n, s1, line1);
  if (line2)
    ShiftCubic(n, s2, line2);
}

void TCoregUtils::ShiftCubic(const int &n, const double &s, double *line) {
  ShiftOne<4, -1>(n, s, line, CubicWeights);
}

void TCoregUtils::ShiftQuintic(const int &n, const int &, const double &s1, double *line1, const double &s2,
                               double *line2) {
  ShiftOne<6, -2>(n, s1, line1, QuinticWeights);
  ShiftOne<6, -2>(n, s2, line2, QuinticWeights);
}

void TCoregUtils::ShiftHeptic(const int &n, const int &, const double &s1, double *line1, const double &s2,
                              double *line2) {
  ShiftHeptic(n, s1, line1);
  if (line2)
    ShiftHeptic(n, s2, line2);
}

void TCoregUtils::ShiftHeptic(const int &n, const double &s, double *line) {
  if (!line || n <= 0)
    return;
  // The base is -d and the fraction d - s, so that it lies in [0, 1].
  const double d = s >= 0.0 ? std::trunc(s) + 1.0 : std::trunc(s);
  // For s = 2.3, d is 3 and the fraction 0.7; for s = -2.3, d is -2 and the fraction 0.3. With s =
  // 0 the base is -1 and the fraction 1, so the weight falls on the sample itself. NaN fails the
  // test and clears the line.
  if (!(std::fabs(d) < n)) {
    ZeroLine(n, line);
    return;
  }
  double w[8];
  HepticWeights(d - s, w);
  ApplyWeights<8>(n, w, -static_cast<int>(d) - 3, line);
}

void TCoregUtils::ShiftFourier(const int &n, const int &m, const double &s1, double *line1, const double &s2,
                               double *line2) {
  // A buffer shorter than the line leaves both lines unchanged.
  if (n <= 0 || m < n)
    return;
  const size_t length = 2 * static_cast<size_t>(m) + 1;
  if (line1)
    FourierOne(n, m, s1, line1, Scratch(EScratch::eFourier1, length));
  if (line2)
    FourierOne(n, m, s2, line2, Scratch(EScratch::eFourier2, length));
}

void TCoregUtils::ShiftNrNgbr(const int &n, const int &, const double &s1, double *line1, const double &s2,
                              double *line2) {
  auto one = [n](double s, double *line) {
    if (!line || n <= 0)
      return;
    // Rounds to the nearest sample: s = 0.4 gives 0 and s = 0.6 gives -1. Halves go one way, so s
    // = 0.5 leaves the line in place while s = -0.5 reads one sample further on.
    const double offset = std::floor(0.5 - s);
    if (!(offset < n && offset > -n)) {
      ZeroLine(n, line);
      return;
    }
    const double w[1] = {1.0};
    ApplyWeights<1>(n, w, static_cast<int>(offset), line);
  };
  one(s1, line1);
  one(s2, line2);
}

// ---- Scale kernels

void TCoregUtils::ScaleLinear(const int &n, const int &count, const int &offset, const double &scale,
                              double *line1, double *line2) {
  ScaleOne<2, 0>(n, count, offset, scale, line1, LinearWeights);
  ScaleOne<2, 0>(n, count, offset, scale, line2, LinearWeights);
}

void TCoregUtils::ScaleCubic(const int &n, const int &count, const int &offset, const double &scale,
                             double *line1, double *line2) {
  ScaleOne<4, -1>(n, count, offset, scale, line1, CubicWeights);
  ScaleOne<4, -1>(n, count, offset, scale, line2, CubicWeights);
}

void TCoregUtils::ScaleQuintic(const int &n, const int &count, const int &offset, const double &scale,
                               double *line1, double *line2) {
  ScaleOne<6, -2>(n, count, offset, scale, line1, QuinticWeights);
  ScaleOne<6, -2>(n, count, offset, scale, line2, QuinticWeights);
}

void TCoregUtils::ScaleHeptic(const int &n, const int &count, const int &offset, const double &scale,
                              double *line1, double *line2) {
  ScaleOne<8, -3>(n, count, offset, scale, line1, HepticWeights);
  ScaleOne<8, -3>(n, count, offset, scale, line2, HepticWeights);
}

// ---- Small interpolation helpers

double TCoregUtils::GetEndTested(const double *values, const int &i, const int &n) {
  return i >= 0 && i < n ? values[i] : 0.0;
}

bool TCoregUtils::IsOutsideRange(const int &x, const int &nx, const int &y, const int &ny, const int &z,
                                 const int &nz) {
  return x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz;
}

double TCoregUtils::GetCubicInterpol(const int &n, const double &x, double *values) {
  // Written so that NaN also returns 0. For x between -1 and 0 the cast below gives 0, and the
  // fraction is negative.
  if (!(x > -1.0 && x < n))
    return 0.0;
  const int i = static_cast<int>(x);
  if (i >= n || i < 0)
    return 0.0;
  double w[4];
  CubicWeights(x - i, w);
  double sum = 0.0;
  for (int j = 0; j < 4; ++j)
    sum += w[j] * GetEndTested(values, i - 1 + j, n);
  return sum;
}

double TCoregUtils::GetTriCubicInterpol(const int &nx, const int &ny, const int &nz, const TMatrixD &p,
                                        double *values) {
  const double x = p(0, 0), y = p(1, 0), z = p(2, 0);
  // Keeps the casts to int within range and rejects NaN.
  if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9 && std::fabs(z) < 1e9))
    return 0.0;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y), iz = static_cast<int>(z);
  // The local arrays start one sample before the truncated position, hence the added 1. For x =
  // 5.25 the samples are 4..7 and fx = 1.25, a quarter past local index 1.
  const double fx = x - ix + 1.0, fy = y - iy + 1.0, fz = z - iz + 1.0;
  double planes[4];
  // Interpolates along x, then y, then z: 64 samples become 16 row values, four plane values and
  // one result.
  for (int c = 0; c < 4; ++c) {
    double rows[4];
    for (int b = 0; b < 4; ++b) {
      double samples[4];
      for (int a = 0; a < 4; ++a) {
        const int xi = ix - 1 + a, yi = iy - 1 + b, zi = iz - 1 + c;
        // Neighbours outside the volume count as 0. They must be tested per axis, because an x of
        // nx would otherwise index the start of the next row.
        samples[a] = IsOutsideRange(xi, nx, yi, ny, zi, nz)
                         ? 0.0
                         : values[xi + static_cast<size_t>(nx) * (yi + static_cast<size_t>(ny) * zi)];
      }
      rows[b] = GetCubicInterpol(4, fx, samples);
    }
    planes[c] = GetCubicInterpol(4, fy, rows);
  }
  return GetCubicInterpol(4, fz, planes);
}

int TCoregUtils::GetSmallestInPowerOf2(const int &n) { return MathUtils::GetSmallestInPowerOf2(n); }
