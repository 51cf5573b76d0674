// The independent component analysis: its matrix routines and SVD, FastICA
// against scikit-learn's sources of the same mixture (tests/make_ica_ref.py),
// its stop rule, and the driver from a series to one image per component.

#include "plugins/netmap/RestingStateICA.h"
#include "plugins/netmap/tests/NetmapTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace netmap_test;

// An oversized matrix must come back as the allocation error under the
// address sanitizer too, instead of ending the test program.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A matrix of the routines owned by the test.
struct M {
  // Cleared right after allocation, so a test may read a cell that no routine has written yet.
  M(int r, int c) : rows(r), cols(c), m(mat_create(r, c)) { mat_zeroize(m, r, c); }
  // The values are read row by row: with c = 3, value 4 lands in row 4 / 3 = 1, column 4 % 3 = 1.
  // The list must hold at least r * c numbers.
  M(int r, int c, const std::vector<double> &values) : M(r, c) {
    for (int i = 0; i < r * c; ++i)
      m[i / c][i % c] = values[static_cast<size_t>(i)];
  }
  // mat_delete needs the sizes the matrix was created with. Copying is deleted below because two
  // owners would free the same rows twice.
  ~M() { mat_delete(m, rows, cols); }
  M(const M &) = delete;
  M &operator=(const M &) = delete;
  // Lets an M be passed straight to the routines, which take their matrices as row pointers.
  operator double **() const { return m; }
  double *operator[](int i) const { return m[i]; }
  // Copies row by row through the row pointers, so the rows need not lie next to each other in
  // memory. The result is a snapshot that later writes to the matrix do not change.
  std::vector<double> values() const {
    std::vector<double> v;
    for (int i = 0; i < rows; ++i)
      v.insert(v.end(), m[i], m[i] + cols);
    return v;
  }
  int rows, cols;
  double **m;
};

