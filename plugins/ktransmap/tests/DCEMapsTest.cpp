// The map side of the DCE unit: output images with their texts, scaling and
// windows; the per-pixel loop's failure handling; the brain mask, outlier
// removal and value limits.

#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/GeneralSettings.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/ktransmap/TVesselClusterUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace dce_test;

namespace {

// Fixture for tests that mostly build a unit over a small synthetic series, overwrite its
// per-pixel records by hand and then call one map step on them. This separates the map code from
// the fits that would normally fill the records.
class DCEMapsTest : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    perm().fDoK12map = perm().fDoK21map = false;
    // The settings object is shared by the whole process, so the value is kept here and put back
    // in TearDown; otherwise a test that changes SclMax would alter the scaling in later tests.
    savedSclMax = GeneralSettings::GetInstance()->SclMax;
  }
  void TearDown() override {
    GeneralSettings::GetInstance()->SclMax = savedSclMax;
    DCETest::TearDown();
  }
  // A unit over a quiet series of w x h pixels (the map loop finds nothing to map).
  std::unique_ptr<DCEUnit> Unit(FakeSeries &series, std::vector<int> mapCodes) {
    // The codes and times live in the fixture because the unit gets their addresses and reads the
    // codes again when it makes maps. A second call replaces both, so an earlier unit should no
    // longer be in use by then.
    codes = std::move(mapCodes);
    Sampling(0, 1, 5);
    times = UniformTimes(6, 2.0);
    // Construction already runs the per-pixel loop, the brain mask and the vessel removal.
    // Parameters, progress maker and image data that affect these must be set before this call.
    return std::make_unique<DCEUnit>(&series, &series.groups, &codes, nullptr, &times);
  }
  // The output image of the one code of `unit` after setting its limits.
  static nImage *Map(DCEUnit &unit, float min, float max) {
    // Limits are indexed by map code, not by position in the code list, and the maximum comes
    // first in the pair.
    unit.limits[static_cast<size_t>(unit.mapCodes->front())] = {max, min};
    return unit.CreateOutputMaps(0)->First();
  }

  std::vector<int> codes;
  TFloatPtrList times;
  int16_t savedSclMax = 0;
};

