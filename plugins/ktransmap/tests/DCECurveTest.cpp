// Curve descriptors on the unit's time axis and the population AIF: area,
// first moment, peak, baseline noise, half rise, arrival, wash-in, wash-out,
// the nearest time point, and the bi-exponential and file AIFs.

#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/PermeabilityAttrib.h"
#include "plugins/ktransmap/PopulationAIF.h"
#include "plugins/ktransmap/detail/PopulationBolus.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace dce_test;

namespace {

// Builds curve units straight from a list of times, without images, so that descriptors can be
// checked against areas, slopes and indices worked out by hand. Curves run from element 1 with
// element 0 as filler, while peakIndex counts from 0, so index k is curve[k + 1]. Tests that pass
// an AIF record check the curve methods; those that pass nullptr make the unit fill aifCurve from
// the population settings, which therefore have to be set before the unit is built.
class DCECurveTest : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    aif = AIFRecord(std::vector<double>(40, 1.0));
  }
  // A curve unit over `seconds`, dynamics first ... last, baseline end end.
  std::unique_ptr<DCEUnit> Unit(const std::vector<double> &seconds, int first, int end, int last,
                                AIFAttrib *record) {
    Sampling(first, end, last);
    times = Times(seconds);
    std::vector<float> values(seconds.size(), 0.0f);
    return std::make_unique<DCEUnit>(&times, values.data(), record);
  }
  // Sample k lies at k - 1 seconds and every dynamic is in use, so `end` is both the last baseline
  // dynamic and its time, and the onset is curve[end + 1].
  std::unique_ptr<DCEUnit> Uniform(int count, int end) {
    std::vector<double> s(count);
    for (int k = 0; k < count; ++k)
      s[k] = k;
    return Unit(s, 0, end, count - 1, aif.get());
  }
  // c[1 ... n] from the values.
  static std::vector<float> C(std::initializer_list<float> values) {
    std::vector<float> c{0};
    c.insert(c.end(), values);
    return c;
  }
  std::unique_ptr<AIFAttrib> aif;
  // Held by the fixture because the unit is given its address; a list local to Unit would be gone
  // once the unit is returned.
  TFloatPtrList times;
};

TEST_F(DCECurveTest, FirstPassDescriptors) {
  // The area is a trapezoid sum from the onset sample, and the first moment is the same sum of c·t
  // divided by the area. The flat curve with end 2 covers 2 s to 5 s: area 3 · 2 = 6, moment (5 +
  // 7 + 9) / 6 = 3.5. The baseline is not subtracted, and a zero area gives the moment 0.
  struct Case {
    const char *name;
    int end;
    std::vector<float> c;
    // Cuts the area but not the moment sum: ending at sample 3 leaves (0 + 2) / 2 = 1, while the
    // sum of c·t stays 24, so the first moment is 24 / 1.
    int aucEnd; // 0: the whole curve
    float auc, firstMoment, peak, sd;
    int peakIndex, halfRise;
    bool candidate;
  } cases[] = {
      // Onset at sample 1: area 8 from there, centred at 3 s.
      {"a bolus", 1, C({0, 0, 2, 4, 2, 0}), 0, 8, 3, 4, 0, 3, 2, true},
      {"the area cut at sample 3", 1, C({0, 0, 2, 4, 2, 0}), 3, 1, 24, 4, 0, 3, 2, true},
      {"a repeated maximum keeps the first", 1, C({0, 0, 1, 5, 3, 5, 2}), 0, 15, 4, 5, 0, 3, 2, true},
      {"a flat curve", 2, C({2, 2, 2, 2, 2, 2}), 0, 6, 3.5f, 2, 0, 2, 2, false},
      {"all zero", 2, C({0, 0, 0, 0, 0, 0}), 0, 0, 0, 0, 0, 2, 2, false},
      {"baseline noise", 1, C({1, 3, 9, 9, 5, 1}), 0, 25, 69.0f / 25, 9, std::sqrt(2.0f), 2, 2, true},
      {"half rise", 1, C({0, 0, 1, 2, 4, 8, 4}), 0, 17, 76.0f / 17, 8, 0, 5, 3, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.c.size()) - 1;
    auto unit = Uniform(n, c.end);
    if (c.aucEnd)
      unit->aucEnd = c.aucEnd;
    std::vector<float> curve = c.c;
    PermModelParam r;
    EXPECT_TRUE(unit->getFPCurveProps(curve.data(), &r, false));
    EXPECT_FLOAT_EQ(r.auc, c.auc);
    EXPECT_FLOAT_EQ(r.normFirstMoment, c.firstMoment);
    EXPECT_FLOAT_EQ(r.peak, c.peak);
    EXPECT_FLOAT_EQ(r.baselineSD, c.sd);
    EXPECT_EQ(r.peakIndex, c.peakIndex);
    EXPECT_EQ(r.halfRiseIndex, c.halfRise);
    EXPECT_EQ(r.vesselCandidate, c.candidate);
    // With the last argument false no arrival is searched. The index, which counts from the onset,
    // stays 0, and the onset's time serves as the arrival time and as the origin of ttp.
    EXPECT_EQ(r.arrivalIndex, 0);
    EXPECT_FLOAT_EQ(r.arrivalTime, unit->timeAxis[c.end + 1]);
    EXPECT_FLOAT_EQ(r.ttp, unit->timeAxis[c.peakIndex + 1] - r.arrivalTime);
  }
}

