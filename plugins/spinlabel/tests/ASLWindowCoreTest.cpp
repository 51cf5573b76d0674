// The ASL window's computation and rules on the quantification phantom:
// agreement with the unit, the preview's mean and unit, the M0 sources, the
// cutoffs, the time series, the DICOM sequence parameters, the presets and
// the M0 reference with its CSF threshold.

#include "plugins/spinlabel/ASLWindowCore.h"
#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "mapcalc/ArithmAttrib.h"
#include "plugins/spinlabel/ASLUnit.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

// Index 86: row 5, column 6 of the phantom, a tissue pixel with tissue on all sides.
constexpr int kTissuePixel = 5 * kSide + 6;

// The phantom with a per-dynamic list and acquisition times, as a loaded
// DICOM series has them.
class SeqDomain : public ASLDomain {
public:
  using ASLDomain::ASLDomain;
  // Filled on the first call with slice 0's image of each dynamic and kept afterwards, so later
  // calls return the same list. The images stay owned by the base domain.
  ImageList *getDynScanSortImageArray() override {
    if (perDyn.Count() == 0)
      for (int d = 0; d < dynamics; ++d)
        perDyn.Add(at(0, d));
    return &perDyn;
  }
  std::string getSelectedItemText() override { return selected; }
  // Writes times as HHMMSS.FF, so 4 becomes 120004.00, four seconds past noon. The vector needs an
  // entry for each dynamic, since the index is not checked, and the values must stay below 60 to
  // be valid seconds. Slice 0 alone gets times, the slice the per-dynamic list is built from.
  void setTimes(const std::vector<int> &seconds) {
    for (int d = 0; d < dynamics; ++d) {
      char text[16];
      std::snprintf(text, sizeof text, "1200%02d.00", seconds[static_cast<size_t>(d)]);
      at(0, d)->GetImageParameters()->acquisitionTime = std::string(text);
    }
  }
  ImageList perDyn;
  std::string selected = "Slice";
};

class ASLWindowCoreTest : public ASLTest {
protected:
  void SetUp() override {
    ASLTest::SetUp();
    // Has to follow the base SetUp, which puts GeneralSettings back to its defaults and would
    // overwrite the value.
    GeneralSettings::GetInstance()->tempResIdent = 0;
  }
  // A window on the phantom in the pixel-wise control-image mode, label
  // first and 40 ms slice delay as the unit's tests use.
  std::unique_ptr<ASLWindowCore> Window(ASLDomain &w) {
    // The order matters. Initiate comes first because it sets controls itself, the pair order from
    // the maker for one. The images are paired once labelFirst is final, and the subtraction then
    // works on those pairs. The core keeps using w, which must outlive it.
    auto core = std::make_unique<ASLWindowCore>(&w, nullptr);
    core->Initiate();
    core->c.labelFirst = true;
    core->c.moEstimation = 0;
    core->setMoEstimation(0);
    core->c.sliceDelay = 40;
    core->setTagCntlImgPtrs();
    core->doImSubtrAndAvg();
    return core;
  }
};

