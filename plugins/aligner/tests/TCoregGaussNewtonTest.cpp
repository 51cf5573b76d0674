/*
 * Tests the Gauss-Newton registration from whole runs down to its parts. CoregIntraInterMod() has
 * to recover a known in-plane motion with deformation; GaussNewtonStep(), IsCloseEnough() and
 * OptimizeParam() are then checked alone, as is the local correlation sum that feeds the normal
 * matrix. A second group covers the weighted solver, where InitStep() prepares a decomposition
 * that Step() uses, so the two must be called in that order. Which parameters take part depends on
 * the shared TCoregAttrib settings and on the resolution level.
 */
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"

#include "matrixkit/TMatrixDSym.h"
#include "plugins/aligner/detail/LocalCorrelation.h"
#include "plugins/aligner/tests/AlignerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
const char *const kCholeskyFailed =
    "TCoregUtils::InitStep : Cholesky decomposition failed. Matrix is not positive definite.";
const char *const kSolveFailed =
    "TCoregUtils::Step : Updating the rotation and translation parameters failed.";

class TCoregGaussNewton : public ::testing::Test {
protected:
  // Held for the length of each test, because several of them change the process-wide TCoregAttrib
  // settings.
  SettingsGuard guard;
};

// A grid of smooth blobs of different brightness across a 64 x 64 x 16
// volume, centred coordinates in voxels.
double Phantom(double x, double y, double z) {
  double v = 0.0;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      // The 25 centres lie on a skewed grid, so that no shift by one spacing maps the pattern onto
      // itself: i = j = 1 lands at (10.3, 8.3). The + 25 keeps the remainder from going negative,
      // as 3i + 7j goes down to -20. Brightness runs from 150 to 310; i = 1, j = 0 gives 28 % 5 =
      // 3 and so 270.
      const double bx = i * 9.0 + 1.3 * j, by = j * 9.0 - 0.7 * i,
                   a = 150.0 + 40.0 * ((i * 3 + j * 7 + 25) % 5);
      const double dx = (x - bx) / 3.0, dy = (y - by) / 3.0, dz = z / 5.0;
      v += a * std::exp(-0.5 * (dx * dx + dy * dy + dz * dz));
    }
  return v;
}

// Where the engine's resampling by record t takes the content at voxel
// (x, y, z): the y deformation, then the rotation and translation about the
// grid centre.
void ContentMap(const TCoregTransformation &t, const double (&c)[3], const double (&mm)[3], double &x,
                double &y, double &z) {
  // Works on offsets from the centre, as both the shear and the rotation act about it. rotX, rotY
  // and the scales are not looked at, so a record that uses them can't be checked with this.
  double X = x - c[0], Y = y - c[1], Z = z - c[2];
  // The order matters, as the rotation takes the deformed Y. With X = 10, Y = 20, Z = 0, deform[1]
  // = 0.01 and deform[0] = 0.005, Y becomes 20.202 + 0.05 = 20.252.
  Y = Y / (1.0 - t.deform[1]) + X * t.deform[0] + Z * t.deform[2];
  const double cz = std::cos(t.rotZ), sz = std::sin(t.rotZ);
  const double rx = cz * X - sz * Y, ry = sz * X + cz * Y;
  // Translations are in mm and the coordinates in voxels, hence the division by the voxel size.
  x = rx + t.transX / mm[0] + c[0];
  y = ry + t.transY / mm[1] + c[1];
  z = Z + t.transZ / mm[2] + c[2];
}

} // namespace

