/*
 * Checks the search that aligns two volumes, from its parts up to a complete run. The rigid
 * transform moves a list of points, the interpolator reads the moving volume there, the mutual
 * information metric compares those values with the fixed ones, and the Powell optimizer varies
 * six parameters to lower the cost. The parts work on shared buffers handed over as pointers, so
 * these must stay alive and keep their size during a search. Further tests cover the choice of
 * sample points, resampled volumes, and the histogram functions that work on static state in
 * TCoregUtils and TCoregImageVolume.
 */
#include "plugins/aligner/TCoregInterpolator.h"
#include "plugins/aligner/TCoregMetric.h"
#include "plugins/aligner/TCoregOptimizer.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"

#include "matrixkit/TMath.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/aligner/tests/AlignerTestSupport.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

class TCoregSearch : public ::testing::Test {
protected:
  SettingsGuard guard;
};

double MI(std::vector<short> fixed, std::vector<short> moving, int bins) {
  TMutualInformationMetric m(fixed.data(), moving.data(), static_cast<int>(fixed.size()), bins);
  m.Update();
  return m.GetValue();
}

// One column per point.
TMatrixD PointsOf(const std::vector<std::array<double, 3>> &p) {
  TMatrixD m(4, static_cast<int>(p.size()));
  for (size_t i = 0; i < p.size(); ++i) {
    for (int r = 0; r < 3; ++r)
      m(r, static_cast<int>(i)) = p[i][r];
    m(3, static_cast<int>(i)) = 1.0;
  }
  return m;
}

std::vector<short> Sample(TImageVolume &v, const std::vector<std::array<double, 3>> &p) {
  TMatrixD points = PointsOf(p);
  // Starting from -1 shows that a 0 in the result was written by the interpolator and not just
  // left there.
  std::vector<short> out(p.size(), -1);
  TCoregInterpolator interpolator(out.data(), &v, &points);
  interpolator.Update();
  return out;
}

// A head: skin and grey matter, white matter, a ventricle and a lesion,
// with edges about a voxel wide. Voxel coordinates of a 64 x 64 x 40 grid.
double T1Like(double x, double y, double z) {
  auto radius = [&](double cx, double cy, double cz, double rx, double ry, double rz) {
    const double a = (x - cx) / rx, b = (y - cy) / ry, c = (z - cz) / rz;
    return std::sqrt(a * a + b * b + c * c);
  };
  // A smooth step that is 0.5 on the ellipsoid's surface, where r is 1. The edge is about radius /
  // sharpness wide: 24 / 20 gives 1.2 voxels for the outer shape.
  auto inside = [](double r, double sharpness) { return 1.0 / (1.0 + std::exp(-(1.0 - r) * sharpness)); };
  return 500.0 * inside(radius(31.5, 31.5, 19.5, 24, 28, 15), 20.0) +
         300.0 * inside(radius(30.5, 33.5, 20.5, 17, 20, 10), 14.0) -
         350.0 * inside(radius(34, 30, 21, 4, 7, 4), 5.0) + 250.0 * inside(radius(20, 18, 16, 4, 3, 3), 3.0);
}

