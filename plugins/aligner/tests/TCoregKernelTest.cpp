/*
 * Checks the one-dimensional kernels of TCoregUtils that shift or rescale a line of samples in
 * place, and the small weight, range and interpolation helpers beside them. A table of kernels
 * with one common signature lets the same loops run over them; the Fourier kernel is tested apart
 * because its shift is circular. The shift tests keep a copy of the line, run the kernel on the
 * raw buffer and compare with the copy. One shift call can carry two lines, each with its own
 * shift, and the second may be null.
 */
#include "plugins/aligner/TCoregUtils.h"

#include "plugins/aligner/tests/AlignerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Kernel = TCoregUtils::ShiftFunction;

struct NamedKernel {
  const char *name;
  Kernel shift;
  double zeroShiftFactor; // what s = 0 multiplies the line by
};

// The casts pick the overload with the table's signature; ShiftCubic can also be called with just
// a length, a shift and a line. The products repeat rounded constants: 12 * 0.083333333 is
// 0.999999996, so a quintic shift by 0 does not return its input bit for bit.
const NamedKernel kKernels[] = {
    {"linear", &TCoregUtils::ShiftLinear, 1.0},
    {"cubic", static_cast<Kernel>(&TCoregUtils::ShiftCubic), 1.0},
    {"quintic", &TCoregUtils::ShiftQuintic, 12 * 0.083333333},
    {"heptic", static_cast<Kernel>(&TCoregUtils::ShiftHeptic), 144 * 0.006944444444},
    {"nearest", &TCoregUtils::ShiftNrNgbr, 1.0},
};

// Every value is at least 2, as the sine takes at most 1 from 3, so a 0 in a result comes from the
// kernel and not from the content.
std::vector<double> Line(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i)
    v[i] = 3.0 + std::sin(0.7 * i) + 0.1 * i * i;
  return v;
}

// The Fourier kernel sets values a rounding step below the line's minimum to
// 0: lines with a minimum of 0 come back within rounding everywhere.
std::vector<double> FourierLine(int n) {
  std::vector<double> v = Line(n);
  const double m = *std::min_element(v.begin(), v.end());
  for (double &x : v)
    x -= m;
  return v;
}

} // namespace

TEST(TCoregKernels, ZeroShiftKeepsTheLineUpToTheWeightConstants) {
  for (const NamedKernel &k : kKernels) {
    const std::vector<double> old = Line(17);
    std::vector<double> a = old, b = old;
    k.shift(17, 17, 0.0, a.data(), 0.0, b.data());
    for (int i = 0; i < 17; ++i) {
      if (k.zeroShiftFactor == 1.0) {
        EXPECT_EQ(a[i], old[i]) << k.name << " " << i;
        EXPECT_EQ(b[i], old[i]) << k.name << " " << i;
      } else {
        EXPECT_DOUBLE_EQ(a[i], old[i] * k.zeroShiftFactor) << k.name << " " << i;
      }
    }
  }
  // Fourier: up to rounding.
  const std::vector<double> old = FourierLine(16);
  std::vector<double> f = old;
  TCoregUtils::ShiftFourier(16, 16, 0.0, f.data(), 0.0, nullptr);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(f[i], old[i], 1e-12);
}

TEST(TCoregKernels, WholeShiftsMoveTheContentTowardsHigherIndexes) {
  for (const NamedKernel &k : kKernels)
    for (int s : {1, 3, -2}) {
      const std::vector<double> old = Line(12);
      std::vector<double> a = old;
      k.shift(12, 12, s, a.data(), 0.0, nullptr);
      for (int i = 0; i < 12; ++i) {
        // With s = 3, position 5 shows old[2] and positions 0 to 2 have no source; with s = -2 it
        // is positions 10 and 11. Those must be 0, not a repeated edge value.
        const int from = i - s;
        const double expected = from >= 0 && from < 12 ? old[from] * k.zeroShiftFactor : 0.0;
        EXPECT_NEAR(a[i], expected, 1e-12) << k.name << " s " << s << " i " << i;
      }
    }
}