// The table is in map code order, so row c describes code c. Texts are compared character by
// character, including trailing blanks.
TEST_F(DCEMapsTest, EveryMapCodeHasItsNamesAndDescriptionLines) {
  struct Row {
    const char *file, *type, *comment, *series, *units;
  } rows[13] = {
      {"K12map", "Image Type: K12 (Ktrans)", "K12 Map", "K12Map", "Pixel units: 1/minutes"},
      {"K21Map", "Image Type: K21 (Kep)", "K21 Map", "K21Map", "Pixel units: 1/minutes"},
      {"VeMap", "Image Type: Extracellular, extravascular space (EES) volume (Ve) ", "Ve Map", "VeMap",
       "Pixel units: percent"},
      {"VpMap", "Image Type: Plasma volume (Vp) ", "Vp Map", "VpMap", "Pixel units: percent"},
      {"BFmap", "Image Type: Blood flow (perfusion) ", "BF Map", "BFMap", "Pixel units: arbitrary"},
      {"BATmap", "Image Type: Bolus arrival time ", "BAT Map", "BATmap", "Pixel units: seconds"},
      {"WashInMap", "Image Type: WashIn map", "WashIn Map", "WashInMap", "Pixel units: arbitrary (slope)"},
      {"WashOutMap", "Image Type: WashOut map", "WashOut Map", "WashOutMap",
       "Pixel units: arbitrary (slope)"},
      {"TTPmap", "Image Type: TTP map", "TTP map", "TTPmap", "Pixel units: seconds"},
      {"AUCmap", "Image Type: AUC map", "AUC map", "AUCmap", "Pixel units: arbitrary)"},
      {"PeakMap", "Image Type: Peak enhancement map", "Peak enhancement map", "Peakmap",
       "Pixel units: arbitrary"},
      {"KineticModelMap", "Image Type: Incremental kinetic model selection map",
       "Incremental kinetic selection model map", "ModelMap",
       "Pixel units: arbitrary (low pixel value = simpler model"},
      {"ModelErrorMap", "Image Type: root mean square (RMS) of model error map", "RMS model error map",
       "ErrorMap", "Pixel units: arbitrary"},
  };
  FakeSeries series(1, 6, 3, 2);
  // Gives the source series a description of its own, so the test also shows that each map carries
  // its own text and not the one of its source.
  series.image(0, 0)->GetImageParameters()->seriesDescription = std::string("dynamic series");
  auto unit = Unit(series, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ImageList *images = unit->CreateOutputMaps(0);
  // Fatal on a mismatch, because the loop below indexes 13 images.
  ASSERT_EQ(images->Count(), 13);
  for (int c = 0; c < 13; ++c) {
    SCOPED_TRACE(c);
    nImage *im = images->getItem(c);
    const Row &r = rows[c];
    EXPECT_EQ(im->fileName, r.file);
    EXPECT_EQ(im->imageNo, c + 1);
    // The fallback "-" turns an absent text into an ordinary mismatch instead of an access to an
    // empty optional.
    EXPECT_EQ(im->GetImageParameters()->imageComments.value_or("-"), r.comment);
    EXPECT_EQ(im->GetImageParameters()->seriesDescription.value_or("-"), r.series);
    ASSERT_TRUE(im->infoLines);
    EXPECT_EQ(im->infoLines->Lines(),
              (std::vector<std::string>{r.type, r.units, std::string("Analysis description: ") + r.series}));
  }
  unit->CleanUpTempParameters();
  EXPECT_EQ(unit->outputImages, nullptr);
}

TEST_F(DCEMapsTest, ScaleAndPixelValues) {
  FakeSeries series(1, 6, 2, 2);
  auto unit = Unit(series, {7});
  // The scale is normally (max - min) / SclMax: 4 / 5000 = 0.0008 stores -0.5 as -625. An empty or
  // inverted range uses a scale of 1, so 1.4 is stored as 1. In the last case 100 / 5000 = 0.02
  // would put -1100 at -55000, outside 16 bits, so the scale grows to 1100 / 32768 and -1050
  // becomes -31279.
  struct Case {
    const char *name;
    int16_t sclMax;
    float min, max;
    std::vector<float> values;
    std::vector<int16_t> pixels;
    float pixelScale;
  } cases[] = {
      {"no range", 5000, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f},
      {"max below min", 5000, 3, 2, {0, 1.4f, 0, 0}, {0, 1, 0, 0}, 1.0f},
      {"0 to 2 at 32767", 32767, 0, 2, {0, 2, 1, 0.5f}, {0, 32767, 16384, 8192}, 2.0f / 32767},
      {"negative values stay negative", 5000, -2, 2, {-2, -0.5f, 2, 0}, {-2500, -625, 2500, 0}, 4.0f / 5000},
      {"a narrow range far below 0",
       5000,
       -1100,
       -1000,
       {-1100, -1050, -1000, 0},
       {-32768, -31279, -29789, 0},
       1100.0f / 32768},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Takes effect although the unit already exists, because the scale is worked out when the map
    // is made.
    GeneralSettings::GetInstance()->SclMax = c.sclMax;
    for (int p = 0; p < 4; ++p)
      unit->params[static_cast<size_t>(p)].washOut = c.values[static_cast<size_t>(p)];
    nImage *im = Map(*unit, c.min, c.max);
    EXPECT_FLOAT_EQ(im->pixelScale, c.pixelScale);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(im->pixels[p], c.pixels[static_cast<size_t>(p)]) << p;
  }
}

// The flag alone changes nothing; it is combined with fRemoveVessels when the image is made, so
// the same records give both results.
TEST_F(DCEMapsTest, VesselPixelsAreZeroWhenVesselsAreRemoved) {
  FakeSeries series(1, 6, 2, 2);
  auto unit = Unit(series, {10});
  for (int p = 0; p < 4; ++p) {
    unit->params[static_cast<size_t>(p)].peak = 1.0f + p;
    unit->params[static_cast<size_t>(p)].vesselCandidate = p == 1;
  }
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    perm().fRemoveVessels = remove;
    nImage *im = Map(*unit, 0, 4);
    // One comparison covers both passes: the vessel pixel has a peak of 2 and must be nonzero
    // while removal is off, and zero once it is on.
    EXPECT_EQ(im->pixels[1] == 0, remove);
    EXPECT_GT(im->pixels[2], 0);
  }
}

