// The temporal filter's gains and the 16-bit write-back of filtered values;
// the filter over whole series is tested through the pass over a window
// domain (plugins/actmap/tests/BOLDFilterTest.cpp).

#include "utilities/math/TemporalFilter.h"
#include "utilities/math/StoredPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using utilities::TemporalFilter;

TEST(TemporalFilterTest, ButterworthGains) {
  std::vector<double> hp(257, -1.0), lp(257, -1.0);
  TemporalFilter::HpButterworthFilter(100.0, 256, 128, hp.data(), 2.0);
  TemporalFilter::LpButterworthFilter(100.0, 256, 128, lp.data(), 2.0);
  EXPECT_EQ(hp[1], 0.0);
  EXPECT_NEAR(hp[13], 0.578, 0.002);
  EXPECT_EQ(hp[2], -1.0); // imaginary slots are not written
  EXPECT_EQ(lp[1], 1.0);
  EXPECT_NEAR(hp[13] + lp[13], 1.0, 1e-15);
  std::vector<double> none(3, 7.0);
  TemporalFilter::HpButterworthFilter(100.0, 256, 0, none.data(), 2.0);
  EXPECT_EQ(none[1], 7.0);
}

TEST(TemporalFilterTest, StoredResultsSaturate) {
  const std::pair<double, int> cases[] = {{12.6, 13},     {-2.5, -2},       {40000.0, 32767},
                                          {-1e9, -32768}, {32767.4, 32767}, {std::nan(""), 0}};
  for (const auto &[value, stored] : cases)
    EXPECT_EQ(utilities::RoundToShort(value), stored) << value;
}

} // namespace
