// The VAI panel's dual-echo curves, the hysteresis loop, the curve marker
// and "Set as AIF", on the fake multi-channel domain and the real analyser.

#include "parameters/MCAttrib.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "plugins/vesselscope/tests/VesselTestSupport.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// The domain with the functional viewer active and a scan time list.
class CurveDomain : public FakeMCDomain {
public:
  // With 4 the marker may be drawn; the marker test uses 1 for an MPR window, where it is left
  // alone.
  int activeWindow = 4;
  TFloatPtrList times;
  bool timed = true;
  int getActiveDispWin() override { return activeWindow; }
  // The list stays owned by the domain and callers get a plain pointer into it. Null stands for a
  // series without scan times.
  TFloatPtrList *getTempXaxisData(bool) override { return timed ? &times : nullptr; }
};

// A chart with fixed axes: pixel x is bottom value x / 10.
class FixedChart : public VAICurveChart {
public:
  int redraws = 0;
  bool markerActive = true;
  // The time of the last of 20 scans at 1.5 s each: 19 * 1.5 = 28.5. Tests with 10 scans lower it
  // to 13.5.
  double bottomMax = 28.5;
  void Redraw() override { ++redraws; }
  double LeftMin() const override { return -1.5; }
  double LeftMax() const override { return 12.7; }
  double BottomMax() const override { return bottomMax; }
  void SetLeftAutomatic(bool) override {}
  void SetLeftRange(double, double) override {}
  double BottomValueAt(int x) const override { return x / 10.0; }
  // The inverse of BottomValueAt, cut to a whole pixel: 3.0 becomes pixel 30, and pixel 30 reads
  // back as 3.0.
  int PositionOfBottom(double value) const override { return static_cast<int>(value * 10.0); }
  bool MarkerActive() const override { return markerActive; }
};

// Runs the panel on a synthetic bolus: region() fills the domain's signal curves and the
// analyser's reference curves, updateDynCurves turns them into chart series, and the tests read
// those series from the panel's controls.
class VAICurvesTest : public VesselTest {
protected:
  CurveDomain domain;
  HostWindow host{&domain};
  std::unique_ptr<VAIVolRendPanel> panel;
  FixedChart chart;

  void SetUp() override {
    VesselTest::SetUp();
    // Every expected time below rests on this step: scan i lies at i * 1.5.
    perf().fDelT = 1.5f;
    panel = std::make_unique<VAIVolRendPanel>();
    panel->SetWinDomain(&host);
    panel->chart = &chart;
  }
  void TearDown() override {
    // The panel holds a plain pointer to the chart, which is declared after it and so would be
    // destroyed first. Dropping the panel here ends its life while chart, host and domain still
    // exist.
    panel.reset();
    // This setting lives in a shared object and the drag test switches it off, so it is put back
    // for later tests.
    VAIAttrib::GetInstance()->autoBolusRange = true;
    VesselTest::TearDown();
  }
  VAIPanelControls &c() { return panel->controls; }
  ROIAnalyzer &analyser() { return *ROIAnalyzer::getInstance(); }

