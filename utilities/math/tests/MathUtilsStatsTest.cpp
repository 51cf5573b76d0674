#include "testsupport/OutputHash.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <random>
#include <vector>

TEST(MathUtilsStats, LogGammaAndIncompleteGamma) {
  EXPECT_NEAR(MathUtils::gammaln(1.0), 0.0, 1e-10);
  EXPECT_NEAR(MathUtils::gammaln(0.5), std::log(std::sqrt(M_PI)), 1e-10);
  EXPECT_NEAR(MathUtils::gammaln(10.0), std::log(362880.0), 1e-9);
  EXPECT_NEAR(MathUtils::gammaln(4.5f), std::lgamma(4.5), 1e-5);
  for (float a : {0.5f, 2.0f, 7.0f}) {
    EXPECT_EQ(MathUtils::gammq(a, 0.0f), 1.0f);
    EXPECT_EQ(MathUtils::gammp(a, 0.0f), 0.0f);
  }
  // P(1, x) = 1 - exp(-x), by the series (x < a + 1) and by the fraction.
  for (float x : {0.5f, 3.0f, 10.0f}) {
    EXPECT_NEAR(MathUtils::gammp(1.0f, x), 1.0 - std::exp(-x), 1e-6);
    EXPECT_NEAR(MathUtils::gammq(1.0f, x), std::exp(-x), 1e-6);
  }
  EXPECT_EQ(ErrorText([] { MathUtils::gammq(0.0f, 1.0f); }), "Invalid arguments in routine gammp");
  EXPECT_EQ(ErrorText([] { MathUtils::gammp(1.0f, -1.0f); }), "Invalid arguments in routine gammp");
  float g, gln;
  EXPECT_EQ(ErrorText([&] { MathUtils::gser(&g, 1.0f, -1.0f, &gln); }), "x < 0 in routine gser");
  EXPECT_EQ(ErrorText([&] { MathUtils::gser(&g, 10000.0f, 9990.0f, &gln); }),
            "a too large, MAXIT too small in routine gser");
  EXPECT_EQ(ErrorText([&] { MathUtils::gcf(&g, 10000.0f, 10001.0f, &gln); }),
            "a too large, MAXIT too small in gcf");
}

TEST(MathUtilsStats, IncompleteBeta) {
  EXPECT_EQ(MathUtils::betai(2, 3, 0), 0.0);
  EXPECT_EQ(MathUtils::betai(2, 3, 1), 1.0);
  EXPECT_NEAR(MathUtils::betai(1, 1, 0.3), 0.3, 1e-7);
  EXPECT_NEAR(MathUtils::betai(2, 3, 0.4), 0.5248, 1e-7);
  EXPECT_NEAR(MathUtils::betai(3, 2, 0.6), 1.0 - 0.5248, 1e-7);
  EXPECT_EQ(ErrorText([] { MathUtils::betai(1, 1, 1.5); }), "Bad x in routine betai");
  EXPECT_EQ(ErrorText([] { MathUtils::betacf(1e7, 1e7, 0.5); }),
            "a or b too big, or MAXIT too small in betacf");
}

