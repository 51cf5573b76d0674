/*
 * Checks the matrix routines mostly through properties that must hold, such as a product giving
 * back the original or columns being orthonormal, and by hand-worked values where ties or zeros
 * decide the outcome. Matrices and vectors are 1-based, and the routines take the row pointers in
 * a matrix's m. Several of them overwrite their input with the factors, so the tests keep a copy
 * to compare with. Decompositions come first in each chain: LU before back-substitution, singular
 * values before svbksb, jacobi before eigsrt.
 */
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A fixed seed makes runs repeatable with one standard library, but the distribution's algorithm
// differs between libraries. Checks on these matrices therefore need tolerances that do not hang
// on particular values.
template <class T> void FillRandom(Mat<T> &a, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 1; i <= a.r; ++i)
    for (int j = 1; j <= a.c; ++j)
      a[i][j] = T(u(gen));
}

} // namespace

TEST(MathUtilsLinAlg, LudcmpRefusesAZeroRowAndLeavesTheMatrix) {
  Mat<float> a(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
  Mat<double> d(2, 2, {0, 0, 1, 2});
  int piv[4];
  float pf;
  double pd;
  EXPECT_EQ(ErrorText([&] { MathUtils::ludcmp(a.m, 3, piv, &pf); }), "Singular matrix is routine ludcmp");
  EXPECT_EQ(ErrorText([&] { MathUtils::d_ludcmp(d.m, 2, piv, &pd); }), "Singular matrix is routine ludcmp");
  const float expect[] = {1, 2, 3, 0, 0, 0, 4, 5, 6};
  // Reads the nine elements as one run from the first, which relies on the rows lying next to each
  // other in memory.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ((&a[1][1])[i], expect[i]);
}

TEST(MathUtilsLinAlg, LudcmpPivotsTiesAndZeroPivots) {
  // Equal scaled measures: the later row becomes the pivot.
  Mat<float> a(2, 2, {1, 2, 1, -2});
  int piv[3];
  float parity;
  // Both rows have 2 as their largest element, so the scaled candidates are 1/2 and 1/2. Taking
  // the later one means one row exchange, hence the parity of -1.
  MathUtils::ludcmp(a.m, 2, piv, &parity);
  EXPECT_EQ(piv[1], 2);
  EXPECT_EQ(parity, -1.0f);
  // A zero pivot goes on as 1e-20.
  Mat<double> s(2, 2, {1, 1, 1, 1});
  double pd;
  MathUtils::d_ludcmp(s.m, 2, piv, &pd);
  // Eliminating the second row gives 1 - 1 * 1 = 0 exactly. The tiny replacement is stored in the
  // matrix itself, so later divisions by the pivot stay defined and no error is raised.
  EXPECT_EQ(s[2][2], 1e-20);
  Mat<float> sf(2, 2, {1, 1, 1, 1});
  MathUtils::ludcmp(sf.m, 2, piv, &parity);
  EXPECT_EQ(sf[2][2], 1e-20f);
}

TEST(MathUtilsLinAlg, LuSolvesAndInverts) {
  const int n = 5;
  Mat<double> a(n, n), lu(n, n);
  FillRandom(a, 3);
  // The factors replace the matrix they are computed from, so a stays behind for checking the
  // solution.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      lu[i][j] = a[i][j];
  int piv[n + 1];
  double parity;
  MathUtils::d_ludcmp(lu.m, n, piv, &parity);
  // Leading zeros of the right-hand side are skipped, with the same result.
  std::vector<double> b = {0, 0, 0, 1.5, -2, 0.5};
  // The solver writes the solution over the right-hand side, so it gets a copy and b stays
  // available for the comparison.
  std::vector<double> x = b;
  MathUtils::d_lubksb(lu.m, n, piv, x.data());
  for (int i = 1; i <= n; ++i) {
    double s = 0;
    for (int j = 1; j <= n; ++j)
      s += a[i][j] * x[j];
    EXPECT_NEAR(s, b[i], 1e-12);
  }
  // Float inversion: A times its inverse is the identity.
  Mat<float> f(n, n), fa(n, n), inv(n, n), prod(n, n);
  FillRandom(f, 4);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      fa[i][j] = f[i][j];
  // The result comes first; the second argument is used up as workspace and ends in LU form, which
  // is why f itself is not passed.
  MathUtils::InvertMatrix(inv.m, fa.m, n);
  MathUtils::MMult(prod.m, f.m, inv.m, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      EXPECT_NEAR(prod[i][j], i == j ? 1.0f : 0.0f, 1e-4);
  // The identity inverts to itself and stays the identity in LU form.
  Mat<double> id(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), idInv(3, 3);
  MathUtils::InvertDMatrix(idInv.m, id.m, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // Exact comparison is justified here because the work involves nothing but zeros and ones,
      // which do not round.
      EXPECT_EQ(idInv[i][j], i == j ? 1.0 : 0.0);
      EXPECT_EQ(id[i][j], i == j ? 1.0 : 0.0);
    }
}

TEST(MathUtilsLinAlg, ProductsSumsAndDifferences) {
  Mat<float> a(2, 3, {1, 2, 3, 4, 5, 6}), b(3, 2, {7, 8, 9, 10, 11, 12}), c(2, 2);
  // The sizes are rows, inner and columns. The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58.
  MathUtils::MMult(c.m, a.m, b.m, 2, 3, 2);
  EXPECT_EQ(c[1][1], 58);
  EXPECT_EQ(c[1][2], 64);
  EXPECT_EQ(c[2][1], 139);
  EXPECT_EQ(c[2][2], 154);
  // The result may be an operand.
  Mat<double> s(2, 2, {1, 2, 3, 4}), t(2, 2, {5, 6, 7, 8});
  // Writing straight into t would spoil it: with t[1][1] already 19, the element below would come
  // out as 3 * 19 + 4 * 7 = 85 instead of 3 * 5 + 4 * 7 = 43.
  MathUtils::DMMult(t.m, s.m, t.m, 2);
  EXPECT_EQ(t[1][1], 19);
  EXPECT_EQ(t[1][2], 22);
  EXPECT_EQ(t[2][1], 43);
  EXPECT_EQ(t[2][2], 50);
  // aT b: rows default to inner, cols to rows.
  Mat<float> p(2, 2, {1, 2, 3, 4}), q(2, 2, {1, 0, 0, 1}), r(2, 2);
  // Multiplying by the identity leaves the transpose of p, so its 3 and 2 change places.
  MathUtils::TMMult(r.m, p.m, q.m, 2);
  EXPECT_EQ(r[1][2], 3);
  EXPECT_EQ(r[2][1], 2);
  // A zero factor makes the pair 0 in single precision only.
  const float inf = std::numeric_limits<float>::infinity();
  Mat<float> z(1, 1, {0}), zi(1, 1, {inf}), zr(1, 1);
  // Zero times infinity is NaN in IEEE arithmetic. The float version must yield 0 for such a pair,
  // while the double version lets the NaN through, so the two are not interchangeable on infinite
  // input.
  MathUtils::TMMult(zr.m, z.m, zi.m, 1);
  EXPECT_EQ(zr[1][1], 0.0f);
  Mat<double> dz(1, 1, {0}), dzi(1, 1, {double(inf)}), dzr(1, 1);
  MathUtils::TDMMult(dzr.m, dz.m, dzi.m, 1);
  EXPECT_TRUE(std::isnan(dzr[1][1]));
  Mat<float> sum(2, 2);
  MathUtils::MAdd(sum.m, p.m, q.m, 2);
  EXPECT_EQ(sum[1][1], 2);
  EXPECT_EQ(sum[2][1], 3);
  // The result is also the first operand; taking q off again brings back p.
  MathUtils::MSubtr(sum.m, sum.m, q.m, 2, 2);
  EXPECT_EQ(sum[1][1], 1);
  EXPECT_EQ(sum[2][2], 4);
  Mat<double> ds(1, 2, {1, 2}), dt(1, 2, {3, 5}), du(1, 2);
  MathUtils::DMAdd(du.m, ds.m, dt.m, 1, 2);
  EXPECT_EQ(du[1][2], 7);
  MathUtils::DMSubtr(du.m, ds.m, dt.m, 1, 2);
  EXPECT_EQ(du[1][2], -3);
}

namespace {
// Tests one decomposition for a = U diag(w) V^T, non-negative w and orthonormal columns in U and
// V. T has to be named by the caller, as no argument reveals it. The matrix should have at least
// as many rows as columns, or U could not have n orthonormal columns.
template <class T, class Svd> void CheckSvd(Svd svd, int m, int n, unsigned seed, double tol) {
  Mat<T> a(m, n), u(m, n), v(n, n);
  FillRandom(a, seed);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j)
      u[i][j] = a[i][j];
  std::vector<T> w(n + 1);
  svd(u.m, m, n, w.data(), v.m);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0;
      // The routine returns V and not its transpose, hence v[j][k] with the column index first.
      for (int k = 1; k <= n; ++k)
        s += double(u[i][k]) * w[k] * v[j][k];
      EXPECT_NEAR(s, a[i][j], tol);
    }
  for (int j = 1; j <= n; ++j) {
    // No order among the singular values is asserted, so callers must not take the first for the
    // largest.
    EXPECT_GE(w[j], 0);
    for (int k = 1; k <= n; ++k) {
      double uu = 0, vv = 0;
      for (int i = 1; i <= m; ++i)
        uu += double(u[i][j]) * u[i][k];
      for (int i = 1; i <= n; ++i)
        vv += double(v[i][j]) * v[i][k];
      EXPECT_NEAR(uu, j == k ? 1 : 0, tol);
      EXPECT_NEAR(vv, j == k ? 1 : 0, tol);
    }
  }
}
} // namespace