  // n dynamics of a bolus (echo 1 peak 10, echo 2 peak 6 per second) with
  // a leakage share growing along the scan; the echo times the analyser
  // divides by, and the reference curves of its leakage correction.
  void region(int n, bool dual = true) {
    std::vector<float> s1(n), s2(dual ? n : 0);
    analyser().fEchoTime1 = 0.03f;
    analyser().fEchoTime2 = dual ? 0.1f : 0.0f;
    domain.echoCount = dual ? 2 : 1;
    // The domain lists the echo times in milliseconds, the analyser holds them in seconds: 30
    // against 0.03.
    domain.echoTimes = dual ? std::list<float>{30.0f, 100.0f} : std::list<float>{30.0f};
    float leak = 0.0f;
    analyser().fDynCount = n;
    // The reference curves carry the bolus without leakage. They are filled for both echoes even
    // for a single-echo region, so the second pair has the right length there too.
    for (int echo = 0; echo < 2; ++echo) {
      auto &mean = echo ? analyser().fMeanCurve2 : analyser().fMeanCurve1;
      auto &sum = echo ? analyser().fCumulativeCurve2 : analyser().fCumulativeCurve1;
      mean.assign(n, 0.0f);
      sum.assign(n, 0.0f);
      float running = 0.0f;
      for (int t = 0; t < n; ++t) {
        mean[t] = static_cast<float>(GammaDeltaR2(t * 1.5, echo ? 6.0 : 10.0));
        // A plain running sum, not multiplied by the time step: means of 1, 2, 3 give 1, 3, 6.
        sum[t] = running += mean[t];
      }
    }
    domain.times.clear();
    for (int t = 0; t < n; ++t) {
      // The leak is the running sum of the first echo's bolus, and 2 percent of it is added to the
      // rate of both echoes. It does not fall back after the bolus, so the uncorrected curves end
      // above zero.
      leak += static_cast<float>(GammaDeltaR2(t * 1.5, 10.0));
      const double r1 = GammaDeltaR2(t * 1.5, 10.0) + 0.02 * leak;
      // Signal falls exponentially with echo time times rate: a rate of 10 gives 1000 * exp(-0.3),
      // about 741. The analyser's conversion has to undo this to recover the rate.
      s1[t] = static_cast<float>(1000.0 * std::exp(-0.03 * r1));
      if (dual)
        s2[t] = static_cast<float>(800.0 * std::exp(-0.1 * (GammaDeltaR2(t * 1.5, 6.0) + 0.02 * leak)));
      domain.times.push_back(std::make_unique<float>(static_cast<float>(t * 1.5)));
    }
    domain.setRegion(s1, s2);
  }
  // Turns samples into chart points at i * step. The float values widen to double without change,
  // so whole curves can be compared for exact equality.
  static Points Ys(const std::vector<float> &v, double step) {
    Points p;
    for (size_t i = 0; i < v.size(); ++i)
      p.emplace_back(i * step, v[i]);
    return p;
  }
};

TEST_F(VAICurvesTest, RawAndModelPointsFollowTheTimeStepAndTheWholeFactor) {
  struct Case {
    double factor;
    size_t modelPoints;
    double modelStep;
  };
  region(20);
  // The factor is cut to a whole number before use. 2.5 acts as 2, so 20 scans give 40 model
  // points at 1.5 / 2 = 0.75; a factor of 3 gives 60 points at 0.5, and 1 keeps the scan spacing.
  for (const Case &k : {Case{3, 60, 0.5}, Case{2.5, 40, 0.75}, Case{1, 20, 1.5}}) {
    SCOPED_TRACE(k.factor);
    c().UpscaleFact = k.factor;
    panel->updateDynCurves();
    ASSERT_EQ(c().CurveTE1.points.size(), 20u);
    ASSERT_EQ(c().CurveTE2.points.size(), 20u);
    EXPECT_DOUBLE_EQ(c().CurveTE1.points.back().first, 28.5);
    EXPECT_DOUBLE_EQ(c().CurveTE2.points[3].first, 4.5);
    for (const auto *s : {&c().GvarTE1, &c().GvarTE2}) {
      ASSERT_EQ(s->points.size(), k.modelPoints);
      EXPECT_DOUBLE_EQ(s->points[1].first, k.modelStep);
      EXPECT_DOUBLE_EQ(s->points.back().first, (k.modelPoints - 1) * k.modelStep);
    }
    EXPECT_EQ(analyser().fSamplesPerInterval, static_cast<int>(k.factor));
    // The marker sits at the baseline end over the chart's left range.
    EXPECT_EQ(c().markerSeries, (Points{{3.0, -1.5}, {3.0, 12.7}}));
  }
}