struct Search {
  std::unique_ptr<TCoregImageVolume> fixed, moving;
  // The moving volume shows at each voxel the inverted fixed volume at the
  // position that the motion p takes it to, so the search should find p.
  explicit Search(const double (&p)[6]) {
    fixed = MakeVolume(
        64, 64, 40, [](int x, int y, int z) { return T1Like(x, y, z); }, 3.0, 3.0, 3.0);
    TGeomTransformation E = Motion(p);
    // Read from the right: voxel index to position in mm, the motion, and back to a voxel index.
    // The fixed volume has to exist by now, as Motion turns about its centre.
    const TMatrixD M = fixed->GetInverseMatrix() * E.GetMatrix() * fixed->GetMatrix();
    moving = MakeVolume(
        64, 64, 40,
        [&](int x, int y, int z) {
          const double q[3] = {M(0, 0) * x + M(0, 1) * y + M(0, 2) * z + M(0, 3),
                               M(1, 0) * x + M(1, 1) * y + M(1, 2) * z + M(1, 3),
                               M(2, 0) * x + M(2, 1) * y + M(2, 2) * z + M(2, 3)};
          // The formula is evaluated at the moved position, so the moving volume carries no
          // interpolation error. Subtracting from 1000 makes bright tissue dark: a comparison of
          // plain differences would fail, while mutual information only asks how well one value
          // predicts the other.
          return 1000.0 - T1Like(q[0], q[1], q[2]);
        },
        3.0, 3.0, 3.0);
  }
  // The first three values are a translation in mm and the last three are angles in radians, the
  // same order as the parameters the search returns.
  TGeomTransformation Motion(const double (&p)[6]) {
    const TVectorD vertex = fixed->GetMgnCenterPoint();
    TGeomTransformation E(nullptr, nullptr, nullptr, &vertex, false, 0.001);
    E.SetTranslation(TGeomTransformationUtils::GetTranslationMatrix(p[0], p[1], p[2]));
    E.SetRotation(TGeomTransformationUtils::GetRotationMatrix(p[3], p[4], p[5]));
    return E;
  }
  // The search of an inter-modal registration from the identity: fixed
  // voxels above 0, 64 bins, tolerance 0.005, steps of 0.7 voxel and 1 degree.
  TVectorD Run(double &cost) {
    TCoregAttrib::GetInstance()->SetFinalInterpolationMethod(TCoregAttrib::eLinear);
    const TVectorD vertex = moving->GetMgnCenterPoint();
    TGeomTransformation T(nullptr, nullptr, nullptr, &vertex, false, 0.001);
    auto points = TCoregUtils::GetVoxelsAboveThreshold(fixed.get(), 0);
    const int n = points->GetNcols();
    std::vector<short> fixedValues(n), movingValues(n);
    // The fixed values must be read now, while the points are still voxel indexes of the fixed
    // volume; the next statement overwrites them with positions in the moving volume. They stay
    // valid for the whole search, as only the moving side changes.
    for (int k = 0; k < n; ++k)
      fixedValues[k] =
          fixed->GetFastValue(static_cast<int>((*points)(0, k)) + 64 * static_cast<int>((*points)(1, k)),
                              static_cast<int>((*points)(2, k)));
    *points = moving->GetInverseMatrix() * T.GetInverseMatrix() * fixed->GetMatrix() * *points;
    // The parameters start at 0, which is the identity, and hold the result after Update. A first
    // step is 0.7 * 3 mm = 2.1 mm for a translation and one degree in radians for a rotation.
    TVectorD steps(6), parameters(6);
    for (int k = 0; k < 3; ++k) {
      steps[k] = 0.7 * 3.0;
      steps[k + 3] = kDeg;
    }
    TCoregInterpolator interpolator(movingValues.data(), moving.get(), points.get());
    TRigidBodyTransform transform(moving->GetTransformation(), T, points.get());
    TMutualInformationMetric metric(fixedValues.data(), movingValues.data(), n, 64);
    TPowellOptimizer optimizer(&metric, &transform, &interpolator, parameters, &steps, 0.005);
    optimizer.Update();
    cost = optimizer.GetFinalCost();
    return parameters;
  }
};

// Offers a Series through the domain interface. It only refers to the series, which must therefore
// outlive it.
class FakeDomain : public StubWinDomain {
public:
  explicit FakeDomain(Series &s) : series(s) {}
  ImageList *getActiveImageArray() override { return &series.list; }
  int getSliceCount() override { return series.list.Count(); }
  ImageGeometry *getSeriesGeometry() override { return &series.geometry; }

private:
  Series &series;
};

} // namespace