TEST_F(DCEMapsTest, TheMapRunRemovesVesselsAndOutliersWhenAsked) {
  // Records the status texts and ignores all other progress calls, so the log shows which stages
  // ran and in what order.
  struct Texts : RunProgress {
    std::vector<std::string> *log;
    explicit Texts(std::vector<std::string> *l) : log(l) {}
    void setMax(int) override {}
    void setStep(int) override {}
    void setCancelVisible(bool) override {}
    void setStatText(const std::string &t) override { log->push_back(t); }
    void setPos(int) override {}
    void Step() override {}
    void StepBy(int) override {}
    void Show() override {}
    bool getCanceled() const override { return false; }
  };
  std::vector<std::string> log;
  // Has to be in place before the unit is built, since the run happens during construction. The
  // lambda refers to the local log, so it must not be called after this test ends.
  RunFeedback::progressMaker() = [&log] { return std::make_unique<Texts>(&log); };
  perm().fRemoveVessels = perm().fRemoveSpikes = true;
  perm().fSIConvType = 2;
  // A fixed seed makes the clustering repeatable. The call returns the previous seed, which the
  // last line puts back.
  const std::optional<unsigned> savedSeed = TVesselClusterUnit::setSeed(4u);
  FakeSeries series(2, 6, 4, 4);
  // A bright early pixel pair among slowly enhancing tissue.
  series.fill([](int, int d, int p) {
    // Pixels 5 and 6 are side by side at (1, 1) and (2, 1). After two baseline frames at 200 they
    // jump to 1800 and fall to 1500, while the tissue climbs slowly from 240 to 300.
    const bool vessel = p == 5 || p == 6;
    return static_cast<short>(d < 2 ? 200 : vessel ? 2000 - 100 * d : 200 + 20 * d);
  });
  auto unit = Unit(series, {10});
  // The vessel text appears once, after both slices, so removal works on the whole volume. Outlier
  // removal is also on but adds no text.
  EXPECT_EQ(log, (std::vector<std::string>{"Processing slice 1 of 2 ...", "Processing slice 2 of 2 ...",
                                           "Removing vessels... "}));
  // Whatever the clustering kept has a kept neighbour within its own slice.
  auto flagged = [&](int g, int x, int y) {
    // The bounds are checked on x and y and not on the flat index: x = 4 in row 0 would otherwise
    // read pixel 4, the start of row 1, and count it as a neighbour.
    return x >= 0 && x < 4 && y >= 0 && y < 4 &&
           unit->params[static_cast<size_t>(16 * g + 4 * y + x)].vesselCandidate;
  };
  for (int j = 0; j < 32; ++j) {
    // Splits the flat index into slice, column and row: 22 gives slice 1, x = 2 and y = 6 / 4 = 1.
    const int g = j / 16, x = j % 4, y = j % 16 / 4;
    if (!flagged(g, x, y))
      continue;
    bool neighbour = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        neighbour = neighbour || ((dx || dy) && flagged(g, x + dx, y + dy));
    EXPECT_TRUE(neighbour) << j;
  }
  TVesselClusterUnit::setSeed(savedSeed);
}