TEST_F(VAICurvesTest, LeakageCorrectsBothEchoesBeforeTheirFits) {
  region(30);
  // All four combinations of fit and leakage correction are run, since the correction has to feed
  // whichever fit is chosen.
  for (bool gauss : {false, true}) {
    for (bool leakage : {false, true}) {
      SCOPED_TRACE(std::to_string(gauss) + std::to_string(leakage));
      c().LeakageCorr = leakage;
      c().doGaussFit = gauss;
      c().UpscaleFact = 2;
      panel->updateDynCurves();
      // The same steps by hand.
      const int n = 30;
      std::vector<float> e1(n), e2(n), m1(2 * n), m2(2 * n);
      analyser().convertSIR2(e1.data(), e2.data());
      // The correction works in place on the converted rates, so it has to come after the
      // conversion and before the fit; the flag is true for the second echo. Changing this order
      // would change both the curves and the models.
      if (leakage) {
        analyser().getWeisskoffLeakage(e1.data(), false);
        analyser().getWeisskoffLeakage(e2.data(), true);
      }
      if (gauss) {
        analyser().doGaussFit(e1.data(), n, m1.data());
        analyser().doGaussFit(e2.data(), n, m2.data());
      } else {
        analyser().doGammaFit(e1.data(), n, m1.data());
        analyser().doGammaFit(e2.data(), n, m2.data());
      }
      EXPECT_EQ(c().CurveTE1.points, Ys(e1, 1.5));
      EXPECT_EQ(c().CurveTE2.points, Ys(e2, 1.5));
      EXPECT_EQ(c().GvarTE1.points, Ys(m1, 0.75));
      EXPECT_EQ(c().GvarTE2.points, Ys(m2, 0.75));
      // Both models were made.
      EXPECT_GT(*std::max_element(m1.begin(), m1.end()), 1.0f);
      EXPECT_GT(*std::max_element(m2.begin(), m2.end()), 1.0f);
    }
  }
  // The correction removes the leak: the corrected peak is the lower one.
  c().LeakageCorr = false;
  panel->updateDynCurves();
  // The last point lies long after the bolus, where what remains is mainly the leak. That makes it
  // a better measure of the correction than the peak.
  const double tail = c().CurveTE1.points.back().second;
  c().LeakageCorr = true;
  panel->updateDynCurves();
  EXPECT_LT(std::fabs(c().CurveTE1.points.back().second), 0.5 * tail);
}

TEST_F(VAICurvesTest, SingleEchoDrawsTheFirstEchoAloneAndNoLoop) {
  region(20, false);
  c().ShowLoops = true;
  // A planted point. With one echo and the loop view on, updateDynCurves must leave the old loop
  // as it is instead of clearing it or building one.
  c().loopPoints = {{1, 1}};
  panel->updateDynCurves();
  EXPECT_EQ(c().loopPoints, (Points{{1, 1}}));
  c().ShowLoops = false;
  panel->updateDynCurves();
  EXPECT_EQ(c().CurveTE1.points.size(), 20u);
  // The panel's starting factor is 3, so 20 scans give 60 model points.
  EXPECT_EQ(c().GvarTE1.points.size(), 60u);
  EXPECT_TRUE(c().CurveTE2.points.empty() && c().GvarTE2.points.empty());
  EXPECT_TRUE(c().CurveTE1.active && c().GvarTE1.active);
  EXPECT_FALSE(c().CurveTE2.active || c().GvarTE2.active);
}

// region() is not called, so the domain has no curve to offer. The planted points must survive in
// both views, and the chart must not be redrawn.
TEST_F(VAICurvesTest, WithoutTheRegionCurveNothingChanges) {
  c().CurveTE1.points = {{1, 2}};
  c().loopPoints = {{3, 4}};
  for (bool loops : {false, true}) {
    c().ShowLoops = loops;
    panel->updateDynCurves();
  }
  EXPECT_EQ(c().CurveTE1.points, (Points{{1, 2}}));
  EXPECT_EQ(c().loopPoints, (Points{{3, 4}}));
  EXPECT_EQ(chart.redraws, 0);
}