TEST_F(DCECurveTest, AnArrivalBeforeTheOnsetKeepsItsNegativeIndex) {
  // Dynamics 3 ... 32 in use (30 samples); the bolus arrives at sample 2,
  // the onset is set at sample 13. The search starts at the curve's first
  // sample, not at sample F + 1.
  std::vector<float> c{0};
  for (int k = 1; k <= 30; ++k)
    c.push_back(k < 2 ? 0.0f : std::min(10.0f, 2.0f * (k - 1)));
  std::vector<double> seconds(33);
  for (int k = 0; k < 33; ++k)
    seconds[k] = k;
  // Sample k is dynamic k + 2, so the baseline end at dynamic 15 makes sample 13 the onset.
  // Counted from 0 that is the 12 subtracted below.
  auto unit = Unit(seconds, 3, 15, 32, aif.get());
  ASSERT_EQ(unit->sampleCount, 30);
  PermModelParam r;
  unit->getFPCurveProps(c.data(), &r, true);
  const int m = MathUtils::BAT(c.data(), 30, 1);
  ASSERT_LT(m, 12);
  // Guards the test itself: if a search begun at sample F + 1 = 4 found the same arrival, the
  // index check could not tell the two starts apart.
  ASSERT_NE(MathUtils::BAT(c.data(), 30, 4), m);
  EXPECT_EQ(r.arrivalIndex, m - 12);
  EXPECT_FLOAT_EQ(r.arrivalTime, unit->timeAxis[1]);
  // Found after the onset: its time from the axis.
  auto late = Uniform(30, 0);
  PermModelParam q;
  late->getFPCurveProps(c.data(), &q, true);
  EXPECT_EQ(q.arrivalIndex, m);
  EXPECT_FLOAT_EQ(q.arrivalTime, late->timeAxis[m + 1]);
}