TEST_F(TCoregSearch, NormalisedMutualInformationOfSampleSets) {
  std::vector<short> ramp(64);
  for (int i = 0; i < 64; ++i)
    ramp[i] = static_cast<short>(i);
  // With one sample per bin both single entropies and the joint one are ln 64, so their ratio (H +
  // H) / H is 2, the largest possible value. A constant side gives 0, below the 1 of independent
  // values, so it cannot pass for a match.
  EXPECT_DOUBLE_EQ(MI(ramp, ramp, 64), 2.0);
  EXPECT_EQ(MI(std::vector<short>(64, 9), ramp, 64), 0.0);
  EXPECT_EQ(MI(ramp, std::vector<short>(64, -3), 64), 0.0);
  EXPECT_EQ(MI(ramp, ramp, 1), 0.0); // one joint bin carries nothing

  std::mt19937 gen(8);
  std::uniform_int_distribution<int> u(0, 4000);
  std::vector<short> a(100000), b(100000);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<short>(u(gen));
    b[i] = static_cast<short>(u(gen));
  }
  const double independent = MI(a, b, 64);
  EXPECT_GT(independent, 1.0);
  // The value stays slightly above 1 even for independent data: 100000 samples in 64 x 64 cells
  // are about 24 per cell, and their random scatter looks like a weak relation of about 0.002.
  EXPECT_LT(independent, 1.01);

  EXPECT_EQ(Message([] { MI({}, {}, 64); }), "no sample points");
}

TEST_F(TCoregSearch, InterpolatorEdgesAndMethods) {
  auto v = MakeVolume(8, 6, 5, [](int x, int y, int z) { return 10 * x + 100 * y + 1000 * z; });
  const std::vector<std::array<double, 3>> points = {
      {6.5, 2.0, 1.0},  // ix = NX - 2: interpolated
      {7.0, 2.0, 1.0},  // ix = NX - 1: 0
      {-0.5, 2.0, 1.0}, // below the grid: 0
      {3.25, 1.5, 2.5}, // inside
      {std::nan(""), 1.0, 1.0}, {2.0, 1.0, 1e12},
  };
  SetMethod(TCoregAttrib::eLinear);
  const std::vector<short> linear = Sample(*v, points);
  // Results are cut to whole numbers, not rounded: the fourth point gives 32.5 + 150 + 2500 =
  // 2682.5 and is stored as 2682. The NaN and the 1e12 must give 0 without being converted to an
  // index, which would be undefined.
  EXPECT_EQ(linear, (std::vector<short>{1265, 0, 0, 2682, 0, 0}));

  SetMethod(TCoregAttrib::eCubic);
  // A linear volume is reproduced where the 4x4x4 neighbourhood lies one
  // voxel clear of the far faces (ix at most NX - 4, iz at most NZ - 4).
  const std::vector<std::array<double, 3>> cubic = {
      {3.25, 2.5, 1.0}, {4.0, 1.0, 1.0}, {5.0, 1.0, 1.0}, {0.5, 2.0, 1.0}, {3.0, 2.0, 2.0}};
  // The first point is 32.5 + 250 + 1000 = 1282.5, cut to 1282, and the second has ix = 4, the
  // last one allowed for NX = 8. The others fail one limit each: ix = 5 is too high, ix = 0 would
  // need a node at -1, and iz = 2 exceeds NZ - 4 = 1.
  EXPECT_EQ(Sample(*v, cubic), (std::vector<short>{1282, 1140, 0, 0, 0}));

  SetMethod(TCoregAttrib::eNearestNeighbour);
  const std::vector<std::array<double, 3>> nearest = {
      {2.4, 3.6, 0.5}, {7.4, 5.4, 4.4}, {-0.6, 1.0, 1.0}, {7.6, 1.0, 1.0}, {1.0, 1.0, 4.5}};
  // Halves round up, so z = 0.5 reads slice 1 and the first point gives 20 + 400 + 1000 = 1420.
  // For the same reason z = 4.5 becomes slice 5, which is outside, while 4.4 still reads the last
  // slice.
  EXPECT_EQ(Sample(*v, nearest), (std::vector<short>{1420, 4570, 0, 0, 0}));

  SetMethod(TCoregAttrib::eQuintic);
  EXPECT_EQ(Message([&] { Sample(*v, nearest); }), "Unknown interpolation method specified.");
}

