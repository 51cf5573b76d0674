/*
 * Checks the factorisation of symmetric matrices that need not be positive definite: its pivot
 * records, its inverses and solutions, and its handling of bounds and failures. The factorisation
 * runs on demand, so a test may go straight from construction to Solve, Invert or GetU. Results
 * are checked by multiplying back with the original matrix or by small diagonal cases.
 */
#include "matrixkit/TDecompBK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"

namespace {

using mktest::ErrorState;
using mktest::RecordingHandler;

// The result of GetU is dropped: the call is made to run the factorisation, which fills the pivot
// record read next.
std::vector<int> Pivots(TDecompBK &bk) {
  bk.GetU();
  return std::vector<int>(bk.GetIpiv(), bk.GetIpiv() + bk.GetIpivLength());
}

TEST(TDecompBKTest, PivotRecords) {
  struct Case {
    int n;
    std::vector<double> elements;
    std::vector<int> ipiv;
  };
  // A positive entry is a 1 x 1 pivot with its row counted from 1, a pair of equal negative
  // entries a 2 x 2 block. [0 1; 1 0] has a zero diagonal and needs the block {-1, -1}. An empty
  // list skips the comparison of pivots.
  const std::vector<Case> cases = {
      {2, {0, 1, 1, 0}, {-1, -1}},
      {2, {4, 1, 1, 3}, {1, 2}},
      {3, {1, 0, 0, 0, 0, 1, 0, 1, 0}, {1, -2, -2}},
      {3, {1, 2, 3, 2, -1, 0, 3, 0, 5}, {}},
  };
  for (const Case &c : cases) {
    TMatrixDSym a(c.n, c.elements.data());
    TDecompBK bk(a);
    const std::vector<int> ipiv = Pivots(bk);
    if (!c.ipiv.empty()) {
      EXPECT_EQ(c.ipiv, ipiv);
    }
    // Whatever the pivots, the inverse times the matrix is the unit matrix.
    TMatrixDSym inv = TDecompBK(a).Invert();
    ASSERT_TRUE(inv.IsValid());
    const TMatrixD prod = inv * a;
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j)
        EXPECT_NEAR(i == j ? 1.0 : 0.0, prod(i, j), 1e-14);
  }
}

TEST(TDecompBKTest, RandomIndefiniteInverse) {
  TMatrixDSym a(20);
  double seed = 11;
  a.RandomizePD(-1, 1, seed);
  for (int i = 0; i < 20; ++i)
    a(i, i) += 20;
  TDecompBK bk(a);
  TMatrixDSym inv(20);
  bk.Invert(inv);
  ASSERT_TRUE(inv.IsValid());
  const TMatrixD prod = inv * a;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j)
      EXPECT_NEAR(i == j ? 1.0 : 0.0, prod(i, j), 1e-10);

  // An indefinite matrix goes through the same way.
  TMatrixDSym ind(8);
  seed = 3;
  ind.Randomize(-1, 1, seed);
  TVectorD b(8), x(8);
  for (int i = 0; i < 8; ++i)
    x(i) = i - 3.5;
  b = ind * x;
  TDecompBK bk2(ind);
  // Solve overwrites b with the solution, which must return the x that b was formed from.
  ASSERT_TRUE(bk2.Solve(b));
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(x(i), b(i), 1e-10);
}

TEST(TDecompBKTest, SingularShapesAndBounds) {
  ErrorState state;
  RecordingHandler rec;
  TDecompBK zero{TMatrixDSym(3)};
  TMatrixDSym inv(3);
  // Without a usable pivot the inverse comes back invalid, and no message is sent.
  zero.Invert(inv);
  EXPECT_FALSE(inv.IsValid());
  EXPECT_TRUE(rec.Messages().empty());
  // A failed factorisation moves the bounds too.
  TDecompBK shifted{TMatrixDSym(2, 4)};
  EXPECT_FALSE(shifted.Decompose());
  EXPECT_EQ(2, shifted.GetDecompMatrix().GetRowLwb());

  TMatrixDSym a(5, 7);
  a(5, 5) = 2;
  a(6, 6) = 3;
  a(7, 7) = 4;
  TDecompBK bk(a);
  // The factor's bounds start at 0 and take on the matrix's 5..7 during Decompose.
  EXPECT_EQ(0, bk.GetDecompMatrix().GetRowLwb());
  bk.Decompose();
  EXPECT_EQ(5, bk.GetDecompMatrix().GetRowLwb());
  EXPECT_EQ(7, bk.GetDecompMatrix().GetRowUpb());
  TVectorD zeroBased(3);
  // Three elements are not enough: the bounds must be 5..7 as well.
  EXPECT_FALSE(bk.Solve(zeroBased));
  EXPECT_EQ("2000|0|TLAObject::Solve(TVectorD &|vector and matrix incompatible", rec.Last());
  TVectorD b(5, 7);
  // With the diagonal 2, 3, 4 the solution is 12/2 = 6 first and 12/4 = 3 last.
  b = 12.0;
  EXPECT_TRUE(bk.Solve(b));
  EXPECT_EQ(6.0, b(5));
  EXPECT_EQ(3.0, b(7));

  TMatrixDSym wrong(3);
  bk.Invert(wrong);
  EXPECT_EQ("2000|0|TLAObject::Invert(TMatrixDSym &|Input matrix has wrong shape", rec.Last());
  EXPECT_FALSE(wrong.IsValid());

  double d1 = 5, d2 = 6;
  // The determinant is not offered here; the call reports that and leaves both arguments as they
  // were.
  bk.Det(d1, d2);
  EXPECT_EQ("1000|0|TLAObject::Det(double&,double&)|may not use this method", rec.Last());
  EXPECT_EQ(5.0, d1);
  EXPECT_EQ(6.0, d2);
}

} // namespace