// The caller owns the result and holds it in a unique_ptr, since an M cannot be copied. The same
// seed repeats the same numbers.
M *Random(int rows, int cols, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto *m = new M(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      (*m)[i][j] = u(g);
  return m;
}

// Only the length of a is passed on, so b must be at least as long. Taking both by value means the
// correlation gets copies.
double Corr(std::vector<double> a, std::vector<double> b) {
  return MathUtils::PearsonCorrelationCoefficient(a.data(), b.data(), static_cast<unsigned>(a.size()));
}

std::vector<double> Column(double **m, int rows, int c) {
  std::vector<double> v(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i)
    v[static_cast<size_t>(i)] = m[i][c];
  return v;
}

// Only exceptions derived from std::exception are turned into text; others pass through to the
// test framework.
std::string ThrownText(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

// ---- Routines

TEST(IcaRoutines, SmallResultsAndRoundTrips) {
  // The only entry is negative, so a search for the maximum that began at 0 would report 0 instead
  // of -4.5.
  M one(1, 1, {-4.5});
  EXPECT_EQ(mat_max_diag(one, 1, 1), -4.5);
  // Every entry off the diagonal is 9, larger than the whole diagonal, so reading a wrong cell
  // shows. The comparison is signed: -1 wins although -7 has the larger magnitude.
  M sq(3, 3, {-1, 9, 9, 9, -7, 9, 9, 9, -3});
  EXPECT_EQ(mat_max_diag(sq, 3, 3), -1);

  // c starts filled with 99 so that a product which added to old contents would be caught. The
  // first cell is 1*7 + 2*9 + 3*11 = 58.
  M a(2, 3, {1, 2, 3, 4, 5, 6}), b(3, 2, {7, 8, 9, 10, 11, 12}), c(2, 2, {99, 99, 99, 99});
  mat_mult(a, 2, 3, b, 3, 2, c);
  EXPECT_EQ(c.values(), (std::vector<double>{58, 64, 139, 154}));
  M at(3, 2);
  mat_transpose(a, 2, 3, at);
  EXPECT_EQ(at.values(), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  // The wide-result order of the product gives the same numbers.
  std::unique_ptr<M> wa(Random(3, 40, 1)), wb(Random(40, 700, 2));
  M wc(3, 700);
  mat_mult(*wa, 3, 40, *wb, 40, 700, wc);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 700; j += 111) {
      // The plain sum over k is the reference. It is compared with a tolerance because adding in
      // another order can change the last bits.
      double s = 0;
      for (int k = 0; k < 40; ++k)
        s += (*wa)[i][k] * (*wb)[k][j];
      EXPECT_NEAR(wc[i][j], s, 1e-12);
    }

  // The columns have means 9 / 3 = 3 and 90 / 3 = 30. All numbers involved are small integers,
  // which doubles hold exactly, so the round trip below may be compared without a tolerance.
  M x(3, 2, {1, 10, 2, 20, 6, 60});
  const std::vector<double> before = x.values();
  double means[2];
  mat_center(x, 3, 2, means);
  EXPECT_DOUBLE_EQ(means[0], 3.0);
  EXPECT_DOUBLE_EQ(means[1], 30.0);
  EXPECT_EQ(x.values(), (std::vector<double>{-2, -20, -1, -10, 3, 30}));
  mat_decenter(x, 3, 2, means);
  EXPECT_EQ(x.values(), before);

  double rowMeans[2];
  mat_mean_rows(a, 2, 3, rowMeans);
  EXPECT_DOUBLE_EQ(rowMeans[0], 2.0);
  EXPECT_DOUBLE_EQ(rowMeans[1], 5.0);
}

TEST(IcaRoutines, InverseAndItsFailures) {
  M id(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), inv(3, 3);
  mat_inverse(id, 3, inv);
  EXPECT_EQ(inv.values(), id.values());
  // A first pivot of zero needs the row exchange.
  M a(3, 3, {0, 2, 1, 1, 1, 0, 3, 0, 1}), ai(3, 3), p(3, 3);
  mat_inverse(a, 3, ai);
  // The product uses a after the call, so this also needs mat_inverse to leave its input as it
  // was. The determinant is -5, so an inverse exists.
  mat_mult(a, 3, 3, ai, 3, 3, p);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-14);

  // With the middle column all zero, no row exchange can bring up a usable pivot, so the failure
  // has to be reported by exception.
  M zeroColumn(3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6});
  EXPECT_EQ(ThrownText([&] { mat_inverse(zeroColumn, 3, ai); }), "Inversion error: Singular matrix!");
  // 2^30 rows of 2^30 doubles come to 2^63 bytes, a request that cannot be met.
  EXPECT_EQ(ThrownText([] { mat_create(1 << 30, 1 << 30); }), "Error allocating memory!");
}