// The values span only 100 but lie near 1000, so a scale from the span alone could push them past
// the 16-bit limit. The scale must instead put the largest value, 1100, at 32767, which places
// 1001 at about 29818.
TEST_F(DCEMapsTest, AMapFarFromZeroIsNotClipped) {
  FakeSeries series(1, 6, 10, 10);
  auto unit = Unit(series, {9});
  for (int p = 0; p < 100; ++p)
    unit->params[static_cast<size_t>(p)].auc = 1001.0f + p;
  // The limits are only ever widened by setPixelValueLimits, so those left by the run during
  // construction must be cleared first.
  unit->limits.fill(pPixMaxMin());
  unit->setPixelValueLimits();
  nImage *im = unit->CreateOutputMaps(0)->First();
  for (int p = 0; p < 100; ++p) {
    EXPECT_LE(im->pixels[p], 32767) << p;
    EXPECT_GT(im->pixels[p], 29000) << p;
    // Going back through the scale may lose at most one step, here 1100 / 32767 or about 0.034.
    EXPECT_NEAR(im->pixels[p] * im->pixelScale, 1001.0f + p, im->pixelScale) << p;
  }
  EXPECT_EQ(im->pixels[99], 32767);
}

TEST_F(DCEMapsTest, WindowsOfTheModelAndArrivalMaps) {
  FakeSeries series(1, 6, 4, 4);
  GeneralSettings::GetInstance()->SclMax = 5000;
  perm().fEstimatePixelWiseDelay = true;
  auto unit = Unit(series, {5, 11, 10});
  // Arrival times run from -8 to 7, so the map holds both signs and its window must be centred on
  // 0. The model values are 100 and 200.
  for (int p = 0; p < 16; ++p) {
    PermModelParam &r = unit->params[static_cast<size_t>(p)];
    r.arrivalTime = static_cast<float>(p - 8);
    r.model = static_cast<int16_t>(p % 4 == 0 ? 200 : 100);
    r.peak = static_cast<float>(p);
  }
  unit->limits.fill(pPixMaxMin());
  unit->setPixelValueLimits();
  ImageList *images = unit->CreateOutputMaps(0);
  // Images come in the order of the code list given to Unit, not in numerical order of the codes.
  nImage *arrival = images->getItem(0), *model = images->getItem(1), *peak = images->getItem(2);
  EXPECT_EQ(arrival->windowMax, arrival->imageMax);
  EXPECT_EQ(arrival->windowMin, -arrival->imageMax);
  EXPECT_EQ(arrival->windowWidth, 2 * arrival->imageMax);
  EXPECT_EQ(arrival->GetImageParameters()->windowCenter, 0);
  EXPECT_LT(arrival->imageMin, 0);
  EXPECT_EQ(model->windowMin, 0);
  EXPECT_EQ(model->windowMax, model->imageMax);
  EXPECT_EQ(model->imageMax, 10000); // 200 at 5000 / (200 - 100)
  EXPECT_EQ(model->windowLevel, model->imageMax / 2);
  EXPECT_EQ(model->defaultWindowWidth, model->imageMax);
  // Other maps: from 0 to their histogram limit.
  EXPECT_EQ(peak->windowMin, 0);
  EXPECT_GT(peak->windowMax, 0);
  EXPECT_LE(peak->windowMax, peak->imageMax);
}

TEST_F(DCEMapsTest, AFailedExchangeFitLeavesTheOtherErrorPixelsReadable) {
  FakeSeries series(1, 6, 2, 2);
  auto unit = Unit(series, {12});
  // The value 1e20 stands for a failed fit. Were it part of the range, the scale would be so
  // coarse that the other three errors would all round to 0.
  const float chi[4] = {0.5f, 1.0f, 1.0e20f, 2.0f};
  for (int p = 0; p < 4; ++p)
    unit->params[static_cast<size_t>(p)].chiSq = chi[p];
  unit->limits.fill(pPixMaxMin());
  unit->setPixelValueLimits();
  // The largest ordinary error sets the limit; the huge one is left out here and stored as pixel 0
  // below.
  EXPECT_FLOAT_EQ(unit->limits[12].maxValue, 2.0f);
  nImage *im = unit->CreateOutputMaps(0)->First();
  EXPECT_EQ(im->pixels[2], 0);
  for (int p : {0, 1, 3})
    EXPECT_NEAR(im->pixels[p] * im->pixelScale, chi[p], 1e-3) << p;
}

