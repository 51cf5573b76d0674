/*
 * Checks the symmetric eigenvalue solver on small matrices with known answers, on large random
 * ones through V^T A V, and for order 3 against the two static steps called directly. Eigenvector
 * signs are arbitrary, so the small cases compare magnitudes or relative signs.
 */
#include "matrixkit/TMatrixDSymEigen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "matrixkit/TMatrixDEigen.h"

namespace {

TEST(TMatrixDSymEigenTest, SmallCases) {
  TMatrixDSym one(1);
  one(0, 0) = -2.5;
  TMatrixDSymEigen e1(one);
  EXPECT_EQ(-2.5, e1.GetEigenValues()(0));
  EXPECT_EQ(1.0, e1.GetEigenVectors()(0, 0));

  TMatrixDSym two(2);
  two(0, 0) = two(1, 1) = 2;
  two(0, 1) = two(1, 0) = 1;
  // The eigenvalues are 2 + 1 and 2 - 1. Their vectors lie along (1, 1) and (1, -1), so the second
  // column must have components of opposite sign.
  TMatrixDSymEigen e2(two);
  EXPECT_NEAR(3.0, e2.GetEigenValues()(0), 1e-15);
  EXPECT_NEAR(1.0, e2.GetEigenValues()(1), 1e-15);
  const TMatrixD &v = e2.GetEigenVectors();
  EXPECT_NEAR(std::fabs(v(0, 0)), std::fabs(v(1, 0)), 1e-15);
  EXPECT_NEAR(-v(0, 1), v(1, 1), 1e-15);

  // Largest first by value; the general solver orders by modulus.
  TMatrixDSym diag(1, 3);
  diag(1, 1) = 1;
  diag(2, 2) = -3;
  diag(3, 3) = 2;
  TMatrixDSymEigen e3(diag);
  const TVectorD &d = e3.GetEigenValues();
  EXPECT_EQ(1, d.GetLwb());
  EXPECT_EQ(2.0, d(1));
  EXPECT_EQ(1.0, d(2));
  EXPECT_EQ(-3.0, d(3));
  EXPECT_EQ(1, e3.GetEigenVectors().GetRowLwb());
  // The largest eigenvalue, 2, stands at (3, 3), so the first eigenvector is plus or minus the
  // third unit vector.
  EXPECT_EQ(1.0, std::fabs(e3.GetEigenVectors()(3, 1)));
  EXPECT_EQ(1.0, std::fabs(e3.GetEigenVectors()(1, 2)));
  TMatrixD general(3, 3);
  general(0, 0) = 1;
  general(1, 1) = -3;
  general(2, 2) = 2;
  // By modulus the order is -3, 2, 1, where the symmetric solver gives 2, 1, -3.
  TMatrixDEigen ge(general);
  EXPECT_EQ(-3.0, ge.GetEigenValuesRe()(0));
  EXPECT_EQ(2.0, ge.GetEigenValuesRe()(1));
  EXPECT_EQ(1.0, ge.GetEigenValuesRe()(2));

  TMatrixDSymEigen copy(e3);
  EXPECT_EQ(-3.0, copy.GetEigenValues()(3));
}

TEST(TMatrixDSymEigenTest, RandomMatrixIsDiagonalised) {
  for (int n : {50, 120}) {
    TMatrixDSym a(n);
    double seed = 13 + n;
    a.Randomize(-1, 1, seed);
    TMatrixDSymEigen eigen(a);
    const TMatrixD &v = eigen.GetEigenVectors();
    const TVectorD &d = eigen.GetEigenValues();
    TMatrixD vt(TMatrixDBase::kTransposed, v);
    const TMatrixD av = a * v;
    // V^T A V must be diagonal with the eigenvalues in the same order as the columns of V, which
    // tests values, vectors and their pairing at once.
    const TMatrixD vtav(vt, TMatrixDBase::kMult, av);
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        EXPECT_GE(d(i - 1), d(i));
      }
      for (int j = 0; j < n; ++j)
        EXPECT_NEAR(i == j ? d(i) : 0.0, vtav(i, j), 1e-10) << n << ": " << i << "," << j;
    }
  }
}

// The 3x3 case has its own path; it must give exactly what the two static
// steps give on the same matrix, tiny, huge and zero-row cases included.
TEST(TMatrixDSymEigenTest, ThreeByThreeMatchesStaticSteps) {
  double seed = 3;
  const double scales[] = {1.0, 1e-150, 1e150};
  for (int c = 0; c < 3000; ++c) {
    TMatrixDSym a(3);
    a.Randomize(-1, 1, seed);
    a *= scales[c % 3];
    // The zeroed index and the scale both follow c % 3, so row 0 is cleared only at scale 1, row 1
    // at 1e-150 and row 2 at 1e150.
    if (c % 7 == 0)
      for (int k = 0; k < 3; ++k)
        a(c % 3, k) = a(k, c % 3) = 0.0;
    const TMatrixDSymEigen eigen(a);
    TMatrixD v(3, 3);
    v.SetMatrixArray(a.GetMatrixArray());
    TVectorD d(3), e(3);
    // The order matters: v enters holding the matrix, the first step replaces it with the
    // transformation and fills d and e, and the second step turns these into eigenvectors and
    // eigenvalues.
    TMatrixDSymEigen::MakeTridiagonal(v, d, e);
    TMatrixDSymEigen::MakeEigenVectors(v, d, e);
    for (int i = 0; i < 3; ++i) {
      // Exact equality is intended, so even a reordering of floating-point operations in the order
      // 3 path can fail here.
      ASSERT_EQ(d(i), eigen.GetEigenValues()(i)) << c;
      for (int j = 0; j < 3; ++j)
        ASSERT_EQ(v(i, j), eigen.GetEigenVectors()(i, j)) << c;
    }
  }
}

} // namespace