TEST_F(ASLWindowCoreTest, PixelwiseControlModeEqualsTheUnitAndThePreviewShowsIt) {
  // The unit takes its mode from these settings, while Window sets the same mode through the
  // controls: control images as divisor and a 40 ms slice delay. The two computations can then be
  // compared pixel by pixel.
  asl().MoSource = 2;
  asl().fSTD = 40;
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  TASLUnit unit(&w);
  unit.Execute();
  auto core = Window(w);
  for (int s = 0; s < 3; ++s)
    for (int p = 0; p < kSide * kSide; ++p)
      ASSERT_FLOAT_EQ(core->getPerfusionVolume()->getPxAtIdx(s * kSide * kSide + p),
                      unit.getPerfusionVolume()->getPxAtIdx(s * kSide * kSide + p))
          << "slice " << s << " pixel " << p;
  EXPECT_FLOAT_EQ(core->getGlobalScale(), unit.getGlobalScale());
  // Slices count from 0, so this is the middle one: 42.9658 shown with two decimals.
  const ASLPreview preview = core->updateASLImg(1);
  EXPECT_EQ(preview.mean, "42.97");
  EXPECT_EQ(preview.units, "[mL/100g/min]");
  ASSERT_EQ(preview.pixels.size(), static_cast<size_t>(kSide * kSide));
  EXPECT_EQ(preview.pixels[0], 0);
  EXPECT_GT(preview.pixels[kTissuePixel], 0);
  // The noise overlay paints the background white.
  core->c.showNoise = true;
  // The threshold of 100 lies between the background of 0 and the tissue of about 20000, so only
  // the background is painted.
  core->setNoiseThreshold(100);
  EXPECT_EQ(core->updateASLImg(1).pixels[0], 255);

  // The rendered slice of the output series carries the slice's scale.
  nImage image(nullptr, "out");
  image.width = image.height = kSide;
  image.pixelCount = kSide * kSide;
  image.Allocate();
  // The stored value times the scale gives the quantified value the preview showed as 42.97, this
  // time with the precision of the stored integers.
  core->getSlicePixels(&image, 1);
  EXPECT_NEAR(image.pixels[kTissuePixel] * image.pixelScale, 42.9658, 42.9658 * 5e-4);
}

TEST_F(ASLWindowCoreTest, ASeriesOfTwoImageSizesPairsNothingButAnM0OfAnotherSizeServes) {
  ASLDomain w(kSide, 2, 4);
  // The control image of slice 0's second pair gets 64 pixels instead of 256. One such image is
  // enough to leave the whole volume at 0, slice 1 included, and the loop below runs over all
  // slices.
  FillPhantomWithSmallImage(w, 0, 3);
  // The sums would read a whole slice of every pair.
  auto core = Window(w);
  const TPixelVol &perf = *core->getPerfusionVolume();
  for (int i = 0; i < perf.volSize(); ++i)
    ASSERT_EQ(perf.getPxAtIdx(i), 0.0f) << i;
  EXPECT_EQ(core->updateASLImg(0).mean, "0.00");

  // An M0 series of another size goes to the series' grid: not refused.
  ASLDomain same(kSide, 2, 4);
  FillPhantom(same);
  ASLDomain mo(kSide / 2, 2, 1);
  // With multiDim off dropMo takes the images as they are; a series of several dynamics would
  // first go through averaging, as the last two tests show.
  mo.multiDim = false;
  auto other = Window(same);
  ASSERT_TRUE(other->dropMo(&mo));
  EXPECT_TRUE(other->c.moFromImage);
  other->doImSubtrAndAvg();
  // Only a positive value is asked for, since the fixture's resampleToRefDomain copies pixels by
  // index and does not interpolate to the larger grid.
  EXPECT_GT(other->getPerfusionVolume()->getPxAtIdx(kTissuePixel), 0.0f);
}

TEST_F(ASLWindowCoreTest, UnitsOfTheModes) {
  struct Case {
    const char *name;
    std::function<void(ASLWindowCore &)> set;
    const char *units;
    double mean; // of slice 1, < 0 to skip
  };
  // A fixed value of 1 leaves the difference of 100 as it is, so the unit is arbitrary; any real
  // value such as 50 brings the perfusion unit back. Percent needs the control-image mode, where
  // 100 / 20000 is 0.5 %; with the fixed value 1 the same choice falls back to the plain 100.
  const std::vector<Case> cases = {
      {"ignore M0", [](ASLWindowCore &c) { c.c.ignoreMo = true; }, "[arb. units]", -1},
      {"fixed value 1", [](ASLWindowCore &c) { c.setMoEstimation(1); }, "[arb. units]", 100},
      {"fixed value 50",
       [](ASLWindowCore &c) {
         c.setMoEstimation(1);
         c.c.moValue = 50;
       },
       "[mL/100g/min]", -1},
      {"percent", [](ASLWindowCore &c) { c.c.normalization = 2; }, "[% cntl-label diff]", 0.5},
      {"percent outside the control mode",
       [](ASLWindowCore &c) {
         c.setMoEstimation(1);
         c.c.normalization = 2;
       },
       "[arb. units]", 100},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ASLDomain w(kSide, 3, 20);
    FillPhantom(w);
    auto core = Window(w);
    k.set(*core);
    // Window has already computed a volume with the former controls, so it has to be computed
    // again after the row's change.
    core->doImSubtrAndAvg();
    const ASLPreview p = core->updateASLImg(1);
    EXPECT_EQ(p.units, k.units);
    if (k.mean >= 0) {
      EXPECT_NEAR(std::stod(p.mean), k.mean, 0.01);
    }
  }
}

