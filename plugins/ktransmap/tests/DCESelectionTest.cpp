// The incremental model selection (F-test and Akaike), the two-compartment
// fit with a fixed flow, and the search of AIF-tissue delay.

#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/PermeabilityAttrib.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace dce_test;

namespace {

using DCESelectionTest = DCEFitTest;

// Models selected for `count` noisy copies of a clean curve.
std::map<int, int> Selected(DCEUnit &unit, const std::vector<double> &clean, int count, uint64_t seed,
                            const std::function<PermModelParam(DCEUnit &, const std::vector<float> &)> &fit) {
  Noise noise(seed);
  std::map<int, int> models;
  for (int n = 0; n < count; ++n)
    ++models[fit(unit, Noisy(clean, 0.02, noise)).model];
  return models;
}

TEST_F(DCESelectionTest, NoisyCurvesSelectTheirModel) {
  auto unit = Unit();
  auto incremental = [this](DCEUnit &u, const std::vector<float> &c) { return Fit(u, c, Incremental); };
  // Patlak curves: the Patlak line starts at row M / 3, so a few go to
  // extended Tofts.
  std::map<int, int> patlak =
      Selected(*unit, Samples(ToftsOnGrid(plasma, 0.05, 0, 0.05)), 200, 21, incremental);
  EXPECT_GE(patlak[Patlak], 170);
  EXPECT_EQ(patlak[Patlak] + patlak[ExtendedTofts], 200);
  // Extended Tofts curves all select extended Tofts.
  std::map<int, int> tofts =
      Selected(*unit, Samples(ToftsOnGrid(plasma, 0.3, 0.3 / 0.2, 0.05)), 200, 22, incremental);
  EXPECT_EQ(tofts[ExtendedTofts], 200);
  // The Akaike test chooses alike.
  perm().fUseFTest = false;
  tofts = Selected(*unit, Samples(ToftsOnGrid(plasma, 0.3, 0.3 / 0.2, 0.05)), 50, 23, incremental);
  EXPECT_EQ(tofts[ExtendedTofts], 50);
}

TEST_F(DCESelectionTest, TheSelectedModelKeepsItsValuesAndCurve) {
  auto unit = Unit();
  const std::vector<float> c = ToFloat(Samples(ToftsOnGrid(plasma, 0.3, 1.5, 0.05)));
  const PermModelParam single = Fit(*unit, c, ExtendedTofts);
  std::vector<float> fitCurve(kCount + 1, -1.0f), fitSingle(kCount + 1, -1.0f);
  perm().KineticModel = Incremental;
  PermModelParam r;
  r.bloodFlow = 9; // the selection clears what a model it does not choose would hold
  unit->getKineticParamsFromDeconv(&r, fitCurve.data());
  const float chi = r.chiSq;
  EXPECT_EQ(r.model, ExtendedTofts);
  EXPECT_FLOAT_EQ(r.Ktrans, single.Ktrans);
  EXPECT_FLOAT_EQ(r.ve, single.ve);
  EXPECT_FLOAT_EQ(r.vp, single.vp);
  EXPECT_FLOAT_EQ(r.bloodFlow, 0);
  PermModelParam s;
  const float chiSingle = unit->getNonLinearKinModel(&s, ExtendedTofts, fitSingle.data());
  EXPECT_FLOAT_EQ(chi, chiSingle);
  // The model curve sits at the fit rows, indexed like the dynamics.
  EXPECT_EQ(fitCurve, fitSingle);
  EXPECT_FLOAT_EQ(fitCurve[1], -1.0f);
  EXPECT_NEAR(fitCurve[unit->baselineEnd + 100], c[unit->baselineEnd + 99], 0.01);
}

TEST_F(DCESelectionTest, AnEqualChiSquareNeverWins) {
  // Tissue only in the first fit row, the AIF only later: no model can take
  // anything from the AIF, every fit leaves chi-square = SS0 (F = 1.0).
  Sampling(0, 2, 11);
  times = UniformTimes(12, 1.0);
  perm().fPValue = 0.99f; // any F above 1 would win
  for (float overlap : {0.0f, 0.01f}) {
    SCOPED_TRACE(overlap);
    std::vector<double> a(12, 0.0);
    a[2] = overlap;
    a[8] = a[9] = 1;
    aif = AIFRecord(a);
    auto unit = Unit();
    std::vector<float> c(12, 0.0f);
    c[2] = 1; // dynamic E: the first fit row
    const PermModelParam r = Fit(*unit, c, Incremental);
    if (overlap == 0) {
      EXPECT_EQ(r.model, NoiseOnly);
      EXPECT_FLOAT_EQ(r.chiSq, 1);
    } else {
      EXPECT_NE(r.model, NoiseOnly);
    }
  }
}

TEST_F(DCESelectionTest, AnAllZeroCurveRunsTheVpTestOnTheFallbackRatio) {
  // M = 4: F falls back to 200, x = (M - 1) / (200·M + M - 1).
  Sampling(0, 2, 5);
  times = UniformTimes(6, 1.0);
  aif = AIFRecord({0, 0, 0, 3, 2, 1});
  const int M = 4;
  const double p = MathUtils::betai(0.5 * (M - 1), 0.5 * M, (M - 1.0) / (200.0 * M + M - 1));
  ASSERT_GT(p, 1e-6);
  ASSERT_LT(p, 1e-2);
  for (double factor : {0.99, 1.01}) {
    SCOPED_TRACE(factor);
    perm().fPValue = static_cast<float>(p * factor);
    auto unit = Unit();
    const PermModelParam r = Fit(*unit, std::vector<float>(6, 0.0f), Incremental);
    if (factor < 1)
      EXPECT_EQ(r.model, NoiseOnly);
    else
      EXPECT_NE(r.model, NoiseOnly);
    EXPECT_FLOAT_EQ(r.chiSq, 0);
  }
}

TEST_F(DCESelectionTest, ShortFitRangesTestOnlyTheModelsTheyCanTell) {
  perm().useAIFforVOF = true; // the exchange model would be valid
  struct Case {
    bool fTest;
    int last; // M = last - 9
    std::vector<int> allowed;
  } cases[] = {
      {false, 15, {NoiseOnly, VpOnly, Patlak, ToftsKermode, ExtendedTofts}}, // M = 6: 250 untested
      {true, 12, {NoiseOnly, VpOnly, Patlak, ToftsKermode}},                 // M = 3: no dof for 200, 250
      {false, 12, {NoiseOnly}},                                              // M = 3: Akaike can test none
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.fTest ? "F-test" : "Akaike") << " last " << c.last);
    perm().fUseFTest = c.fTest;
    Sampling(0, 10, c.last);
    times = UniformTimes(c.last + 1, 1.0);
    auto unit = Unit();
    ASSERT_EQ(unit->fitCount, c.last - 9);
    const std::vector<float> tissue = ToFloat(Samples(ExchangeOnGrid(plasma, 0.6, 0.1, 0.05, 0.2)));
    const PermModelParam r = Fit(*unit, tissue, Incremental);
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), r.model), c.allowed.end()) << r.model;
  }
}

