/*
 * Exercises the closed-form inverses for orders 2 to 6, which work in place, return success as a
 * bool and optionally hand back the determinant. Regular matrices are checked against the product
 * with the original; singular, tiny, NaN and wrongly sized ones pin down what each routine leaves
 * behind when it gives up.
 */
#include "matrixkit/TMatrixDSymCramerInv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SymTestSupport.h"
#include "TestSupport.h"
#include "matrixkit/TMatrixDSym.h"

namespace {

using mktest::Elements;
using mktest::ErrorState;
using mktest::RecordingHandler;

using InvFn = bool (*)(TMatrixDSym &, double *);
// Indexed by matrix order. Entries 0 and 1 are null, so callers must start at 2.
const InvFn kInv[] = {nullptr,
                      nullptr,
                      TMatrixDSymCramerInv::Inv2x2,
                      TMatrixDSymCramerInv::Inv3x3,
                      TMatrixDSymCramerInv::Inv4x4,
                      TMatrixDSymCramerInv::Inv5x5,
                      TMatrixDSymCramerInv::Inv6x6};

TEST(TMatrixDSymCramerInvTest, TwoByTwo) {
  const double v[] = {4, 2, 2, 3};
  TMatrixDSym m(2, v);
  double det = 0;
  EXPECT_TRUE(TMatrixDSymCramerInv::Inv2x2(m, &det));
  EXPECT_EQ(8.0, det);
  // The inverse is [[3, -2], [-2, 4]] / 8.
  EXPECT_EQ((std::vector<double>{0.375, -0.25, -0.25, 0.5}), Elements(m));
}

TEST(TMatrixDSymCramerInvTest, EveryOrderInvertsAndKeepsSymmetry) {
  for (int n = 2; n <= 6; ++n) {
    TMatrixDSym a(n);
    double seed = 31 + n;
    a.RandomizePD(-1, 1, seed);
    for (int i = 0; i < n; ++i)
      a(i, i) += 1;
    TMatrixDSym inv(a);
    double det = 0;
    ASSERT_TRUE(kInv[n](inv, &det)) << n;
    EXPECT_NEAR(a.Determinant(), det, 1e-10 * std::fabs(det)) << n;
    const TMatrixD prod = a * inv;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        EXPECT_EQ(inv(i, j), inv(j, i));
        EXPECT_NEAR(i == j ? 1.0 : 0.0, prod(i, j), 1e-11) << n;
      }
    // A null determinant place changes nothing else.
    TMatrixDSym inv2(a);
    kInv[n](inv2, nullptr);
    EXPECT_EQ(Elements(inv), Elements(inv2));
  }
}

TEST(TMatrixDSymCramerInvTest, SingularAndShape) {
  ErrorState state;
  RecordingHandler rec;
  // Row and column 0 are zero. Inv3x3 then fails without writing the determinant and leaves the
  // matrix valid.
  TMatrixDSym col0(3);
  col0(1, 1) = col0(2, 2) = 1;
  double det = -1;
  EXPECT_FALSE(TMatrixDSymCramerInv::Inv3x3(col0, &det));
  EXPECT_EQ(-1.0, det);
  EXPECT_TRUE(col0.IsValid());

  for (int n : {4, 6}) {
    TMatrixDSym s(n);
    s = 1.0;
    det = -1;
    EXPECT_FALSE(kInv[n](s, &det));
    EXPECT_EQ(0.0, det);
    // This is the first element of the last row; still 1, it shows that nothing was overwritten.
    EXPECT_EQ(1.0, s.GetMatrixArray()[(n - 1) * n]);
    // Order 6 invalidates the matrix on failure but order 4 does not, so the returned flag is the
    // one signal common to both.
    EXPECT_EQ(n != 6, s.IsValid()) << n;
  }
  EXPECT_TRUE(rec.Messages().empty());

  TMatrixDSym tiny(2);
  // The determinant is 1e-300, small but not zero, so inversion goes ahead: 1e-150 / 1e-300 =
  // 1e150.
  tiny(0, 0) = tiny(1, 1) = 1e-150;
  EXPECT_TRUE(TMatrixDSymCramerInv::Inv2x2(tiny, &det));
  EXPECT_EQ(1e150, tiny(0, 0));
  TMatrixDSym nan(4);
  nan(0, 0) = std::numeric_limits<double>::quiet_NaN();
  // A NaN determinant never compares equal to zero, so the call reports success and NaN spreads
  // through the result.
  EXPECT_TRUE(TMatrixDSymCramerInv::Inv4x4(nan, nullptr));
  EXPECT_TRUE(std::isnan(nan(3, 3)));

  TMatrixDSym three(3);
  det = -1;
  EXPECT_FALSE(TMatrixDSymCramerInv::Inv4x4(three, &det));
  EXPECT_EQ("2000|0|Inv4x4|matrix should be square 4x4", rec.Last());
  EXPECT_FALSE(three.IsValid());
  EXPECT_EQ(-1.0, det);
}

} // namespace