TEST(TCoregKernels, CubicHalfShiftReadsZerosBeyondTheLine) {
  std::vector<double> line = {8, 1, 2, 3, 4, 5, 6, 7};
  TCoregUtils::ShiftCubic(8, 2.5, line.data());
  EXPECT_EQ(line[0], 0.0);
  // Position 1 reads at 1 - 2.5 = -1.5, so of its four nodes -3 to 0 only the last lies on the
  // line. Its weight at f = 0.5 is 1.5 * 0.5 * -0.5 / 6 = -0.0625, and 0.1666667 * 6 carries the
  // rounded 1/6. Position 0 has the nodes -4 to -1 and gets nothing.
  EXPECT_DOUBLE_EQ(line[1], -0.0625 * 8 * (0.1666667 * 6));
  // In the interior the cubic weights at f = 0.5.
  double w[4];
  TCoregUtils::GetCubicParams(0.5, w[0], w[1], w[2], w[3]);
  const std::vector<double> old = {8, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_DOUBLE_EQ(line[5], w[0] * old[1] + w[1] * old[2] + w[2] * old[3] + w[3] * old[4]);
}

TEST(TCoregKernels, ShiftsOfTheLineLengthAndMoreGiveZeros) {
  // The size of the shift has to be checked before it becomes an index: converting 1e300 or a NaN
  // to int is undefined in C++, and a NaN makes both s < n and s >= n false.
  for (const NamedKernel &k : kKernels)
    for (double s : {9.0, -9.0, 9.5, 1e300, -1e300, std::nan("")}) {
      std::vector<double> a = Line(8);
      k.shift(8, 8, s, a.data(), 0.0, nullptr);
      for (double v : a)
        EXPECT_EQ(v, 0.0) << k.name << " s " << s;
    }
  // A circular shift keeps its content.
  const std::vector<double> old = FourierLine(8);
  std::vector<double> f = old;
  TCoregUtils::ShiftFourier(8, 8, 9.0, f.data(), 0.0, nullptr);
  // A shift of 9 on 8 positions equals a shift of 1, so f[0] is old[7]; adding 8 keeps the index
  // from going negative.
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(f[i], old[(i + 8 - 1) % 8], 1e-9);
}

TEST(TCoregKernels, FourierZeroesTheExtraPositions) {
  std::vector<double> line = {0, 6, 7, 8, 9, 100, 100, 100};
  // Only the first 5 of the 8 values take part in the transform: the 100s behind them must end as
  // 0 and must not leak into the result.
  TCoregUtils::ShiftFourier(5, 8, 0.0, line.data(), 0.0, nullptr);
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(line[i], i == 0 ? 0.0 : 5.0 + i, 1e-9);
  for (int i = 5; i < 8; ++i)
    EXPECT_EQ(line[i], 0.0);
  // Ringing below the line's minimum becomes 0, not the minimum.
  std::vector<double> step = {1, 1, 1, 1, 9, 9, 9, 9};
  TCoregUtils::ShiftFourier(8, 8, 0.5, step.data(), 0.0, nullptr);
  for (double v : step)
    EXPECT_TRUE(v == 0.0 || v >= 1.0) << v;
}

TEST(TCoregKernels, NearestNeighbourRoundsTheShift) {
  const std::vector<double> old = Line(10);
  std::vector<double> a = old, b = old;
  // One call moves both lines, each by its own shift: 0.3 rounds to 0 and 0.7 to 1.
  TCoregUtils::ShiftNrNgbr(10, 10, 0.3, a.data(), 0.7, b.data());
  EXPECT_EQ(a, old);
  EXPECT_EQ(b[0], 0.0);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(b[i], old[i - 1]);
}

TEST(TCoregKernels, ScaleOfOneReproducesAndLongerReadsZeros) {
  struct Case {
    TCoregUtils::ScaleFunction scale;
    double factor;
  };
  const Case cases[] = {{&TCoregUtils::ScaleLinear, 1.0},
                        {&TCoregUtils::ScaleCubic, 1.0},
                        {&TCoregUtils::ScaleQuintic, 12 * 0.083333333},
                        {&TCoregUtils::ScaleHeptic, 144 * 0.006944444444}};
  for (const Case &c : cases) {
    const std::vector<double> old = Line(9);
    std::vector<double> a = old;
    c.scale(9, 9, 0, 1.0, a.data(), nullptr);
    for (int i = 0; i < 9; ++i)
      EXPECT_DOUBLE_EQ(a[i], old[i] * c.factor);
    // Offset 3: the last three values read beyond the line.
    std::vector<double> b = old;
    c.scale(9, 9, 3, 1.0, b.data(), nullptr);
    for (int i = 0; i < 6; ++i)
      EXPECT_DOUBLE_EQ(b[i], old[i + 3] * c.factor);
    for (int i = 6; i < 9; ++i)
      EXPECT_EQ(b[i], 0.0);
  }
  // Scale 2 samples every other value, between neighbours.
  std::vector<double> ramp = {0, 1, 2, 3, 4, 5, 6, 7};
  // Each output value stands for two source positions and is read at their middle: j = 1 reads at
  // 2.5, and the ramp returns that position as its value.
  TCoregUtils::ScaleLinear(8, 4, 0, 2.0, ramp.data(), nullptr);
  for (int j = 0; j < 4; ++j)
    EXPECT_DOUBLE_EQ(ramp[j], 2.0 * j + 0.5);
}

TEST(TCoregKernels, WeightsAreLagrangeOnTheirNodes) {
  double c[4], q[6], h[8];
  // At a node's own position its weight is 1 and the others are 0. The cubic nodes sit at -1 to 2,
  // the quintic ones at -2 to 3 and the heptic ones at -3 to 4, hence the offsets 1, 2 and 3. The
  // tolerance leaves room for the rounded constants in the weights.
  for (int node = 0; node < 4; ++node) {
    TCoregUtils::GetCubicParams(node - 1.0, c[0], c[1], c[2], c[3]);
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(c[j], j == node ? 1.0 : 0.0, 1e-6);
  }
  for (int node = 0; node < 6; ++node) {
    TCoregUtils::GetQuinticParams(node - 2.0, q[0], q[1], q[2], q[3], q[4], q[5]);
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(q[j], j == node ? 1.0 : 0.0, 1e-6);
  }
  for (int node = 0; node < 8; ++node) {
    TCoregUtils::GetHepticParams(node - 3.0, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    for (int j = 0; j < 8; ++j)
      EXPECT_NEAR(h[j], j == node ? 1.0 : 0.0, 1e-6);
  }
}

TEST(TCoregKernels, SmallInterpolationHelpers) {
  double values[5] = {1, 2, 4, 8, 16};
  EXPECT_EQ(TCoregUtils::GetEndTested(values, -1, 5), 0.0);
  EXPECT_EQ(TCoregUtils::GetEndTested(values, 4, 5), 16.0);
  EXPECT_EQ(TCoregUtils::GetEndTested(values, 5, 5), 0.0);
  EXPECT_TRUE(TCoregUtils::IsOutsideRange(0, 3, 3, 3, 0, 3));
  EXPECT_FALSE(TCoregUtils::IsOutsideRange(2, 3, 0, 3, 2, 3));
  EXPECT_NEAR(TCoregUtils::GetCubicInterpol(5, 2.0, values), 4.0, 1e-6);
  EXPECT_EQ(TCoregUtils::GetCubicInterpol(5, 5.0, values), 0.0);
  EXPECT_EQ(TCoregUtils::GetCubicInterpol(5, -1.0, values), 0.0);
  EXPECT_EQ(TCoregUtils::GetSmallestInPowerOf2(1), 1);
  EXPECT_EQ(TCoregUtils::GetSmallestInPowerOf2(13), 16);

  // A linear volume is reproduced inside; outside the grid reads zeros.
  std::vector<double> volume(6 * 5 * 4);
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        volume[x + 6 * (y + 5 * z)] = x + 2.0 * y + 3.0 * z;
  TMatrixD p(4, 1);
  p(0, 0) = 2.5;
  p(1, 0) = 1.25;
  p(2, 0) = 1.5;
  // The terms are x, 2 * 1.25 and 3 * 1.5, together 9.5. Along z the four nodes 0 to 3 just fill
  // the depth of 4, so no node reads beyond the grid.
  EXPECT_NEAR(TCoregUtils::GetTriCubicInterpol(6, 5, 4, p, volume.data()), 2.5 + 2.5 + 4.5, 1e-5);
  p(0, 0) = 40.0;
  EXPECT_EQ(TCoregUtils::GetTriCubicInterpol(6, 5, 4, p, volume.data()), 0.0);
}
