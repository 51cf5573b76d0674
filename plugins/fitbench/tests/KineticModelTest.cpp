// The kinetic model against NumPy's least squares and slope fits of the same
// design (kinetic_peer.py beside this file), and its AIF, residue, delay and
// wash-in rules.

#include "plugins/fitbench/TCurveFitReports.h"
#include "plugins/fitbench/tests/FitbenchTestSupport.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

struct KineticPeer {
  std::vector<float> aif;
  std::map<std::string, std::vector<float>> curves;
  struct Fit {
    std::string curve;
    int code;
    float fixedVp;
    double a1, a2, a3;
  };
  std::vector<Fit> fits;
};

const KineticPeer &Peer() {
  static const KineticPeer peer = [] {
    KineticPeer p;
    std::ifstream in(std::string(FITBENCH_TEST_DATA) + "/kinetic_peer.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string kind, name;
      s >> kind;
      if (kind == "aif" || kind == "curve") {
        if (kind == "curve")
          s >> name;
        std::vector<float> v;
        for (float f; s >> f;)
          v.push_back(f);
        (kind == "aif" ? p.aif : p.curves[name]) = v;
      } else if (kind == "fit") {
        KineticPeer::Fit f;
        s >> f.curve >> f.code >> f.fixedVp >> f.a1 >> f.a2 >> f.a3;
        p.fits.push_back(f);
      }
    }
    return p;
  }();
  return peer;
}

std::vector<float> Times() {
  std::vector<float> x;
  for (int i = 0; i < 60; ++i)
    x.push_back(2.0f * static_cast<float>(i));
  return x;
}

double Rel(double got, double want) { return std::fabs(got - want) / std::max(std::fabs(want), 1e-9); }

class KineticModelTest : public FitbenchTest {
protected:
  void SetUp() override {
    FitbenchTest::SetUp();
    perm().fAutoDetectWashInRange = false;
  }
  // A unit on the named curve, the wash-in range from sample 5. The extended
  // curve takes the population AIF; the others get the same AIF handed over
  // as a curve with no delay, since the regularised residue of a curve
  // without a vascular term peaks later and would shift the population AIF.
  std::unique_ptr<TCurveFitUnit> Fit(TDataModDomain &d, const std::string &name, int code) {
    perm().KineticModel = code;
    Load(d, dmKinetic, Times(), Peer().curves.at(name));
    d.setXdataRange(5, 15);
    if (name != "extended") {
      perm().fUsePopAIF = false;
      perm().fEstimatePixelWiseDelay = false;
      perm().fHctFactor = 0;
      aif = Peer().aif;
      d.setAIF(&aif);
    }
    return std::make_unique<TCurveFitUnit>(&d);
  }
  std::vector<float> aif;
};

TEST_F(KineticModelTest, LinearModelsEqualNumPy) {
  ASSERT_EQ(Peer().fits.size(), 18u);
  for (const KineticPeer::Fit &f : Peer().fits) {
    SCOPED_TRACE(f.curve + " " + std::to_string(f.code) + " Vp " + std::to_string(f.fixedVp));
    perm().fFixVp = f.fixedVp > 0;
    perm().fFixedVp = f.fixedVp > 0 ? f.fixedVp : 0.2f;
    TDataModDomain d;
    auto u = Fit(d, f.curve, f.code);
    // Negative kep and Vp of the decomposition, and negative slopes and
    // intercepts of the line fits, are reported as 0.
    const bool svd = f.code == 200 || f.code == 150;
    const double a1 = svd ? f.a1 : std::max(f.a1, 0.0), a2 = std::max(f.a2, 0.0), a3 = std::max(f.a3, 0.0);
    if (f.curve == "rising" && svd) {
      EXPECT_LT(f.a2, 0.0); // the decomposition's kep is negative
    }
    EXPECT_LT(Rel(u->a()[1], a1), 1e-4);
    EXPECT_NEAR(u->a()[2], a2, 1e-4 * a2);
    EXPECT_NEAR(u->a()[3], a3, 1e-4 * a3);
    // The fitted curve is the design times the solution, from sample 4 on.
    ASSERT_TRUE(u->fitCurve());
    EXPECT_EQ(u->iterations(), 0);
    const std::vector<ROIstruct> &fitted = *u->getFittedCurve();
    ASSERT_EQ(fitted.size(), 60u);
    EXPECT_EQ(fitted[3].mean, 0.0f);
    EXPECT_EQ(u->kinetic().first, 4);
    EXPECT_EQ(u->kinetic().count, 56);
  }
}

