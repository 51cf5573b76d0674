#include "matrixkit/TMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TestSupport.h"

namespace {

TEST(TMathTest, LocMinLocMaxAndExtremes) {
  const double a[] = {3, 1, 1};
  const int b[] = {2, 5, 5};
  const float f[] = {4.f, -1.f};
  EXPECT_EQ(1, TMath::LocMin(3, a));
  EXPECT_EQ(1, TMath::LocMax(3, b));
  EXPECT_EQ(1, TMath::LocMin(2, f));
  EXPECT_EQ(-1, TMath::LocMin(0, a));
  EXPECT_EQ(-1, TMath::LocMax(3, static_cast<const int *>(nullptr)));
  EXPECT_EQ(0, TMath::LocMax(1, a));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double withNan[] = {2, nan, 1};
  EXPECT_EQ(2, TMath::LocMin(3, withNan));
  EXPECT_EQ(1.0, TMath::MinElement(3, a));
  EXPECT_EQ(5, TMath::MaxElement(3, b));
  const short s[] = {-3, 7};
  const long l[] = {5, -9};
  const long long ll[] = {5, -9};
  EXPECT_EQ(-3, TMath::MinElement(2, s));
  EXPECT_EQ(TMath::LocMin(2, l), TMath::LocMin(2, ll));
}

TEST(TMathTest, MeansAndRms) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  const double a[] = {1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(2.5, TMath::Mean(4, a));
  EXPECT_DOUBLE_EQ(std::sqrt(1.25), TMath::RMS(4, a));
  EXPECT_EQ(0.0, TMath::RMS(1, a));
  const int big[] = {100000, -100000};
  EXPECT_DOUBLE_EQ(100000.0, TMath::RMS(2, big));
  const double w1[] = {1, -1};
  EXPECT_EQ(0.0, TMath::Mean(2, a, w1));
  EXPECT_EQ("2000|0|TMath::Mean|w[1] = -1.0000e+00 < 0 ?!", rec.Last());
  const double w0[] = {0, 0};
  EXPECT_EQ(0.0, TMath::Mean(2, a, w0));
  EXPECT_EQ("2000|0|TMath::Mean|sum of weights == 0 ?!", rec.Last());
  const double w[] = {3, 1};
  EXPECT_DOUBLE_EQ(1.25, TMath::Mean(2, a, w));
  const int g[] = {-2, 8};
  EXPECT_DOUBLE_EQ(4.0, TMath::GeomMean(2, g));
  const double withZero[] = {3, 0, 5};
  EXPECT_EQ(0.0, TMath::GeomMean(3, withZero));
  EXPECT_EQ(0.0, TMath::Mean(0, a));
}

TEST(TMathTest, MedianAndOrderStatistic) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  const double odd[] = {5, 1, 3}, even[] = {4, 1, 3, 2};
  EXPECT_EQ(3.0, TMath::Median(3, odd));
  EXPECT_EQ(2.5, TMath::Median(4, even));
  const int v[] = {1, 2, 3};
  const double ones[] = {1, 1, 1}, gap[] = {1, 0, 1}, neg[] = {1, -2, 1};
  EXPECT_EQ(2.0, TMath::Median(3, v, ones));
  EXPECT_EQ(2.0, TMath::Median(3, v, gap));
  EXPECT_EQ(0.0, TMath::Median(3, v, neg));
  EXPECT_EQ("2000|0|TMath::Median|w[1] = -2.0000e+00 < 0 ?!", rec.Last());

  const double x[] = {9, 4, 7, 1, 8, 2};
  long long work[6];
  EXPECT_EQ(1.0, TMath::KOrdStat(6, x, 0, work));
  EXPECT_EQ(9.0, TMath::KOrdStat(6, x, 5, work));
  EXPECT_EQ(7.0, TMath::KOrdStat(6, x, 3, work));
  EXPECT_EQ(2, work[3]);
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(x[work[i]], 7.0);
  for (int i = 4; i < 6; ++i)
    EXPECT_GE(x[work[i]], 7.0);