TEST_F(DCESelectionTest, AFixedFlowOfZeroFailsTheExchangeModel) {
  perm().useAIFforVOF = false;
  auto unit = Unit();
  const std::vector<float> c = ToFloat(Samples(ExchangeOnGrid(plasma, 0.6, 0.1, 0.05, 0.2)));
  for (int k = 1; k <= kCount; ++k)
    unit->curve[k] = c[k - 1];
  unit->create3pConvMatrix(unit->curve.get(), unit->aifCurve.get());
  unit->create4pConvMatrix(unit->curve.get(), unit->aifCurve.get());
  unit->residueFlow = 0;
  PermModelParam r;
  r.Ktrans = r.ve = r.vp = r.bloodFlow = 3;
  EXPECT_FLOAT_EQ(unit->getNonLinearKinModel(&r, TwoCompartmentExchange, nullptr), 1.0e20f);
  EXPECT_FLOAT_EQ(r.Ktrans, 3);
  EXPECT_FLOAT_EQ(r.bloodFlow, 3);
  for (bool fTest : {true, false}) {
    perm().fUseFTest = fTest;
    EXPECT_NE(Fit(*unit, c, Incremental).model, TwoCompartmentExchange);
  }
  // With the flow fitted the same curve selects the exchange model.
  perm().useAIFforVOF = true;
  EXPECT_EQ(Fit(*unit, c, Incremental).model, TwoCompartmentExchange);
}