TEST(IcaRoutines, RandomDrawsRepeatFromTheirSeed) {
  fx_rand_seed(7);
  std::vector<double> first;
  // The two bounds start at the wrong ends of the range, so the first draw replaces both.
  double lo = 1, hi = 0;
  for (int i = 0; i < 100000; ++i) {
    const double r = fx_rand(0, 0);
    if (i < 5)
      first.push_back(r);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_GE(lo, 0.0);
  EXPECT_LE(hi, 1.0);
  // Among 100000 even draws, one above 0.999 is practically certain; a generator that covers only
  // part of the range fails here.
  EXPECT_GT(hi, 0.999);
  // Seeding again has to restart the sequence from its first draw, bit for bit. The tests below
  // rely on this when they fix a seed before an analysis.
  fx_rand_seed(7);
  for (double r : first)
    EXPECT_EQ(fx_rand(0, 0), r);
}

TEST(IcaSvd, WideMatrixIsRefusedUntouched) {
  // Two rows for three columns is the shape the decomposition refuses. The 9s in v and the -1s in
  // w are markers that show whether anything was written before the refusal.
  M a(2, 3, {1, 2, 3, 4, 5, 6}), v(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
  double w[3] = {-1, -1, -1};
  testing::internal::CaptureStderr();
  svdcmp(a, 2, 3, w, v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "You must augment A with extra zero rows.\n");
  EXPECT_EQ(a.values(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(v.values(), std::vector<double>(9, 9.0));
  EXPECT_EQ(w[2], -1);
}

// U diag(w) V^T against the original.
double ReconstructionError(const M &original, const M &u, const std::vector<double> &w, const M &v) {
  // Returns the largest absolute difference of any cell, so one bound covers the whole matrix. w
  // needs one value per column of the original, and v is passed as V, not transposed: the sum
  // reads v[j][k].
  double worst = 0;
  for (int i = 0; i < original.rows; ++i)
    for (int j = 0; j < original.cols; ++j) {
      double s = 0;
      for (int k = 0; k < original.cols; ++k)
        s += u[i][k] * w[static_cast<size_t>(k)] * v[j][k];
      worst = std::max(worst, std::fabs(s - original[i][j]));
    }
  return worst;
}

TEST(IcaSvd, ReconstructsAndSortsConsistently) {
  struct Case {
    int m, n;
    unsigned seed;
  };
  // Two tall shapes and a square one, as svdcmp needs at least as many rows as columns.
  for (const Case c : {Case{5, 3, 11}, Case{6, 6, 12}, Case{8, 4, 13}}) {
    std::unique_ptr<M> a(Random(c.m, c.n, c.seed));
    M u(c.m, c.n), v(c.n, c.n);
    // svdcmp overwrites its input with U, so it works on a copy and a stays available for the
    // reconstruction.
    mat_copy(*a, c.m, c.n, u);
    std::vector<double> w(static_cast<size_t>(c.n));
    svdcmp(u, c.m, c.n, w.data(), v);
    // At this point the singular values only have to be non-negative; their order is checked after
    // the sort.
    for (double s : w)
      EXPECT_GE(s, 0.0);
    EXPECT_LT(ReconstructionError(*a, u, w, v), 1e-12) << c.m << "x" << c.n;

    // The sort must move the columns of U and V together with the values. Sorting w alone would
    // pass the order check but fail the second reconstruction.
    svd_sort_descending(u, c.m, c.n, w.data(), v);
    for (size_t k = 1; k < w.size(); ++k)
      EXPECT_GE(w[k - 1], w[k]);
    EXPECT_LT(ReconstructionError(*a, u, w, v), 1e-12) << c.m << "x" << c.n << " sorted";
  }
}

// ---- FastICA

constexpr int kVoxels = 5000, kDynamics = 20;

// The mixture of make_ica_ref.py: three sources over the voxels.
struct IcaMixture {
  IcaMixture() : x(kVoxels, kDynamics), s(kVoxels, 3) {
    for (int i = 0; i < kVoxels; ++i) {
      // Runs from 0 up to just below 1, so the factors 37, 23 and 11 below are whole numbers of
      // periods over the voxels.
      const double t = static_cast<double>(i) / kVoxels;
      const double sw = std::sin(2 * M_PI * 37 * t + 0.1);
      s[i][0] = sw > 0 ? 1.0 : sw < 0 ? -1.0 : 0.0;
      // A sawtooth between -0.5 and 0.5: voxel 1000 has t = 0.2, 23 * t = 4.6, and so the value
      // 0.6 - 0.5 = 0.1.
      s[i][1] = std::fmod(23 * t, 1.0) - 0.5;
      s[i][2] = std::pow(std::sin(2 * M_PI * 11 * t), 3);
      // Each dynamic is a weighted sum of the three sources, the weight depending on source r and
      // dynamic c. For r = 0 and c = 0 it is cos(0) + 0.5 * sin(0.3), about 1.148.
      for (int c = 0; c < kDynamics; ++c) {
        double v = 0;
        for (int r = 0; r < 3; ++r)
          v += s[i][r] * (std::cos(1.3 * r + 0.7 * c) + 0.5 * std::sin(0.9 * r * c + 0.3));
        x[i][c] = v;
      }
    }
  }
  // Both have one row per voxel; x has one column per dynamic and s one per source.
  M x, s;
};

// The columns of one of make_ica_ref.py's source files.
std::vector<std::vector<double>> ScikitSources(const std::string &name, int count) {
  // If the file cannot be opened, the loop does not run and the columns stay empty. That is why
  // the tests assert the length of the first column before they use the data.
  std::ifstream in(std::string(NETMAP_TEST_DATA) + "/ica/" + name);
  std::vector<std::vector<double>> columns(static_cast<size_t>(count));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream row(line);
    for (auto &c : columns) {
      double v;
      row >> v;
      c.push_back(v);
    }
  }
  return columns;
}

// For each source column of s, the largest |correlation| with a reference
// column; every reference matched at most once.
void ExpectMatches(double **s, int rows, const std::vector<std::vector<double>> &reference, double least,
                   const std::string &what) {
  // The analysis fixes neither the order nor the sign of its components, so each one is searched
  // for among all references by absolute correlation.
  std::vector<bool> used(reference.size(), false);
  for (size_t c = 0; c < reference.size(); ++c) {
    const std::vector<double> ours = Column(s, rows, static_cast<int>(c));
    double best = 0;
    // One past the last index stands for "no match yet". It remains if no correlation exceeds 0,
    // and the check further down then keeps it from being used as an index.
    size_t which = reference.size();
    for (size_t r = 0; r < reference.size(); ++r)
      if (std::fabs(Corr(ours, reference[r])) > best) {
        best = std::fabs(Corr(ours, reference[r]));
        which = r;
      }
    EXPECT_GE(best, least) << what << " component " << c;
    if (which < reference.size()) {
      // Two components that both settled on the same source would each reach the bound; only this
      // check notices that another source was lost.
      EXPECT_FALSE(used[which]) << what << " found a source twice";
      used[which] = true;
    }
  }
}

TEST(FastIca, MatchesScikitLearnFromEveryStart) {
  const std::vector<std::vector<double>> reference = ScikitSources("sklearn_sources.txt", 3);
  ASSERT_EQ(reference[0].size(), static_cast<size_t>(kVoxels));
  IcaMixture mix;
  // All twenty starts share the one mixture, so fastICA has to give it back after each run, or the
  // later starts would work on other data.
  const std::vector<double> original = mix.x.values();
  for (unsigned seed = 1; seed <= 20; ++seed) {
    fx_rand_seed(seed);
    M k(kDynamics, 3), w(3, 3), a(3, 3), s(kVoxels, 3);
    const int iterations = fastICA(mix.x, kVoxels, kDynamics, 3, k, w, a, s);
    EXPECT_LT(iterations, 1000) << seed;
    // Centred and restored: the same numbers but for the last bits.
    const std::vector<double> after = mix.x.values();
    for (size_t i = 0; i < after.size(); ++i)
      ASSERT_NEAR(after[i], original[i], 1e-13) << "X changed, start " << seed;
    ExpectMatches(s, kVoxels, reference, 0.99, "start " + std::to_string(seed));
  }
}

TEST(FastIca, WhiteningAndMixingMatricesFitTheSources) {
  IcaMixture mix;
  fx_rand_seed(3);
  M k(kDynamics, 3), w(3, 3), a(3, 3), s(kVoxels, 3);
  fastICA(mix.x, kVoxels, kDynamics, 3, k, w, a, s);
  // The whitened data K^T x_c has unit covariance.
  M centred(kVoxels, kDynamics), white(kVoxels, 3);
  // fastICA has restored the mean of x by now, while K applies to centred data, so a copy is
  // centred here again.
  mat_copy(mix.x, kVoxels, kDynamics, centred);
  std::vector<double> means(kDynamics);
  mat_center(centred, kVoxels, kDynamics, means.data());
  mat_mult(centred, kVoxels, kDynamics, k, kDynamics, 3, white);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // No mean is subtracted: the whitened columns are combinations of centred ones and have mean
      // 0 already. The divisor is the voxel count itself; dividing by 4999 would give about 1.0002
      // and miss the tolerance.
      double c = 0;
      for (int v = 0; v < kVoxels; ++v)
        c += white[v][i] * white[v][j];
      EXPECT_NEAR(c / kVoxels, i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
    }
  // The sources are the whitened data unmixed by W, and so uncorrelated.
  M unmixed(kVoxels, 3);
  // With one voxel per row, W multiplies from the right. The step of 499 below samples 11 rows
  // from 0 to 4990.
  mat_mult(white, kVoxels, 3, w, 3, 3, unmixed);
  for (int v = 0; v < kVoxels; v += 499)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(unmixed[v][c], s[v][c], 1e-9);
}

TEST(FastIca, StopsOnlyWhenEveryComponentHasConverged) {
  // The best row alone at 1 is not convergence.
  M halfway(2, 2, {1.0, 0.0, 0.0, 0.5});
  EXPECT_DOUBLE_EQ(ica_limit(halfway, 2), 0.5);
  // The off-diagonal 0.3 and 0.2 do not count, and neither does the sign: -1 is a row that merely
  // flipped direction. The other row is 1 - 0.99995 = 0.00005 away from 1, within the bound.
  M signs(2, 2, {-1.0, 0.3, 0.2, 0.99995});
  EXPECT_LE(ica_limit(signs, 2), 0.0001);

  // One whitened component is independent already: one iteration.
  IcaMixture mix;
  fx_rand_seed(5);
  M k(kDynamics, 1), w(1, 1), a(1, 1), s(kVoxels, 1);
  EXPECT_EQ(fastICA(mix.x, kVoxels, kDynamics, 1, k, w, a, s), 1);
  // A normalised 1 x 1 matrix can only be 1 or -1, so there is no direction left to search for.
  EXPECT_NEAR(std::fabs(w[0][0]), 1.0, 1e-12);
}

// ---- Driver

class RestingStateICADriverTest : public NetmapTest {
protected:
  // The singleton is dropped before the base class tears down, so that no analysis state reaches
  // the next test.
  void TearDown() override {
    RestingStateICA::DeleteInstance();
    NetmapTest::TearDown();
  }
};

// Two spatial patterns, each with its own course over 50 dynamics.
double Pattern(int which, int s, int p) {
  // p counts the pixels of a 16 x 16 slice row by row.
  const int x = p % 16, y = p / 16;
  // A checkerboard of 4 x 4 blocks that inverts from one slice to the next. Pixel 20 of slice 0 is
  // x = 4, y = 1, so the sum is 1, which is odd, and the value is 1.0.
  if (which == 0)
    return ((x / 4 + y / 4 + s) % 2) ? 1.0 : -1.0;
  // A slanted ramp from -0.5 to 0.5: x = 3, y = 1 in slice 0 gives 6 / 15 - 0.5 = -0.1.
  return ((x + 3 * y + 5 * s) % 16) / 15.0 - 0.5;
}
// Both courses run through whole cycles, 3 and 7, in 50 dynamics, so they are uncorrelated over
// the series. The 0.3 is a constant that centring removes.
double Course(int which, int d) {
  return which == 0 ? std::sin(2 * M_PI * 3 * d / 50.0) : std::cos(2 * M_PI * 7 * d / 50.0) + 0.3;
}

TEST_F(RestingStateICADriverTest, OneOutputMapPerComponentFromTheSeries) {
  SeriesSpec spec;
  spec.columns = spec.rows = 16;
  spec.slices = 2;
  spec.dynamics = 50;
  // Pixels are integers, hence the rounding. The patterns move the value at most 300 + 400 * 0.5 *
  // 1.3 = 560 away from 1000, so it stays positive.
  spec.value = [](int s, int d, int p) {
    return static_cast<int>(
        std::lround(1000 + 300 * Pattern(0, s, p) * Course(0, d) + 400 * Pattern(1, s, p) * Course(1, d)));
  };
  MakeSeries(*source, spec);
  RestingStateICA *ica = RestingStateICA::instance();
  EXPECT_EQ(RestingStateICA::instance(), ica);
  ica->initialize(source.get(), 2);
  // 16 * 16 * 2 voxels: the matrix has a row for each voxel of both slices and a column for each
  // dynamic.
  ASSERT_EQ(ica->getVoxelCount(), 512);
  ASSERT_EQ(ica->getDynamicCount(), 50);
  ica->getData();
  // Slice 1, row 2, column 3 of dynamic 7.
  EXPECT_EQ(ica->dataMatrix()[256 + 2 * 16 + 3][7], spec.value(1, 7, 2 * 16 + 3));
  EXPECT_EQ(ica->dataMatrix()[5][0], spec.value(0, 0, 5));
  // The order matters: the data are loaded, the maps allocated for the component count given to
  // initialize, and the seed set before the analysis runs.
  ica->allocateOutputMaps(2);
  fx_rand_seed(9);
  ica->doICA();

  std::unique_ptr<ImageList> maps(ica->exportOutputMapAsImgList());
  ASSERT_EQ(maps->Count(), 2);
  double **s = ica->outputMaps();
  for (int i = 0; i < 2; ++i) {
    nImage *im = maps->getItem(i);
    EXPECT_EQ(im->fileName, "OUTPUT MAP");
    EXPECT_EQ(im->imageNo, i + 1);
    EXPECT_EQ(im->width, 16);
    EXPECT_EQ(im->height, 16);
    ASSERT_NE(im->infoLines, nullptr);
    EXPECT_EQ(im->infoLines->Count(), 0);
    // A map shows the first 256 of the 512 voxels, which is slice 0. The scaled value is cut
    // toward zero, not rounded: -1.239 becomes -123.
    for (int k = 0; k < 256; ++k)
      ASSERT_EQ(im->pixels[k], static_cast<int16_t>(std::trunc(100.0 * s[k][i]))) << i << " " << k;
  }
  // Which component holds which pattern is left open, as is its sign, so the better of the two
  // absolute correlations counts.
  for (int which = 0; which < 2; ++which) {
    std::vector<double> pattern;
    for (int v = 0; v < 512; ++v)
      pattern.push_back(Pattern(which, v / 256, v % 256));
    const double best =
        std::max(std::fabs(Corr(Column(s, 512, 0), pattern)), std::fabs(Corr(Column(s, 512, 1), pattern)));
    EXPECT_GE(best, 0.99) << "pattern " << which;
  }
  // The unique_ptr owns the list; its images are deleted through the list while it still exists.
  maps->deleteItems();
}

// The four-network series of make_ica_ref.py: Gaussian blobs, each network
// with its own course, and the generator's noise.
struct Blob {
  // The centre of a blob: slice, column and row, all counted from 0.
  int s, x, y;
};
const std::vector<std::vector<Blob>> kNetworks = {
    {{1, 4, 4}, {4, 11, 11}}, {{0, 12, 3}, {3, 3, 12}}, {{2, 8, 8}}, {{5, 4, 11}, {1, 12, 12}}};
// Cycles over the 80 volumes, one entry per network in the order of kNetworks. Whole and distinct
// numbers keep the courses uncorrelated.
constexpr int kNetFrequencies[] = {3, 5, 7, 11};
constexpr int kNetSide = 16, kNetSlices = 6, kNetVolumes = 80, kNetVoxels = kNetSide * kNetSide * kNetSlices;

double NetworkMap(size_t k, int voxel) {
  // Splits the index into slice, row and column: 1211 = 4 * 256 + 11 * 16 + 11 is slice 4, row 11,
  // column 11, the centre of the second blob of network 0.
  const int s = voxel / (kNetSide * kNetSide), y = voxel / kNetSide % kNetSide, x = voxel % kNetSide;
  // Blobs of a network add up. The width is 2 pixels in the plane and 0.8 slices across: two
  // pixels off the centre leaves exp(-0.5) = 0.61, one slice off leaves 0.46.
  double m = 0;
  for (const Blob &b : kNetworks[k])
    m +=
        std::exp(-((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / 8.0 - (s - b.s) * (s - b.s) / (2 * 0.64));
  return m;
}

// Voxel v of dynamic d at d * voxels + v.
std::vector<int> NetworkSeries() {
  std::vector<int> values(static_cast<size_t>(kNetVoxels) * kNetVolumes);
  uint64_t state = 7;
  for (int d = 0; d < kNetVolumes; ++d)
    for (int v = 0; v < kNetVoxels; ++v) {
      // The noise generator advances once per voxel, volume by volume, so swapping the loops would
      // give different noise. From 7 the first state is 1282168116, its remainder by 21 is 12, and
      // 12 - 10 adds 2 to the first voxel.
      state = (1103515245u * state + 12345u) % (1u << 31);
      double sum = 0;
      for (size_t k = 0; k < kNetworks.size(); ++k)
        sum += NetworkMap(k, v) *
               std::sin(2 * M_PI * kNetFrequencies[k] * d / kNetVolumes + 0.4 * static_cast<double>(k));
      const double signal = 1000 + 300 * sum;
      values[static_cast<size_t>(d) * kNetVoxels + static_cast<size_t>(v)] =
          static_cast<int>(std::floor(signal + 0.5)) + static_cast<int>(state % 21) - 10;
    }
  return values;
}

TEST_F(RestingStateICADriverTest, ThePreprocessedSeriesGivesScikitLearnsNetworksOverTheWholeVolume) {
  const std::vector<std::vector<double>> reference = ScikitSources("sklearn_networks.txt", 4);
  ASSERT_EQ(reference[0].size(), static_cast<size_t>(kNetVoxels));
  const std::vector<int> values = NetworkSeries();
  SeriesSpec spec;
  spec.columns = spec.rows = kNetSide;
  spec.slices = kNetSlices;
  spec.dynamics = kNetVolumes;
  // Captures the values by reference, so they must outlive the lambda's use; they live until the
  // end of the test.
  spec.value = [&values](int s, int d, int p) {
    return values[static_cast<size_t>(d) * kNetVoxels + static_cast<size_t>(s * kNetSide * kNetSide + p)];
  };
  MakeSeries(*source, spec);
  // The window's preprocessing, every option off: the copy holds the series
  // as it is, browsed through the volumes of the current slice.
  Settings(false, false, false);
  RestingStateDomain *a = Open();
  a->PrepareDomains();
  a->PreProcess();
  WinDomain *copy = Preprocessed();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->getActiveImageArray()->Count(), kNetVolumes);

  RestingStateICA *ica = RestingStateICA::instance();
  ica->initialize(copy, 4);
  // The active list just checked holds only the 80 images of one slice, yet the analysis must
  // count all 16 * 16 * 6 = 1536 voxels. It therefore cannot take its volume from the active list
  // alone.
  ASSERT_EQ(ica->getVoxelCount(), kNetVoxels);
  ica->getData();
  // Slice 4, row 11, column 11 of dynamic 9.
  const int voxel = 4 * 256 + 11 * 16 + 11;
  EXPECT_EQ(ica->dataMatrix()[voxel][9], values[9 * kNetVoxels + voxel]);
  ica->allocateOutputMaps(4);
  fx_rand_seed(11);
  ica->doICA();
  // A lower bound than for the plain mixture, as this series also carries noise and rounding to
  // integers.
  ExpectMatches(ica->outputMaps(), kNetVoxels, reference, 0.95, "networks");
}

} // namespace
