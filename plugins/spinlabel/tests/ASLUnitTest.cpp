// The quantification unit on test-built series: CBF against the
// single-compartment model (values from asl_reference.py), the M0 sources,
// the time-lag correction, maker pair order, outlier clipping and the
// rendered slices' limits and statistics.

#include "plugins/spinlabel/ASLUnit.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Pixel 86, column 6 of row 5, so inside the tissue square (4 to 11 both ways).
constexpr int kTissuePixel = 5 * kSide + 6;

// Stored x scale factor of one tissue pixel of every rendered slice.
std::vector<float> RenderedSlices(TASLUnit &unit, int slices) {
  // Each slice goes into a fresh image, because the stored integers mean something only with the
  // pixelScale that getASLSlicePixels writes beside them. The product undoes the scaling and can
  // be compared with a physical value.
  std::vector<float> out;
  for (int s = 0; s < slices; ++s) {
    nImage image(nullptr, "out");
    image.width = image.height = kSide;
    image.pixelCount = kSide * kSide;
    image.Allocate();
    unit.getASLSlicePixels(&image, s);
    out.push_back(image.pixels[kTissuePixel] * image.pixelScale);
  }
  return out;
}

// The settings are reset once per test, not per table row, so the loops below that change several
// settings assign a fresh ASLAttrib themselves.
class ASLUnitTest : public ASLTest {};