TEST_F(VAICurvesTest, LoopKeepsPointsAboveTheFloorAndColoursItsArrows) {
  // Spin-echo model, gradient-echo model.
  const std::vector<float> se = {0.0f, 0.05f, 1.0f, 4.0f, 4.0f, 1.0f, -0.25f, 0.0f};
  const std::vector<float> gre = {0.0f, 0.09f, 2.0f, 5.0f, 6.0f, 3.0f, 0.5f, 0.05f};
  int drawn = 0;
  panel->loopChanged = [&] { ++drawn; };
  // The gradient-echo model is passed first, but the spin-echo model supplies the x axis. 4 scans
  // with a factor of 2 give the 8 samples. x is the spin-echo value to the power 1.5 with its sign
  // kept, so 4 becomes 8; y is the gradient-echo value unchanged.
  panel->updateHysteresisCurve(gre.data(), se.data(), 4, 2);
  EXPECT_EQ(drawn, 1);
  // Samples 0, 1 and 7 lie at or below 0.1 on both axes; the leaky sample 6
  // keeps its sign.
  const double down = -0.125; // -(0.25^1.5)
  EXPECT_EQ(c().loopPoints, (Points{{1, 2}, {8, 5}, {8, 6}, {1, 3}, {down, 0.5}}));
  using A = VAIPanelControls::Arrow;
  const int green = 0x008000, red = 0x0000FF;
  // Each kept point sends an arrow to the next sample, even when that sample is itself dropped:
  // the last arrow ends at sample 7, which is not among the points. Here the arrows are red where
  // x falls and green where it rises or stays, so the last one is green although y falls.
  EXPECT_EQ(c().loopArrows, (std::vector<A>{{1, 2, 8, 5, green},
                                            {8, 5, 8, 6, green},
                                            {8, 6, 1, 3, red},
                                            {1, 3, down, 0.5, red},
                                            {down, 0.5, 0, 0.05f, green}}));
}

TEST_F(VAICurvesTest, DualEchoLoopIsBuiltFromTheModelsAndTheViewsSwitchWithoutRebuilding) {
  region(20);
  c().ShowLoops = false;
  panel->updateDynCurves();
  const Points curve = c().CurveTE1.points;
  const Points se = c().GvarTE2.points, gre = c().GvarTE1.points;
  // Switching the view changes visibility alone; the loop stays empty until updateDynCurves runs
  // with the loop view on.
  panel->ShowLoopsRadioButtonClick();
  EXPECT_TRUE(c().HysteresisChartVisible);
  EXPECT_FALSE(c().RoiIntensityChartVisible || c().DynSettingsPanelVisible);
  EXPECT_TRUE(c().loopPoints.empty());
  panel->updateDynCurves();
  ASSERT_FALSE(c().loopPoints.empty());
  // A negative model value raised to 1.5 directly would be NaN, which the finite check would
  // catch.
  for (const auto &[x, y] : c().loopPoints)
    ASSERT_TRUE(std::isfinite(x) && std::isfinite(y) && (x > 0.1 || y > 0.1));
  size_t kept = 0;
  for (size_t p = 0; p < se.size(); ++p)
    if (std::pow(std::fabs(se[p].second), 1.5) > 0.1 || gre[p].second > 0.1)
      ++kept;
  EXPECT_EQ(c().loopPoints.size(), kept);
  const Points loop = c().loopPoints;
  panel->ShowTICRadioButtonClick();
  EXPECT_FALSE(c().HysteresisChartVisible);
  EXPECT_TRUE(c().RoiIntensityChartVisible && c().DynSettingsPanelVisible);
  EXPECT_EQ(c().CurveTE1.points, curve);
  EXPECT_EQ(c().loopPoints, loop);
}