TEST_F(TCoregGaussNewton, RecoversInPlaneMotionAndEddyCurrents) {
  const int nx = 64, ny = 64, nz = 16;
  const double c[3] = {(nx - 1) * 0.5, (ny - 1) * 0.5, (nz - 1) * 0.5}, mm[3] = {2.0, 2.0, 2.0};
  TCoregTransformation motion;
  // Written as voxels times 2 mm: 1.5 voxels are 3 mm. The expectations below divide by the same
  // 2.
  motion.transX = 1.5 * 2.0;
  motion.transY = -0.8 * 2.0;
  motion.rotZ = 1.0 * kDeg;
  motion.deform[1] = 0.01;
  motion.deform[0] = 0.005;
  auto x = MakeVolume(
      nx, ny, nz, [&](int i, int j, int k) { return Phantom(i - c[0], j - c[1], k - c[2]); }, 2, 2, 2);
  // y shows at each voxel the reference at the voxel the motion takes it to.
  auto y = MakeVolume(
      nx, ny, nz,
      [&](int i, int j, int k) {
        double px = i, py = j, pz = k;
        // Because y is sampled at the mapped position, resampling it by `motion` brings it back
        // onto x. The engine should therefore return this very record and not its inverse.
        ContentMap(motion, c, mm, px, py, pz);
        return Phantom(px - c[0], py - c[1], pz - c[2]);
      },
      2, 2, 2);
  SetMethod(TCoregAttrib::eCubic);
  TCoregTransformation T;
  TCoregUtils::CoregIntraInterMod(*x, *y, T);
  EXPECT_NEAR(T.transX / 2.0, 1.5, 0.1);
  EXPECT_NEAR(T.transY / 2.0, -0.8, 0.1);
  EXPECT_NEAR(T.rotZ / kDeg, 1.0, 0.1);
  EXPECT_NEAR(T.deform[1], 0.01, 0.003);
  EXPECT_NEAR(T.deform[0], 0.005, 0.003);
  EXPECT_NEAR(T.deform[2], 0.0, 0.003);
  // Exact zeros, because these three parameters are not optimised at any level and must keep their
  // start value.
  EXPECT_EQ(T.transZ, 0.0);
  EXPECT_EQ(T.rotX, 0.0);
  EXPECT_EQ(T.rotY, 0.0);
}

TEST_F(TCoregGaussNewton, CloseEnoughIsATenthOfTheStep) {
  // 2 mm voxels, 64 x 64 x 16: steps of 1.4 mm, 2.1 / 144 rad and 0.025.
  auto x = MakeVolume(
      64, 64, 16, [](int, int, int) { return 0.0; }, 2.0, 2.0, 2.0);
  // A tenth of each step is the bound: 0.14 mm for the translation, 2.1 / 1440 rad or about 0.0836
  // degrees for the rotation, and 0.0025 for the deformation. The cases lie just to either side of
  // these.
  struct Case {
    int parameter;
    double value;
    bool close;
  };
  const Case cases[] = {{0, 0.07 * 2.0 - 1e-6, true},
                        {0, 0.07 * 2.0 + 1e-6, false},
                        {5, 0.08 * kDeg, true},
                        {5, 0.09 * kDeg, false},
                        {7, 0.0024, true},
                        {7, 0.0026, false},
                        {2, 5.0, true} /* not optimised: not tested */};
  for (const Case &k : cases) {
    TCoregTransformation t;
    t.RegistrationParameter(k.parameter) = k.value;
    t.transY = 1.0; // large: keeps the answer false but is not zeroed
    // The call also writes to its argument: a parameter below its bound is set to 0, even when
    // another one keeps the answer false.
    EXPECT_FALSE(TCoregUtils::IsCloseEnough(t, *x));
    EXPECT_EQ(t.RegistrationParameter(k.parameter) == 0.0, k.close && k.parameter != 2) << k.parameter;
    EXPECT_EQ(t.transY, 1.0);
    // Without the large transY the answer depends on the one parameter. transZ = 5 still counts as
    // close, since it isn't optimised.
    TCoregTransformation alone;
    alone.RegistrationParameter(k.parameter) = k.value;
    EXPECT_EQ(TCoregUtils::IsCloseEnough(alone, *x), k.close) << k.parameter << " " << k.value;
  }
}

TEST_F(TCoregGaussNewton, WhichParametersEachLevelOptimises) {
  TCoregAttrib &a = *TCoregAttrib::GetInstance();
  // Each string is read by position: 0 to 2 are the translations, 3 to 5 the rotations and 6 to 8
  // the deformations. "100001000" thus optimises transX and rotZ alone. Coarser levels drop
  // parameters, and with eddy currents alone nothing is left at level 2.
  struct Case {
    bool motion, eddy;
    int level;
    const char *expected; // parameters 0..8
  };
  const Case cases[] = {
      {true, true, 0, "110001111"},  {true, true, 1, "110001111"},  {true, true, 2, "100001000"},
      {true, true, 3, "100000000"},  {true, false, 0, "110001000"}, {true, false, 3, "110000000"},
      {false, true, 1, "010000111"}, {false, true, 2, "000000000"}, {false, false, 0, "000000000"},
  };
  for (const Case &c : cases) {
    a.fMotionCorrection = c.motion;
    a.fEddyCurrentCorrection = c.eddy;
    std::string got;
    for (int i = 0; i < 9; ++i)
      got += TCoregUtils::OptimizeParam(i, c.level) ? '1' : '0';
    EXPECT_EQ(got, c.expected) << c.motion << c.eddy << " level " << c.level;
  }
}

