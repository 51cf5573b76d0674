// The fit engines against SciPy's curve_fit (method "lm") from the same start
// values on the same float data, and the line fit against a weighted least
// squares of its own; the peer's values are made by curve_fit_peer.py beside
// this file.

#include "plugins/fitbench/tests/FitbenchTestSupport.h"

#include "utilities/math/MrqFit.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>

namespace {

struct PeerRow {
  std::vector<float> y;
  std::vector<double> start, fitted;
  double chi2 = 0;
};

struct PeerBlock {
  std::vector<float> x;
  std::vector<PeerRow> rows;
};

std::map<std::string, PeerBlock> ReadPeer() {
  std::ifstream in(std::string(FITBENCH_TEST_DATA) + "/curve_fit_peer.txt");
  std::map<std::string, PeerBlock> blocks;
  std::string name, bar;
  int n = 0, rows = 0, ma = 0;
  while (in >> name >> n >> rows >> ma) {
    PeerBlock &b = blocks[name];
    b.x.resize(static_cast<size_t>(n));
    for (float &v : b.x)
      in >> v;
    for (int r = 0; r < rows; ++r) {
      PeerRow row;
      row.y.resize(static_cast<size_t>(n));
      row.start.resize(static_cast<size_t>(ma));
      row.fitted.resize(static_cast<size_t>(ma));
      for (float &v : row.y)
        in >> v;
      in >> bar;
      for (double &v : row.start)
        in >> v;
      in >> bar;
      for (double &v : row.fitted)
        in >> v;
      in >> row.chi2;
      b.rows.push_back(row);
    }
  }
  return blocks;
}

const std::map<std::string, PeerBlock> &Peer() {
  static const std::map<std::string, PeerBlock> blocks = ReadPeer();
  return blocks;
}

double Rel(double got, double want) { return std::fabs(got - want) / std::max(std::fabs(want), 1e-6); }

class CurveFitPeerTest : public FitbenchTest {
protected:
  // Fits every row of the block and compares start, chi-square, parameters
  // and the fitted curve (against the model at the peer's parameters, in the
  // units the curve is drawn in). The stop rule takes a step rejected at a
  // small lambda for convergence; at most `early` rows may end so before the
  // minimum, never below it.
  void Compare(const std::string &name, DataModel model,
               const std::function<double(double x, const std::vector<double> &a)> &curve, int early = 0) {
    const PeerBlock &b = Peer().at(name);
    ASSERT_EQ(b.rows.size(), 200u);
    double worstChi = 0, worstParam = 0, worstCurve = 0;
    int ended = 0;
    for (size_t r = 0; r < b.rows.size(); ++r) {
      SCOPED_TRACE(name + " row " + std::to_string(r));
      const PeerRow &row = b.rows[r];
      TDataModDomain d;
      Load(d, model, b.x, row.y);
      TCurveFitUnit u(&d);
      for (size_t k = 0; k < row.start.size(); ++k)
        ASSERT_LT(Rel(u.a()[k + 1], row.start[k]), 2e-5) << "start " << k;
      ASSERT_TRUE(u.fitCurve()) << u.lastError();
      EXPECT_GT(u.chiSq(), row.chi2 * (1 - 1e-4));
      if (Rel(u.chiSq(), row.chi2) > 1e-4) {
        ++ended;
        continue;
      }
      worstChi = std::max(worstChi, Rel(u.chiSq(), row.chi2));
      for (size_t k = 0; k < row.fitted.size(); ++k)
        worstParam = std::max(worstParam, Rel(u.a()[k + 1], row.fitted[k]));
      // The recovery curve is drawn without a negative offset.
      std::vector<double> drawn = row.fitted;
      if (model == dmT1InversionRecovery)
        drawn[3] = std::max(drawn[3], 0.0);
      const std::vector<ROIstruct> &f = *u.getFittedCurve();
      double peak = 0, dev = 0;
      for (int i = 1; i <= u.n(); ++i) {
        const double want = curve(u.x()[i], drawn) * (model == dmDWI ? row.y[0] : 1.0);
        peak = std::max(peak, std::fabs(want));
        dev = std::max(dev, std::fabs(f[static_cast<size_t>(i - 1)].mean - want));
      }
      worstCurve = std::max(worstCurve, dev / peak);
    }
    EXPECT_LE(ended, early);
    EXPECT_LT(worstChi, 1e-4);
    EXPECT_LT(worstParam, 5e-3);
    EXPECT_LT(worstCurve, 1e-4);
    std::printf("%s: chi2 %.2g, parameters %.2g, curve %.2g (worst relative); %d of 200 ended early\n",
                name.c_str(), worstChi, worstParam, worstCurve, ended);
  }
};

TEST_F(CurveFitPeerTest, T2MonoExponentialWithOffset) {
  t2().bR2BaselineCorrect = true;
  Compare("t2offset", dmT2,
          [](double x, const std::vector<double> &a) { return a[0] * std::exp(-a[1] * x) + a[2]; });
}

TEST_F(CurveFitPeerTest, ModulusInversionRecoveryWithBAndC) {
  t1().bT1BaselineOffset = true;
  t1().bDoInvPulseCorrection = true;
  Compare(
      "irmodulus", dmT1InversionRecovery,
      [](double x, const std::vector<double> &a) {
        return a[0] * std::fabs(1 - a[1] * std::exp(-a[2] * x)) + a[3];
      },
      4);
}

TEST_F(CurveFitPeerTest, MultiFlipWithTRHeld) {
  t1().fFATR = 15;
  Compare("multiflip", dmT1MultiFlip, [](double x, const std::vector<double> &a) {
    const double e = std::exp(-a[1] * a[2]);
    return a[0] * std::sin(x) * (1 - e) / (1 - std::cos(x) * e);
  });
}

TEST_F(CurveFitPeerTest, MonoExponentialDiffusion) {
  Compare("dwimono", dmDWI,
          [](double x, const std::vector<double> &a) { return a[0] * std::exp(-a[1] * x) + a[2]; });
}

TEST_F(CurveFitPeerTest, GammaVariateWithFreeOnset) {
  // The unit's start and model reach SciPy's minimum when the steps go on to
  // an accepted step that no longer lowers the chi-square; the unit's own
  // rule takes a step rejected at a small lambda for convergence, which ends
  // most of these ill-conditioned fits early, never below the minimum.
  constexpr utilities::MrqRule kToTheMinimum{5001, 0.001, 0.0, false, 1.0e10, true};
  const PeerBlock &b = Peer().at("gamma");
  std::vector<double> ours, theirs;
  int failed = 0, unitFailed = 0, early = 0;
  for (size_t r = 0; r < b.rows.size(); ++r) {
    SCOPED_TRACE(r);
    const PeerRow &row = b.rows[r];
    TDataModDomain d;
    Load(d, dmGammaVariate, b.x, row.y);
    d.setXdataRange(3, 29);
    TCurveFitUnit u(&d);
    for (size_t k = 0; k < 4; ++k)
      ASSERT_LT(Rel(u.a()[k + 1], row.start[k]), 1e-4) << "start " << k;
    std::vector<float> a(u.a(), u.a() + 5);
    std::vector<int> ia(u.ia(), u.ia() + 5);
    utilities::FitMatrices m(4);
    const utilities::MrqProblem problem{const_cast<float *>(u.x()),
                                        const_cast<float *>(u.y()),
                                        const_cast<float *>(u.sigma()),
                                        u.n(),
                                        a.data(),
                                        ia.data(),
                                        4,
                                        u.modelFunction()};
    const utilities::MrqResult full = utilities::MrqFit(kToTheMinimum, problem, m);
    const bool fitted = u.fitCurve();
    unitFailed += fitted ? 0 : 1;
    if (!full.finished) {
      // A trial step whose power overflows fails the fit.
      ++failed;
      continue;
    }
    if (!fitted)
      continue;
    EXPECT_GT(u.chiSq(), full.chisq * (1 - 1e-4));
    early += Rel(u.chiSq(), full.chisq) > 0.01 ? 1 : 0;
    if (row.chi2 == 0) {
      // Noise-free: the truth comes back.
      for (size_t k = 0; k < 4; ++k)
        EXPECT_LT(Rel(a[k + 1], row.fitted[k]), 1e-3) << "parameter " << k;
      continue;
    }
    EXPECT_GT(u.chiSq(), row.chi2 * (1 - 1e-4));
    ours.push_back(full.chisq);
    theirs.push_back(row.chi2);
  }
  EXPECT_LE(failed, 12);
  ASSERT_GE(ours.size(), 180u);
  const size_t mid = ours.size() / 2;
  std::nth_element(ours.begin(), ours.begin() + static_cast<long>(mid), ours.end());
  std::nth_element(theirs.begin(), theirs.begin() + static_cast<long>(mid), theirs.end());
  EXPECT_LT(Rel(ours[mid], theirs[mid]), 0.01);
  std::printf(
      "gamma: median chi2 %.6g against %.6g; %d of 204 failed, %d in the unit, which ended %d early\n",
      ours[mid], theirs[mid], failed, unitFailed, early);
}

TEST_F(CurveFitPeerTest, LineFitEqualsWeightedLeastSquares) {
  // Weighted by the SDs; the range runs past the data and starts at sample 2.
  std::vector<float> x, y, sd;
  for (int i = 0; i < 12; ++i) {
    x.push_back(1.5f * static_cast<float>(i));
    y.push_back(4.0f + 0.8f * x.back() + std::sin(static_cast<float>(i) * 1.7f));
    sd.push_back(0.5f + 0.1f * static_cast<float>(i % 4));
  }
  TDataModDomain d;
  Load(d, dmLinear, x, y);
  for (size_t i = 0; i < sd.size(); ++i)
    ys[i].sd = sd[i];
  d.setXdataRange(2, 40);
  TCurveFitUnit u(&d);
  ASSERT_TRUE(u.fitCurve());
  double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 2; i < x.size(); ++i) {
    const double w = 1.0 / (static_cast<double>(sd[i]) * sd[i]);
    s += w;
    sx += w * x[i];
    sy += w * y[i];
    sxx += w * x[i] * x[i];
    sxy += w * x[i] * y[i];
  }
  const double delta = s * sxx - sx * sx;
  const double a = (sxx * sy - sx * sxy) / delta, b = (s * sxy - sx * sy) / delta;
  const double siga = std::sqrt(sxx / delta), sigb = std::sqrt(s / delta);
  // r is the plain correlation of the ten samples.
  double mx = 0, my = 0, cxx = 0, cyy = 0, cxy = 0;
  for (size_t i = 2; i < x.size(); ++i) {
    mx += x[i] / 10.0;
    my += y[i] / 10.0;
  }
  for (size_t i = 2; i < x.size(); ++i) {
    cxx += (x[i] - mx) * (x[i] - mx);
    cyy += (y[i] - my) * (y[i] - my);
    cxy += (x[i] - mx) * (y[i] - my);
  }
  const double r = cxy / std::sqrt(cxx * cyy);
  double chi2 = 0;
  for (size_t i = 2; i < x.size(); ++i)
    chi2 += std::pow((y[i] - a - b * x[i]) / sd[i], 2);
  // Q(4, h) of eight degrees of freedom in closed form.
  const double h = 0.5 * chi2;
  const double q = std::exp(-h) * (1 + h + h * h / 2 + h * h * h / 6);
  const LinearFitResults &l = u.linear();
  EXPECT_LT(Rel(l.a, a), 1e-5);
  EXPECT_LT(Rel(l.b, b), 1e-5);
  EXPECT_LT(Rel(l.siga, siga), 1e-5);
  EXPECT_LT(Rel(l.sigb, sigb), 1e-5);
  EXPECT_LT(Rel(l.r, r), 1e-5);
  EXPECT_LT(Rel(l.chi2, chi2), 1e-5);
  EXPECT_LT(Rel(l.q, q), 1e-5);
  // The fitted list covers the samples that exist.
  EXPECT_EQ(u.getFittedCurve()->size(), 10u);
  EXPECT_NEAR((*u.getFittedCurve())[0].mean, a + b * x[2], 1e-5 * std::fabs(a + b * x[2]));
}