TEST_F(DCESelectionTest, PixelWiseDelayFindsATissueTwoSamplesLate) {
  perm().fEstimatePixelWiseDelay = true;
  perm().fDelT = 1;
  auto unit = Unit();
  const std::vector<double> late = PlasmaOnGrid(kOnset + 2, kCount - 1);
  const std::vector<float> c = ToFloat(Samples(ToftsOnGrid(late, 0.2, 0.2 / 0.3, 0.05)));
  for (KineticModel m : {ExtendedTofts, Incremental}) {
    SCOPED_TRACE(m);
    const PermModelParam r = Fit(*unit, c, m);
    EXPECT_EQ(r.arrivalIndex, 2);
    EXPECT_FLOAT_EQ(r.arrivalTime, 2 * unit->dt);
    EXPECT_EQ(r.model, ExtendedTofts);
    EXPECT_NEAR(r.Ktrans, 0.2, 0.005 + 0.002);
  }
  // On time: no shift.
  const PermModelParam r =
      Fit(*unit, ToFloat(Samples(ToftsOnGrid(plasma, 0.2, 0.2 / 0.3, 0.05))), ExtendedTofts);
  EXPECT_EQ(r.arrivalIndex, 0);
  EXPECT_FLOAT_EQ(r.arrivalTime, 0);
}

TEST_F(DCESelectionTest, ADelayTieGoesToTheFirstShiftTried) {
  // AIF a single sample at 9; tissue at 7 and 11. Moving the tissue two
  // samples later or the AIF two samples later fits equally (chi-square 1,
  // against 2 for every other shift): s = -2 is tried first and kept.
  perm().fEstimatePixelWiseDelay = true;
  Sampling(0, 2, 19);
  times = UniformTimes(20, 1.0);
  std::vector<double> a(20, 0.0);
  a[9] = 1;
  aif = AIFRecord(a);
  auto unit = Unit();
  std::vector<float> c(20, 0.0f), fitCurve(21, 0.0f);
  c[7] = c[11] = 1;
  perm().KineticModel = VpOnly;
  for (int k = 1; k <= 20; ++k)
    unit->curve[k] = c[k - 1];
  PermModelParam r;
  unit->getKineticParamsFromDeconv(&r, fitCurve.data());
  EXPECT_EQ(r.arrivalIndex, -2);
  EXPECT_FLOAT_EQ(r.arrivalTime, -2);
  EXPECT_FLOAT_EQ(r.chiSq, 1);
  EXPECT_FLOAT_EQ(r.vp, 100 * 0.55f);
  // The model curve (the AIF at 9) moved two places earlier, the last two repeating.
  std::vector<float> expected(21, 0.0f);
  expected[8] = 1; // dynamic 7
  EXPECT_EQ(fitCurve, expected);
}

TEST_F(DCESelectionTest, TimeShiftsDelayOnlyWithinHalfTheCurve) {
  Sampling(0, 2, 9);
  times = UniformTimes(10, 1.0);
  aif = AIFRecord({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  auto unit = Unit();
  std::vector<float> c{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  struct Case {
    int s;
    int zeros; // leading zeros; 0: an unchanged copy
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {4, 4}, {5, 0}, {9, 0}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.s);
    float *a = unit->timeShiftAIF(cs.s);
    float *t = unit->timeShiftTissueResp(cs.s, c.data());
    for (int k = 1; k <= 10; ++k) {
      const int from = k - cs.zeros;
      EXPECT_FLOAT_EQ(a[k], from >= 1 ? unit->aifCurve[from] : 0.0f) << k;
      EXPECT_FLOAT_EQ(t[k], from >= 1 ? c[from] : 0.0f) << k;
    }
    MathUtils::free_vector(a, 1, 10);
    MathUtils::free_vector(t, 1, 10);
  }
}

} // namespace