TEST_F(TCoregGaussNewton, NothingOptimisedWritesNothing) {
  TCoregAttrib &a = *TCoregAttrib::GetInstance();
  a.fMotionCorrection = false;
  a.fEddyCurrentCorrection = false;
  // The two patterns differ in phase by 0.5, so there is a real misfit that a step could act on if
  // parameters were wrongly included.
  auto x = MakeVolume(32, 32, 4, [](int i, int j, int) { return 100.0 + 10 * std::sin(0.3 * i + 0.2 * j); });
  auto y =
      MakeVolume(32, 32, 4, [](int i, int j, int) { return 100.0 + 10 * std::sin(0.3 * i + 0.2 * j + 0.5); });
  const std::vector<double> before = Voxels(*y);
  TCoregTransformation t;
  t.transX = 2.0;
  // A shift of 2 mm would be too large if it were tested. With no parameter optimised there is
  // nothing left to disagree, and the value is not zeroed either.
  EXPECT_TRUE(TCoregUtils::IsCloseEnough(t, *x));
  EXPECT_EQ(t.transX, 2.0);
  TCoregTransformation step;
  TCoregUtils::GaussNewtonStep(*x, *y, step);
  const TCoregTransformation identity;
  // Comparing bytes is stricter than comparing values: a field that turned from 0.0 into -0.0
  // would be caught.
  EXPECT_EQ(std::memcmp(&step, &identity, sizeof(step)), 0);
  TCoregTransformation T;
  TCoregUtils::CoregIntraInterMod(*x, *y, T);
  EXPECT_EQ(std::memcmp(&T, &identity, sizeof(T)), 0);
  EXPECT_EQ(Voxels(*y), before);
}

TEST_F(TCoregGaussNewton, FlatNeighbourhoodsAddNothing) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double x[9], y[9], d0[9], d1[9], flat[9];
  for (int i = 0; i < 9; ++i) {
    x[i] = u(gen);
    y[i] = u(gen);
    d0[i] = u(gen);
    d1[i] = u(gen);
    flat[i] = 0.0;
  }
  const double *d[2] = {d0, d1};
  TMatrixDSym H(2);
  TVectorD g(2), J(2);
  // H and g accumulate over calls. This first, textured neighbourhood makes them non-zero, so that
  // "unchanged" below means more than still being zero.
  aligner::detail::AccumulateLocalCorrelation(x, y, d, 2, 10, H, g, J);
  const TMatrixDSym H1(H);
  const TVectorD g1(g);
  EXPECT_GT(H(0, 0), 0.0);
  // A flat y has no local variation to correlate with. The sums must stay equal to the last bit,
  // hence EXPECT_EQ without a tolerance.
  aligner::detail::AccumulateLocalCorrelation(x, flat, d, 2, 10, H, g, J);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(g[i], g1[i]);
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(H(i, j), H1(i, j));
  }
  // A flat reference neighbourhood (S = 0) with a textured y still adds its
  // residual terms, without dividing by zero.
  aligner::detail::AccumulateLocalCorrelation(flat, y, d, 2, 10, H, g, J);
  EXPECT_TRUE(std::isfinite(H(0, 0)) && std::isfinite(g[0]));
}

TEST_F(TCoregGaussNewton, IndefiniteNormalMatrixThrows) {
  auto x = MakeVolume(32, 32, 4, [](int i, int j, int) { return 100.0 + 10 * std::sin(0.3 * i + 0.2 * j); });
  // A constant volume has nothing but flat neighbourhoods, which add nothing to the normal matrix,
  // and a matrix of zeros has no Cholesky decomposition.
  auto y = MakeVolume(32, 32, 4, [](int, int, int) { return 50.0; });
  TCoregTransformation t;
  EXPECT_EQ(Message([&] { TCoregUtils::GaussNewtonStep(*x, *y, t); }), kCholeskyFailed);
  TCoregTransformation T;
  // The whole registration passes the step's exception on with its text unchanged.
  EXPECT_EQ(Message([&] { TCoregUtils::CoregIntraInterMod(*x, *y, T); }), kCholeskyFailed);
}