TEST(MathUtilsStats, MeansVariancesAndTTests) {
  float d[] = {0, 1, 2, 3, 4};
  float ave, var;
  EXPECT_FLOAT_EQ(MathUtils::avevar(d, 4, &ave, &var), 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(ave, 2.5f);
  float t = -1, prob = -1;
  float c1[] = {0, 2, 2, 2}, c2[] = {0, 5, 5};
  MathUtils::ttest(c1, 3, c2, 2, &t, &prob);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(prob, 1.0f);
  MathUtils::pttest(d, d, 4, &t, &prob);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(prob, 1.0f);
  // Two samples of equal variance: t by hand, prob two-sided from betai.
  float a[] = {0, 1, 2, 3, 4, 5}, b[] = {0, 3, 4, 5, 6, 7};
  MathUtils::ttest(a, 5, b, 5, &t, &prob);
  const double te = (3.0 - 5.0) / std::sqrt(2.5 * (0.2 + 0.2));
  EXPECT_NEAR(t, te, 1e-5);
  EXPECT_NEAR(prob, MathUtils::betai(4, 0.5, 8 / (8 + te * te)), 1e-6);
  EXPECT_NEAR(prob, 0.0805, 1e-4);
  // Paired: differences data2 - data1 = {1, 2, 2, 3}.
  float p1[] = {0, 1, 1, 2, 2}, p2[] = {0, 2, 3, 4, 5};
  MathUtils::pttest(p1, p2, 4, &t, &prob);
  const double sd = std::sqrt(2.0 / 3.0);
  EXPECT_NEAR(t, 2.0 / (sd / 2.0), 1e-4);
  EXPECT_NEAR(prob, MathUtils::betai(1.5, 0.5, 3 / (3 + t * t)), 1e-6);
}

TEST(MathUtilsStats, Correlations) {
  float x[] = {0, 1, 2, 3, 4}, y[] = {0, 8, 6, 4, 2};
  EXPECT_NEAR(MathUtils::Pearsons(x, y, 4), -1.0, 1e-9);
  EXPECT_TRUE(std::isnan(MathUtils::Pearsons(x, x, 1)));
  double dx[] = {1, 2, 3, 4}, dy[] = {2, 4, 6, 8.5}, flat[] = {3, 3, 3, 3};
  EXPECT_NEAR(MathUtils::PearsonCorrelationCoefficient(dx, dy, 4), 0.998381, 1e-6);
  EXPECT_EQ(MathUtils::PearsonCorrelationCoefficient(dx, flat, 4), 0.0);
}

TEST(MathUtilsStats, Median) {
  std::list<double> odd = {3, 1, 2}, even = {4, 1, 3, 2};
  EXPECT_EQ(MathUtils::GetMedianValue(&odd), 2.0);
  EXPECT_EQ(MathUtils::GetMedianValue(&even), 2.5);
  EXPECT_EQ(even, (std::list<double>{1, 2, 3, 4}));
}

TEST(MathUtilsStats, SelectionAndSorting) {
  std::mt19937 gen(5);
  for (unsigned long n : {1ul, 2ul, 7ul, 8ul, 100ul, 5000ul}) {
    std::vector<float> v(n + 1);
    for (unsigned long i = 1; i <= n; ++i)
      v[i] = float(gen() % 50); // many duplicates
    std::vector<float> ref(v.begin() + 1, v.end());
    std::sort(ref.begin(), ref.end());
    for (unsigned long k : {1ul, (n + 1) / 2, n}) {
      std::vector<float> s = v;
      EXPECT_EQ(MathUtils::select(k, n, s.data()), ref[k - 1]) << n << " " << k;
    }
    std::vector<float> s = v;
    MathUtils::sort(n, s.data());
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), s.begin() + 1)) << n;
    std::vector<int> iv(n + 1);
    for (unsigned long i = 1; i <= n; ++i)
      iv[i] = int(v[i]) - 20;
    MathUtils::isort(n, iv.data());
    EXPECT_TRUE(std::is_sorted(iv.begin() + 1, iv.end())) << n;
  }
  // Sorted input of a million values stays within the partition stack.
  std::vector<float> big(1000001);
  std::vector<int> ibig(1000001);
  for (int i = 1; i <= 1000000; ++i)
    big[i] = float(i), ibig[i] = i;
  MathUtils::sort(1000000, big.data());
  MathUtils::isort(1000000, ibig.data());
  EXPECT_EQ(big[1000000], 1e6f);
  EXPECT_EQ(ibig[1], 1);
}