TEST(MathUtilsLinAlg, SingularValueDecompositions) {
  CheckSvd<float>(MathUtils::svdcmp, 6, 4, 1, 1e-5);
  CheckSvd<float>(MathUtils::dsvdcmp, 5, 5, 2, 1e-5);
  CheckSvd<double>(MathUtils::dsvdcmp_double, 7, 3, 3, 1e-12);
  // A diagonal matrix with a negative entry: the magnitudes, with the sign
  // carried by the matching columns of U and V.
  Mat<float> d(3, 3, {2, 0, 0, 0, -3, 0, 0, 0, 1}), v(3, 3);
  float w[4];
  MathUtils::svdcmp(d.m, 3, 3, w, v.m);
  const float diag[4] = {0, 2, -3, 1};
  for (int j = 1; j <= 3; ++j) {
    EXPECT_FLOAT_EQ(w[j], std::fabs(diag[j]));
    // The sign of one column alone is arbitrary, but the product of the pair is fixed: for -3 it
    // is -1, since -1 * 3 gives the entry back.
    EXPECT_FLOAT_EQ(d[j][j] * v[j][j], diag[j] < 0 ? -1.0f : 1.0f);
  }
}

TEST(MathUtilsLinAlg, SvdBackSubstitution) {
  const int m = 6, n = 3;
  Mat<float> a(m, n), u(m, n), v(n, n);
  FillRandom(a, 8);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j)
      u[i][j] = a[i][j];
  // b = A x0 exactly: the least-squares solution is x0.
  const float x0[n + 1] = {0, 0.5f, -1.0f, 2.0f};
  std::vector<float> b(m + 1), w(n + 1), x(n + 1);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j)
      b[i] += a[i][j] * x0[j];
  MathUtils::svdcmp(u.m, m, n, w.data(), v.m);
  MathUtils::svbksb(u.m, w.data(), v.m, m, n, b.data(), x.data());
  for (int j = 1; j <= n; ++j)
    EXPECT_NEAR(x[j], x0[j], 1e-5);

  Mat<double> du(m, n), dv(n, n);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j)
      du[i][j] = a[i][j];
  std::vector<double> dw(n + 1), dx(n + 1);
  MathUtils::dsvdcmp_double(du.m, m, n, dw.data(), dv.m);
  // A singular value edited to 0 drops its direction.
  int smallest = 1;
  // The values are not known to be sorted, so the smallest has to be searched for.
  for (int j = 2; j <= n; ++j)
    if (dw[j] < dw[smallest])
      smallest = j;
  // The right-hand side is still in single precision, so its rounding limits the accuracy and the
  // tolerance stays at 0.00001 despite the double factors.
  MathUtils::dsvbksb(du.m, dw.data(), dv.m, m, n, b.data(), dx.data());
  for (int j = 1; j <= n; ++j)
    EXPECT_NEAR(dx[j], x0[j], 1e-5);
  // The zero is a signal to leave the direction out instead of dividing by it. Small values have
  // to be set to 0 by the caller beforehand.
  dw[smallest] = 0;
  MathUtils::dsvbksb(du.m, dw.data(), dv.m, m, n, b.data(), dx.data());
  // The solution is now built from the other columns of V, which are orthogonal to the dropped
  // one, so its component along that column must vanish.
  double along = 0;
  for (int j = 1; j <= n; ++j)
    along += dx[j] * dv[j][smallest];
  EXPECT_NEAR(along, 0.0, 1e-9);
}