TEST_F(TCoregGaussNewton, WeightedStepSolvesTheLeastSquares) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::unique_ptr<TCoregImageVolume>> owned;
  std::vector<TImageVolume *> d;
  // Seven volumes for six motion parameters: the first one takes a part that isn't returned in the
  // transformation, so c[0] is not checked below. The others follow as rotX, rotY, rotZ, transX,
  // transY, transZ.
  for (int k = 0; k < 7; ++k) {
    owned.push_back(MakeVolume(8, 6, 3, [&](int, int, int) { return u(gen); }));
    d.push_back(owned.back().get());
  }
  auto w = MakeVolume(8, 6, 3, [](int, int, int) { return 2.0; });
  const double c[7] = {0.3, 0.01, -0.02, 0.03, 1.5, -2.5, 0.25};
  // An exact combination of the seven volumes, so the least squares have no residual and must
  // return the coefficients. It is built before InitStep(), which changes those volumes.
  auto r = MakeVolume(8, 6, 3, [&](int i, int j, int k) {
    double v = 0.0;
    for (int m = 0; m < 7; ++m)
      v += c[m] * owned[m]->GetFastDValue(i + 8 * j, k);
    return v;
  });
  const double before = owned[2]->GetFastDValue(5, 1);
  TCoregUtils::InitStep(*w, d);
  // InitStep() multiplies the volumes by the weight in place; the caller's data are twice their
  // old values from here on.
  EXPECT_DOUBLE_EQ(owned[2]->GetFastDValue(5, 1), 2.0 * before);
  TCoregTransformation t;
  TCoregUtils::Step(*r, d, t);
  EXPECT_NEAR(t.rotX, c[1], 1e-9);
  EXPECT_NEAR(t.rotY, c[2], 1e-9);
  EXPECT_NEAR(t.rotZ, c[3], 1e-9);
  EXPECT_NEAR(t.transX, c[4], 1e-9);
  EXPECT_NEAR(t.transY, c[5], 1e-9);
  EXPECT_NEAR(t.transZ, c[6], 1e-9);

  // Six volumes don't fit the decomposition made for seven, so the step has to refuse them.
  std::vector<TImageVolume *> six(d.begin(), d.begin() + 6);
  EXPECT_EQ(Message([&] { TCoregUtils::Step(*r, six, t); }), kSolveFailed);
  // A parameter that changes nothing cannot be solved for.
  auto still = MakeVolume(8, 6, 3, [](int, int, int) { return 0.0; });
  std::vector<TImageVolume *> dependent = d;
  // Only the pointer in the copied list is replaced. The zero volume gives the matrix an empty row
  // and column, so it can't be positive definite.
  dependent[3] = still.get();
  EXPECT_EQ(Message([&] { TCoregUtils::InitStep(*w, dependent); }), kCholeskyFailed);
  // The same arguments solved before. The decomposition is kept between the calls, and after a
  // failed InitStep() the old one must not be used again.
  EXPECT_EQ(Message([&] { TCoregUtils::Step(*r, d, t); }), kSolveFailed);
}

TEST_F(TCoregGaussNewton, WeightVolumeIsSmoothedWithinItsRange) {
  Series s(8, 8, 4);
  // Built on the images alone, without the double data that the smoothing works on.
  TImageVolume shortsOnly(&s.list, &s.geometry);
  EXPECT_EQ(Message([&] { TCoregUtils::GetGSWeightVolume(shortsOnly); }),
            "TCoregUtils::GetGSWeightVolume() : Weight volume should have acces to fDataD in TImageVolume.");
  auto w =
      MakeVolume(16, 16, 8, [](int x, int y, int z) { return x == 8 && y == 8 && z == 4 ? 1000.0 : 10.0; });
  TCoregUtils::GetGSWeightVolume(*w);
  // The in-slice index is x + 16 * y, so these are the single bright voxel at (8, 8, 4) and its
  // neighbour in x. The peak has to drop while the neighbour rises above the background of 10.
  const double centre = w->GetFastDValue(8 + 16 * 8, 4), near = w->GetFastDValue(9 + 16 * 8, 4);
  EXPECT_LT(centre, 1000.0);
  EXPECT_GT(centre, near);
  EXPECT_GT(near, 10.0);
  // Averaging with weights that sum to 1 can't leave the range of the input; a value below 10
  // would mean that zeros from outside the volume were mixed in.
  for (double v : Voxels(*w))
    EXPECT_TRUE(v >= 10.0 && v <= 1000.0) << v;
}