TEST_F(DCEMapsTest, AFailingPixelZeroesOnlyItsOwnRecord) {
  // The progress step is part of each pixel's guarded step: one pixel's step
  // raises, another's divides by zero.
  struct Faulty : RunProgress {
    int steps = 0;
    void setMax(int) override {}
    void setStep(int) override {}
    void setCancelVisible(bool) override {}
    void setStatText(const std::string &) override {}
    void setPos(int) override {}
    void Step() override {}
    // The faults are tied to the count of progress calls, not to pixel numbers. The second and
    // third calls fall on pixels 3 and 6 of the 12, so the expectations below depend on how often
    // the loop reports progress.
    void StepBy(int) override {
      ++steps;
      if (steps == 2)
        throw std::runtime_error("pixel fault");
      if (steps == 3) {
        // Volatile keeps the compiler from folding or dropping the division. In default IEEE
        // arithmetic it would quietly give infinity, so pixel 6 is reset only if the loop treats
        // the division as a failure.
        volatile float zero = 0;
        volatile float q = 1.0f / zero;
        (void)q;
      }
    }
    void Show() override {}
    bool getCanceled() const override { return false; }
  };
  RunFeedback::progressMaker() = [] { return std::make_unique<Faulty>(); };
  perm().fDoWashInMap = true;
  perm().fSIConvType = 2;
  FakeSeries series(1, 6, 4, 3);
  // All pixels get the same curve, 200 twice and then 250 up to 400, so a difference between
  // records can come only from the injected faults.
  series.fill([](int, int d, int) { return static_cast<short>(d < 2 ? 200 : 200 + 50 * (d - 1)); });
  auto unit = Unit(series, {9});
  for (int p = 0; p < 12; ++p) {
    SCOPED_TRACE(p);
    const PermModelParam &r = unit->params[static_cast<size_t>(p)];
    if (p == 3 || p == 6) {
      EXPECT_EQ(r.auc, 0.0f);
      EXPECT_EQ(r.washIn, 0.0f);
      // The whole record is reset, its index included, while the pixels after a failing one are
      // still processed.
      EXPECT_EQ(r.pixelIndex, 0);
      EXPECT_FALSE(r.excluded);
    } else {
      EXPECT_GT(r.auc, 0.0f);
      EXPECT_EQ(r.pixelIndex, p);
    }
  }
}

// Volumes of slices for the brain mask: the first dynamic of every group.
class SliceSeries : public FakeSeries {
public:
  // Collects one image per group, so that the active image array is a volume with one plane per
  // slice and not the full time series.
  SliceSeries(int slices, int w, int h) : FakeSeries(slices, 6, w, h) {
    for (int s = 0; s < slices; ++s)
      volume.Add(image(s, 0));
  }
  ImageList *getActiveImageArray() override { return &volume; }
  // Every dynamic of each pixel from one plane value.
  void planes(const std::vector<std::vector<short>> &values) {
    // The dynamic index is ignored, so the curves are flat in time. There must be one inner vector
    // per group, each with a value for every pixel of the plane.
    fill([&](int g, int, int p) { return values[static_cast<size_t>(g)][static_cast<size_t>(p)]; });
  }
  ImageList volume;
};

