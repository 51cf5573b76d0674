// The region statistics and histogram of the batch ROI run on value lists.

#include "plugins/runqueue/BatchRoiStats.h"

#include "parameters/TBatchAttrib.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

using batchroi::computeRoiStats;
using batchroi::getHistogram;
using batchroi::Histogram;

namespace {

// Ascending whole numbers with both ends included, so Range(1, 100) holds 100 values and value k
// sits at index k - 1.
std::vector<float> Range(int from, int to) {
  std::vector<float> v;
  for (int i = from; i <= to; ++i)
    v.push_back(float(i));
  return v;
}

StatSettings NoHistogram(int percent = 5, bool high = false, bool low = false) {
  StatSettings s;
  s.doHistogram = false;
  s.iPercentExcluded = percent;
  s.ExclHighOutliers = high;
  s.ExclLowOutliers = low;
  return s;
}

// Takes the list by value because computeRoiStats sorts its argument in place, so the caller's
// list keeps its order. The false marks a run that is not per time point.
Stats Of(std::vector<float> values, const StatSettings &s) {
  Stats stats;
  computeRoiStats(values, stats, false, s);
  return stats;
}

} // namespace

// Five percent of 100 values is 5, so the percentiles sit at sorted indices 5 and 94, the values 6
// and 95. Each tail mean includes its percentile value: 1 to 6 average 3.5 and 95 to 100 average
// 97.5. The quartiles are the single values at indices 25 and 75, while the median averages 50 and
// 51.
TEST(RoiStats, OneToHundredAtFivePercent) {
  std::vector<float> values = Range(1, 100);
  // A fixed seed gives the same unsorted input on each run with one library, so the in-place sort
  // has work to do.
  std::shuffle(values.begin(), values.end(), std::mt19937(7));
  Stats s;
  computeRoiStats(values, s, false, NoHistogram());
  EXPECT_EQ(values, Range(1, 100)); // sorted in place
  EXPECT_FLOAT_EQ(s.lowerPercentile, 6);
  EXPECT_FLOAT_EQ(s.upperPercentile, 95);
  EXPECT_FLOAT_EQ(s.lowerPercentileMean, 3.5f);
  EXPECT_FLOAT_EQ(s.upperPercentileMean, 97.5f);
  EXPECT_FLOAT_EQ(s.median, 50.5f);
  EXPECT_FLOAT_EQ(s.q1, 26);
  EXPECT_FLOAT_EQ(s.q3, 76);
  EXPECT_EQ(s.count, 100);
  EXPECT_FLOAT_EQ(s.mean, 50.5f);
  EXPECT_EQ(s.histogram, nullptr);
}

// The percentile values themselves are retained: with both exclusions on, 6 to 95 remain, which is
// 90 values with mean 50.5. With only the high one on, 1 to 95 remain and the mean moves to 48,
// while the median stays at 50.5.
TEST(RoiStats, ExclusionsNarrowOnlyTheRetainedFigures) {
  struct Case {
    bool high, low;
    int count;
    float min, max;
  } const cases[] = {
      {false, false, 100, 1, 100},
      {true, false, 95, 1, 95},
      {false, true, 95, 6, 100},
      {true, true, 90, 6, 95},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.high) + std::to_string(c.low));
    const Stats s = Of(Range(1, 100), NoHistogram(5, c.high, c.low));
    EXPECT_EQ(s.count, c.count);
    EXPECT_FLOAT_EQ(s.min, c.min);
    EXPECT_FLOAT_EQ(s.max, c.max);
    EXPECT_FLOAT_EQ(s.mean, (c.min + c.max) / 2);
    EXPECT_FLOAT_EQ(s.median, 50.5f); // over all values whatever is excluded
    EXPECT_FLOAT_EQ(s.upperPercentile, 95);
  }
}

// At zero percent each tail shrinks to the extreme value. Since a percentile value is itself
// retained, both exclusions together still remove nothing and all 10 values count.
TEST(RoiStats, ZeroPercentTailsHoldOneValueEach) {
  const Stats s = Of(Range(1, 10), NoHistogram(0, true, true));
  EXPECT_FLOAT_EQ(s.lowerPercentile, 1);
  EXPECT_FLOAT_EQ(s.upperPercentile, 10);
  EXPECT_FLOAT_EQ(s.lowerPercentileMean, 1);
  EXPECT_FLOAT_EQ(s.upperPercentileMean, 10);
  EXPECT_EQ(s.count, 10);
}

