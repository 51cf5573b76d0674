/*
 * Checks the raw array allocators, whose callers choose the first and last index and must pass the
 * same bounds again on release. Tests write to the ends of the ranges, measure pointer distances
 * to prove that rows and slabs lie back to back, and provoke failures whose texts ErrorText
 * captures. Two small integer helpers, rounding and the next power of two, are checked at their
 * boundary values.
 */
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

// Oversized requests must come back as null (and so as an error text) under
// the address sanitizer too, instead of ending the test binary.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

TEST(MathUtilsArrays, VectorsCoverTheirWholeRange) {
  float *v = MathUtils::vector(0, 9);
  for (int i = 0; i <= 9; ++i)
    v[i] = static_cast<float>(i);
  EXPECT_EQ(v[9], 9.0f);
  MathUtils::free_vector(v, 0, 9);

  int *iv = MathUtils::ivector(-3, 3);
  // The pointer is shifted so that negative indices are valid; the values at the two ends, -3 and
  // 3, cancel to 0.
  for (int i = -3; i <= 3; ++i)
    iv[i] = i;
  EXPECT_EQ(iv[-3] + iv[3], 0);
  MathUtils::free_ivector(iv, -3, 3);

  double *dv = MathUtils::dvector(1, 5);
  dv[1] = dv[5] = 2.0;
  MathUtils::free_dvector(dv, 1, 5);
  uint32_t *lv = MathUtils::lvector(1, 50);
  lv[50] = 7u;
  MathUtils::free_lvector(lv, 1, 50);
  long double *ld = MathUtils::dvector_long(2, 4);
  ld[2] = ld[4] = 1.0L;
  MathUtils::free_dvector_long(ld, 2, 4);

  // An empty range still yields a pointer that must be released.
  float *e = MathUtils::vector(5, 4);
  // Bounds 5 and 4 give 4 - 5 + 1 = 0 elements, which is accepted, whereas 5 and 1 give -3 and
  // raise an error in the failure test below.
  ASSERT_NE(e, nullptr);
  MathUtils::free_vector(e, 5, 4);
}

TEST(MathUtilsArrays, MatricesAreOneContiguousBlock) {
  float **m = MathUtils::GetMatrix(1, 3, 1, 4);
  EXPECT_EQ(&m[2][1] - &m[1][1], 4);
  EXPECT_EQ(&m[3][4] - &m[1][1], 11);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j)
      m[i][j] = static_cast<float>(10 * i + j);
  // Flat element 11 is row 3, column 4 (2 * 4 + 3 = 11), which holds 10 * 3 + 4 = 34.
  EXPECT_EQ((&m[1][1])[11], 34.0f);
  MathUtils::FreeMatrix(m, 1, 3, 1, 4);

  int **im = MathUtils::iGetMatrix(0, 2, 5, 6);
  // The columns 5 and 6 make rows of 2, so the last element is 2 * 2 + 1 = 5 past the first.
  EXPECT_EQ(&im[2][6] - &im[0][5], 5);
  im[2][6] = 1;
  MathUtils::iFreeMatrix(im, 0, 2, 5, 6);
  double **dm = MathUtils::GetDMatrix(1, 2, 1, 2);
  dm[2][2] = 1.0;
  MathUtils::FreeDMatrix(dm, 1, 2, 1, 2);
  bool **bm = MathUtils::BoolGetMatrix(1, 2, 0, 1);
  bm[2][1] = true;
  MathUtils::BoolFreeMatrix(bm, 1, 2, 0, 1);
  unsigned char **cm = MathUtils::ByteGetMatrix(1, 1, 1, 8);
  cm[1][8] = 255;
  MathUtils::ByteFreeMatrix(cm, 1, 1, 1, 8);
  long double **lm = MathUtils::dmatrix_long(-1, 1, -1, 1);
  EXPECT_EQ(&lm[1][1] - &lm[-1][-1], 8);
  MathUtils::free_dmatrix_long(lm, -1, 1, -1, 1);

  // Zero rows (the empty range below index 0) can be had and released.
  float **empty = MathUtils::GetMatrix(0, UINT_MAX, 1, 4);
  // The row count UINT_MAX - 0 + 1 wraps to 0 in unsigned arithmetic.
  MathUtils::FreeMatrix(empty, 0, UINT_MAX, 1, 4);
}