TEST_F(DCEMapsTest, TheBrainIsTheRegionAroundTheFirstVoxelAboveTheNoise) {
  // 5 x 4 slices; the centre voxel (2, 2) of slice 1 lies below the noise
  // level, so the fill starts at (3, 2). Its region reaches the right end of
  // row 1 but not the strip on the left border of rows 2 and 3, nor slice 0's
  // corner.
  const short B = 100, D = 0;
  // clang-format off
  std::vector<short> slice0 = {B, D, D, D, D,
                               D, D, D, D, D,
                               D, D, D, D, D,
                               D, D, D, D, D};
  std::vector<short> slice1 = {D, D, D, D, D,
                               D, D, D, B, B,
                               B, D, D, B, D,
                               B, D, D, B, B};
  // clang-format on
  SliceSeries series(2, 5, 4);
  series.planes({slice0, slice1});
  auto unit = Unit(series, {9});
  for (int j = 0; j < 40; ++j) {
    // Subtracting 20 gives the index within slice 1: 8 and 9 are the end of row 1, 13 is (3, 2),
    // and 18 and 19 are the end of row 3. Index 10, the strip's first voxel, follows 9 in memory
    // but lies on the opposite border, so a fill that stepped by flat index would leak into it.
    const bool inside =
        j >= 20 && (j - 20 == 8 || j - 20 == 9 || j - 20 == 13 || j - 20 == 18 || j - 20 == 19);
    EXPECT_EQ(unit->params[static_cast<size_t>(j)].excluded, !inside) << j;
  }
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(DCEMapsTest, WithoutASeedEveryPixelStaysOutAndEveryMapIsZero) {
  for (bool batchRun : {false, true}) {
    SCOPED_TRACE(batchRun);
    BatchRun(batchRun);
    batch().bNoiseSeedGrow = true;
    // Both message targets are emptied on each pass, so a text from the interactive pass cannot
    // satisfy or spoil the batch pass.
    batch().sExternalErrors.clear();
    sink.texts.clear();
    perm().fDoWashInMap = true;
    SliceSeries series(2, 4, 4); // all 0
    // With all voxels at 0 nothing exceeds a noise level of 40, so the search for a seed has to
    // fail. Set before the unit is built, because the mask is made during construction.
    perm().NoiseLevel = 40;
    auto unit = Unit(series, {6, 9});
    for (const PermModelParam &r : unit->params)
      EXPECT_TRUE(r.excluded);
    ImageList *maps = unit->CreateOutputMaps(1);
    for (int m = 0; m < 2; ++m)
      for (int p = 0; p < 16; ++p)
        EXPECT_EQ(maps->getItem(m)->pixels[p], 0);
    const std::string text = "Cannot find valid seed point in brain extractor";
    // A batch run must not show a message, so the text goes to the external error log on a line of
    // its own; an interactive run shows it exactly once.
    if (batchRun) {
      EXPECT_TRUE(sink.texts.empty());
      // Compares only the end of the log, so earlier entries do not matter. If the log is shorter
      // than the text, the unsigned offset wraps and substr throws, which fails the test too.
      EXPECT_EQ(batch().sExternalErrors.substr(batch().sExternalErrors.size() - text.size() - 1),
                "\n" + text);
    } else {
      ASSERT_EQ(sink.texts.size(), 1u);
      EXPECT_EQ(sink.texts[0], text);
    }
  }
}

// Both planes are equally bright, so the second one, indices 9 to 17, can be left out only because
// of the setting.
TEST_F(DCEMapsTest, WithoutAllSlicesOnlyTheFirstPlaneIsMasked) {
  perm().fDoAllSlices = false;
  SliceSeries series(2, 3, 3);
  series.planes({std::vector<short>(9, 100), std::vector<short>(9, 100)});
  auto unit = Unit(series, {9});
  for (int j = 0; j < 18; ++j)
    EXPECT_EQ(unit->params[static_cast<size_t>(j)].excluded, j >= 9) << j;
}

TEST_F(DCEMapsTest, OutliersAreCutAtThePercentile) {
  FakeSeries series(1, 6, 10, 10);
  auto unit = Unit(series, {0});
  // Set after construction, which is early enough because removeOutliers reads it when called.
  perm().fSpikeCutoff = 90.0f;
  for (bool toZero : {true, false}) {
    SCOPED_TRACE(toZero);
    perm().fSetOutliersToZero = toZero;
    // The records are filled anew on each pass, since removeOutliers changes them in place.
    for (int p = 0; p < 100; ++p) {
      PermModelParam &r = unit->params[static_cast<size_t>(p)];
      r.Ktrans = static_cast<float>(p + 1);
      r.washOut = -static_cast<float>(p + 1); // no positive value: left as it is
      r.peak = static_cast<float>(p + 1);     // not cut at all
    }
    unit->removeOutliers();
    int cut = 0;
    for (int p = 0; p < 100; ++p) {
      const PermModelParam &r = unit->params[static_cast<size_t>(p)];
      EXPECT_FLOAT_EQ(r.washOut, -static_cast<float>(p + 1));
      EXPECT_FLOAT_EQ(r.peak, static_cast<float>(p + 1));
      if (r.Ktrans != static_cast<float>(p + 1)) {
        ++cut;
        // For the values 1 to 100 the cut at 90 % is 91. The values 92 to 100 lie above it and
        // become 0 or 91; 91 itself stays, which makes 9 changes.
        EXPECT_FLOAT_EQ(r.Ktrans, toZero ? 0.0f : 91.0f) << p;
      }
    }
    EXPECT_EQ(cut, 9);
  }
}

// Covers the order of work in setPixelValueLimits: records are first put relative to the AIF, then
// negatives are clamped where the quantity allows none, and the limits describe the changed
// values.
TEST_F(DCEMapsTest, LimitsNormaliseToTheAIFAndClampNegatives) {
  FakeSeries series(1, 6, 2, 2);
  auto unit = Unit(series, {8});
  // The AIF record is filled by hand, so the expected results follow from simple numbers: its time
  // to peak is subtracted and its peak is a divisor.
  unit->normaliseToAIF = true;
  unit->aifParam = std::make_unique<PermModelParam>();
  unit->aifParam->ttp = 12;
  unit->aifParam->peak = 4;
  unit->aifParam->auc = 0; // no area: the AUC stays as it is
  const float ttp[4] = {0, 20, 30, 0}, peak[4] = {8, -3, 2, 0}, washOut[4] = {-1, 2, 0, 0};
  for (int p = 0; p < 4; ++p) {
    PermModelParam &r = unit->params[static_cast<size_t>(p)];
    r.ttp = ttp[p];
    r.peak = peak[p];
    r.washOut = washOut[p];
    r.auc = 5;
    r.Ktrans = -0.1f;
  }
  unit->limits.fill(pPixMaxMin());
  unit->setPixelValueLimits();
  // Times are shifted by 12, so 0 becomes -12 and 20 becomes 8, and negative results are kept.
  // Peaks are divided by 4, so 8 becomes 2, while -3 ends at 0 because peaks are clamped.
  const float ttpShifted[4] = {-12, 8, 18, -12}, peakAfter[4] = {2, 0, 0.5f, 0};
  for (int p = 0; p < 4; ++p) {
    const PermModelParam &r = unit->params[static_cast<size_t>(p)];
    EXPECT_FLOAT_EQ(r.ttp, ttpShifted[p]);
    EXPECT_FLOAT_EQ(r.peak, peakAfter[p]);
    EXPECT_FLOAT_EQ(r.auc, 5);
    EXPECT_FLOAT_EQ(r.Ktrans, 0);
  }
  // Wash-out and time to peak may be negative and keep their minimum, whereas the peak limit
  // starts at 0 after clamping.
  EXPECT_FLOAT_EQ(unit->limits[7].minValue, -1);
  EXPECT_FLOAT_EQ(unit->limits[8].minValue, -12);
  EXPECT_FLOAT_EQ(unit->limits[10].minValue, 0);
  // The starts of the range only widen it: values above 1000 keep the minimum 1000.
  EXPECT_FLOAT_EQ(unit->limits[9].minValue, 5);
  // Each Ktrans was -0.1 and is now 0, so the maximum is 0 as well.
  EXPECT_FLOAT_EQ(unit->limits[0].maxValue, 0);
}

} // namespace
