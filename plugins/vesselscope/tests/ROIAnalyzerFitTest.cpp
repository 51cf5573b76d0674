// The gamma-variate and Gaussian bolus fits: their parameters on clean
// curves, agreement with SciPy's curve_fit on noisy ones, the sampling of the
// model curve, and the cases that make no model.

#include "plugins/vesselscope/tests/VesselTestSupport.h"

#include "utilities/math/MathUtils.h"

namespace {

constexpr int kN = 60;
constexpr float kDt = 1.5f;

double Gauss(double t, double A, double c, double w) { return A * std::exp(-(w * (t - c)) * (w * (t - c))); }
double Gamma(double t, double t0, double alpha, double r, double K) {
  const double d = t - t0;
  return d > 0 ? K * std::pow(d, alpha) * std::exp(-r * d) : 0.0;
}

std::vector<float> Sampled(const std::function<double(double)> &f, int n = kN, float dt = kDt) {
  std::vector<float> c(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    c[static_cast<size_t>(i)] = static_cast<float>(f(i * dt));
  return c;
}

class FitTest : public VesselTest {
protected:
  ROIAnalyzer &a() { return *ROIAnalyzer::getInstance(); }
  // The analyser's smoothed copy of the fit data, 1-based.
  static std::vector<float> Smoothed(const std::vector<float> &curve, int baseline) {
    std::vector<float> s(curve.begin() + baseline - 1, curve.end());
    s[0] = 0.0f;
    MathUtils::LowPassFilter1D(s.data(), static_cast<int>(s.size()) - 1, 50);
    return s;
  }
};

TEST_F(FitTest, CleanCurvesGiveTheirParametersOnTheSeriesAxis) {
  std::vector<float> out(kN);
  std::vector<float> gauss = Sampled([](double t) { return Gauss(t, 20.0, 25.0, 0.15); });
  a().doGaussFit(gauss.data(), kN, out.data());
  EXPECT_NEAR(a().fGaussAmplitude, 20.0, 0.02);
  EXPECT_NEAR(a().fGaussCentre, 25.0, 0.025);
  EXPECT_NEAR(a().fGaussWidth, 0.15, 0.00015);
  EXPECT_EQ(a().fModelFunction, &MathUtils::GaussFit);
  for (int i = 0; i < kN; ++i)
    ASSERT_NEAR(out[i], gauss[i], 0.02) << i;

  // The gamma fit ends on its first rejected step after an accepted one (the
  // chi-square then falls by less than 0.01 and lambda grows by less than
  // 0.01): here the fourth, short of the optimum that three more accepted
  // steps would reach.
  std::vector<float> gamma = Sampled([](double t) { return Gamma(t, 12.0, 3.0, 1.0 / 1.5, 2.0); });
  a().doGammaFit(gamma.data(), kN, out.data());
  EXPECT_NEAR(a().fGammaOnset, 12.0, 0.15);
  EXPECT_NEAR(a().fGammaAlpha, 3.0, 0.25);
  EXPECT_NEAR(a().fGammaRate, 1.0 / 1.5, 0.025);
  EXPECT_NEAR(a().fGammaScale, 2.0, 0.6);
  double chi = 0.0;
  for (int i = 2; i < kN; ++i) {
    const double r = out[i] - gamma[i];
    chi += r * r;
  }
  EXPECT_LT(chi, 0.1); // 42 at the start values
  EXPECT_EQ(a().fModelFunction, &MathUtils::GammaVarFit);
  // The Gaussian fit's parameters stay as they were.
  EXPECT_NEAR(a().fGaussCentre, 25.0, 0.025);

  // A Gaussian fit leaves the gamma parameters.
  const float alpha = a().fGammaAlpha;
  a().doGaussFit(gauss.data(), kN, out.data());
  EXPECT_EQ(a().fGammaAlpha, alpha);
}

TEST_F(FitTest, ModelCurveIsSampledAtAFinerStep) {
  std::vector<float> gamma = Sampled([](double t) { return Gamma(t, 12.0, 3.0, 1.0 / 1.5, 2.0); });
  a().fSamplesPerInterval = 4;
  std::vector<float> out(4 * kN + 1, -7.0f);
  a().doGammaFit(gamma.data(), kN, out.data());
  EXPECT_EQ(a().fModelCurve.size(), 240u);
  EXPECT_EQ(out[240], -7.0f);
  for (int i = 0; i < 240; ++i)
    ASSERT_NEAR(out[i],
                Gamma(i * kDt / 4.0, a().fGammaOnset, a().fGammaAlpha, a().fGammaRate, a().fGammaScale), 1e-5)
        << i;
}

TEST_F(FitTest, CasesWithoutAModel) {
  std::vector<float> out(kN, -7.0f);
  a().fGammaRate = a().fGaussWidth = 0.5f;
  // The smoothed curve peaks at its last point: zeros, parameters untouched.
  std::vector<float> rising = Sampled([](double t) { return t * 0.1; });
  a().doGammaFit(rising.data(), kN, out.data());
  EXPECT_EQ(out, std::vector<float>(kN, 0.0f));
  a().doGaussFit(rising.data(), kN, out.data());
  EXPECT_EQ(out, std::vector<float>(kN, 0.0f));
  EXPECT_EQ(a().fGammaRate, 0.5f);
  EXPECT_EQ(a().fGaussWidth, 0.5f);

  // A Gaussian whose centre lies before the fit data converges to a
  // non-positive centre: zeros and no model curve.
  std::fill(out.begin(), out.end(), -7.0f);
  std::vector<float> early = Sampled([](double t) { return Gauss(t, 20.0, 0.0, 0.15); });
  a().doGaussFit(early.data(), kN, out.data());
  EXPECT_EQ(out, std::vector<float>(kN, 0.0f));
  EXPECT_TRUE(a().fModelCurve.empty());

  // Started from a negative width the fit stays there: no model.
  std::vector<float> x(31), y(31), sig(31, 1.0f);
  for (int k = 1; k <= 30; ++k) {
    x[k] = kDt * (k - 1);
    y[k] = static_cast<float>(Gauss(x[k], 20.0, 22.0, 0.15));
  }
  float params[4] = {0, 18.0f, 21.0f, -0.13f};
  int flags[4] = {0, 1, 1, 1};
  EXPECT_FALSE(a().fitGaussCurve(x.data(), y.data(), sig.data(), 30, kN, params, flags, 3));
  EXPECT_TRUE(a().fModelCurve.empty());
}

TEST_F(FitTest, FewDynamicsMoveTheBaselineEndToTwo) {
  // 20 dynamics with the baseline ending at 16 leave 4: the setting becomes 2
  // and dynamics 2 to 19 are fitted.
  perf().fBaselineMax = 16;
  std::vector<float> gauss = Sampled([](double t) { return Gauss(t, 20.0, 15.0, 0.15); }, 20);
  std::vector<float> out(20);
  a().doGaussFit(gauss.data(), 20, out.data());
  EXPECT_EQ(perf().fBaselineMax, 2);
  EXPECT_NEAR(a().fGaussCentre, 15.0, 0.015);
  EXPECT_NEAR(out[10], gauss[10], 0.02);
}

TEST_F(FitTest, BolusWindows) {
  // A peak at the first fitted point: start index 1 and a rise time of 0.1 s.
  std::vector<float> s = {0, 10, 8, 5, 3, 1.5f, 1, 0.5f, 0.2f};
  std::vector<float> xw(s.size()), yw(s.size());
  BolusWindow w = ROIAnalyzer::gammaWindow(s.data(), 8, kDt, xw.data(), yw.data());
  EXPECT_EQ(w.peak, 1);
  EXPECT_EQ(w.first, 1);
  EXPECT_FLOAT_EQ(w.riseTime, 0.1f);
  EXPECT_EQ(w.last, 5); // first value at or below 0.2 x 10 after the peak
  EXPECT_FLOAT_EQ(w.start[1], kDt);

  // A later peak: the window runs between the crossings of 0.2 of it, the
  // end kept below the last point; the Gaussian's ends at 0.4 of it.
  s = {0, 0.5f, 1, 3, 8, 10, 6, 3, 2.5f, 2.5f};
  w = ROIAnalyzer::gammaWindow(s.data(), 9, kDt, xw.data(), yw.data());
  EXPECT_EQ(w.peak, 5);
  EXPECT_EQ(w.first, 2);
  EXPECT_EQ(w.last, 8);
  EXPECT_FLOAT_EQ(w.riseTime, 3 * kDt);
  EXPECT_FLOAT_EQ(w.start[3], w.start[2] / w.riseTime);
  EXPECT_FLOAT_EQ(w.start[4], 10.0f * std::pow(2.718281f / w.riseTime, w.start[2]));
  BolusWindow g = ROIAnalyzer::gaussWindow(s.data(), 9, kDt);
  EXPECT_EQ(g.last, 7);
  EXPECT_FLOAT_EQ(g.start[2], 5 * kDt);
  EXPECT_FLOAT_EQ(g.start[3], 1.0f / (5 * kDt));
}

TEST_F(FitTest, FixedOnsetAndAmplitudeStayAtTheirStartValues) {
  // The curve-fit frame sets them in the user's settings.
  PerfusionAttrib &user = *PerfusionAttrib::GetInstance();
  user.fFixGammaOnset = user.fFixGammaAmplitude = true;
  std::vector<float> gamma = Sampled([](double t) { return Gamma(t, 12.0, 3.0, 1.0 / 1.5, 2.0); });
  std::vector<float> xw(kN), yw(kN);
  const std::vector<float> s = Smoothed(gamma, 2);
  const BolusWindow w = ROIAnalyzer::gammaWindow(s.data(), kN - 2, kDt, xw.data(), yw.data());
  std::vector<float> out(kN);
  a().doGammaFit(gamma.data(), kN, out.data());
  EXPECT_FLOAT_EQ(a().fGammaOnset, w.start[1] + 2 * kDt);
  EXPECT_FLOAT_EQ(a().fGammaScale, w.start[4]);
  EXPECT_GT(a().fGammaRate, 0.0f);
}

// 200 noisy curves of each model against scipy.optimize.curve_fit from the
// same start values on the same points (tests/vessel_peer.py).
TEST_F(FitTest, NoisyCurvesAgreeWithCurveFit) {
  int gaussCount = 0;
  std::vector<double> chiRatios;
  std::vector<float> out(kN), xw(kN), yw(kN);
  for (const PeerLine &line : ReadPeer()) {
    if (line.name != "gauss" && line.name != "gamma")
      continue;
    const bool isGauss = line.name == "gauss";
    const int peak = static_cast<int>(line.v[0]), first = static_cast<int>(line.v[1]);
    const int last = static_cast<int>(line.v[2]), np = static_cast<int>(line.v[3]);
    std::vector<float> curve(line.v.begin() + 4, line.v.begin() + 4 + kN);
    const double *start = &line.v[4 + kN], *peer = start + np, chiPeer = line.v.back();

    const std::vector<float> s = Smoothed(curve, 2);
    const BolusWindow w = isGauss ? ROIAnalyzer::gaussWindow(s.data(), kN - 2, kDt)
                                  : ROIAnalyzer::gammaWindow(s.data(), kN - 2, kDt, xw.data(), yw.data());
    ASSERT_EQ(w.peak, peak);
    ASSERT_EQ(w.last, last);
    if (!isGauss) {
      ASSERT_EQ(w.first, first);
    }
    for (int k = 0; k < np; ++k)
      ASSERT_NEAR(w.start[k + 1], start[k], 1e-4 * std::fabs(start[k]) + 1e-6) << line.name << " start " << k;

    perf().fBaselineMax = 2;
    if (isGauss) {
      ASSERT_TRUE(a().doGaussFit(curve.data(), kN, out.data()));
      const double got[3] = {a().fGaussAmplitude, a().fGaussCentre - 2 * kDt, a().fGaussWidth};
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], peer[k], 1e-3 * std::fabs(peer[k]))
            << "curve " << gaussCount << " parameter " << k;
      ++gaussCount;
    } else {
      ASSERT_TRUE(a().doGammaFit(curve.data(), kN, out.data()));
      ASSERT_GT(chiPeer, 0.0);
      double chi = 0.0;
      for (int k = 1; k <= last; ++k) {
        const double x = kDt * (k - 1);
        const double r =
            Gamma(x, a().fGammaOnset - 2 * kDt, a().fGammaAlpha, a().fGammaRate, a().fGammaScale) -
            curve[static_cast<size_t>(k + 1)];
        chi += r * r;
      }
      chiRatios.push_back(chi / chiPeer);
    }
  }
  EXPECT_EQ(gaussCount, 200);
  ASSERT_EQ(chiRatios.size(), 200u);
  EXPECT_LE(Median(chiRatios), 1.005);
  EXPECT_GE(*std::min_element(chiRatios.begin(), chiRatios.end()), 0.999);
}

} // namespace