TEST_F(KineticModelTest, ExtendedAndPureToftsComeBack) {
  struct Case {
    const char *curve;
    int code;
    double ktrans, kep, vp, tolerance;
  } cases[] = {{"extended", 200, 0.25, 0.6, 0.05, 0.02}, {"tofts", 150, 0.25, 0.6, 0.0, 0.005}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.curve);
    TDataModDomain d;
    auto u = Fit(d, c.curve, c.code);
    const float *a = u->a();
    EXPECT_LT(Rel(60 * std::max(0.0f, a[1] - a[2] * a[3]), c.ktrans), c.tolerance);
    EXPECT_LT(Rel(60 * a[2], c.kep), c.tolerance);
    if (c.vp > 0)
      EXPECT_LT(Rel(a[3], c.vp), c.tolerance);
    else
      EXPECT_EQ(a[3], 0.0f);
    EXPECT_GT(u->kinetic().r2, 0.999f);
    // The residue peaks at once: no lag, the AIF stays where it was built.
    EXPECT_EQ(u->kinetic().lag, 0);
    EXPECT_EQ(perm().fEstimatePixelWiseDelay, c.code == 200);
    for (int i = 1; i <= 60; ++i)
      EXPECT_NEAR(u->aifVector()[i], Peer().aif[static_cast<size_t>(i - 1)], 1e-6f) << i;
  }
}

TEST_F(KineticModelTest, FixedVpAndCodesWithoutModel) {
  perm().fFixVp = true;
  perm().fFixedVp = 0.2f;
  {
    TDataModDomain d;
    auto u = Fit(d, "extended", 200);
    EXPECT_EQ(u->a()[3], 0.2f);
  }
  // Tofts-Kermode ignores the fixed value.
  {
    TDataModDomain d;
    auto u = Fit(d, "extended", 150);
    EXPECT_EQ(u->a()[3], 0.0f);
  }
  for (int code : {1, 250, 1000}) {
    SCOPED_TRACE(code);
    TDataModDomain d;
    auto u = Fit(d, "extended", code);
    EXPECT_EQ(u->a()[1], 0.0f);
    EXPECT_EQ(u->a()[2], 0.0f);
    EXPECT_EQ(u->a()[3], 0.0f);
    ASSERT_TRUE(u->fitCurve());
    for (const ROIstruct &p : *u->getFittedCurve())
      EXPECT_EQ(p.mean, 0.0f);
  }
}

TEST_F(KineticModelTest, ResidueGoesToTheClipboard) {
  TDataModDomain d;
  auto u = Fit(d, "extended", 200);
  const std::vector<float> &r = u->kinetic().residue;
  ASSERT_EQ(r.size(), 58u); // two leading samples left out
  std::string want;
  for (float v : r)
    want += plat::FloatToStrF(v, 6, 4) + "\r\n";
  EXPECT_EQ(board.text, want);
  const std::regex fixed("-?[0-9]+\\.[0-9]{4}");
  std::istringstream lines(board.text);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(std::regex_match(line.substr(0, line.size() - 1), fixed)) << line;
  EXPECT_GT(u->kinetic().residuePeakFlow, 0.0f);
  EXPECT_EQ(u->kinetic().residueDelay, 0.0f);
}

TEST_F(KineticModelTest, AIFFromTheCurveWindow) {
  perm().fUsePopAIF = false;
  perm().fAIFFromCurve = true;
  perm().fHctFactor = 0.45f;
  // A wrong length is refused and the AIF-from-curve choice cleared.
  {
    TDataModDomain d;
    FakeCurveWindow w(d);
    w.set(Times(), Peer().curves.at("extended"), xsTime);
    w.aif.assign(59, 1.0f);
    d.setDataModel(dmKinetic);
    d.doDataMod();
    EXPECT_EQ(sink.texts, std::vector<std::string>({"Incorrect AIF length"}));
    EXPECT_FALSE(perm().fAIFFromCurve);
    EXPECT_EQ(w.seen, std::vector<int>({1}));
  }
  // A fixed tissue delay shifts the AIF later unless it is a third of the
  // curve or more; the hematocrit is taken out.
  std::vector<float> aif(Peer().aif.begin(), Peer().aif.end());
  for (int delay : {5, 19, 20, 30}) {
    SCOPED_TRACE(delay);
    perm().fFixedDelay = static_cast<int16_t>(delay);
    TDataModDomain d;
    Load(d, dmKinetic, Times(), Peer().curves.at("extended"));
    d.setXdataRange(5, 15);
    std::vector<float> list = aif;
    d.setAIF(&list);
    TCurveFitUnit u(&d);
    EXPECT_EQ(u.kinetic().lag, delay);
    const int shift = delay < 20 ? delay : 0;
    for (int i = 1; i <= 60; ++i) {
      const float want = i > shift ? aif[static_cast<size_t>(i - 1 - shift)] / 0.55f : 0.0f;
      EXPECT_NEAR(u.aifVector()[i], want, 1e-6f) << i;
    }
  }
}