TEST_F(CurveFitPeerTest, GoodnessOfFitEdges) {
  // Two fitted samples: Q is 1.
  {
    TDataModDomain d;
    Load(d, dmDWI, {0, 1000}, {900, 500});
    TCurveFitUnit u(&d);
    ASSERT_TRUE(u.fitCurve()) << u.lastError();
    EXPECT_EQ(u.getFittedCurve()->size(), 2u);
    EXPECT_EQ(u.q(), 1.0f);
  }
  // A line through two samples: no probabilities to give, 1 for both.
  {
    TDataModDomain d;
    Load(d, dmLinear, {0, 1, 2, 3}, {1, 3, 5, 8});
    d.setXdataRange(1, 2);
    TCurveFitUnit u(&d);
    ASSERT_TRUE(u.fitCurve()) << u.lastError();
    const LinearFitResults &l = u.linear();
    EXPECT_FLOAT_EQ(l.b, 2.0f);
    EXPECT_FLOAT_EQ(l.a, 1.0f);
    EXPECT_EQ(l.chi2, 0.0f);
    EXPECT_EQ(l.prob, 1.0f);
    EXPECT_EQ(l.q, 1.0f);
  }
  // A bi-exponential T2 curve is fitted on S/S0 but drawn in signal units.
  t2().bBiExpFit = true;
  std::vector<float> te, s;
  for (int i = 0; i < 12; ++i) {
    te.push_back(10.0f + 12.0f * static_cast<float>(i));
    const float t = (te.back() - 10.0f) / 1000.0f;
    s.push_back(2000.0f * (0.3f * std::exp(-80.0f * t) + 0.7f * std::exp(-12.0f * t)));
  }
  TDataModDomain d;
  Load(d, dmT2, te, s);
  TCurveFitUnit u(&d);
  ASSERT_TRUE(u.fitCurve()) << u.lastError();
  const std::vector<ROIstruct> &f = *u.getFittedCurve();
  for (size_t i = 0; i < s.size(); ++i)
    EXPECT_NEAR(f[i].mean, s[i], 2e-3f * s[0]) << i;
  EXPECT_NEAR(u.a()[1], 0.3f, 0.01f);
  EXPECT_LT(u.sse(), 10.0f); // signal units: 2000 at the first echo
  EXPECT_GT(u.pearson(), 0.9999);
}

} // namespace