TEST(MathUtilsLinAlg, JacobiOfDiagonalMatrix) {
  Mat<float> a(3, 3, {3, 0, 0, 0, 1, 0, 0, 0, 2}), v(3, 3);
  float d[4];
  int rotations = -1;
  MathUtils::jacobi(a.m, 3, d, v.m, &rotations);
  // Nothing off the diagonal needs removing, so no rotation is made, and the eigenvalues stay in
  // the matrix's own order, 3, 1, 2, until eigsrt is called.
  EXPECT_EQ(rotations, 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_EQ(v[i][j], i == j ? 1.0f : 0.0f);
  EXPECT_EQ(d[1], 3.0f);
  EXPECT_EQ(d[2], 1.0f);
  EXPECT_EQ(d[3], 2.0f);
}

// Diffusion tensors: R diag(l) R^T with known eigenvalues.
TEST(MathUtilsLinAlg, JacobiAndEigsrtOnSymmetricTensors) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 3e-3);
  for (int trial = 0; trial < 200; ++trial) {
    // A random rotation from a normalised quaternion.
    double q[4];
    double nq = 0;
    for (double &e : q)
      e = u(gen), nq += e * e;
    nq = std::sqrt(nq);
    for (double &e : q)
      e /= nq;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    double l[3] = {pos(gen), pos(gen), pos(gen)};
    // For a repeated eigenvalue the eigenvectors are not unique. This is why the checks below ask
    // for orthonormal vectors and do not compare them with the columns of R.
    if (trial % 10 == 0)
      l[2] = l[1]; // repeated eigenvalues
    Mat<float> a(3, 3), keep(3, 3), v(3, 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k)
          s += R[i][k] * l[k] * R[j][k];
        a[i + 1][j + 1] = keep[i + 1][j + 1] = float(s);
      }
    // The two mirrored sums multiply in a different order and may round differently, so one
    // triangle is copied to make the matrix exactly symmetric.
    for (int i = 1; i <= 3; ++i)
      for (int j = i + 1; j <= 3; ++j)
        a[j][i] = keep[j][i] = a[i][j];
    float d[4];
    int rotations;
    MathUtils::jacobi(a.m, 3, d, v.m, &rotations);
    // Sorts the values in descending order and moves the columns of v with them, so it must follow
    // jacobi.
    MathUtils::eigsrt(d, v.m, 3);
    std::sort(l, l + 3, std::greater<double>());
    // The tolerance scales with the largest eigenvalue: for 0.003 it is 0.00000003, whereas a
    // fixed 0.00001 would be coarse for values this small.
    const double tol = 1e-5 * l[0];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(d[k + 1], l[k], tol) << trial;
    EXPECT_GE(d[1], d[2]);
    EXPECT_GE(d[2], d[3]);
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) {
        double dot = 0;
        for (int i = 1; i <= 3; ++i)
          dot += double(v[i][j]) * v[i][k];
        EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-5) << trial;
      }
    // The diagonal and lower triangle are left as they were.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= i; ++j)
        EXPECT_EQ(a[i][j], keep[i][j]);
  }
}