TEST_F(TCoregSearch, PowellAlignsAnInvertedContrast) {
  struct Case {
    double p[6];
    double translation, rotation; // tolerances, mm and degrees
  };
  const Case cases[] = {{{2.4, 0.0, -3.2, 0.0, 0.0, 0.0}, 0.2, 1.0},
                        {{0.0, 2.0, 0.0, 0.0, 0.0, 2.0 * kDeg}, 0.5, 1.0}};
  for (const Case &c : cases) {
    Search search(c.p);
    double cost = 0.0;
    const TVectorD found = search.Run(cost);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(found[k], c.p[k], c.translation) << "translation " << k;
    for (int k = 3; k < 6; ++k)
      EXPECT_NEAR(found[k] / kDeg, c.p[k] / kDeg, c.rotation) << "rotation " << k;
    // The cost is the negated metric, so lower is better: -1 means no relation and -2 a perfect
    // one. This limit rejects a search that stopped where the volumes hardly match.
    EXPECT_LT(cost, -1.05);
  }
}

TEST_F(TCoregSearch, SearchFailsOnAnUnknownMethodAndOnNoSamples) {
  const double none[6] = {};
  Search search(none);
  TCoregAttrib::GetInstance()->SetFinalInterpolationMethod(TCoregAttrib::eLinear);
  TMatrixD points = PointsOf({{10, 10, 10}, {20, 20, 20}});
  std::vector<short> fixedValues = {1, 2}, movingValues(2);
  TGeomTransformation T;
  TVectorD steps(6), parameters(6);
  steps = 1.0;
  TCoregInterpolator interpolator(movingValues.data(), search.moving.get(), &points);
  TRigidBodyTransform transform(search.moving->GetTransformation(), T, &points);
  TMutualInformationMetric metric(fixedValues.data(), movingValues.data(), 2, 64);
  TPowellOptimizer optimizer(&metric, &transform, &interpolator, parameters, &steps, 0.005);
  // The method changes only after all parts have been built, so the error has to come out of
  // Update and pass through the optimizer to the caller.
  TCoregAttrib::GetInstance()->SetFinalInterpolationMethod(TCoregAttrib::eQuintic);
  EXPECT_EQ(Message([&] { optimizer.Update(); }), "Unknown interpolation method specified.");

  // An image without a voxel above 0 gives no sample.
  auto dark = MakeVolume(16, 16, 4, [](int, int, int) { return 0.0; });
  auto nothing = TCoregUtils::GetVoxelsAboveThreshold(dark.get(), 0);
  EXPECT_EQ(nothing->GetNcols(), 0);
  // Null buffers are accepted with a count of 0; the complaint comes with Update, before anything
  // is read.
  TMutualInformationMetric empty(nullptr, nullptr, nothing->GetNcols(), 64);
  EXPECT_EQ(Message([&] { empty.Update(); }), "no sample points");
}