TEST(MathUtilsArrays, TensorsAreOneContiguousBlock) {
  float ***t = MathUtils::GetTensor(1, 2, 0, 1, 1, 3);
  // Each slab has 2 rows of 3, so the last element is 6 + 3 + 2 = 11 past the first.
  EXPECT_EQ(&t[2][1][3] - &t[1][0][1], 11);
  EXPECT_EQ(&t[2][0][1] - &t[1][0][1], 6);
  int n = 0;
  for (int i = 1; i <= 2; ++i)
    for (int j = 0; j <= 1; ++j)
      for (int k = 1; k <= 3; ++k)
        t[i][j][k] = static_cast<float>(n++);
  // Reading flat gives 0 to 11 in order only if the last index runs fastest and no gaps separate
  // rows or slabs.
  for (int e = 0; e < 12; ++e)
    EXPECT_EQ((&t[1][0][1])[e], static_cast<float>(e));
  MathUtils::FreeTensor(t, 1, 2, 0, 1, 1, 3);

  short ***s = MathUtils::GetShortTensor(1, 1, 1, 4, 1, 4);
  s[1][4][4] = -1;
  MathUtils::FreeShortTensor(s, 1, 1, 1, 4, 1, 4);
  unsigned char ***b = MathUtils::GetByteTensor(0, 1, 0, 1, 0, 1);
  b[1][1][1] = 1;
  MathUtils::FreeByteTensor(b, 0, 1, 0, 1, 0, 1);
}

// A failing allocator raises its block's text and hands back what it took
// (the leak check of the address sanitizer sees the latter).
TEST(MathUtilsArrays, FailingAllocatorsRaiseTheirTextsAndLeakNothing) {
  // About 2^48 floats are requested. The number in the text tells which block failed: the row
  // pointers were already taken here, and they are what could leak.
  EXPECT_EQ(ErrorText([] { MathUtils::GetMatrix(1, 65536, 0, 0xFFFFFFFEu); }),
            "Memory allocation failure 2 in matrix()");
  EXPECT_EQ(ErrorText([] { MathUtils::iGetMatrix(1, 65536, 0, 0xFFFFFFFEu); }),
            "allocation failure 2 in matrix()");
  // 256 * 256 rows reach the same size, but two levels of pointers come before the data, hence
  // failure 3.
  EXPECT_EQ(ErrorText([] { MathUtils::GetTensor(1, 256, 1, 256, 0, 0xFFFFFFFEu); }),
            "allocation failure 3 in 3ftensor()");
  EXPECT_EQ(ErrorText([] { MathUtils::vector(5, 1); }), "allocation failure in ivector()");
  EXPECT_EQ(ErrorText([] { MathUtils::lvector(5, 1); }), "allocation failure in lvector()");
  EXPECT_EQ(ErrorText([] { MathUtils::dvector_long(5, 1); }), "allocation failure in dvector()");
  EXPECT_EQ(ErrorText([] { MathUtils::nrerror("any text"); }), "any text");
}

TEST(MathUtilsArrays, RoundGoesHalvesUp) {
  const struct {
    float x;
    int r;
  } cases[] = {{0.49999f, 0}, {0.5f, 1},   {-0.5f, 0},  {2.5f, 3},
               {-2.5f, -2},   {-2.6f, -3}, {-0.49f, 0}, {7.0f, 7}};
  // Halves go towards positive infinity, not away from zero: -2.5 gives -2 and -0.5 gives 0, where
  // std::round would give -3 and -1.
  for (const auto &c : cases)
    EXPECT_EQ(MathUtils::round(c.x), c.r) << c.x;
}

TEST(MathUtilsArrays, SmallestPowerOfTwo) {
  const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {200, 256}, {256, 256}, {1025, 2048}};
  // A power of two maps to itself (256), one just above it doubles (1025 to 2048), and zero or
  // negative input gives 1.
  for (const auto &c : cases)
    EXPECT_EQ(MathUtils::GetSmallestInPowerOf2(c[0]), c[1]) << c[0];
}