// Lists of one repeated value make every figure equal to that value, so exact comparison works.
// Values of plus and minus 2e6 would expose a minimum or maximum search that starts from too small
// a bound, and a single value must give sd 0 although n - 1 is then zero.
TEST(RoiStats, SingleValuesAndLargeOrVeryNegativeExtremes) {
  struct Case {
    std::vector<float> values;
    float value;
  } const cases[] = {
      {{10.0f}, 10.0f},
      {{-3.5f}, -3.5f},
      {std::vector<float>(4, 2e6f), 2e6f},
      {std::vector<float>(3, -2e6f), -2e6f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    const Stats s = Of(c.values, NoHistogram(5, true, true));
    EXPECT_EQ(s.count, int(c.values.size()));
    EXPECT_EQ(s.median, c.value);
    EXPECT_EQ(s.mean, c.value);
    EXPECT_EQ(s.lowerPercentile, c.value);
    EXPECT_EQ(s.upperPercentile, c.value);
    EXPECT_EQ(s.min, c.value);
    EXPECT_EQ(s.max, c.value);
    EXPECT_EQ(s.sd, 0.0f);
  }
}

// Default settings ask for a histogram, as the Bins helper below relies on, yet an empty list gets
// none and the pointer stays null.
TEST(RoiStats, EmptyListLeavesTheRecordZero) {
  std::vector<float> none;
  Stats s;
  computeRoiStats(none, s, false, StatSettings());
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.mean, 0);
  EXPECT_EQ(s.histogram, nullptr);
}

// With the offset of 1000 the sum is about 1.05e8, where neighbouring floats are 8 apart, so a
// plain single-precision running sum would drift beyond the tolerance.
TEST(RoiStats, MeanSdAndMedianAgreeWithDoublePrecision) {
  for (double offset : {0.0, 1000.0}) {
    SCOPED_TRACE(offset);
    std::mt19937 random(42);
    std::uniform_real_distribution<float> uniform(0.0f, 100.0f);
    std::vector<float> values(100000);
    for (float &v : values)
      v = float(offset) + uniform(random);
    std::vector<double> exact(values.begin(), values.end());
    const double mean = std::accumulate(exact.begin(), exact.end(), 0.0) / double(exact.size());
    double spread = 0;
    for (double v : exact)
      spread += (v - mean) * (v - mean);
    // The divisor is n - 1. Dividing by n would change sd by about 5e-6 of its value for 100000
    // values, more than the 1e-6 allowed below.
    const double sd = std::sqrt(spread / double(exact.size() - 1));
    std::sort(exact.begin(), exact.end());
    const double median = (exact[49999] + exact[50000]) / 2;
    const Stats s = Of(values, NoHistogram(5));
    EXPECT_NEAR(s.mean, mean, 1e-6 * mean);
    EXPECT_NEAR(s.sd, sd, 1e-6 * sd);
    EXPECT_NEAR(s.median, median, 1e-6 * median);
  }
}

namespace {

// Leaves the histogram switch and the exclusions at their defaults. The bounds are whole numbers
// and the bins share the span equally, so Bins(0, 3, 3) has centres 0.5, 1.5 and 2.5.
StatSettings Bins(int lower, int upper, int bins, bool continuous = false) {
  StatSettings s;
  s.histMinX = lower;
  s.histMaxX = upper;
  s.histBins = bins;
  s.histContinuous = continuous;
  return s;
}

// Each entry pairs an x position with a fraction of the counted values. The ASSERT lines leave
// only this helper, so the calling test goes on after a failure here.
void ExpectHistogram(const Stats &s, const Histogram &expected) {
  ASSERT_NE(s.histogram, nullptr);
  ASSERT_EQ(s.histogram->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR((*s.histogram)[i].first, expected[i].first, 1e-6) << i;
    EXPECT_NEAR((*s.histogram)[i].second, expected[i].second, 1e-6) << i;
  }
}

} // namespace

