/*
 * Checks the Cholesky factorisation A = U^T U, the solutions, inverses and determinants built on
 * it, and the least-squares helper NormalEqn. One small matrix, [4 2; 2 3], serves for the
 * hand-worked numbers and for the tolerance checks. Failures are followed through the return
 * value, the validity of the object meant to hold the result, and the recorded message.
 */
#include "matrixkit/TDecompChol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SymTestSupport.h"
#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;
using mktest::Sym2;

TEST(TDecompCholTest, FactorAndDeterminant) {
  ErrorState state;
  RecordingHandler rec;
  TMatrixDSym a = Sym2(4, 2, 3);
  a(1, 0) = 99; // only the upper triangle is read
  TDecompChol ch(a);
  ASSERT_TRUE(ch.Decompose());
  // By hand: u(0,0) = sqrt(4) = 2, u(0,1) = 2/2 = 1, u(1,1) = sqrt(3 - 1 * 1).
  const TMatrixD &u = ch.GetU();
  EXPECT_EQ(2.0, u(0, 0));
  EXPECT_EQ(1.0, u(0, 1));
  EXPECT_EQ(0.0, u(1, 0));
  EXPECT_DOUBLE_EQ(std::sqrt(2.0), u(1, 1));
  double d1, d2;
  // The determinant is d1 * 2^d2: 0.03125 * 256 = 8 = 4 * 3 - 2 * 2.
  ch.Det(d1, d2);
  EXPECT_NEAR(0.03125, d1, 1e-15);
  EXPECT_EQ(8.0, d2);
  EXPECT_NEAR(8.0, d1 * std::pow(2.0, d2), 1e-13);

  TVectorD b(2);
  b(0) = 8;
  b(1) = 7;
  ASSERT_TRUE(ch.Solve(b));
  EXPECT_NEAR(1.25, b(0), 1e-14);
  EXPECT_NEAR(1.5, b(1), 1e-14);

  TMatrixDSym inv = ch.Invert();
  EXPECT_NEAR(0.375, inv(0, 0), 1e-15);
  EXPECT_NEAR(-0.25, inv(0, 1), 1e-15);
  EXPECT_NEAR(0.5, inv(1, 1), 1e-15);
  // The matrix is rebuilt from U, so element (1, 0) is 2 again and not the 99 written above.
  TMatrixDSym back = ch.GetMatrix();
  EXPECT_NEAR(2.0, back(1, 0), 1e-14);
  EXPECT_TRUE(rec.Messages().empty());
}

TEST(TDecompCholTest, NotPositiveDefinite) {
  ErrorState state;
  RecordingHandler rec;
  for (double d : {1.0, 4.0}) { // 1 - 4 < 0, then exactly 0
    TDecompChol ch(Sym2(1, 2, d));
    rec.Clear();
    EXPECT_FALSE(ch.Decompose());
    EXPECT_EQ("2000|0|TLAObject::Decompose()|matrix not positive definite", rec.Last());
    rec.Clear();
    TVectorD b(2);
    // A decomposition that has failed isn't reported a second time: Solve just returns false and
    // invalidates b.
    EXPECT_FALSE(ch.Solve(b));
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(rec.Messages().empty());
    EXPECT_FALSE(ch.GetMatrix().IsValid());
    EXPECT_TRUE(rec.Messages().empty());
  }
}

TEST(TDecompCholTest, ShapeAndPivotChecks) {
  ErrorState state;
  RecordingHandler rec;
  // The shape is reported at construction; Decompose then refuses to run.
  TDecompChol general(TMatrixD(2, 3));
  EXPECT_EQ("2000|0|TLAObject::TDecompChol(const TMatrixD &|matrix should be square", rec.Last());
  EXPECT_FALSE(general.Decompose());

  TDecompChol ch(Sym2(4, 2, 3), 1.5);
  TVectorD wrong(3);
  // The length is checked before the pivots, so this message comes first although u(1,1) is also
  // below the tolerance.
  EXPECT_FALSE(ch.Solve(wrong));
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  TVectorD b(2);
  EXPECT_FALSE(ch.Solve(b)); // u(1,1) = sqrt(2) < 1.5
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &b)|u[1,1]=1.4142e+00 < 1.5000e+00", rec.Last());

  TDecompChol exact(Sym2(4, 2, 3), 2.0); // u(0,0) = 2 equals the tolerance and passes
  TMatrixD cols(2, 1);
  TMatrixDColumn c(cols, 0);
  EXPECT_FALSE(exact.Solve(c));
  EXPECT_EQ("2000|0|TLAObject::Solve(TMatrixDColumn &cb)|u[1,1]=1.4142e+00 < 2.0000e+00", rec.Last());
  // A failed solve on a column invalidates the whole matrix behind the view.
  EXPECT_FALSE(cols.IsValid());

  TMatrixDSym inv(3);
  ch.Invert(inv);
  EXPECT_EQ("2000|0|TLAObject::Invert(TMatrixDSym &|Input matrix has wrong shape", rec.Last());
  EXPECT_FALSE(inv.IsValid());

  TDecompChol set;
  set.SetMatrix(Sym2(9, 0, 1));
  EXPECT_TRUE(set.Decompose());
  EXPECT_EQ(3.0, set.GetU()(0, 0));
}

TEST(TDecompCholTest, NormalEquations) {
  ErrorState state;
  RecordingHandler rec;
  // y = 1 + 2 x, exact data.
  const double av[] = {1, 0, 1, 1, 1, 2, 1, 3};
  // Each row is (1, t) for t = 0..3, so x(0) is the intercept and x(1) the slope.
  TMatrixD A(4, 2, av);
  const double bv[] = {1, 3, 5, 7};
  TVectorD b(4, bv);
  TVectorD x = NormalEqn(A, b);
  EXPECT_NEAR(1.0, x(0), 1e-12);
  EXPECT_NEAR(2.0, x(1), 1e-12);

  // The data fit the line exactly, so unequal standard deviations must not move the solution.
  const double sv[] = {1, 2, 0.5, 4};
  TVectorD sd(4, sv);
  TVectorD xw = NormalEqn(A, b, sd);
  EXPECT_NEAR(1.0, xw(0), 1e-12);
  EXPECT_NEAR(2.0, xw(1), 1e-12);

  TMatrixD B(4, 2);
  for (int i = 0; i < 4; ++i) {
    B(i, 0) = bv[i];
    B(i, 1) = 2 * bv[i];
  }
  TMatrixD X = NormalEqn(A, B);
  // Column 1 of B is twice the data, which doubles the slope to 4 and the intercept to 2.
  EXPECT_NEAR(4.0, X(1, 1), 1e-12);
  TMatrixD Xw = NormalEqn(A, B, sd);
  EXPECT_NEAR(2.0, Xw(0, 1), 1e-12);
  EXPECT_TRUE(rec.Messages().empty());

  TVectorD shortSd(3);
  // Three deviations for four data points: the result is invalid and has no elements.
  TVectorD bad = NormalEqn(A, b, shortSd);
  EXPECT_EQ("2000|0|NormalEqn|vectors b and std are not compatible", rec.Last());
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(0, bad.GetNoElements());
}

} // namespace