TEST_F(VAICurvesTest, MarkerIsLeftOutWithoutTimesWhenSwitchedOffOrOverAnMPRWindow) {
  region(10);
  struct Case {
    const char *name;
    bool timed, active;
    int window, index;
  };
  // Ten scans have indices 0 to 9, so 10 is the first index past the list.
  for (const Case &k : {Case{"no times", false, true, 4, 2}, Case{"index past the list", true, true, 4, 10},
                        Case{"switched off", true, false, 4, 2}, Case{"MPR window", true, true, 1, 2}}) {
    SCOPED_TRACE(k.name);
    // A leftover marker tells the two outcomes apart: an empty series means it was cleared and not
    // redrawn, while a kept point means the call returned earlier.
    c().markerSeries = {{9, 9}};
    domain.timed = k.timed;
    chart.markerActive = k.active;
    domain.activeWindow = k.window;
    panel->fMarkerIdx = k.index;
    panel->setupRangeLine();
    // The two refusals before the marker is cleared keep the old one.
    EXPECT_EQ(c().markerSeries.empty(), k.active && k.window >= 4) << k.name;
  }
}

TEST_F(VAICurvesTest, DraggingPicksTheScanAndPinsAtTheLast) {
  region(10);
  c().CurveTE1.points.assign(10, {0, 0});
  c().markerSeries = {{3.0, 0}, {3.0, 1}};
  struct Case {
    int item, x, scan;
  };
  // Pixel 61 is 6.1 s, which picks scan 4 at 6.0 s. Pixels 400 and 900 are 40 s and 90 s, beyond
  // the last scan at 13.5 s, so both stop at scan 9.
  for (const Case &k : {Case{0, 61, 4}, Case{1, 400, 9}, Case{0, 900, 9}}) {
    SCOPED_TRACE(k.x);
    // A baseline drag switches this off, so it is set again for every row; otherwise the last
    // image row could not show that it leaves the setting alone.
    VAIAttrib::GetInstance()->autoBolusRange = true;
    c().MarkedImageAsIndex = k.item;
    chart.bottomMax = 13.5;
    const double at = c().markerSeries.front().first;
    // The press lands 3 pixels beside the marker and must still take hold of it.
    panel->ROIIntensityChartMouseDown(true, chart.PositionOfBottom(at) + 3);
    ASSERT_TRUE(panel->fMarkerDragging);
    panel->ROIIntensityChartMouseMove(k.x);
    EXPECT_EQ(panel->fMarkerIdx, k.scan);
    // While dragging, the marker's ends are whole numbers cut toward zero: the chart's range of
    // -1.5 to 12.7 gives -1 and 12.
    EXPECT_EQ(c().markerSeries, (Points{{k.scan * 1.5, -1.0}, {k.scan * 1.5, 12.0}}));
    if (k.item == 0) {
      EXPECT_EQ(c().baselineMaxText, std::to_string(k.scan));
      EXPECT_EQ(perf().fBaselineMax, k.scan);
      EXPECT_EQ(panel->fBaselineMax, k.scan);
      EXPECT_FALSE(VAIAttrib::GetInstance()->autoBolusRange);
    } else {
      EXPECT_EQ(c().LastImgText, std::to_string(k.scan));
      EXPECT_TRUE(panel->fLastImgSet);
      EXPECT_TRUE(VAIAttrib::GetInstance()->autoBolusRange);
    }
  }
  // A press away from the marker starts no drag.
  panel->ROIIntensityChartMouseDown(true, 0);
  EXPECT_FALSE(panel->fMarkerDragging);
}

TEST_F(VAICurvesTest, SetAsAIFTakesTheFirstEchoCurveAsShown) {
  c().CurveTE1.points = {{0, 1.5}, {1.5, 4}, {3, 2}};
  // A second echo curve is present to show that it is not mixed into the input function.
  c().CurveTE2.points = {{0, 9}};
  panel->SetAsAIFBitBtnClick();
  ASSERT_TRUE(panel->fUserAIF);
  std::vector<float> got;
  // The samples are held by pointer, so their values are copied out for the comparison. The times
  // of the points are not part of it.
  for (const auto &v : panel->fUserAIF->Samples)
    got.push_back(*v);
  EXPECT_EQ(got, (std::vector<float>{1.5f, 4.0f, 2.0f}));
}

} // namespace