TEST_F(ASLWindowCoreTest, AverageControlAndM0ImageDivisors) {
  // Difference 100 of 20000 passes; 3000 of 20000 (15 %) gives 0.
  for (double label : {19900.0, 17000.0}) {
    ASLDomain w(kSide, 3, 20);
    FillPhantom(w, 20000, label);
    auto core = Window(w);
    // The divisor is now the averaged control image rather than each pair's own. The control is
    // constant over the dynamics, so the ratio is still 100 / 20000 = 0.005.
    core->c.useAvgControl = true;
    core->doImSubtrAndAvg();
    const float v = core->getPerfusionVolume()->getPxAtIdx(kSide * kSide + kTissuePixel);
    EXPECT_NEAR(v, label == 19900.0 ? 100.0 / 20000 : 0.0, 1e-6);
  }
  // A separate M0 series of 1000 divides each pair; 0 divides by 1.
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  ASLDomain mo(kSide, 3, 1);
  mo.multiDim = false;
  // One pixel per slice has no M0 signal. Its neighbour, index + 1, gives 100 / 1000 = 0.1, while
  // the pixel itself keeps the undivided 100, a thousand times as much.
  mo.fill([](int, int, int p) { return p == kTissuePixel ? 0.0 : 1000.0; });
  auto core = Window(w);
  ASSERT_TRUE(core->dropMo(&mo));
  // The window remembers its M0 series as a plain pointer in this cookie, so mo has to stay alive
  // as long as the cookie is used.
  EXPECT_EQ(w.getCookie("MoImageDomain"), &mo);
  EXPECT_TRUE(core->c.moFromImage);
  EXPECT_EQ(core->c.moEstimation, 0);
  core->doImSubtrAndAvg();
  const TPixelVol *perf = core->getPerfusionVolume();
  EXPECT_NEAR(perf->getPxAtIdx(kSide * kSide + kTissuePixel + 1), 100.0 / 1000, 1e-6);
  // The high cutoff clips the undivided pixel to the 99th percentile.
  EXPECT_LE(perf->getPxAtIdx(kSide * kSide + kTissuePixel), 100.0f);
  // A high cutoff of 100 switches the clipping off, so the undivided 100 must come through
  // unchanged after the new computation.
  core->c.highCutoff = 100;
  core->doImSubtrAndAvg();
  EXPECT_NEAR(core->getPerfusionVolume()->getPxAtIdx(kSide * kSide + kTissuePixel), 100.0, 1e-3);
}

TEST_F(ASLWindowCoreTest, LowCutoffLiftsNegativesAndKeepsZeros) {
  for (int low : {0, 5}) {
    SCOPED_TRACE(low);
    ASLDomain w(kSide, 3, 20);
    // A quarter of the tissue with label above control; one pixel equal.
    w.fill([](int, int d, int p) {
      if (!InTissue(p))
        return 0.0;
      // Has to come before the test for negative rows: pixel 86 lies in row 5, which would
      // otherwise give it a label of 20100.
      if (p == kTissuePixel)
        return 20000.0;
      // Rows 4 and 5 of the eight tissue rows, 16 of 64 pixels, get a difference of -100. The
      // others get 100 to 106 through p % 7, so that the positive values are not all alike.
      const bool negative = (p / kSide) < 6;
      return d % 2 ? 20000.0 : (negative ? 20100.0 : 19900.0 - p % 7);
    });
    auto core = Window(w);
    core->c.lowCutoff = low;
    core->doImSubtrAndAvg();
    const TPixelVol *perf = core->getPerfusionVolume();
    const int negativePixel = 4 * kSide + 6;
    EXPECT_EQ(perf->getPxAtIdx(kTissuePixel), 0.0f);
    // Pixel 70 starts out negative. With a low cutoff of 0 it ends at 0, with 5 it is lifted to a
    // positive value; the pixel that is exactly 0 stays 0 in both runs.
    EXPECT_EQ(perf->getPxAtIdx(negativePixel) > 0, low > 0);
  }
}