TEST_F(DCECurveTest, WashInSlopes) {
  // Positions are wash-in range values + 1; e = b when b > a + 1, else a + 2.
  const std::vector<float> wavy = C({0, 3, 1, 4, 2, 5, 3, 6, 4, 7});
  const std::vector<float> falling = C({9, 8, 8, 6, 7, 4, 4, 2, 1, 0});
  // Reference slope over samples a to e. LinFit reads its arrays from element 1 and takes a count,
  // hence the leading zeros and e - a + 1.
  auto regression = [](const std::vector<float> &c, int a, int e) {
    std::vector<float> x{0}, y{0};
    for (int k = a; k <= e; ++k) {
      x.push_back(static_cast<float>(k - 1));
      y.push_back(c[k]);
    }
    float intercept, slope;
    MathUtils::LinFit(x.data(), y.data(), intercept, slope, e - a + 1);
    return slope;
  };
  // The range 2 to 3 gives a = 3 and b = 4, which is not above a + 1, so e becomes 5 and the slope
  // is (2 - 1) / 2. A start before the curve moves to sample 1, so -5 to -3 uses samples 1 and 3.
  // Four intervals take the slope between the two ends, which may be negative; five take a
  // regression with 0 as its floor.
  struct Case {
    const char *name;
    int min, max;
    const std::vector<float> *c;
    float washIn;
  } cases[] = {
      {"5 intervals: regression", 0, 5, &wavy, regression(wavy, 1, 6)},
      {"4 intervals: two points", 0, 4, &wavy, (2.0f - 0) / 4},
      {"4 intervals falling: negative two-point slope", 0, 4, &falling, (7.0f - 9) / 4},
      {"5 intervals falling: regression floored at 0", 0, 5, &falling, 0},
      {"a short range widens to two intervals", 2, 3, &wavy, (2.0f - 1) / 2},
      {"a range past the curve", 20, 30, &wavy, 0},
      {"a range before the curve", -5, -3, &wavy, (1.0f - 0) / 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = Uniform(10, 1);
    perm().WashInRangeMin = c.min;
    perm().WashInRangeMax = c.max;
    std::vector<float> curve = *c.c;
    PermModelParam r;
    unit->getWashIn(curve.data(), &r);
    EXPECT_NEAR(r.washIn, c.washIn, 1e-6);
  }
  // From the arrival to the half rise (or the peak when those lie close).
  auto unit = Uniform(10, 1);
  unit->washInFromBAT = true;
  std::vector<float> curve = wavy;
  PermModelParam r;
  // The half rise is one sample after the arrival, so the peak closes the range instead: from
  // curve[2] = 3 to curve[5] = 2 over 3 s, a slope of -1/3.
  r.arrivalIndex = 1;
  r.halfRiseIndex = 2;
  r.peakIndex = 4;
  unit->getWashIn(curve.data(), &r);
  EXPECT_NEAR(r.washIn, (curve[5] - curve[2]) / 3, 1e-6);
}

TEST_F(DCECurveTest, WashOutSlopes) {
  const std::vector<float> c = C({0, 2, 9, 8, 6, 7, 4, 4, 2, 3});
  auto slope = [&](int from) {
    std::vector<float> x{0}, y{0};
    for (int k = from; k <= 10; ++k) {
      x.push_back(static_cast<float>(k - 1));
      y.push_back(c[k]);
    }
    float intercept, b;
    MathUtils::LinFit(x.data(), y.data(), intercept, b, 11 - from);
    return b;
  };
  // A fall counts as a positive wash-out, hence the minus signs. The slope starts at sample start
  // + 1, which is peakIndex + 1 or WashInRangeMax + 2. Start 7 leaves samples 8 to 10, and the two
  // ends give -(3 - 4) / 2 = 0.5. Start 9 leaves a single sample and no slope, so the record keeps
  // its 7.
  struct Case {
    const char *name;
    bool fromBAT;
    int start; // the peak index, or the wash-in range end + 1
    float washOut;
  } cases[] = {
      {"regression from the peak", true, 2, -slope(3)},
      {"two points from the third-last", true, 7, -(3.0f - 4) / 2},
      {"from the second-last: two points", true, 8, -(3.0f - 2) / 1},
      {"peak on the last sample", true, 9, 7},
      {"range end on the second-last sample", false, 9, 7},
      {"range end past the curve", false, 12, 7},
      {"range end inside", false, 3, -slope(4)},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    auto unit = Uniform(10, 1);
    unit->washInFromBAT = cs.fromBAT;
    perm().WashInRangeMax = cs.start - 1;
    std::vector<float> curve = c;
    PermModelParam r;
    r.washOut = 7; // what an unchanged record keeps
    r.peakIndex = cs.start;
    unit->getWashOut(curve.data(), &r);
    EXPECT_NEAR(r.washOut, cs.washOut, 1e-6);
  }
}

TEST_F(DCECurveTest, TimeHelpers) {
  auto unit = Unit({0, 1, 2, 3, 6}, 0, 1, 4, aif.get());
  // Indices count from 1, and a time halfway between two samples goes to the later one: 4.5 is
  // midway between 3 and 6 and gives 5. Times outside the axis go to the nearer end.
  struct Case {
    float x;
    int index;
  } cases[] = {{-1, 1}, {0, 1}, {0.4f, 1}, {0.5f, 2}, {1.5f, 3}, {2.6f, 4}, {4.5f, 5}, {100, 5}};
  for (const Case &c : cases)
    EXPECT_EQ(unit->findNearestIndex(c.x), c.index) << c.x;

  std::vector<float> t = C({0, 1, 3, 6}), g = C({2, 4, 10, 6});
  EXPECT_FLOAT_EQ(unit->scaleGradToDelX(t.data(), g.data(), 4), 6);
  // Each gradient is divided by the distance between its two neighbours, and at the ends by twice
  // the single gap: 2 / 2, 4 / 3, 10 / 5 and 6 / 6.
  EXPECT_EQ(g, C({1, 4.0f / 3, 2, 1}));

  std::vector<float> c = C({0, 5, 1, 2, 0});
  float slope = -1;
  perm().baselineMax = 3; // k from 2 on
  unit->findPeakSlope(c.data(), slope, 5);
  EXPECT_FLOAT_EQ(slope, 5);
  perm().baselineMax = 5; // from 4 on: 1 over 1 s, then -2 over 3 s
  unit->findPeakSlope(c.data(), slope, 5);
  EXPECT_FLOAT_EQ(slope, 1);
  perm().baselineMax = 9; // nothing to look at
  unit->findPeakSlope(c.data(), slope, 5);
  // The variable still held 1 from the call before, so this shows that the result is written even
  // when the baseline ends past the curve.
  EXPECT_FLOAT_EQ(slope, 0);
}

TEST_F(DCECurveTest, PopulationAIFs) {
  const PermeabilityAttrib &s = perm();
  const float r1 = s.fCARelaxivity, D = s.fCADose;
  // The onset is dynamic 1 (t = 1 s): tau counts from there.
  const std::vector<double> seconds = {0, 1, 1.04, 1.16, 2, 61, 1001};
  const std::vector<float> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  WriteFloats(PopulationAIF::BolusFolder() + "ramp.bin", ramp);
  WriteFloats(root + "own.bin", ramp);

  // The nearest file sample is taken, and the last one repeats past the end. At 0.1 s, tau 0.04
  // and 0.16 are positions 0.4 and 1.6, so elements 0 and 2, and tau 1 asks for element 10 but
  // gets 9. At 0.5 s, tau 0.16 gives element 0 and tau 1 element 2.
  struct Case {
    const char *name;
    int16_t type;
    std::vector<float> expected; // samples 2 ... 7 (tau 0, 0.04, 0.16, 1, 60, 1000 s)
  } cases[] = {
      {"bolus file: one value per 0.1 s, for 0.1 mmol/kg",
       0,
       {0, 0, 2 * r1 * D / 0.1f, 9 * r1 * D / 0.1f, 9 * r1 * D / 0.1f, 9 * r1 * D / 0.1f}},
      {"the second bolus file, spaced alike",
       1,
       {0, 0, 2 * r1 * D / 0.1f, 9 * r1 * D / 0.1f, 9 * r1 * D / 0.1f, 9 * r1 * D / 0.1f}},
      // The settings' own file: one value per 0.5 s, scaled by r1 alone.
      {"load from file", 3, {0, 0, 0, 2 * r1, 9 * r1, 9 * r1}},
  };
  perm().fPopAIF1File = perm().fPopAIF2File = "ramp.bin";
  perm().popAIFFileName = root + "own.bin";
  perm().fPopAIFTempRes = 0.5f;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    perm().fPopAIFType = c.type;
    auto unit = Unit(seconds, 0, 1, 6, nullptr);
    EXPECT_FLOAT_EQ(unit->aifCurve[1], 0);
    for (int k = 2; k <= 7; ++k)
      EXPECT_FLOAT_EQ(unit->aifCurve[k], c.expected[k - 2]) << k;
  }

  // Bi-exponential: m1 and m2 are per minute.
  perm().fPopAIFType = 2;
  auto unit = Unit(seconds, 0, 1, 6, nullptr);
  auto biExp = [&](double minutes) {
    return static_cast<float>(static_cast<float>(r1 * D) *
                              (s.fPopAIF_a1 * std::exp(-s.fPopAIF_m1 * minutes) +
                               s.fPopAIF_a2 * std::exp(-s.fPopAIF_m2 * minutes)));
  };
  EXPECT_FLOAT_EQ(unit->aifCurve[2], r1 * D * (s.fPopAIF_a1 + s.fPopAIF_a2));
  EXPECT_FLOAT_EQ(unit->aifCurve[6], biExp(1.0));
  // Sample 6 lies one minute after the onset, so the rates stand in the exponents unscaled. This
  // confirms the per-minute unit without the helper above.
  EXPECT_NEAR(unit->aifCurve[6],
              r1 * D * (s.fPopAIF_a1 * std::exp(-s.fPopAIF_m1) + s.fPopAIF_a2 * std::exp(-s.fPopAIF_m2)),
              1e-5);
  EXPECT_FLOAT_EQ(unit->aifCurve[7], biExp(1000 / 60.0));
}

