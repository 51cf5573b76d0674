// Outlier rejection of label/control pairs: the critical t and Thompson tau
// against scipy's incomplete beta function (asl_reference.py), the
// automatic removal of TOutlUnit, and the dialog's rules.

#include "plugins/spinlabel/OutlierUnit.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One slice of 4 x 4 pixels per pair: every pixel of pair j's control is
// control(j) (stored 1000 x scale), of its label label(j).
struct PairImages {
  PairImages(int pairs, const std::function<double(int)> &control, const std::function<double(int)> &label) {
    for (int j = 0; j < pairs; ++j) {
      labels.Add(make(label(j)));
      controls.Add(make(control(j)));
    }
  }
  nImage *make(double value) {
    auto im = std::make_unique<nImage>(nullptr, "p");
    im->width = im->height = 4;
    im->pixelCount = 16;
    im->Allocate();
    // Values that do not fit 16 bits keep their stored 1000 and scale.
    const bool large = std::fabs(value) > 30000;
    im->pixelScale = large ? static_cast<float>(value / 1000) : 1.0f;
    std::fill(im->pixels.get(), im->pixels.get() + 16, static_cast<int16_t>(large ? 1000 : value));
    owned.push_back(std::move(im));
    return owned.back().get();
  }
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList labels, controls;
};

std::list<int> Outliers(int pairs, const std::function<double(int)> &control,
                        const std::function<double(int)> &label, short threshold = 0) {
  PairImages images(pairs, control, label);
  std::list<int> out;
  TOutlUnit unit(pairs, 1, 16, threshold, &images.labels, &images.controls, &out);
  return out;
}

class OutlierTest : public ASLTest {
protected:
  void SetUp() override {
    ASLTest::SetUp();
    asl().fOutlUseSD = false;
  }
};

// scipy.special.betainc: t 2.15, tau 1.920466 (20 values); t 2.20, tau 1.943981 (19).
TEST_F(OutlierTest, CriticalTAndThompsonTauAgreeWithScipy) {
  struct Case {
    int n;
    float t;
    double tau;
  };
  for (const Case &c : {Case{20, 2.15f, 1.920466}, Case{19, 2.20f, 1.943981}}) {
    SCOPED_TRACE(c.n);
    const float t = OutlierTvalue(c.n - 1, 0.05f);
    EXPECT_NEAR(t, c.t, 1e-5);
    EXPECT_NEAR(ThomsonTau(t, c.n - 1, true), c.tau, 1e-5);
  }
  // The unit's guard: a denominator below 1 gives 0.
  EXPECT_FLOAT_EQ(ThomsonTau(0.1f, 1, true), 0.0f);
  EXPECT_GT(ThomsonTau(0.1f, 1, false), 0.0f);
}

double Alternating(int j) { return j == 7 ? 130 : j % 2 ? 101 : 99; }

TEST_F(OutlierTest, TheUnitRemovesTheOutlierAndStops) {
  EXPECT_EQ(Outliers(
                20, [](int j) { return 1000 + Alternating(j); }, [](int) { return 1000.0; }),
            std::list<int>{7});
  // The SD of every pair is 0: nothing stands out, and nothing goes.
  asl().fOutlUseSD = true;
  EXPECT_TRUE(Outliers(
                  20, [](int j) { return 1000 + Alternating(j); }, [](int) { return 1000.0; })
                  .empty());
}

TEST_F(OutlierTest, APairWithoutCountedPixelsShiftsNoLaterPairNumber) {
  // Pair 1's control lies below the threshold everywhere; pair 6 is the outlier.
  const auto control = [](int j) { return j == 1 ? 50.0 : 1000 + (j == 6 ? 160.0 : j % 2 ? 101 : 99); };
  PairImages images(10, control, [](int) { return 1000.0; });
  const std::list<stats> records = PairStatistics(10, 1, 16, 100, images.labels, images.controls);
  ASSERT_EQ(records.size(), 9u);
  std::vector<int> numbers;
  for (const stats &r : records)
    numbers.push_back(r.index);
  EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Outliers(
                10, control, [](int) { return 1000.0; }, 100),
            std::list<int>{6});
}

TEST_F(OutlierTest, AtMostTheMaximumPlusOnePairsGo) {
  // Ten pairs of 100 and ten that double from 200: each removal leaves the
  // next an outlier.
  const auto control = [](int j) { return 1000 + (j < 10 ? 100.0 : 100.0 * std::pow(2.0, j - 9)); };
  PairImages images(20, control, [](int) { return 1000.0; });
  std::list<int> out;
  TOutlUnit unit(20, 1, 16, 0, &images.labels, &images.controls, &out);
  EXPECT_EQ(unit.getMaxRemoved(), 4);
  EXPECT_EQ(out, (std::list<int>{19, 18, 17, 16, 15}));
}