TEST_F(KineticModelTest, MonoExponentialPopulationAIF) {
  perm().fPopAIF_a2 = 0;
  TDataModDomain d;
  auto u = Fit(d, "extended", 200);
  for (int k = 0; k < 56; ++k) {
    const float t = 2.0f * static_cast<float>(k) / 60.0f;
    EXPECT_FLOAT_EQ(u->aifVector()[5 + k], 3.5f * 0.1f * 4.0f * std::exp(-0.144f * t)) << k;
  }
  EXPECT_EQ(u->aifVector()[4], 0.0f);
}

TEST_F(KineticModelTest, ShortResidueTailFitsNoExponential) {
  // Twelve samples: the tail after the Lorentzian head is too short.
  std::vector<float> x = Times(), ct = Peer().curves.at("extended");
  x.resize(12);
  ct.resize(12);
  TDataModDomain d;
  Load(d, dmKinetic, x, ct);
  d.setXdataRange(5, 8);
  TCurveFitUnit u(&d);
  EXPECT_GT(u.kinetic().residueMTT, 0.0f);
  EXPECT_EQ(u.kinetic().residueKtrans, 0.0f);
  EXPECT_EQ(u.kinetic().residueKep, 0.0f);
  EXPECT_EQ(u.kinetic().residueVe, 0.0f);
  // The 60-sample curve has a tail to fit.
  TDataModDomain e;
  auto v = Fit(e, "extended", 200);
  EXPECT_GT(v->kinetic().residueKtrans, 0.0f);
  EXPECT_GT(v->kinetic().residueKep, 0.0f);
}

TEST_F(KineticModelTest, AutomaticWashInMovesTheRangeLines) {
  perm().fAutoDetectWashInRange = true;
  // From 0 to a peak of 100 at sample 12, then a slow fall.
  std::vector<float> ct;
  for (int i = 0; i < 60; ++i)
    ct.push_back(i <= 12 ? 100.0f * std::pow(static_cast<float>(i) / 12.0f, 2.0f)
                         : 100.0f - 0.5f * static_cast<float>(i - 12));
  TDataModDomain d;
  FakeCurveWindow w(d);
  w.set(Times(), ct, xsTime);
  w.first = 2;
  w.last = 40;
  d.setDataModel(dmKinetic);
  d.doDataMod();
  // Samples 0..5 are not above 20; the window is 5..8.
  EXPECT_EQ(d.getXmin(), 5);
  EXPECT_EQ(d.getXmax(), 8);
  EXPECT_EQ(w.seen, std::vector<int>({1, 3, 4, 2}));
  EXPECT_EQ(reports.count, 1);
  EXPECT_TRUE(sink.texts.empty());
}

} // namespace

TEST_F(KineticModelTest, ReportOfAFit) {
  perf().fTissueScalingFactor = 0.5f;
  TDataModDomain d;
  auto u = Fit(d, "extended", 200);
  const float *a = u->a();
  std::vector<std::string> memo;
  DisplayCurveFitResults(*u, memo);
  ASSERT_EQ(memo.size(), 37u - (u->kinetic().tissueWashIn > 0 ? 0 : 1));
  const double ktrans = std::max(0.0, 60.0 * (double(a[1]) - double(a[2]) * a[3]));
  EXPECT_EQ(memo[3], "Ktrans [min^-1] ;" + plat::FloatToStrF(ktrans, 6, 6));
  EXPECT_EQ(memo[4], "Kep [min^-1] ;" + plat::FloatToStrF(60.0 * a[2], 6, 6));
  EXPECT_EQ(memo[5], "Vp [fraction] ;" + plat::FloatToStrF(a[3], 6, 4));
  EXPECT_EQ(memo[9], "rBF [mL/100g/min] ;" +
                         plat::FloatToStrF(0.5 * double(u->kinetic().residuePeakFlow) * 6000.0, 6, 4));
  EXPECT_EQ(memo.back(), std::string(46, '-'));
}
