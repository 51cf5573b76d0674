// The signal conversion of one pixel: the six conversion types, the pixels
// it refuses, the R1 range, the SPGR inversion against signals made from
// known R1, the per-pixel baseline T1 and the acquisition values it needs.

#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/PermeabilityAttrib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace dce_test;

namespace {

struct Converted {
  bool accepted;
  std::vector<float> values; // curve[1 ... N]
};

class DCEConvertTest : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    perm().fDoK12map = perm().fDoK21map = false;
    Sampling(0, 1, 3); // two baseline samples, four in all
  }

  // One pixel whose dynamic d holds pixels[d] at the pixel scale scales[d].
  Converted Convert(const std::vector<short> &pixels, const std::vector<float> &scales = {},
                    const std::function<void(FakeSeries &)> &prepare = nullptr) {
    const int D = static_cast<int>(pixels.size());
    FakeSeries series(1, D, 1, 1);
    for (int d = 0; d < D; ++d) {
      series.image(0, d)->pixels[0] = pixels[d];
      if (!scales.empty())
        series.image(0, d)->pixelScale = scales[d];
    }
    if (prepare)
      prepare(series);
    perm().fLastImage = D - 1;
    const TFloatPtrList times = UniformTimes(D, 2.0);
    DCEUnit unit(&series, &series.groups, &codes, nullptr, &times);
    Converted out;
    out.accepted = unit.convertRawCurve(0);
    for (int k = 1; k <= unit.sampleCount; ++k)
      out.values.push_back(unit.curve[k]);
    return out;
  }
  std::vector<int> codes{6};
};