TEST_F(DCECurveTest, TheShippedBolusFilesAreInstalledWhenMissing) {
  const std::string shipped = PopulationAIF::ShippedFolder();
  ASSERT_TRUE(std::filesystem::exists(shipped + "aif_600_sharp.bin")) << shipped;
  const std::string installed = PopulationAIF::BolusFolder() + "aif_600_sharp.bin";
  ASSERT_FALSE(std::filesystem::exists(installed));
  std::vector<double> seconds;
  for (int k = 0; k <= 40; ++k)
    seconds.push_back(k * 0.5);
  auto sharp = Unit(seconds, 0, 0, 40, nullptr);
  ASSERT_TRUE(std::filesystem::exists(installed));
  EXPECT_EQ(std::filesystem::file_size(installed), 6000u * 4);
  EXPECT_EQ(readFile(installed), readFile(shipped + "aif_600_sharp.bin"));
  // The file holds the blood curve from its arrival, 0.1 s apart.
  const float scale = perm().fCARelaxivity * perm().fCADose / 0.1f;
  // Sample k falls exactly on file element 5 · (k - 1), so no rounding of the time enters the
  // comparison.
  for (int k = 1; k <= 41; ++k)
    EXPECT_FLOAT_EQ(sharp->aifCurve[k],
                    scale * static_cast<float>(ktransmap::detail::PopulationBloodAIF((k - 1) * 0.5)))
        << k;
  // The dispersed curve keeps the area and lowers the first peak.
  perm().fPopAIFType = 1;
  auto dispersed = Unit(seconds, 0, 0, 40, nullptr);
  EXPECT_TRUE(std::filesystem::exists(PopulationAIF::BolusFolder() + "aif_600_abd.bin"));
  float peakSharp = 0, peakDispersed = 0;
  for (int k = 1; k <= 41; ++k) {
    peakSharp = std::max(peakSharp, sharp->aifCurve[k]);
    peakDispersed = std::max(peakDispersed, dispersed->aifCurve[k]);
  }
  EXPECT_LT(peakDispersed, 0.8f * peakSharp);
  // The areas are taken over the full 600 s, not the 20 s of the units, because the dispersed
  // curve lags and an early cut would miss part of it. The equal steps cancel in the ratio, so
  // plain sums will do.
  const std::vector<float> a = ktransmap::detail::BolusFileSamples(false),
                           b = ktransmap::detail::BolusFileSamples(true);
  double areaA = 0, areaB = 0;
  for (int k = 0; k < 6000; ++k) {
    areaA += a[k];
    areaB += b[k];
  }
  EXPECT_NEAR(areaB / areaA, 1, 0.01);
}

} // namespace