TEST(MathUtilsLinAlg, EigsrtPutsTheLaterOfEqualValuesFirst) {
  float d[4] = {0, 1, 2, 2};
  // Each column carries its own number, so the result shows which one went where. The first pass
  // takes column 3, the later of the two 2s, and swaps it with column 1; the second finds nothing
  // to move.
  Mat<float> v(3, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3});
  MathUtils::eigsrt(d, v.m, 3);
  EXPECT_EQ(d[1], 2.0f);
  EXPECT_EQ(d[2], 2.0f);
  EXPECT_EQ(d[3], 1.0f);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(v[i][1], 3.0f);
    EXPECT_EQ(v[i][2], 2.0f);
    EXPECT_EQ(v[i][3], 1.0f);
  }
}

TEST(MathUtilsLinAlg, Hypotenuse) {
  // Scaling by the larger side must not turn into 0 / 0 when both are zero.
  EXPECT_EQ(MathUtils::pythag(0, 0), 0.0f);
  EXPECT_EQ(MathUtils::pythag(3, 4), 5.0f);
  EXPECT_EQ(MathUtils::dpythag(-4, 3), 5.0f);
  // Squaring 3e30 directly would overflow a float. Taking out the larger side gives 4e30 * sqrt(1
  // + 0.75 * 0.75) = 5e30 with no large intermediate value.
  EXPECT_FLOAT_EQ(MathUtils::pythag(3e30f, 4e30f), 5e30f);
  EXPECT_EQ(MathUtils::dpythag_long(5.0L, 12.0L), 13.0L);
  EXPECT_EQ(MathUtils::dpythag_long(0.0L, 0.0L), 0.0L);
}