// A value on a bin edge belongs to the bin above it: 1.0 in Bins(0, 2, 2) lands at centre 1.5.
// Continuous mode has one entry per distinct value after a leading zero entry, and it ends with
// the first value above the range: of 1, 6 and 7 only 1 and 6 count, each with 0.5.
TEST(RoiHistogram, BinnedAndContinuousEntries) {
  struct Case {
    const char *name;
    std::vector<float> values;
    StatSettings settings;
    Histogram expected;
    // Height and x position of the tallest entry; both are 0 when no value was counted.
    float peak, peakX;
  } const cases[] = {
      {"binned",
       {0.5f, 1.5f, 1.5f},
       Bins(0, 3, 3),
       {{0.5, 1 / 3.0}, {1.5, 2 / 3.0}, {2.5, 0}},
       2 / 3.0f,
       1.5f},
      {"last bin empty", {0.5f, 1.5f}, Bins(0, 3, 3), {{0.5, 0.5}, {1.5, 0.5}, {2.5, 0}}, 0.5f, 0.5f},
      {"leading empty bins", {2.5f}, Bins(0, 3, 3), {{0.5, 0}, {1.5, 0}, {2.5, 1}}, 1, 2.5f},
      {"edge value in next bin", {1.0f}, Bins(0, 2, 2), {{0.5, 0}, {1.5, 1}}, 1, 1.5f},
      {"continuous", {1, 1, 2}, Bins(0, 5, 1, true), {{0, 0}, {1, 2 / 3.0}, {2, 1 / 3.0}}, 2 / 3.0f, 1},
      {"continuous stops above the range",
       {1, 6, 7},
       Bins(0, 5, 1, true),
       {{0, 0}, {1, 0.5}, {6, 0.5}},
       0.5f,
       1},
      {"none in range", {-6, -5}, Bins(0, 2, 2), {{0.5, 0}, {1.5, 0}}, 0, 0},
      {"above the range", {5, 6}, Bins(0, 2, 2), {{0.5, 0}, {1.5, 0}, {2.5, 0}, {3.5, 0}, {4.5, 0}}, 0, 0},
      {"empty range", {3, 4}, Bins(2, 2, 2), {{2, 0}, {2, 0}}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stats s;
    // getHistogram is called directly here, so the extremes that computeRoiStats would have filled
    // in are set by hand. The case lists are ascending, which makes the front the minimum and the
    // back the maximum.
    s.min = c.values.front();
    s.max = c.values.back();
    getHistogram(c.values, s, c.settings);
    ExpectHistogram(s, c.expected);
    EXPECT_FLOAT_EQ(s.histPeakFreq, c.peak);
    EXPECT_FLOAT_EQ(s.histMode, c.peakX);
    batchroi::freeHistogram(s);
  }
}

// With both whole-range switches on, the bounds -50 and 500 give way to the retained extremes.
// Values 1 to 100 in 2 bins give a width of 49.5 and centres 25.75 and 75.25; with both exclusions
// the range is 6 to 95, the width 44.5 and the centres 28.25 and 72.75.
TEST(RoiHistogram, WholeRangeEndsFollowTheExclusionSwitches) {
  struct Case {
    bool high, low;
    double first, last; // centres of the first and last of 2 bins
  } const cases[] = {
      {false, false, 1 + 99 / 4.0, 100 - 99 / 4.0},
      {true, true, 6 + 89 / 4.0, 95 - 89 / 4.0},
  };
  for (const Case &c : cases) {
    StatSettings s = Bins(-50, 500, 2);
    s.histAllPosX = s.histAllNegX = true;
    s.ExclHighOutliers = c.high;
    s.ExclLowOutliers = c.low;
    std::vector<float> values = Range(1, 100);
    Stats stats;
    computeRoiStats(values, stats, false, s);
    ASSERT_NE(stats.histogram, nullptr);
    ASSERT_EQ(stats.histogram->size(), 2u);
    EXPECT_NEAR(stats.histogram->front().first, c.first, 1e-4);
    EXPECT_NEAR(stats.histogram->back().first, c.last, 1e-4);
    batchroi::freeHistogram(stats);
  }
}

// Both bins hold 0.5, and the mode stays at the first centre, so a later bin must be strictly
// higher to replace the peak. The true flag suppresses the histogram even though the settings ask
// for one.
TEST(RoiHistogram, EqualHeightsGiveTheFirstAsPeakAndTimePointsGetNone) {
  std::vector<float> values = {0.5f, 1.5f};
  Stats s;
  computeRoiStats(values, s, false, Bins(0, 2, 2));
  EXPECT_FLOAT_EQ(s.histPeakFreq, 0.5f);
  EXPECT_FLOAT_EQ(s.histMode, 0.5f);
  batchroi::freeHistogram(s);
  Stats perTime;
  computeRoiStats(values, perTime, true, Bins(0, 2, 2));
  EXPECT_EQ(perTime.histogram, nullptr);
}

TEST(RoiHistogram, LowPassRenormalisesToTheFilteredTotal) {
  std::vector<float> values;
  // Fills bins 0 to 19 with 20 values each and leaves bins 20 to 39 empty.
  for (int i = 0; i < 400; ++i)
    values.push_back(float(i % 20) + 0.5f);
  StatSettings s = Bins(0, 40, 40);
  Stats plain, smooth;
  std::vector<float> copy = values;
  computeRoiStats(copy, plain, false, s);
  s.histLowPass = true;
  computeRoiStats(values, smooth, false, s);
  ASSERT_EQ(smooth.histogram->size(), 40u);
  // The filtered counts, as the filter gives them, over their truncated sum.
  std::vector<float> y(41, 0.0f);
  // The filter's data is 1-based: slot 0 is unused, hence 41 elements for 40 bins. Multiplying by
  // 400 turns the fractions back into counts.
  for (int i = 0; i < 40; ++i)
    y[i + 1] = float((*plain.histogram)[i].second * 400);
  MathUtils::LowPassFilter1D(y.data(), 40, 50);
  // The sum is cut to a whole number before dividing, so the smoothed heights need not add up to
  // exactly 1.
  const double total = std::trunc(std::accumulate(y.begin() + 1, y.end(), 0.0));
  for (int i = 0; i < 40; ++i)
    EXPECT_NEAR((*smooth.histogram)[i].second, y[i + 1] / total, 1e-6) << i;
  EXPECT_NE((*smooth.histogram)[25].second, 0.0); // smoothed into the empty half
  batchroi::freeHistogram(plain);
  batchroi::freeHistogram(smooth);
}