// asl_reference.py: pCASL 41.9368, 42.9658, 44.0202; PASL slice 0 49.8205.
TEST_F(ASLUnitTest, QuantifiesTheSlicesAsTheSingleCompartmentModel) {
  // The set function runs after the shared settings and before the unit is built, so a row can
  // override either the settings or the window.
  struct Case {
    const char *name;
    std::function<void(ASLAttrib &, ASLDomain &)> set;
    std::vector<double> expected;
  };
  // With fSTD at 40 each slice is read 40 ms after the one before, and the expected values grow by
  // 42.9658 / 41.9368 = 1.0245, which is exp(40 / 1650). The reversed order mirrors them, and the
  // PASL row sets the delay to 0, so its slices agree.
  const std::vector<Case> cases = {
      {"pCASL", [](ASLAttrib &, ASLDomain &) {}, {41.9368, 42.9658, 44.0202}},
      {"reversed order", [](ASLAttrib &, ASLDomain &w) { w.reversed = true; }, {44.0202, 42.9658, 41.9368}},
      {"PASL",
       [](ASLAttrib &a, ASLDomain &) {
         a.fIsPCASL = false;
         a.fLD = 800;
         a.fPLD = 1000;
         a.fLabelEff = 0.98f;
         a.fSTD = 0;
       },
       {49.8205, 49.8205, 49.8205}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    asl() = ASLAttrib();
    asl().MoSource = 2;
    asl().fSTD = 40;
    ASLDomain w(kSide, 3, 20);
    FillPhantom(w);
    c.set(asl(), w);
    TASLUnit unit(&w);
    unit.Execute();
    // The background is noise-free: the threshold keeps the tissue.
    EXPECT_LE(unit.getNoiseThreshold(), 19900);
    const std::vector<float> got = RenderedSlices(unit, 3);
    // The tolerance is relative, about 0.02 at 41.94. That leaves room for the rounding to stored
    // integers, yet is far below the step of 1.03 between neighbouring slices.
    for (int s = 0; s < 3; ++s)
      EXPECT_NEAR(got[s], c.expected[s], c.expected[s] * 5e-4) << "slice " << s;
    // The background stays 0.
    nImage image(nullptr, "out");
    image.pixelCount = kSide * kSide;
    image.Allocate();
    unit.getASLSlicePixels(&image, 0);
    EXPECT_EQ(image.pixels[0], 0);
  }
}

TEST_F(ASLUnitTest, TheMoSourcesAndTheUnquantifiedModes) {
  struct Case {
    const char *name;
    int source;
    float moValue;
    int norm;
    bool withMo;
    double expected;
  };
  // The pair difference is 100. The M0 series holds 20000 like the control images, so slice 0
  // gives the same 41.9368 as they do; a fixed 1.0 leaves 100; and 100 / 20000 in percent is 0.5.
  const Case cases[] = {
      {"M0 series", 3, 1.0f, 1, true, 41.9368},
      {"fixed M0 of 1.0", 1, 1.0f, 1, false, 100.0},
      {"percent of a fixed M0", 1, 20000.0f, 2, false, 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    asl() = ASLAttrib();
    asl().MoSource = c.source;
    asl().fMoValue = c.moValue;
    asl().CBFNormType = c.norm;
    ASLDomain w(kSide, 3, 20);
    FillPhantom(w);
    ASLDomain mo(kSide, 3, 1);
    mo.fill([](int, int, int p) { return InTissue(p) ? 20000.0 : 0.0; });
    if (c.withMo)
      w.contained.push_back(&mo);
    // The unit is declared after both domains and so is destroyed first; the contained list holds
    // a plain pointer to mo, which has to live through Execute.
    TASLUnit unit(&w);
    unit.Execute();
    // Both rows with source 1 count as not quantified, the percentage included.
    EXPECT_EQ(unit.getNotQuantified(), c.source == 1);
    EXPECT_NEAR(RenderedSlices(unit, 1)[0], c.expected, c.expected * 5e-4);
    // The M0 series is taken out of the window.
    EXPECT_TRUE(w.contained.empty());
  }
  // The batch settings are not reset inside the loop, so this one check covers the runs of all
  // three rows.
  EXPECT_TRUE(batch().sExternalErrors.empty());
}

TEST_F(ASLUnitTest, AMissingMoSeriesFallsBackToTheFixedValue) {
  // Source 3 asks for an M0 series, but no domain is put into w.contained. The run must still
  // finish: it reports the error and leaves the difference 20000 - 19900 = 100 divided by 1.
  asl().MoSource = 3;
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  TASLUnit unit(&w);
  unit.Execute();
  EXPECT_EQ(batch().sExternalErrors, "\nfailed to access Mo image. Default Mo value used");
  EXPECT_TRUE(unit.getFixedMo());
  EXPECT_FLOAT_EQ(unit.getPerfusionVolume()->getPxAtIdx(kTissuePixel), 100.0f);
}

// A signal drifting 5 per dynamic, label first: the control leads its label
// by one dynamic, so plain subtraction reads the drift too.
TEST_F(ASLUnitTest, TimeLagCorrectionInterpolatesTheLabelToTheControlTimes) {
  struct Case {
    int pairs;
    bool corrected, labelFirst, excludeOutliers;
    float expected;
  };
  // Plain subtraction gives 100 + 5 = 105. The alternating +1 and -1 cancel over an even number of
  // pairs; without pair 3, five +1 and four -1 remain, hence 100 + 1/9. The two-pair row is the
  // shortest series: the last control has a label on one side only and must still come out right.
  const Case cases[] = {
      {10, false, true, false, 105}, {10, true, true, false, 100},           {2, true, true, false, 100},
      {10, true, false, false, 100}, {10, true, true, true, 100 + 1.0f / 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pairs << " pairs, corrected " << c.corrected << ", label first "
                                    << c.labelFirst << ", outliers out " << c.excludeOutliers);
    // No M0 source is chosen here, and the expected values are the plain signal differences, not
    // fractions of the control.
    asl() = ASLAttrib();
    asl().fTimeLagCorr = c.corrected;
    asl().fLabelFirst = c.labelFirst;
    asl().fExcludeOutliers = c.excludeOutliers;
    asl().fOutlUseSD = false;
    ASLDomain w(kSide, 2, 2 * c.pairs);
    const bool labelFirst = c.labelFirst;
    w.fill([&](int, int d, int p) {
      if (!InTissue(p))
        return 0.0;
      const int pair = d / 2;
      // True for the label images in both orders: the even dynamics when the label comes first,
      // the odd ones otherwise.
      if ((d % 2 == 0) == labelFirst)
        return 1000.0 + 5.0 * d;
      // The controls differ by 1 from pair to pair; pair 3's is spoilt,
      // which only the outlier test takes out.
      const double spoilt = c.excludeOutliers && pair == 3 ? 400 : 0;
      return 1100.0 + 5.0 * d + (pair % 2 ? -1 : 1) + spoilt;
    });
    TASLUnit unit(&w);
    unit.Execute();
    if (c.excludeOutliers) {
      // The list is reached through a pointer, so null ends the test here before the next line
      // reads it. Pairs are counted from 0.
      ASSERT_NE(unit.getOutlierPairs(), nullptr);
      EXPECT_EQ(*unit.getOutlierPairs(), std::list<int>{3});
      EXPECT_EQ(asl().Stats.OutliersRemoved, 1);
    }
    // The tolerance of 0.001 keeps 100 and 100.111 apart, so a run that left the spoilt pair in,
    // or dropped another one, would not pass.
    EXPECT_NEAR(unit.getPerfusionVolume()->getPxAtIdx(kTissuePixel), c.expected, 1e-3);
  }
}

TEST_F(ASLUnitTest, TheMakerDecidesThePairOrder) {
  struct Case {
    const char *maker;
    bool labelFirstSetting, expected;
  };
  // In the first three rows the setting is the opposite of the expected order, so the maker must
  // have overridden it. A text naming both makers follows the Philips order, control first.
  const Case cases[] = {
      {"SIEMENS", false, true},
      {"Philips Medical Systems", true, false},
      {"Philips and Siemens", true, false},
      {"Other", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maker);
    asl().fLabelFirst = c.labelFirstSetting;
    ASLDomain w(kSide, 1, 4);
    FillPhantom(w);
    // The maker goes into the header before the unit is built, since the order is read back
    // without a call to Execute.
    w.perSlice.getItem(0)->GetImageParameters()->manufacturer = std::string(c.maker);
    TASLUnit unit(&w);
    EXPECT_EQ(unit.getLabelFirst(), c.expected);
  }
}

TEST_F(ASLUnitTest, PairsFollowTheStoredOrder) {
  for (bool seq : {true, false}) {
    SCOPED_TRACE(seq);
    // The checks below compare pointers, so the lists must hold the window's own images; they run
    // with motion correction off.
    asl().fDoMoCo = false;
    ASLDomain w(kSide, 3, 6, seq);
    TASLUnit unit(&w);
    unit.Execute();
    for (int s = 0; s < 3; ++s)
      for (int j = 0; j < 3; ++j) {
        // Both lists run slice after slice, whichever way the window stores its images. The factor
        // 3 is the number of pairs per slice (6 dynamics / 2), not the number of slices.
        EXPECT_EQ(unit.getLabelList().getItem(s * 3 + j), w.at(s, 2 * j));
        EXPECT_EQ(unit.getControlList().getItem(s * 3 + j), w.at(s, 2 * j + 1));
      }
  }
}

TEST_F(ASLUnitTest, ThePercentileClipsTheUpperValuesUnlessItIsAHundred) {
  for (int percentile : {99, 100}) {
    SCOPED_TRACE(percentile);
    asl().OutlHighCutoff = percentile;
    ASLDomain w(kSide, 3, 4);
    FillPhantom(w);
    // One hot pixel, and one with a negative difference.
    for (int d : {0, 2}) {
      // Dynamics 0 and 2 are the labels of both pairs, so the averages keep the full differences:
      // 20000 - 19000 = 1000 in slice 0 and 20000 - 20100 = -100 in slice 1.
      w.at(0, d)->pixels[kTissuePixel] = 19000;
      w.at(1, d)->pixels[kTissuePixel] = 20100;
    }
    TASLUnit unit(&w);
    unit.Execute();
    const TPixelVol &v = *unit.getPerfusionVolume();
    // One value of 1000 stands among about 190 values of 100, less than one percent of them. The
    // 99th percentile is therefore 100 and the hot pixel is cut to it; at 100 percent it keeps its
    // 1000.
    EXPECT_FLOAT_EQ(v.getPxAtIdx(kTissuePixel), percentile == 100 ? 1000.0f : 100.0f);
    // Negative values are set to the minimum, 0, and keep 0 there.
    EXPECT_FLOAT_EQ(v.getPxAtIdx(kSide * kSide + kTissuePixel), 0.0f);
  }
}

TEST_F(ASLUnitTest, RenderedLimitsWindowAndTheRunStatistics) {
  asl().MoSource = 2;
  asl().fSTD = 40;
  {
    // The block ends the unit's life before the statistics are read, because they reach the
    // settings only when it is destroyed.
    ASLDomain w(kSide, 3, 20);
    FillPhantom(w);
    TASLUnit unit(&w);
    unit.Execute();
    const std::vector<float> cbf = RenderedSlices(unit, 3);
    nImage avg(nullptr, "avg");
    avg.pixelCount = kSide * kSide;
    avg.Allocate();
    unit.getAvgSlicePixels(&avg, 0);
    // The average image is the mean of control and label, (20000 + 19900) / 2 = 19950. As the
    // largest value it is stored as SclMax, and the window spans 0 to 5000 with its centre at
    // 2500.
    EXPECT_NEAR(avg.pixels[kTissuePixel] * avg.pixelScale, 19950.0f, 1.0f);
    EXPECT_EQ(avg.pixels[kTissuePixel], GeneralSettings::GetInstance()->SclMax);
    EXPECT_EQ(avg.windowMin, 0);
    EXPECT_EQ(avg.windowMax, 5000);
    EXPECT_EQ(avg.windowWidth, 5000);
    EXPECT_EQ(avg.windowLevel, 2500);
    EXPECT_EQ(avg.GetImageParameters()->windowCenter, 2500);
    // The statistics go when the unit does.
    EXPECT_FLOAT_EQ(asl().Stats.Mean, 0.0f);
    (void)cbf;
  }
  // The statistics cover the tissue only: 64 pixels in each of 3 slices, 192 values, with n - 1 in
  // the deviation. The mean is about 42.97 and the deviation 0.853, so CoV is a fraction, about
  // 0.0198, not a percentage.
  const double v0 = 41.9368, v1 = 42.9658, v2 = 44.0202, mean = (v0 + v1 + v2) / 3;
  const double sd = std::sqrt(
      64 * ((v0 - mean) * (v0 - mean) + (v1 - mean) * (v1 - mean) + (v2 - mean) * (v2 - mean)) / (192 - 1));
  EXPECT_NEAR(asl().Stats.Mean, mean, mean * 5e-4);
  EXPECT_NEAR(asl().Stats.CoV, sd / mean, 1e-3);
}

TEST_F(ASLUnitTest, ASeriesThatRendersOneValueGetsLimitsZeroAndOne) {
  asl().MoSource = 1;
  ASLDomain w(kSide, 2, 4);
  // Equal control and label make every difference 0, so minimum and maximum coincide. The upper
  // window limit is then 1 and the scale 1 / 5000, which keeps both the window width and the scale
  // from being 0.
  FillPhantom(w, 20000, 20000);
  TASLUnit unit(&w);
  unit.Execute();
  nImage image(nullptr, "out");
  image.pixelCount = kSide * kSide;
  image.Allocate();
  unit.getASLSlicePixels(&image, 1);
  EXPECT_EQ(image.imageMax, 0);
  EXPECT_EQ(image.imageMin, 0);
  EXPECT_EQ(image.windowMin, 0);
  EXPECT_EQ(image.windowMax, 1);
  EXPECT_FLOAT_EQ(image.pixelScale, 1.0f / 5000.0f);
}

TEST_F(ASLUnitTest, TheSliceOfAReversedOrderTakesItsOwnAcquisitionDelay) {
  asl().fSTD = 40;
  asl().MoSource = 2;
  ASLDomain w(kSide, 3, 4);
  w.reversed = true;
  FillPhantom(w);
  TASLUnit unit(&w);
  // Slice 0 is read last, slice 2 first: 2 and 0 delays.
  ASLDomain forward(kSide, 3, 4);
  FillPhantom(forward);
  TASLUnit plain(&forward);
  // The factors are read without Execute, so the slice order has to be set before the unit is
  // built. The middle slice has one delay in either direction and must not change.
  EXPECT_FLOAT_EQ(unit.getQScaleFact(0), plain.getQScaleFact(2));
  EXPECT_FLOAT_EQ(unit.getQScaleFact(2), plain.getQScaleFact(0));
  EXPECT_FLOAT_EQ(unit.getQScaleFact(1), plain.getQScaleFact(1));
}

} // namespace

namespace {

// Tissue everywhere: smoothing a uniform image changes nothing, and the
// average control image is the per-pair divisor's mean.
TEST_F(ASLUnitTest, TheAverageControlAndSmoothedPathsKeepAUniformMap) {
  struct Case {
    const char *name;
    bool avgControl, smooth, smoothMo;
  };
  const Case cases[] = {
      {"average control", true, false, false},
      {"average control, smoothed", true, false, true},
      {"smoothed pairs", false, true, false},
      {"smoothed divisor", false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    asl() = ASLAttrib();
    asl().MoSource = 2;
    asl().fUseAvgCtl = c.avgControl;
    asl().fSmooth = c.smooth;
    asl().fSmoothMo = c.smoothMo;
    ASLDomain w(kSide, 3, 8);
    // There is no background, so a smoothing that took zeros from beyond the border would lower
    // the corner pixels; that is why pixels 0 and 255 are checked besides the tissue pixel.
    w.fill([](int, int d, int) { return d % 2 ? 20000.0 : 19900.0; });
    TASLUnit unit(&w);
    unit.Execute();
    for (int p : {0, kTissuePixel, kSide * kSide - 1})
      EXPECT_NEAR(unit.getPerfusionVolume()->getPxAtIdx(p), 0.005f, 1e-6f) << p;
    // The perfusion volume holds the bare ratio 100 / 20000 = 0.005; the factor that turns it into
    // 41.9368 comes in only when the slice is rendered.
    EXPECT_NEAR(RenderedSlices(unit, 1)[0], 41.9368, 41.9368 * 5e-4);
  }
}

} // namespace