TEST(MathUtilsStats, IndexSortIsAPermutation) {
  const unsigned long n = 100000;
  std::mt19937 gen(9);
  std::vector<float> arr(n);
  for (float &a : arr)
    a = float(gen() % 100);
  const std::vector<float> copy = arr;
  std::vector<int> indx(n, -1);
  MathUtils::IndexSort(arr.data(), indx.data(), n);
  EXPECT_EQ(arr, copy);
  std::vector<int> seen(n, 0);
  for (unsigned long i = 0; i < n; ++i) {
    ASSERT_GE(indx[i], 0);
    ASSERT_LT(indx[i], int(n));
    ++seen[indx[i]];
    if (i > 0) {
      ASSERT_LE(arr[indx[i - 1]], arr[indx[i]]);
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(n));
}

TEST(MathUtilsStats, HistogramLimits) {
  std::vector<short> v;
  for (int i = 0; i <= 100; ++i)
    v.push_back(short(100 - i));
  short hi, lo;
  MathUtils::findImgHistLimits(v.data(), 101, hi, lo, 0.5f, true);
  EXPECT_EQ(hi, 50);
  EXPECT_EQ(lo, 0);
  MathUtils::findImgHistLimits(v.data(), 101, hi, lo, 2.0f, true); // as 0.99
  EXPECT_EQ(hi, 99);
  MathUtils::findImgHistLimits(v.data(), 101, hi, lo, 0.5f, false);
  EXPECT_EQ(hi, 50);
  // Negative values: low is the (1 - frac)-quantile of the negative part.
  std::vector<short> n;
  for (int i = 1; i <= 10; ++i) {
    n.push_back(short(i));
    n.push_back(short(-i));
  }
  MathUtils::findImgHistLimits(n.data(), 20, hi, lo, 0.9f, false);
  EXPECT_EQ(hi, 9);
  EXPECT_EQ(lo, -9);
  // A quantile that rounds below the first value takes the first value.
  short one[] = {5};
  MathUtils::findImgHistLimits(one, 1, hi, lo, 0.01f, false);
  EXPECT_EQ(hi, 5);
  EXPECT_EQ(lo, 5);
  const std::vector<short> before = n;
  MathUtils::findImgHistLimits(n.data(), 20, hi, lo, 0.5f, true);
  EXPECT_EQ(n, before);
}

// The limits of images of many sizes and value spreads (all zero, constant,
// negative only, narrow, the whole 16-bit range, sparse spikes) at every
// fraction the callers pass and at the bounds, hashed; the hash was taken
// from the sorting implementation and holds every later one to its values.
TEST(MathUtilsStats, HistogramLimitsKeepTheirValues) {
  std::mt19937 gen(20240611);
  auto uniform = [&](int lo, int hi) { return short(lo + int(gen() % unsigned(hi - lo + 1))); };
  const std::vector<std::function<short(size_t)>> kinds = {
      [](size_t) { return short(0); },
      [](size_t) { return short(417); },
      [](size_t) { return short(-3); },
      [&](size_t) { return uniform(0, 50); },
      [&](size_t) { return uniform(-100, 100); },
      [&](size_t) { return gen() % 10 == 0 ? uniform(1, 4000) : short(0); },
      [&](size_t) { return uniform(-32768, 32767); },
      [&](size_t) { return uniform(-32768, -1); },
      [&](size_t i) { return i % 3 == 0   ? short(-32768)
                             : i % 3 == 1 ? short(32767)
                                          : short(0); },
      [&](size_t) { return uniform(30000, 32767); },
      [&](size_t) { return gen() % 1000 == 0 ? short(32000) : uniform(-2, 2); },
      [&](size_t i) { return short(int(i % 4096) - 1000); },
  };
  const std::vector<unsigned> sizes = {1, 2, 3, 7, 100, 4096, 65536, 262144};
  const std::vector<float> fractions = {-1.0f, 0.005f, 0.01f, 0.3f, 0.5f, 0.95f, 0.98f, 0.99f, 1.5f};
  velm_test::OutputHash hash;
  int cases = 0;
  for (size_t k = 0; k < kinds.size(); ++k)
    for (unsigned n : sizes) {
      std::vector<short> img(n);
      for (size_t i = 0; i < n; ++i)
        img[i] = kinds[k](i);
      const std::vector<short> before = img;
      for (float frac : fractions)
        for (bool skip : {false, true}) {
          short hi = 1234, lo = 1234;
          MathUtils::findImgHistLimits(img.data(), n, hi, lo, frac, skip);
          hash.Add(hi);
          hash.Add(lo);
          ++cases;
        }
      EXPECT_EQ(img, before) << k << " " << n;
    }
  short hi = 1, lo = 1;
  MathUtils::findImgHistLimits(nullptr, 0, hi, lo, 0.98f, true);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(cases, 12 * 8 * 9 * 2);
  EXPECT_EQ(hash.Hex(), "0x8097dcfeff7f9b34");
}

// The limits by their definition: positions in a sorted copy.
std::pair<short, short> SortedLimits(std::vector<short> v, float frac, bool skipZeros) {
  frac = std::clamp(frac, 0.01f, 0.99f);
  std::sort(v.begin(), v.end());
  const long n = long(v.size());
  const long i = long(std::lower_bound(v.begin(), v.end(), short(skipZeros ? 1 : 0)) - v.begin()) + 1;
  const long pos = std::max(1L, i - 1 + long(std::floor((n - i + 1) * double(frac) + 0.5)));
  const short high = v[size_t(pos - 1)];
  short low = v[0];
  if (low < 0) {
    const long m = long(std::lower_bound(v.begin(), v.end(), short(0)) - v.begin());
    long p = long(std::floor((m - 1) * (1.0 - double(frac)) + 0.5)) + 1;
    if (p <= 0 || p > n)
      p = 1;
    low = v[size_t(p - 1)];
    if (low > high)
      low = short(high - 1);
  }
  return {high, low};
}

// Large images whose upper limit comes from a sample of their values, also
// where the sample misleads: values that repeat with the sampling stride, a
// bright stripe the sample misses or hits only, a few extreme outliers.
TEST(MathUtilsStats, HistogramLimitsOfLargeImagesAreTheSortedOnes) {
  const unsigned n = 65536;
  const std::vector<std::function<short(unsigned)>> images = {
      [](unsigned i) { return short(i % 64 == 0 ? 30000 : i % 1000); },
      [](unsigned i) { return short(i % 64 == 1 ? 30000 : i % 1000); },
      [](unsigned i) { return short(i < 1500 ? 20000 + i : i % 700); },
      [](unsigned i) { return short(i > n - 1500 ? 20000 + i % 100 : i % 700); },
      [](unsigned i) { return short(i % 9973 == 0 ? 32767 : (i * 7919) % 2000); },
      [](unsigned i) { return short((i / 256) % 2 ? 0 : (i * 31) % 4000); },
      [](unsigned i) { return short(i % 3 ? 0 : 1); },
  };
  for (size_t k = 0; k < images.size(); ++k) {
    std::vector<short> img(n);
    for (unsigned i = 0; i < n; ++i)
      img[i] = images[k](i);
    const auto [lo, hi] = std::minmax_element(img.begin(), img.end());
    for (float frac : {0.5f, 0.9f, 0.98f, 0.99f})
      for (bool skip : {false, true}) {
        const auto expected = SortedLimits(img, frac, skip);
        short h1 = 0, l1 = 0, h2 = 0, l2 = 0;
        MathUtils::findImgHistLimits(img.data(), n, h1, l1, frac, skip);
        MathUtils::findImgHistLimits(img.data(), n, *lo, *hi, h2, l2, frac, skip);
        EXPECT_EQ(std::make_pair(h1, l1), expected) << k << " " << frac << " " << skip;
        EXPECT_EQ(std::make_pair(h2, l2), expected) << k << " " << frac << " " << skip;
      }
  }
}

TEST(MathUtilsStats, NoiseCutoff) {
  // Values 0..200 give bins of 10 grey levels.
  auto build = [](std::initializer_list<std::pair<int, int>> groups) {
    std::vector<short> v;
    for (auto [value, count] : groups)
      v.insert(v.end(), count, short(value));
    v.push_back(200);
    return v;
  };
  // Counts 51, 31, 21, 26: the fall stops at bin 3, so bin 2 ends it.
  std::vector<short> a = build({{0, 50}, {10, 30}, {20, 20}, {30, 25}});
  EXPECT_EQ(MathUtils::findImNoiseCutoff(a.data(), unsigned(a.size())), 30);
  // Counts 11, 31, 21: a rise at bin 1 compares bin 2 with c0 - 1.
  std::vector<short> b = build({{0, 10}, {10, 30}, {20, 20}, {30, 5}, {40, 8}});
  EXPECT_EQ(MathUtils::findImNoiseCutoff(b.data(), unsigned(b.size())), 20);
}

TEST(MathUtilsStats, OutlierLimit) {
  float d[10];
  for (int i = 0; i < 10; ++i)
    d[i] = float(10 - i);
  EXPECT_EQ(MathUtils::eliminateOutlayers(d, 10, 0.99f), 9.0f); // never the largest
  EXPECT_EQ(MathUtils::eliminateOutlayers(d, 10, 100.0f), 9.0f);
  EXPECT_EQ(MathUtils::eliminateOutlayers(d, 10, 0.5f), 6.0f);
  EXPECT_EQ(d[0], 10.0f);
  float single[] = {4.0f};
  EXPECT_EQ(MathUtils::eliminateOutlayers(single, 1, 0.5f), 4.0f);
}

TEST(MathUtilsStats, BetweenClassVariance) {
  int levels[] = {0, 1, 2, 3}, counts[] = {1, 1, 1, 1};
  EXPECT_FLOAT_EQ(MathUtils::getBgVar(1.5f, levels, counts, 2, 4, 4), 1.0f);
  EXPECT_FLOAT_EQ(MathUtils::getBgVar(1.5f, levels, counts, 0, 4, 4), 0.0f);
}
