// The work-array owners: sized now or later, zeroed by allocate, handed on
// by take and by moves. The address sanitizer's leak check sees a block an
// owner forgets.

#include "utilities/math/MathArrays.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

using utilities::FitMatrices;
using utilities::WorkMatrix;
using utilities::WorkVector;

TEST(MathArrays, AllocateZeroesTheRangeAndReplacesWhatWasHeld) {
  WorkVector<double> v;
  EXPECT_FALSE(v);
  EXPECT_EQ(v.size(), 0);
  // Both bounds are inclusive, so -2 to 3 holds 6 elements; the one-argument form below runs from
  // 1 to 4.
  v.allocate(-2, 3);
  ASSERT_TRUE(v);
  EXPECT_EQ(v.size(), 6);
  for (int i = -2; i <= 3; ++i)
    EXPECT_EQ(v[i], 0.0) << i;
  // Index 3 also lies in the next range, so this 7 would show up there if allocate kept old
  // contents.
  v[3] = 7;
  v.allocate(4);
  EXPECT_EQ(v.size(), 4);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(v[i], 0.0) << i;
  v.release();
  EXPECT_FALSE(v);

  WorkMatrix<float> m;
  m.allocate(0, 2, 3, 5);
  for (int r = 0; r <= 2; ++r)
    for (int c = 3; c <= 5; ++c)
      EXPECT_EQ(m[r][c], 0.0f) << r << "," << c;
  m[2][5] = 1;
  // Two full rows of 3 columns and 2 more elements: 2 * 3 + 2 = 8.
  EXPECT_EQ(&m[2][5] - &m[0][3], 8) << "one block, rows one after the other";
  m.allocate(2, 3);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c)
      EXPECT_EQ(m[r][c], 0.0f);

  FitMatrices fit;
  fit.allocate(3);
  EXPECT_EQ(fit.covar[3][3], 0.0f);
  EXPECT_EQ(fit.alpha[1][1], 0.0f);
}

// The allocator's text comes through, and the block held before is gone.
TEST(MathArrays, AFailedAllocateLeavesTheOwnerEmpty) {
  WorkVector<float> v(1, 4);
  EXPECT_EQ(ErrorText([&] { v.allocate(5, 1); }), "allocation failure in ivector()");
  EXPECT_FALSE(v);
  WorkMatrix<float> m(1, 3, 1, 3);
  // As a 32-bit unsigned bound, -2 is 4294967294, which asks for 65536 rows of 4294967295 columns.
  EXPECT_EQ(ErrorText([&] { m.allocate(1, 65536, 0, -2); }), "Memory allocation failure 2 in matrix()");
  EXPECT_FALSE(m);
  EXPECT_EQ(ErrorText([] { WorkMatrix<double> d(1, 65536, 0, -2); }),
            "Memory allocation failure 2 in matrix()");
}

TEST(MathArrays, TakeAndMovesHandTheBlockOn) {
  WorkVector<int> v(1, 3);
  v[2] = 5;
  int *p = v.take();
  EXPECT_FALSE(v);
  EXPECT_EQ(p[2], 5);
  // After take the caller owns the block and must free it with its allocation bounds.
  MathUtils::free_ivector(p, 1, 3);

  WorkMatrix<float> m(1, 4, 1, 4);
  float **raw = m.get();
  WorkMatrix<float> n(std::move(m));
  EXPECT_FALSE(m);
  EXPECT_EQ(n.get(), raw);
  WorkMatrix<float> o(1, 2, 1, 2);
  // The assignment has to free the 2 by 2 block that o held; what o hands out later has the bounds
  // 1 to 4.
  o = std::move(n);
  EXPECT_EQ(o.get(), raw);
  float **taken = o.take();
  MathUtils::FreeMatrix(taken, 1, 4, 1, 4);

  utilities::WorkMatrix4 g;
  g[4][4] = 1;
  EXPECT_EQ(&g[4][4] - &g[1][1], 15);
}