TEST_F(DCEConvertTest, EachTypeConvertsOrRefusesAsItMust) {
  const float invTE = 1000.0f / 40; // the settings' echo time, 40 ms
  struct Case {
    const char *name;
    int type;
    int16_t threshold;
    bool linear;
    std::vector<short> pixels;
    std::vector<float> scales;
    bool accepted;
    std::vector<float> values; // checked when given
  } cases[] = {
      // A baseline mean of 0 refuses every type that divides by it.
      {"zero baseline, delR2", 0, 0, false, {0, 0, 50, 80}, {}, false, {}},
      {"zero baseline, relSI", 1, 0, false, {0, 0, 50, 80}, {}, false, {}},
      {"zero baseline, delSI", 2, 0, false, {0, 0, 50, 80}, {}, false, {}},
      {"zero baseline, SPGR", 3, 0, false, {0, 0, 50, 80}, {}, false, {}},
      {"zero baseline, SR", 4, 0, false, {0, 0, 50, 80}, {}, false, {}},
      {"zero baseline, none", 5, 0, false, {0, 0, 50, 80}, {}, true, {0, 0, 50, 80}},
      {"none keeps the pixel scale",
       5,
       0,
       false,
       {10, 10, 50, 80},
       {0.5f, 0.5f, 0.5f, 2},
       true,
       {5, 5, 25, 160}},
      {"relSI", 1, 0, false, {100, 100, 150, 80}, {}, true, {0, 0, 50, -20}},
      {"delSI", 2, 0, false, {100, 100, 150, 80}, {}, true, {0, 0, 50, -20}},
      // delR2 ignores the threshold and keeps a ratio that has no logarithm.
      {"delR2 under the threshold",
       0,
       20,
       false,
       {100, 100, 119, 110},
       {},
       true,
       {0, 0, -std::log(1.19f) * invTE, -std::log(1.1f) * invTE}},
      {"delR2 ratios without a logarithm", 0, 0, false, {100, 100, 0, -20}, {}, true, {0, 0, 0, -0.2f}},
      // A 19 % peak under a 20 % threshold is refused by every other type.
      {"19 % relSI", 1, 20, false, {100, 100, 119, 100}, {}, false, {}},
      {"19 % delSI", 2, 20, false, {100, 100, 119, 100}, {}, false, {}},
      {"19 % SPGR", 3, 20, false, {100, 100, 119, 100}, {}, false, {}},
      {"19 % SR", 4, 20, false, {100, 100, 119, 100}, {}, false, {}},
      {"19 % none", 5, 20, false, {100, 100, 119, 100}, {}, false, {}},
      {"21 % relSI", 1, 20, false, {100, 100, 121, 100}, {}, true, {0, 0, 21, 0}},
      // SR: a ratio past the saturation limit gives 0 and keeps the pixel.
      {"SR past saturation", 4, 0, false, {10, 10, 250, 10}, {}, true, {0, 0, 0, 0}},
      // delta R1 limits, with the linear SR form R1 = R10·S/S0 and R10 = 1/s.
      {"delta R1 200 and -1", 4, 0, true, {150, 150, 30150, 0}, {}, true, {0, 0, 200, -1}},
      {"delta R1 200.001", 4, 0, true, {150, 150, 30150, 0}, {1, 1, 201.001f / 201, 1}, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    perm().fSIConvType = c.type;
    perm().EnhancementThreshold = c.threshold;
    perm().fLinearSIR1Conv = c.linear;
    const Converted out = Convert(c.pixels, c.scales);
    EXPECT_EQ(out.accepted, c.accepted);
    for (size_t k = 0; k < c.values.size() && out.accepted; ++k)
      EXPECT_NEAR(out.values[k], c.values[k], 1e-5 * std::max(1.0f, std::fabs(c.values[k]))) << k;
  }
  // A sample a hair below -1 refuses the pixel.
  perm().fSIConvType = 4;
  perm().fLinearSIR1Conv = true;
  EXPECT_FALSE(Convert({150, 150, 150, -1}).accepted);
}

TEST_F(DCEConvertTest, SPGRSignalsGiveBackTheirDeltaR1) {
  const double TR = 5, T10 = 1000, c = std::cos(30 * 3.1415927 / 180), R10 = 1000 / T10;
  perm().fSIConvType = 3;
  perm().fTR = static_cast<float>(TR);
  perm().fFA = 30;
  perm().fT1BaselineValue = static_cast<float>(T10);
  Sampling(0, 0, 2);
  // Signal per unit of M0 by the exact model and by its linear (short TR) form.
  auto exact = [&](double R1) {
    const double E = std::exp(-TR * R1 / 1000);
    return (1 - E) / (1 - c * E);
  };
  auto linear = [&](double R1) {
    const double x = TR * R1 / 1000;
    return x / (1 - c + c * x);
  };
  for (bool useLinear : {false, true}) {
    perm().fLinearSIR1Conv = useLinear;
    const auto model =
        useLinear ? std::function<double(double)>(linear) : std::function<double(double)>(exact);
    const double M0 = 5000 / model(R10); // a baseline of exactly 5000
    for (double dR1 : {0.0, 0.25, 0.5, 1.0, 2.0, 3.5, 5.0}) {
      SCOPED_TRACE(testing::Message() << (useLinear ? "linear " : "exact ") << dR1);
      const double signal = M0 * model(R10 + dR1);
      ASSERT_LE(signal, 30000);
      const Converted out = Convert({5000, 5000, static_cast<short>(std::lround(signal))});
      ASSERT_TRUE(out.accepted);
      EXPECT_NEAR(out.values[0], 0, 1e-4);
      EXPECT_NEAR(out.values[2], dR1, 1e-3);
    }
  }
}

TEST_F(DCEConvertTest, APerPixelT1BelowFiftyMillisecondsFallsBack) {
  perm().fSIConvType = 4;
  perm().fLinearSIR1Conv = true; // delta R1 = R10·(S/S0 - 1)
  perm().fFixedT1Baseline = false;
  perf().fT1BaselineValue = 500;
  struct Case {
    const char *name;
    std::optional<short> overlayT1; // ms; none: the image has no overlay list
    float deltaR1;
  } cases[] = {
      {"overlay T1 800 ms", 800, 0.5f * 1000 / 800},
      {"overlay T1 40 ms", 40, 0.5f * 1000 / 500},
      {"no overlay list", std::nullopt, 0.5f * 1000 / 500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = Convert({100, 100, 150, 100}, {}, [&](FakeSeries &series) {
      if (!c.overlayT1)
        return;
      nImage *first = series.image(0, 0);
      first->overlays = std::make_unique<OverlayList>();
      auto plane = std::make_unique<OverlayStruct>(first);
      plane->values = std::make_unique<int16_t[]>(1);
      plane->values[0] = static_cast<int16_t>(*c.overlayT1 * 2);
      plane->scale = 0.5f;
      first->overlays->push_back(std::move(plane));
    });
    ASSERT_TRUE(out.accepted);
    EXPECT_NEAR(out.values[2], c.deltaR1, 1e-5);
  }
}

TEST_F(DCEConvertTest, RConversionsNeedPositiveAcquisitionValues) {
  struct Case {
    const char *name;
    int type;
    float TR, TD, T1;
    bool fixedT1;
    float perfusionT1;
    bool refused;
  } cases[] = {
      {"SPGR, TR 0", 3, 0, 50, 1000, true, 1000, true},
      {"SPGR, negative TR", 3, -5, 50, 1000, true, 1000, true},
      {"SPGR, T1 0", 3, 100, 50, 0, true, 1000, true},
      {"SPGR, TD 0", 3, 100, 0, 1000, true, 1000, false},
      {"SR, TD 0", 4, 100, 0, 1000, true, 1000, true},
      {"SR, negative T1", 4, 100, 50, -1, true, 1000, true},
      {"SR, TR 0", 4, 0, 50, 1000, true, 1000, false},
      {"per-pixel T1 without a fallback", 4, 100, 50, 1000, false, 0, true},
      {"delSI, TR 0", 2, 0, 0, 0, true, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    perm().fSIConvType = c.type;
    perm().fTR = c.TR;
    perm().fTD = c.TD;
    perm().fT1BaselineValue = c.T1;
    perm().fFixedT1Baseline = c.fixedT1;
    perf().fT1BaselineValue = c.perfusionT1;
    const std::string failure = FailureOf([&] { Convert({100, 100, 150, 100}); });
    EXPECT_EQ(failure, c.refused ? "Invalid acquisition parameters for the selected signal conversion" : "");
  }
}

TEST_F(DCEConvertTest, SmoothingUsesTheNeighbourhood) {
  // A 5 x 5 image with one bright pixel in the middle of each enhanced dynamic.
  perm().fSIConvType = 2;
  perm().doSmooth = true;
  perm().fGaussFWHH = 1.0f;
  FakeSeries series(1, 4, 5, 5);
  series.fill([](int, int d, int p) { return static_cast<short>(d >= 2 && p == 12 ? 1100 : 100); });
  const TFloatPtrList times = UniformTimes(4, 2.0);
  DCEUnit unit(&series, &series.groups, &codes, nullptr, &times);
  ASSERT_TRUE(unit.convertRawCurve(12));
  const float centre = unit.curve[3];
  ASSERT_TRUE(unit.convertRawCurve(13));
  const float beside = unit.curve[3];
  EXPECT_GT(centre, 0);
  EXPECT_LT(centre, 1000);
  EXPECT_GT(beside, 0);
  EXPECT_LT(beside, centre);
  EXPECT_FALSE(unit.convertRawCurve(25)); // outside the image
}

} // namespace