TEST_F(TCoregSearch, EdgePointsFollowTheFilterResponse) {
  // Uniform, and too narrow for the filter: every response is 0 and the
  // index sort of equal values decides.
  for (int width : {20, 6}) {
    auto v = MakeVolume(width, 20, 2, [width](int x, int y, int) { return width == 6 ? x * y : 100; });
    auto points = TCoregUtils::Get2DEdges(v.get(), 0.1);
    const int N = width * 20 * 2;
    // The fraction 0.1 asks for a tenth of all voxels: 80 of 800 for width 20 and 24 of 240 for
    // width 6.
    ASSERT_EQ(points->GetNcols(), N / 10);
    std::vector<double> zeros(N, 0.0);
    std::vector<int> order(N);
    // The order of equal values depends on the sort itself, so the test runs the same sort on the
    // same number of zeros instead of assuming rising indexes.
    TMath::Sort(N, zeros.data(), order.data(), true);
    for (int k = 0; k < points->GetNcols(); ++k) {
      // The index counts x fastest, then y, then z. For width 20, index 425 is slice 1 with 25
      // left over, so y is 1 and x is 5.
      const int i = order[k];
      EXPECT_EQ((*points)(0, k), i % (width * 20) % width);
      EXPECT_EQ((*points)(1, k), i % (width * 20) / width);
      EXPECT_EQ((*points)(2, k), i / (width * 20));
      EXPECT_EQ((*points)(3, k), 1.0);
    }
  }
  // A bright dot answers most strongly at its own voxel.
  auto dot =
      MakeVolume(24, 20, 3, [](int x, int y, int z) { return x == 10 && y == 12 && z == 1 ? 500 : 20; });
  auto points = TCoregUtils::Get2DEdges(dot.get(), 0.01);
  ASSERT_GT(points->GetNcols(), 0);
  // The points come strongest first, so the dot has to be in column 0.
  EXPECT_EQ((*points)(0, 0), 10.0);
  EXPECT_EQ((*points)(1, 0), 12.0);
  EXPECT_EQ((*points)(2, 0), 1.0);
}

TEST_F(TCoregSearch, VoxelsAboveAThreshold) {
  auto v = MakeVolume(5, 4, 3, [](int x, int y, int z) { return x + y + z; });
  // The largest sum is 4 + 3 + 2 = 9, so a threshold of 9 finding nothing shows that the
  // comparison is strict.
  EXPECT_EQ(TCoregUtils::GetVoxelsAboveThreshold(v.get(), 9)->GetNcols(), 0);
  EXPECT_EQ(TCoregUtils::GetVoxelsAboveThreshold(v.get(), -1)->GetNcols(), 60);
  auto some = TCoregUtils::GetVoxelsAboveThreshold(v.get(), 7);
  ASSERT_EQ(some->GetNcols(), 4); // (4,3,1) (3,3,2) (4,2,2) (4,3,2)
  // The columns follow the scan with x fastest, then y, then z, which puts (4, 2, 2) before (3, 3,
  // 2).
  const double expected[4][3] = {{4, 3, 1}, {4, 2, 2}, {3, 3, 2}, {4, 3, 2}};
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 3; ++r)
      EXPECT_EQ((*some)(r, k), expected[k][r]);
}

TEST_F(TCoregSearch, ResampledVolumes) {
  Series s(10, 8, 5, 2.0, 2.0, 3.0);
  for (int z = 0; z < 5; ++z)
    for (int i = 0; i < 80; ++i)
      s.images[z]->pixels[i] = static_cast<short>(100 + 7 * (i % 10) + 3 * (i / 10) + 11 * z);
  FakeDomain domain(s);
  SetMethod(TCoregAttrib::eCubic);
  auto same = TCoregUtils::GetReSampledVolume(&domain, 2.0, 2.0, 3.0);
  EXPECT_EQ(same->GetNX(), 10);
  EXPECT_EQ(same->GetNY(), 8);
  EXPECT_EQ(same->GetNZ(), 5);
  EXPECT_EQ(same->GetValue(3, 2, 1), s.images[1]->pixels[3 + 10 * 2]);
  EXPECT_TRUE(same->IsOwner());
  // Cubic sampling reaches only the interior: here the one slice z = 1.
  EXPECT_EQ(same->GetMax(true), s.images[1]->pixels[6 + 10 * 4]);
  EXPECT_EQ(same->GetValue(3, 2, 2), 0);

  auto fine = TCoregUtils::GetReSampledVolume(&domain, 1.0, 0.9, 1.5);
  EXPECT_EQ(fine->GetNX(), 20);
  // Counts are cut to whole voxels: 8 * 2.0 / 0.9 is 17.8 and gives 17, while the other axes
  // divide evenly into 20 and 10.
  EXPECT_EQ(fine->GetNY(), 17);
  EXPECT_EQ(fine->GetNZ(), 10);
  EXPECT_DOUBLE_EQ(fine->GetDimY(), 0.9);
  EXPECT_EQ(fine->GetWinDomainIF(), &domain);
  // At (3, 1.8, 1) of the source: 100 + 7 * 3 + 3 * 1.8 + 11, truncated.
  EXPECT_EQ(fine->GetValue(6, 4, 2), 137);
}