TEST_F(OutlierTest, TheRawSourceRemovesAPairForItsControlOrItsLabel) {
  asl().fOutlUseRawSI = true;
  const auto jitter = [](int j) { return j % 2 ? 1.0 : -1.0; };
  EXPECT_EQ(Outliers(
                20, [&](int j) { return (j == 4 ? 1400 : 1000) + jitter(j); },
                [&](int j) { return 900 - jitter(j); }),
            std::list<int>{4});
  EXPECT_EQ(Outliers(
                20, [&](int j) { return 1000 + jitter(j); },
                [&](int j) { return (j == 5 ? 500 : 900) - jitter(j); }),
            std::list<int>{5});
}

std::list<stats> Records(int n, const std::function<float(int)> &diff) {
  std::list<stats> out;
  for (int j = 0; j < n; ++j) {
    stats s;
    s.meanDiff = diff(j);
    s.meanControl = 1000 + diff(j);
    s.meanLabel = 1000;
    s.sdDiff = 5;
    s.index = j;
    out.push_back(s);
  }
  return out;
}

TEST_F(OutlierTest, TheDialogRulesFindClearAndPlot) {
  std::list<int> outliers;
  OutlierDetection rules(Records(20, [](int j) { return static_cast<float>(Alternating(j)); }), &outliers);
  EXPECT_EQ(rules.axisTitle(false), "delM(mean)");
  EXPECT_EQ(rules.getMaxRemoved(), 2);
  EXPECT_TRUE(rules.getRemoveEnabled());
  const OutlierCurves &c = rules.getCurves();
  ASSERT_EQ(c.points.size(), 20u);
  EXPECT_DOUBLE_EQ(c.points[7].second, 130.0);
  EXPECT_NEAR(c.average, 2029.0 / 20, 1e-4);
  EXPECT_NEAR(c.upper - c.average, c.average - c.lower, 1e-4);

  rules.removeClick();
  EXPECT_EQ(outliers, std::list<int>{7});
  EXPECT_EQ(rules.countText(), "Outliers removed: 1");
  EXPECT_FALSE(rules.getRemoveEnabled());
  EXPECT_EQ(rules.getCurves().points.size(), 19u);

  rules.clearClick();
  EXPECT_TRUE(outliers.empty());
  EXPECT_EQ(rules.countText(), "Outliers removed: 0");
  EXPECT_EQ(rules.getWorking().size(), 20u);
  EXPECT_TRUE(rules.getRemoveEnabled());

  // The raw source plots control and label of each record in turn.
  rules.setSourceRaw(true);
  rules.setUseSD(true);
  EXPECT_EQ(rules.axisTitle(true), "Signal Intensity(SD)");
  rules.setSourceRaw(false);
  EXPECT_EQ(rules.axisTitle(true), "deltaM(SD)");
  rules.setSourceRaw(true);
  rules.setUseSD(false);
  rules.updateCurves();
  ASSERT_EQ(rules.getCurves().points.size(), 40u);
  EXPECT_DOUBLE_EQ(rules.getCurves().points[14].second, 1130.0);
  EXPECT_DOUBLE_EQ(rules.getCurves().points[15].second, 1000.0);
}

TEST_F(OutlierTest, TheDialogPValueMovesTheCutOff) {
  std::list<int> outliers;
  OutlierDetection rules(Records(20, [](int j) { return j == 7  ? 104.0f
                                                        : j % 2 ? 101.0f
                                                                : 99.0f; }),
                         &outliers);
  const bool at5 = rules.getRemoveEnabled();
  const double width5 = rules.getCurves().upper - rules.getCurves().lower;
  rules.setPValue(0.000005f);
  rules.updateCurves();
  EXPECT_GT(rules.getCurves().upper - rules.getCurves().lower, width5);
  EXPECT_TRUE(at5);
  EXPECT_FALSE(rules.getRemoveEnabled());
  // Without iterative removal one pair goes per click; the maximum holds.
  rules.setPValue(0.05f);
  rules.setIterative(false);
  rules.setMaxPercent(5);
  rules.updateCurves();
  EXPECT_EQ(rules.getMaxRemoved(), 1);
  rules.removeClick();
  rules.removeClick();
  rules.removeClick();
  EXPECT_LE(outliers.size(), 2u);
  EXPECT_EQ(outliers.front(), 7);
}

} // namespace