TEST_F(ASLWindowCoreTest, CutoffSelectionEqualsTheSortedPercentile) {
  // The fixed seed repeats the same vectors on each run. The sizes 1 and 2 test the ends of the
  // index arithmetic, and a vector that small may hold no positive value at all.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-2, 10);
  for (unsigned n : {1u, 2u, 7u, 1000u})
    for (float frac : {0.01f, 0.05f, 0.5f, 0.9f, 0.99f, 0.999f})
      for (int zeros : {0, 1}) {
        std::vector<float> v(n);
        for (float &x : v)
          x = zeros && rng() % 3 == 0 ? 0.0f : value(rng);
        // Each function gets its own copy, so that a reordering of the values by one cannot change
        // the input of the other.
        std::vector<float> work = v;
        // Counts zeros as well as negative values. About a sixth of the values drawn from -2 to 10
        // are negative, and with zeros on, roughly a third are replaced by exact zeros.
        const unsigned nonPositive =
            static_cast<unsigned>(std::count_if(v.begin(), v.end(), [](float x) { return !(x > 0.0f); }));
        EXPECT_EQ(ASLWindowCore::CutoffValue(work, nonPositive, frac),
                  MathUtils::eliminateOutlayers(v.data(), n, frac))
            << n << " " << frac;
      }
}

TEST_F(ASLWindowCoreTest, TimeSeriesHoldsEveryPairUndivided) {
  ASLDomain w(kSide, 3, 8);
  // Pair q differs by 10 (q + 1).
  w.fill(
      [](int, int d, int p) { return InTissue(p) ? (d % 2 ? 20000.0 : 20000.0 - 10 * (d / 2 + 1)) : 0.0; });
  auto core = Window(w);
  // An outlier pair is still in the time series.
  core->newOutlierPairs()->push_back(2);
  core->c.excludeOutliers = true;
  core->makeImSubtrTimeSeries();
  const std::vector<float> &ts = core->getTimeSeries();
  // One volume of 768 values per pair, one after the other, so a value lies at pixel + slice * 256
  // + pair * 768.
  ASSERT_EQ(ts.size(), static_cast<size_t>(kSide * kSide * 3 * 4));
  const size_t total = kSide * kSide * 3;
  for (int q = 0; q < 4; ++q)
    EXPECT_FLOAT_EQ(ts[kTissuePixel + kSide * kSide + q * total], 10.0f * (q + 1));
  // The noise-free background counts as 0.
  EXPECT_FLOAT_EQ(core->getTimeSeriesFactor(), 5000.0f / 40.0f);
  nImage image(nullptr, "ts");
  image.width = image.height = kSide;
  image.pixelCount = kSide * kSide;
  image.Allocate();
  // Slice 1 of pair 3, both counted from 0: 40 * 125 = 5000. The window ends at 4500, 90 percent
  // of the maximum, and the scale is the inverse of the factor, 0.008.
  core->getTimeSlicePixels(&image, 1, 3);
  EXPECT_EQ(image.pixels[kTissuePixel], 5000);
  EXPECT_EQ(image.imageMax, 5000);
  EXPECT_EQ(image.windowMax, 4500);
  EXPECT_EQ(image.windowMin, 0);
  EXPECT_NEAR(image.pixels[kTissuePixel] * image.pixelScale, 40.0, 1e-3);
}