TEST_F(TCoregSearch, HistogramsAndMutualInformationOverTheOctree) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  auto a = MakeVolume(20, 20, 5, [&](int, int, int) { return u(gen); });
  auto noise = MakeVolume(20, 20, 5, [&](int, int, int) { return u(gen); });
  auto flat = MakeVolume(20, 20, 5, [](int, int, int) { return 42.0; });
  auto &tree = TCoregImageVolume::GetOctTree();
  // The sample points are a static list that keeps its content between tests, so it has to be
  // emptied before it is filled.
  tree.clear();
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        tree.push_back({x, y, z});

  TVectorD h;
  TCoregUtils::Histogram(*a, h);
  ASSERT_EQ(h.GetNrows(), 32);
  EXPECT_NEAR(h.Sum(), 1.0, 1e-12);
  double nmi = 0.0;
  TCoregUtils::MutualInformationMetric(*a, *a, nmi);
  EXPECT_NEAR(nmi, 2.0, 0.02);
  TCoregUtils::MutualInformationMetric(*a, *noise, nmi);
  // The tolerance is much wider than for the metric class because 2000 points in 32 x 32 cells are
  // only about two per cell, and such sparse counts raise the value by chance.
  EXPECT_NEAR(nmi, 1.0, 0.15);
  // A constant volume has no bins: nothing is counted and nothing divides by zero.
  TCoregUtils::Histogram(*flat, h);
  EXPECT_EQ(h.Sum(), 0.0);
  TVectorD joint;
  TCoregUtils::JointHistogram(*a, *flat, joint);
  EXPECT_EQ(joint.GetNrows(), 32 * 32);
  EXPECT_EQ(joint.Sum(), 0.0);
  TCoregUtils::MutualInformationMetric(*flat, *a, nmi);
  EXPECT_EQ(nmi, 0.0);
}

TEST_F(TCoregSearch, MutualInformationCostOfRigidParameters) {
  TVectorD p(6);
  // This relies on no volumes being set when the test starts, which is why the test ends with
  // CleanUp. The volumes are also locals here, so pointers kept in TCoregUtils would dangle once
  // the test returns.
  EXPECT_EQ(Message([&] { TCoregUtils::MIFunc(p); }), "TCoregUtils::MIFunc() : No volumes to compare.");
  auto reference = MakeVolume(32, 32, 8, [](int x, int y, int z) { return T1Like(x * 2, y * 2, z * 5); });
  TCoregImageVolume moving(*reference, true);
  auto &tree = TCoregImageVolume::GetOctTree();
  tree.clear();
  for (int z = 1; z < 7; ++z)
    for (int y = 2; y < 30; y += 2)
      for (int x = 2; x < 30; x += 2)
        tree.push_back({x, y, z});
  TCoregUtils::SetVolumes(reference.get(), &moving);
  double nmi = 0.0;
  TCoregUtils::MutualInformationMetric(*reference, moving, nmi);
  // With all six parameters at 0 the moving volume is compared as it is, so the cost must equal
  // the negated metric of the pair.
  EXPECT_DOUBLE_EQ(TCoregUtils::MIFunc(p), -nmi);
  p[0] = 3.0;
  // The volumes are copies of each other, so moving one away can only make the match worse, which
  // is a higher cost.
  EXPECT_GT(TCoregUtils::MIFunc(p), -nmi);
  TCoregUtils::CleanUp();
  EXPECT_EQ(Message([&] { TCoregUtils::MIFunc(p); }), "TCoregUtils::MIFunc() : No volumes to compare.");
}