  // More than 100 values: the work array is allocated for the call.
  std::vector<float> many(301);
  for (int i = 0; i < 301; ++i)
    many[i] = static_cast<float>((i * 37) % 301);
  EXPECT_EQ(150.0, TMath::Median(301, many.data()));
}

TEST(TMathTest, SortTieOrderIsTheHeapSorts) {
  struct Case {
    std::vector<double> values;
    bool descending;
    std::vector<int> expected;
  } cases[] = {
      {{3, 1, 2}, false, {1, 2, 0}},
      {{3, 1, 2}, true, {0, 2, 1}},
      {{5, 5}, false, {1, 0}},
      {{5, 5}, true, {0, 1}},
      {{7, 7, 7}, false, {2, 1, 0}},
      {{1, 2, 1, 2}, false, {2, 0, 3, 1}},
      {{1, 2, 1, 2}, true, {1, 3, 0, 2}},
      {{4}, false, {0}},
  };
  for (const Case &c : cases) {
    std::vector<int> index(c.values.size());
    TMath::Sort(static_cast<int>(c.values.size()), c.values.data(), index.data(), c.descending);
    EXPECT_EQ(c.expected, index);
    std::vector<long long> index64(c.values.size());
    TMath::Sort(static_cast<long long>(c.values.size()), c.values.data(), index64.data(), c.descending);
    EXPECT_EQ(std::vector<long long>(c.expected.begin(), c.expected.end()), index64);
  }
  const int far[] = {2147483647, -2};
  int idx[2];
  TMath::Sort(2, far, idx, false);
  EXPECT_EQ(1, idx[0]);
  EXPECT_EQ(0, idx[1]);
}

TEST(TMathTest, BubbleSortsAreStable) {
  double v[] = {1, 3, 3, 2};
  int idx[4];
  TMath::BubbleHigh(4, v, idx);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), std::vector<int>(idx, idx + 4));
  TMath::BubbleLow(4, v, idx);
  EXPECT_EQ((std::vector<int>{0, 3, 1, 2}), std::vector<int>(idx, idx + 4));
}

TEST(TMathTest, BinarySearch) {
  const int a[] = {1, 3, 5};
  EXPECT_EQ(-1, TMath::BinarySearch(3, a, 0));
  EXPECT_EQ(0, TMath::BinarySearch(3, a, 1));
  EXPECT_EQ(1, TMath::BinarySearch(3, a, 4));
  EXPECT_EQ(2, TMath::BinarySearch(3, a, 9));
  EXPECT_EQ(-1, TMath::BinarySearch(0, a, 3));
  const double d0 = 1, d1 = 3, d2 = 5;
  const double *ptrs[] = {&d0, &d1, &d2};
  EXPECT_EQ(1, TMath::BinarySearch(3, ptrs, 3.0));
}

TEST(TMathTest, IsInside) {
  double x[] = {0, 1, 1, 0, 0}, y[] = {0, 0, 1, 1, 0};
  EXPECT_TRUE(TMath::IsInside(0.5, 0.5, 5, x, y));
  EXPECT_FALSE(TMath::IsInside(1.5, 0.5, 5, x, y));
  EXPECT_FALSE(TMath::IsInside(0.5, 0.0, 5, x, y));
  EXPECT_TRUE(TMath::IsInside(0.5, 1.0, 5, x, y));
  EXPECT_TRUE(TMath::IsInside(-0.5, 0.5, 4, x, y));
  int xi[] = {0, 10, 10, 0, 0}, yi[] = {0, 0, 10, 10, 0};
  EXPECT_TRUE(TMath::IsInside(5, 5, 5, xi, yi));
  float xf[] = {0, 1, 1, 0, 0}, yf[] = {0, 0, 1, 1, 0};
  EXPECT_FALSE(TMath::IsInside(1.5f, 0.5f, 5, xf, yf));
}

} // namespace