TEST_F(ASLWindowCoreTest, SequenceParametersFromTheHeader) {
  struct Case {
    const char *name;
    float tr;
    std::vector<int> seconds;
    std::vector<std::string> messages;
    float TR, delay;
  };
  // The delay of 20 ms fits (4000 - 1800 - 1800) / 20 slices, with the label duration and the
  // post-label delay that resetDefaults gives. A TR of 3000 leaves no time for the readout, hence
  // the message and 0. A TR of 0 is replaced by 5000, and the delay is not computed. Times out of
  // order bring a message but do not stop the computation.
  const std::vector<Case> cases = {
      {"TR 4000", 4000, {0, 4, 8, 12, 16, 20}, {}, 4000, 20},
      {"TR 0",
       0,
       {0, 4, 8, 12, 16, 20},
       {"Unable to extract valid repetition time from Dicom header.\nDefault values used"},
       5000,
       0},
      {"times not ascending",
       4000,
       {0, 4, 8, 12, 6, 20},
       {"Unable to extract dynamic image information.\nPlease make sure that images are sorted\nin ascending "
        "temporal order and re-load if necessary"},
       4000,
       20},
      {"TR 3000",
       3000,
       {0, 4, 8, 12, 16, 20},
       {"Unable to determined slice time delay.\nPlease specify manually"},
       3000,
       0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The sink belongs to the fixture and collects over the whole test, so each row starts it
    // empty to compare its own messages.
    sink.texts.clear();
    SeqDomain w(4, 20, 6);
    // On 4 x 4 images p stays below 16, which InTissue places in row 0, so the images are all 0.
    // This test depends on the headers alone.
    FillPhantom(w);
    w.setTimes(k.seconds);
    // Replaces the 5000 that the domain writes into each header, and has to be in place before
    // getSeqPar reads it.
    w.at(0, 0)->GetImageParameters()->repetitionTime = k.tr;
    ASLWindowCore core(&w, nullptr);
    core.Initiate();
    ASSERT_TRUE(core.getIsDicom());
    core.getSeqPar();
    EXPECT_EQ(sink.texts, k.messages);
    EXPECT_FLOAT_EQ(core.c.TR, k.TR);
    EXPECT_FLOAT_EQ(core.c.moTR, k.TR);
    EXPECT_FLOAT_EQ(core.c.sliceDelay, k.delay);
  }
  // Four dynamics: only the first interval is checked.
  sink.texts.clear();
  SeqDomain four(4, 20, 4);
  // The row above goes wrong at its fifth time, 6 after 12; these four times ascend evenly and no
  // message may appear.
  four.setTimes({0, 4, 8, 12});
  four.at(0, 0)->GetImageParameters()->repetitionTime = 4000;
  ASLWindowCore core(&four, nullptr);
  core.Initiate();
  core.getSeqPar();
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(ASLWindowCoreTest, MakerPresetsResetAndSettings) {
  // Records the text like the base sink but answers 6 instead of 1. Initiate takes that as
  // consent, which the scaling flag, switched on afterwards, shows.
  class Answering : public RecordingSink {
  public:
    int showMessage(EIconType i, EDialogType d, const std::string &h, const std::string &t) override {
      RecordingSink::showMessage(i, d, h, t);
      return 6;
    }
  } yes;
  MessageSink *previous = setMessageSink(&yes);
  // The question comes up only with a Philips header and this flag off, so both are prepared
  // before Initiate.
  GeneralSettings::GetInstance()->UsePhilipsDicomPixScale = false;
  ASLDomain w(kSide, 3, 4);
  FillPhantom(w);
  w.at(0, 0)->GetImageParameters()->manufacturer = std::string("Philips Medical Systems");
  ASLWindowCore core(&w, nullptr);
  core.Initiate();
  // Puts the fixture's sink back before the first ASSERT that could leave the test early;
  // otherwise the global sink would point to a destroyed local object.
  setMessageSink(previous);
  EXPECT_TRUE(core.getIsPhilips());
  EXPECT_FALSE(core.c.labelFirst);
  ASSERT_EQ(yes.texts.size(), 1u);
  EXPECT_EQ(yes.texts[0],
            "You are loading a Philips-generated Dicom dataset\nbut Philips-specific image scaling is "
            "not set.\nDo you want to activate Philips-specific Dicom scaling?");
  EXPECT_TRUE(GeneralSettings::GetInstance()->UsePhilipsDicomPixScale);

  // Items 1 and 2 carry a value; 0 and 3 must leave the field alone, which shows because it is set
  // to 1000 before each call.
  const std::vector<std::pair<int, float>> blood = {{0, 1000}, {1, 1650}, {2, 1350}, {3, 1000}};
  for (auto [item, value] : blood) {
    core.c.T1Blood = 1000;
    core.setT1BloodPreset(item);
    EXPECT_FLOAT_EQ(core.c.T1Blood, value) << item;
  }
  const float refs[] = {4163, 1445, 791, 4282, 1006, 639};
  // Items 1 to 6 map to the table in order, item 1 to 4163. Items 0 and 7, just outside the table,
  // leave the 1 in place.
  for (int item = 0; item <= 7; ++item) {
    core.c.T1Ref = 1;
    core.setT1RefPreset(item);
    EXPECT_FLOAT_EQ(core.c.T1Ref, item >= 1 && item <= 6 ? refs[item - 1] : 1.0f) << item;
  }
  for (bool pcasl : {true, false}) {
    core.c = ASLWindowControls();
    // All five fields start at 1, which is none of their defaults, so each value checked below
    // must have been written by resetDefaults. Only the label efficiency depends on the labelling
    // type.
    core.c.PLD = core.c.LD = core.c.T1Blood = core.c.labelEff = core.c.lambda = 1;
    core.c.pCASL = pcasl;
    core.resetDefaults();
    EXPECT_FLOAT_EQ(core.c.PLD, 1800);
    EXPECT_FLOAT_EQ(core.c.LD, 1800);
    EXPECT_FLOAT_EQ(core.c.T1Blood, 1650);
    EXPECT_FLOAT_EQ(core.c.labelEff, pcasl ? 0.85f : 0.98f);
    EXPECT_FLOAT_EQ(core.c.lambda, 0.9f);
  }
  EXPECT_EQ(ASLWindowCore::LDCaption(false), "Inversion Time (TI1)(ms):");
  core.c.PLD = 1234;
  core.c.highCutoff = 95;
  core.c.moValue = 77;
  // The controls are a working copy; this call writes them back to the shared settings. The high
  // cutoff arrives there as fOutlierHigh.
  core.UpdateAttrib();
  EXPECT_FLOAT_EQ(asl().fPLD, 1234);
  EXPECT_EQ(asl().fOutlierHigh, 95);
  EXPECT_FLOAT_EQ(asl().fMoValue, 77);
}

TEST_F(ASLWindowCoreTest, M0ReferenceGeometryCSFAndThumbnail) {
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  auto core = Window(w);
  // No M0 series has been dropped yet. The first call checks the type of the exception, the second
  // its text, and the core goes on being used after both.
  EXPECT_THROW(core->resampleMoToASL(), std::runtime_error);
  try {
    core->resampleMoToASL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Unablle to acces Mo Image domain");
  }
  // Another slice count: fixed-value mode with a warning.
  ASLDomain four(kSide, 4, 1);
  four.multiDim = false;
  four.fill([](int, int, int p) { return p; });
  sink.texts.clear();
  // Four slices against three: the drop is accepted with a warning, but the pixel-wise choice is
  // disabled and the mode goes to the fixed value, for which the CSF threshold is offered.
  ASSERT_TRUE(core->dropMo(&four));
  EXPECT_EQ(sink.texts,
            std::vector<std::string>{
                "ASL and Mo series have different geometry.\nPixel-wise correction may be inaccurate."});
  EXPECT_EQ(core->c.moEstimation, 1);
  EXPECT_FALSE(core->c.moFromImageEnabled);
  EXPECT_TRUE(core->getShowCSF());
  // A second drop of the same geometry replaces cookie and volume.
  ASLDomain mo(kSide, 3, 1);
  mo.multiDim = false;
  // Each pixel holds its own index, 0 to 255, so the maximum is 255 and the threshold 204. The 51
  // values from 205 to 255 lie above it, with the mean (205 + 255) / 2 = 230, which also becomes
  // the fixed M0 value.
  mo.fill([](int, int, int p) { return p; });
  ASSERT_TRUE(core->dropMo(&mo));
  EXPECT_EQ(w.getCookie("MoImageDomain"), &mo);
  EXPECT_EQ(core->c.moEstimation, 0);
  EXPECT_TRUE(core->c.moFromImage);
  EXPECT_FALSE(core->getShowCSF());
  EXPECT_FLOAT_EQ(core->getMoMax(), 255);
  EXPECT_FLOAT_EQ(core->getCSFThreshold(), 0.8f * 255);
  // Values 205..255 of three slices lie above 204.
  EXPECT_NEAR(core->getMeanCSF(), 230.0, 1e-3);
  EXPECT_FLOAT_EQ(core->c.moValue, core->getMeanCSF());
  // Back to the fixed-value mode, in which the thumbnail marks the pixels above the CSF threshold.
  core->setMoEstimation(1);
  const std::vector<uint8_t> thumb = core->moThumbnail(1);
  ASSERT_EQ(thumb.size(), static_cast<size_t>(kSide * kSide));
  EXPECT_EQ(thumb[0], 0);
  // The pixel at the threshold itself is not marked. Its 203 fits 204 * 254 / 255 = 203.2, which
  // leaves 255 to the marked pixels, the first of them at index 205.
  EXPECT_EQ(thumb[204], 203);
  EXPECT_EQ(thumb[205], 255);
  // The slices are 0 to 2; an index past the end gives an empty vector instead of a read outside
  // the volume.
  EXPECT_TRUE(core->moThumbnail(3).empty());
}

TEST_F(ASLWindowCoreTest, CoregistrationEndResamplesOnlyWhenFinished) {
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  auto core = Window(w);
  ASLDomain mo(kSide, 3, 1);
  mo.multiDim = false;
  mo.fill([](int, int, int p) { return p; });
  ASSERT_TRUE(core->dropMo(&mo));
  // An end is acted on only if it was started here and is reported for this task. The two calls
  // that return false must leave the state alone: the second one does not end the pending
  // registration.
  EXPECT_FALSE(core->coregistrationEnded(35, true)) << "not started here";
  core->startCoregistration();
  EXPECT_FALSE(core->coregistrationEnded(35, false)) << "another task";
  // Doubles the source images while the resampled volume still holds the old values, so the
  // maximum tells whether a resampling took place: 255 without, 510 with.
  mo.fill([](int, int, int p) { return 2 * p; });
  EXPECT_TRUE(core->coregistrationEnded(36, true));
  EXPECT_FALSE(core->getCoregPending());
  EXPECT_FLOAT_EQ(core->getMoMax(), 255) << "cancelled: no resampling";
  EXPECT_EQ(w.log.back(), "scroll on");
  // The cancelled run cleared the pending state, so a new start is needed before the next end is
  // accepted.
  core->startCoregistration();
  EXPECT_TRUE(core->coregistrationEnded(35, true));
  EXPECT_FLOAT_EQ(core->getMoMax(), 510);
}

// The workstation's host over image windows: the host counts its named
// domains only, and every window is a child of the main window, the result
// windows after the series windows.
class ChildWindows : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return nullptr; }
  WinDomainInterface *getChildDomainIF(int i) override {
    // Joined anew on each call, so a result window added in the middle of a drop is found at once,
    // behind the series windows, whose indices do not move. An index out of range gives null.
    std::vector<WinDomainInterface *> all = series;
    all.insert(all.end(), results.begin(), results.end());
    return i >= 0 && i < static_cast<int>(all.size()) ? all[static_cast<size_t>(i)] : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  // Plain pointers: the test and M0Window own the domains, and the frame must not be asked for a
  // window after its owner is gone.
  std::vector<WinDomainInterface *> series, results;
};

// The M0 series' window: its derived windows are result windows of the host.
class M0Window : public FakeWindow {
public:
  explicit M0Window(ChildWindows &frame) : frame(frame) {}
  WinDomain *newDerivedDomain(bool, bool, bool, QWidget *) override {
    // The window is made first because the domain is built on it; then the window gets its pointer
    // back to the domain, and the domain is entered in the frame, where the host can find it. The
    // caller receives a pointer it does not own.
    windows.push_back(std::make_unique<FakeWindow>());
    windows.back()->derived = true;
    domains.push_back(std::make_unique<WinDomain>(windows.back().get()));
    windows.back()->domain = domains.back().get();
    frame.results.push_back(domains.back().get());
    return domains.back().get();
  }
  ChildWindows &frame;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<std::unique_ptr<WinDomain>> domains; // declared last: freed before their windows
};

TEST_F(ASLWindowCoreTest, AMultiDynamicM0IsAveragedPerSliceIntoItsOwnResultWindow) {
  ChildWindows frame;
  TPluginManagerModule *host = TPluginManagerModule::getInstance(&frame);
  // Removes the host singleton on every way out, a failed ASSERT included. Declared before the
  // core and the windows, it acts after they are destroyed, and before the frame the host was
  // created with goes.
  struct HostGone {
    ~HostGone() { TPluginManagerModule::deleteInstance(); }
  } gone;
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  // Three slices of four dynamics; slice s of dynamic d holds 500 + 100 s + 10 d.
  M0Window window(frame);
  WinDomain mo(&window);
  window.domain = &mo;
  FillSeries(mo, 12, [](int i) {
    // The slice changes fastest: image 7 is slice 1 of dynamic 2 and holds 500 + 100 + 20 = 620.
    // The position text gives the slices the places 0, 4 and 8, by which they can be told apart.
    const int s = i % 3, d = i / 3;
    return NewImage(kSide, kSide, [&](nImage &im, ImagePar &p) {
      p.fileType = FT_DICOM;
      p.instanceNumber = i + 1;
      p.imagePositionText = "0\\0\\" + std::to_string(4 * s);
      p.repetitionTime = 10000;
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = static_cast<int16_t>(500 + 100 * s + 10 * d);
    });
  });
  // An empty text means success. Without this step the series would not count as several dynamics,
  // and the averaging under test would not be reached.
  ASSERT_EQ(mo.set4D(true, false), "");
  frame.series = {&w, &mo};
  // This core gets a host, which the averaging needs in order to find its result window; the next
  // test passes null and sees the same drop refused.
  ASLWindowCore core(&w, host);
  core.Initiate();
  sink.texts.clear();
  EXPECT_TRUE(core.dropMo(&mo));
  EXPECT_EQ(sink.texts, std::vector<std::string>{});
  ASSERT_EQ(frame.results.size(), 1u);
  // The cookie names the averaged window, not the one that was dropped.
  EXPECT_EQ(w.getCookie("MoImageDomain"), frame.results[0]);
  // One averaged image per slice: the pixel-wise mode, each slice its mean.
  EXPECT_EQ(core.c.moEstimation, 0);
  ASSERT_NE(core.getMoVolume(), nullptr);
  // The mean over d = 0 to 3 of 10 d is 15, so slice s gives 515 + 100 s. The margin of 0.5 allows
  // for rounding to whole stored values.
  for (int s = 0; s < 3; ++s)
    EXPECT_NEAR(core.getMoVolume()->getPxAtIdx(s * kSide * kSide + kTissuePixel), 515 + 100 * s, 0.5) << s;
  // Taken from the M0 series' header, not from the ASL series, whose images carry 5000.
  EXPECT_FLOAT_EQ(core.c.moTR, 10000);
}

TEST_F(ASLWindowCoreTest, MultiDynamicM0IsAveragedThroughImageArithmetics) {
  ASLDomain w(kSide, 3, 20);
  FillPhantom(w);
  auto core = Window(w);
  // Four dynamics, so the drop asks for an average before anything else. Window builds its core
  // without a host, so no averaged series comes back: the drop returns false and no M0 counts as
  // loaded.
  ASLDomain mo(kSide, 3, 4);
  sink.texts.clear();
  EXPECT_FALSE(core->dropMo(&mo));
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Unable to extract average Mo image series"});
  EXPECT_EQ(ArithmAttrib::GetInstance()->imArithmType, 3);
  // The block is the number of dynamics, 4, not the 3 slices: each slice's four images are
  // averaged into one. The parameters are set even though the averaging itself fails.
  EXPECT_EQ(ArithmAttrib::GetInstance()->blockSize, 4);
  EXPECT_FALSE(core->getMoLoaded());
}

} // namespace
