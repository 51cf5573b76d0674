/*
 * Checks how an image series is split into dynamics and echoes, and what is then computed from it:
 * the pixels under a cursor, region curves, lesion statistics and time axes. The usual path is to
 * build small synthetic series, link them to a session through HostPlugin, pass them to the
 * analyzer singleton with setInterface, sort them with setupSortedImageArray and then ask for a
 * result. Results are read back mainly from the session at host->mc, because the analyzer leaves
 * its lists, curves and statistics there. Expected numbers are either worked out by hand or
 * computed by NumPy, which exchanges raw files with the test under root.
 */
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace {

class DynamicAnalyzerTest : public MCTest {
protected:
  // A functional series of `volumes` volumes whose volume v has echo time te(v).
  void Bind(int volumes, const std::function<float(int)> &te, int slices = 3, bool structuralToo = false) {
    host.reset(); // the session leaves the domains it is linked to first
    // Without structuralToo the structural series has a single volume, so only the functional one
    // has dynamics to sort. The 8 x 8 and 6 x 5 matrices differ on purpose, so a mix-up of the two
    // sets shows up as a wrong size.
    structural = MakeSeries(
        8, 8, slices, structuralToo ? volumes : 1, [](int, int, int, int) { return 1; },
        [&](ImagePar &p, int, int v) { p.echoTime = te(v); });
    functional = MakeSeries(
        6, 5, slices, volumes, [](int c, int r, int s, int v) { return c + r + s + v; },
        [&](ImagePar &p, int, int v) { p.echoTime = te(v); });
    host = std::make_unique<HostPlugin>(structural.get(), functional.get());
    da = DynamicAnalyzer::getInstance();
    // The last argument chooses the set: true stores the series as the structural one, false as
    // the functional one. The later calls that take a bool use the same convention.
    da->setInterface(structural.get(), false, true);
    da->setInterface(functional.get(), false, false);
  }
  // Turns the outcome of the sorting into a string, so that a test can compare the exact refusal
  // text. An empty result means that the series was accepted. Only plat::Exception is caught;
  // another exception type would end the test.
  std::string SortError(bool structuralSet) {
    try {
      da->setupSortedImageArray(structuralSet);
    } catch (const plat::Exception &e) {
      return e.Message();
    }
    return {};
  }
  std::unique_ptr<WinDomain> structural, functional;
  // Members are destroyed in reverse order of declaration, so the session goes before the two
  // series it is linked to. Keep host below them.
  std::unique_ptr<HostPlugin> host;
  // Not owned here. The pointer is stale after DynamicAnalyzer::deleteInstance() until Bind or the
  // test fetches the instance again.
  DynamicAnalyzer *da = nullptr;
};

// No HostPlugin is made here, so the series is linked to no session and setInterface has to throw
// instead of storing it.
TEST_F(DynamicAnalyzerTest, SessionCookieIsRequired) {
  auto lone = MakeSeries(4, 4, 2, 1, [](int, int, int, int) { return 0; });
  try {
    DynamicAnalyzer::getInstance()->setInterface(lone.get(), false, true);
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "DynamicAnalyzer::setInterface():\tTMCDomain interface not found.");
  }
}

TEST_F(DynamicAnalyzerTest, TwoEchoesInBothOrders) {
  struct Case {
    bool sequential;
    int expectedIndex; // of dynamic 5, echo 1
  };
  // With alternating echoes, dynamic 5 at echo 1 is volume 5 * 2 + 1 = 11. With all 20 volumes of
  // the first echo stored first, it is volume 20 + 5 = 25.
  for (Case c : {Case{true, 11}, Case{false, 25}}) {
    // Both layouts hold 20 volumes of 10 ms and 20 of 30 ms; only their order differs, and
    // isSeqEchoes has to tell them apart.
    Bind(40, [&](int v) { return (c.sequential ? v % 2 == 0 : v < 20) ? 10.0f : 30.0f; });
    EXPECT_EQ(SortError(false), "");
    EXPECT_EQ(da->getDynScanCount(false), 20);
    EXPECT_EQ(da->getEchoCount(false), 2);
    EXPECT_EQ(host->mc->getDynScansCount(false), 20);
    EXPECT_EQ(host->mc->getTEcount(false), 2);
    EXPECT_EQ(host->mc->isSeqEchoes(false), c.sequential);
    EXPECT_EQ(host->mc->get4DScanList(false)->size(), 40u);
    // With exactly two echoes the sorting writes both echo times into the session's perfusion
    // settings, the shorter one first.
    EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fTE, 10.0f);
    EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fTE2, 30.0f);
    // The user's perfusion settings are not the session's.
    EXPECT_FLOAT_EQ(PerfusionAttrib::GetInstance()->fTE, 25.0f);
    EXPECT_FLOAT_EQ(PerfusionAttrib::GetInstance()->fTE2, 105.0f);
    // Volume v holds the slices of images v * 3 + s.
    EXPECT_EQ((*host->mc->get4DScanList(false))[7]->getItem(2), functional->getAllImageArray()->getItem(23));

    // The echo has to be chosen before the dynamic, because the index returned by updateDynScanIdx
    // depends on both.
    host->mc->setTEidx(1, false);
    EXPECT_EQ(da->updateDynScanIdx(5, false), c.expectedIndex) << c.sequential;
    EXPECT_EQ(host->mc->getImgVolList(false), (*host->mc->get4DScanList(false))[5]);

    // A new structural series: the session keeps no list of the freed volumes.
    da->setupSortedImageArray(true);
    // After cleanUp neither the session nor the analyzer may return a list, for either set. The
    // lists are raw pointers to volumes that are gone by then, so a null pointer is the only valid
    // answer.
    da->cleanUp();
    for (bool set : {false, true}) {
      EXPECT_EQ(host->mc->get4DScanList(set), nullptr) << set;
      EXPECT_EQ(host->mc->getImgVolList(set), nullptr) << set;
    }
    EXPECT_EQ(da->getVolumeList(false), nullptr);
    // Drops the singleton so that the second case is sorted by a new instance and inherits nothing
    // from the first.
    DynamicAnalyzer::deleteInstance();
  }
}

TEST_F(DynamicAnalyzerTest, EchoAndDynamicCountsThatDoNotFit) {
  // Three echo times over 40 volumes: 40 is not a multiple of 3, so no whole number of dynamics
  // fits and the sorting refuses the series.
  Bind(40, [](int v) { return 10.0f + 20.0f * (v % 3); });
  EXPECT_EQ(SortError(false), "Inconsistency between number of dynamic scans and number of echoes");
  DynamicAnalyzer::deleteInstance();

  // Four volumes with two echoes leave 4 / 2 = 2 dynamics. That is too few for the functional set
  // but is accepted for the structural one, which is why both series get four volumes here.
  Bind(
      4, [](int v) { return v % 2 ? 30.0f : 10.0f; }, 3, true);
  EXPECT_EQ(SortError(false), "Insufficient number of dynamic scans (2 ) detected");
  EXPECT_EQ(SortError(true), "");
  EXPECT_EQ(da->getDynScanCount(true), 2);
  DynamicAnalyzer::deleteInstance();

  // Three echoes leave the two perfusion echo times alone.
  VAIAttrib::Perfusion().fTE = 25.0f;
  VAIAttrib::Perfusion().fTE2 = 105.0f;
  // Nine volumes with echo times 10, 30 and 50 give three complete dynamics. The values 25 and 105
  // set just before must survive, since there is no pair of echo times to write.
  Bind(9, [](int v) { return 10.0f + 20.0f * (v % 3); });
  EXPECT_EQ(SortError(false), "");
  EXPECT_EQ(da->getEchoCount(false), 3);
  EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fTE, 25.0f);
  EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fTE2, 105.0f);
}

TEST_F(DynamicAnalyzerTest, ADataSetOfMixedImageSizesIsRefusedAndTheOtherSetKeepsItsOwnSize) {
  // The structural set (8 x 8) and the functional one (6 x 5) differ by design.
  Bind(4, [](int) { return 10.0f; });
  // Both sets are sorted successfully first. This proves that different sizes between the sets are
  // allowed, and it gives the functional set a valid list that the later failure must not replace.
  ASSERT_EQ(SortError(true), "");
  ASSERT_EQ(SortError(false), "");
  MCVolumeList *shown = host->mc->get4DScanList(false);
  // One functional image of another size: the extraction would index it
  // with the current image's pixels.
  nImage *odd = functional->getAllImageArray()->getItem(7);
  // Image 7 is volume 2, slice 1, so the odd size sits in the middle of the series and a look at
  // the first image alone would miss it. The pixel count and buffer are changed along with the
  // sides to keep the image itself consistent.
  odd->width = odd->height = 3;
  odd->pixelCount = 9;
  odd->Allocate();
  EXPECT_EQ(SortError(false), DynamicAnalyzer::kSizesDiffer);
  // A refused sorting leaves the earlier list in place, the same pointer in the session and in the
  // analyzer, so what is on display stays valid.
  EXPECT_EQ(host->mc->get4DScanList(false), shown);
  EXPECT_EQ(da->getVolumeList(false), shown);
  EXPECT_EQ(SortError(true), "");
  DynamicAnalyzer::deleteInstance();
}

TEST_F(DynamicAnalyzerTest, CursorSizesAndBorders) {
  Bind(3, [](int) { return 10.0f; });
  da->setupSortedImageArray(false);
  // Selects slice 1, which matches the third coordinate of the cursor positions below.
  da->updateSliceIdx(1, false, false);
  const int w = 6, h = 5, n = 30;
  struct Case {
    int size;
    double x, y;
    std::set<int> expected;
  };
  // The cursor's y counts from the bottom and pixel rows count from the top, so y = 2 in 5 rows is
  // row 5 - 1 - 2 = 2. The fraction is cut off: (3.6, 2.2) is column 3, and its pixel index is 3 +
  // 6 * 2 = 15.
  const int r = h - 1 - 2; // row of y = 2
  // Size 1 is a single pixel, size 3 a plus of five and size 6 a 3 x 3 block. Neighbours are kept
  // if their flat index lies in 0 to 29, with no test on the column. At the bottom left, index 24,
  // the row below would give 29, 30 and 31, of which 29 stays. At the top right, index 5, the row
  // above gives -2, -1 and 0, of which 0 stays.
  const Case cases[] = {
      {1, 3.6, 2.2, {3 + w * r}},
      {3, 3.6, 2.2, {3 + w * r, 4 + w * r, 2 + w * r, 3 + w * (r + 1), 3 + w * (r - 1)}},
      {6,
       3.6,
       2.2,
       {3 + w * r, 4 + w * r, 2 + w * r, 3 + w * (r + 1), 3 + w * (r - 1), 4 + w * (r + 1), 2 + w * (r + 1),
        4 + w * (r - 1), 2 + w * (r - 1)}},
      // Bottom-left pixel: the row below is outside; c - 1 wraps into the row above.
      {6,
       0.0,
       0.0,
       {w * (h - 1), w * (h - 1) + 1, w * (h - 1) - 1, w * (h - 2), w * (h - 2) + 1, w * (h - 2) - 1, n - 1}},
      // Top-right pixel: the row above is outside.
      {6, 5.0, 4.0, {5, 6, 4, 11, 12, 10, 0}},
  };
  for (const Case &c : cases) {
    host->mc->setRoiCursorSize(c.size);
    double pos[3] = {c.x, c.y, 1};
    da->extractCoordsAtCursor(pos, false);
    std::list<int> *pixels = host->mc->getRoiCoords(false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::set<int>(pixels->begin(), pixels->end()), c.expected) << c.size << " " << c.x;
    // The set hides repeated pixels, so the list length is compared as well: a pixel listed twice
    // would count double in a mean.
    EXPECT_EQ(pixels->size(), c.expected.size());
  }
}

TEST_F(DynamicAnalyzerTest, RegionCurveIsTheMeanPerDynamic) {
  const int V = 7, S = 4, W = 9, H = 6;
  // The fixed seed makes the series the same in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, 3000);
  std::vector<int16_t> stored(static_cast<size_t>(V * S * W * H));
  for (auto &v : stored)
    v = static_cast<int16_t>(pick(random));
  structural = MakeSeries(8, 8, S, 1, [](int, int, int, int) { return 0; });
  functional = MakeSeries(W, H, S, V, [&](int c, int r, int s, int v) {
    // The flat order is volume, slice, row, column. The raw file is written in this same order,
    // and the reference script gets V, S and W * H to find its way in it.
    return stored[static_cast<size_t>(((v * S + s) * H + r) * W + c)];
  });
  host = std::make_unique<HostPlugin>(structural.get(), functional.get());
  da = DynamicAnalyzer::getInstance();
  da->setInterface(functional.get(), false, false);
  da->setupSortedImageArray(false);
  da->updateSliceIdx(2, false, false);
  // Covers the first pixel, the last one (9 * 6 - 1 = 53) and a repeated 17. The same list goes to
  // the reference, so both sides must treat the repetition alike.
  std::list<int> pixels{0, 5, 17, 17, 30, 53};
  host->mc->setRoiCoords(&pixels, false);
  da->updateRoiIntensityValues(false);
  std::list<float> *curve = host->mc->getMCDynVoxelList(false);
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->size(), static_cast<size_t>(V));

  WriteRaw(root + "series.i16", stored);
  WriteRaw(root + "idx.i32", std::vector<int32_t>(pixels.begin(), pixels.end()));
  // The 2 before the output path is the slice and must match the index given to updateSliceIdx
  // above.
  ASSERT_TRUE(RunNumPy("roimean " + root + "series.i16 " + std::to_string(V) + " " + std::to_string(S) + " " +
                       std::to_string(W * H) + " " + root + "idx.i32 2 " + root + "mean.f64"));
  const auto expected = ReadRaw<double>(root + "mean.f64", V);
  int i = 0;
  for (float value : *curve)
    EXPECT_NEAR(value, expected[static_cast<size_t>(i++)], 1e-3);
}

TEST_F(DynamicAnalyzerTest, MultiEchoRegionCurveFitsEachPixel) {
  // 4 dynamics x TE 10, 30, 50, echoes after each other.
  const float te[3] = {10, 30, 50};
  const int W = 5, H = 4;
  // A decay with an amplitude of 800 + 97c + 31r + 50dyn and a rate of 25 + 3c + r per second,
  // with echo times in ms. Column 1, row 0, dynamic 0 at 10 ms gives 897 * exp(-0.28), rounded to
  // 678. The rounding is part of the input, so the reference is fitted to the same integers.
  auto signal = [&](int c, int r, int v) {
    const int echo = v % 3, dyn = v / 3;
    return static_cast<int>(
        std::lround((800 + 97 * c + 31 * r + 50 * dyn) * std::exp(-te[echo] * (25.0 + 3 * c + r) / 1000.0)));
  };
  structural = MakeSeries(8, 8, 2, 1, [](int, int, int, int) { return 0; });
  functional = MakeSeries(
      W, H, 2, 12, [&](int c, int r, int, int v) { return signal(c, r, v); },
      [&](ImagePar &p, int, int v) { p.echoTime = te[v % 3]; });
  host = std::make_unique<HostPlugin>(structural.get(), functional.get());
  da = DynamicAnalyzer::getInstance();
  da->setInterface(functional.get(), false, false);
  da->setupSortedImageArray(false);
  ASSERT_TRUE(host->mc->isSeqEchoes(false));
  da->updateSliceIdx(0, false, false);
  // In rows of 5 these are (column, row) = (1, 0), (2, 1) and (3, 3), each with its own amplitude
  // and decay rate.
  std::list<int> pixels{1, 7, 18};

  std::vector<double> values;
  // The echo runs fastest, then the pixel, then the dynamic, so each group of three values is one
  // fit. That makes 4 * 3 = 12 fits, returned as 24 numbers: slope and intercept in turn.
  for (int dyn = 0; dyn < 4; ++dyn)
    for (int p : pixels)
      for (int e = 0; e < 3; ++e)
        values.push_back(signal(p % W, p / W, dyn * 3 + e));
  WriteRaw(root + "v.f64", values);
  WriteRaw(root + "te.f64", std::vector<double>{10, 30, 50});
  ASSERT_TRUE(RunNumPy("logfit " + root + "v.f64 12 3 " + root + "te.f64 " + root + "fit.f64"));
  const auto fit = ReadRaw<double>(root + "fit.f64", 24);

  host->mc->setRoiCoords(&pixels, false);
  // The display type has to be set before the curve is updated, because it decides which fitted
  // quantity the curve holds.
  for (auto mode : {TMCDomainInterface::meR2Star, TMCDomainInterface::meS0}) {
    host->mc->setMEDisplayType(mode);
    da->updateRoiIntensityValues(false);
    std::list<float> *curve = host->mc->getMCDynVoxelList(false);
    ASSERT_EQ(curve->size(), 4u);
    auto it = curve->begin();
    for (int dyn = 0; dyn < 4; ++dyn, ++it) {
      double expected = 0;
      for (int k = 0; k < 3; ++k) {
        const double slope = fit[static_cast<size_t>((dyn * 3 + k) * 2)];
        const double intercept = fit[static_cast<size_t>((dyn * 3 + k) * 2 + 1)];
        // Each pixel is fitted on its own and the results are averaged afterwards; fitting the
        // mean signal would give other numbers. The slope is per ms, so -1000 turns it into a rate
        // per second, and the amplitude is the exponential of the intercept.
        expected += (mode == TMCDomainInterface::meR2Star ? -1000.0 * slope : std::exp(intercept)) / 3.0;
      }
      EXPECT_NEAR(*it, expected, mode == TMCDomainInterface::meR2Star ? 1e-3 : 1e-3 * expected)
          << mode << dyn;
    }
  }
}

TEST_F(DynamicAnalyzerTest, LesionMaskOverZerosGivesZeroCurveAndStatistics) {
  const int W = 6, H = 5, S = 3;
  // The signal depends on the column but not on the row or slice, so the result does not depend on
  // whether mask rows count from the top or the bottom.
  structural = MakeSeries(W, H, S, 4, [](int c, int, int, int v) { return c < 3 ? 0 : 100 + v; });
  functional = MakeSeries(W, H, S, 4, [](int, int, int, int) { return 0; });
  host = std::make_unique<HostPlugin>(structural.get(), functional.get());
  da = DynamicAnalyzer::getInstance();
  da->setInterface(structural.get(), false, true);
  da->setupSortedImageArray(true);
  std::vector<unsigned char> mask(static_cast<size_t>(W * H * S), 0);
  for (int z = 0; z < S; ++z)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < 3; ++x)
        mask[static_cast<size_t>(x + W * (y + H * z))] = 1;
  host->mc->updateLesionMask(mask.data());
  // All 45 masked voxels are zero. The curve must still have one entry per volume, with the value
  // 0 instead of the result of a division by no voxels.
  da->updateRoiIntensityValuesFromLesionMask(true);
  std::list<float> *curve = host->mc->getMCDynVoxelList(true);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(*curve, (std::list<float>{0, 0, 0, 0}));

  // A voxel outside the zeros is averaged in.
  mask[5] = 1;
  // The mask now holds 45 zeros and one voxel with 100 + v. The expected curve is exactly 100 to
  // 103, so the zeros are left out of the mean; counting them would divide by 46.
  host->mc->updateLesionMask(mask.data());
  da->updateRoiIntensityValuesFromLesionMask(true);
  EXPECT_EQ(*host->mc->getMCDynVoxelList(true), (std::list<float>{100, 101, 102, 103}));

  // The all-zero functional series now serves as the parameter map. No value is left for the
  // statistics, and each field has to read 0.
  host->mc->addParDomain(functional.get());
  da->updateLesionStats();
  ROIstruct *s = host->mc->getLesionStats();
  EXPECT_EQ(s->count, 0);
  EXPECT_FLOAT_EQ(s->mean, 0);
  EXPECT_FLOAT_EQ(s->max, 0);
  EXPECT_FLOAT_EQ(s->min, 0);
  EXPECT_FLOAT_EQ(s->volume, 0);
}

class LesionStatsTest : public DynamicAnalyzerTest {
protected:
  // Builds a one-image map from stored integers, scales it and returns the session's statistics
  // for it. No mask is set, so the whole image counts apart from its zeros. The voxel sizes vx, vy
  // and vz matter only for the volume.
  ROIstruct *StatsOf(int W, int H, const std::function<int(int)> &stored, float scale, float vx = 1,
                     float vy = 1, float vz = 1) {
    // The session writes to its domains as it goes, so it goes first.
    host.reset();
    structural = MakeSeries(4, 4, 1, 1, [](int, int, int, int) { return 0; });
    map = MakeSeries(
        W, H, 1, 1, [&](int c, int r, int, int) { return stored(c + W * r); }, {}, vx, vy, vz);
    // The scale has to be in place before updateLesionStats, because the statistics are in scaled
    // units: a stored 9 at a scale of 0.5 counts as 4.5.
    map->getAllImageArray()->First()->pixelScale = scale;
    host = std::make_unique<HostPlugin>(structural.get(), nullptr);
    da = DynamicAnalyzer::getInstance();
    da->setInterface(structural.get(), false, true);
    host->mc->addParDomain(map.get());
    AspectRecorder aspects(host->session.get(), false);
    da->updateLesionStats();
    // Each update must announce aspect 49 exactly once.
    EXPECT_EQ(aspects.count(49), 1);
    return host->mc->getLesionStats();
  }
  // The map is a member of this class and is therefore destroyed before the host in the base
  // class. The session is still linked to the map, so it has to be released here first.
  ~LesionStatsTest() override { host.reset(); }
  std::unique_ptr<WinDomain> map;
};

TEST_F(LesionStatsTest, GammaSampleAgainstNumPy) {
  std::mt19937 random(11);
  std::gamma_distribution<double> gamma(2.0, 1.0);
  std::vector<int> stored(10000);
  for (int &v : stored)
    v = std::clamp(static_cast<int>(std::lround(gamma(random) * 1000.0)), 1, 32767);
  ROIstruct *s = StatsOf(
      100, 100, [&](int i) { return stored[static_cast<size_t>(i)]; }, 0.001f, 2, 2, 3);
  std::vector<double> values;
  for (int v : stored)
    values.push_back(static_cast<float>(v) * 0.001f);
  WriteRaw(root + "x.f64", values);
  ASSERT_TRUE(RunNumPy("stats " + root + "x.f64 " + root + "s.f64"));
  const auto ref = ReadRaw<double>(root + "s.f64", 5);
  EXPECT_NEAR(s->mean, ref[0], 2e-5 * ref[0]);
  EXPECT_NEAR(s->sd, ref[1], 2e-5 * ref[1]);
  EXPECT_EQ(s->median, static_cast<float>(ref[2]));
  EXPECT_NEAR(s->skewness, ref[3], 0.005);
  EXPECT_NEAR(s->kurtosis, ref[4], 0.005);
  EXPECT_EQ(s->count, 10000);
  // The voxels are 2 x 2 x 3 = 12, so 10000 of them divided by 1000 give 120.
  EXPECT_FLOAT_EQ(da->getLesionStatsRecord()->volume, 10000 * 12 / 1000.0f);
  EXPECT_FLOAT_EQ(s->volume, 0.0f); // a full record does not carry the volume
  EXPECT_EQ(host->mc->getRoiPxls()->size(), 10000u);
}

TEST_F(LesionStatsTest, SmallSamples) {
  // Around the mean of 4 the squares sum to 50, so sd is the root of 50 / 4. Skewness: the cubes
  // sum to 180, times 5 / (4 * 3) gives 75, divided by 10^1.5 gives 2.3717. Kurtosis: the fourth
  // powers sum to 1394, times 30 / 24 gives 1742.5, divided by 10^2 and less 8 gives 9.425. The 10
  // in both is 50 / 5.
  const int five[5] = {1, 2, 3, 4, 10};
  ROIstruct *s = StatsOf(
      5, 1, [&](int i) { return five[i]; }, 1.0f, 2, 2, 3);
  EXPECT_FLOAT_EQ(s->mean, 4.0f);
  EXPECT_NEAR(s->sd, 3.5355, 1e-4);
  EXPECT_NEAR(s->skewness, 2.3717, 1e-4);
  EXPECT_NEAR(s->kurtosis, 9.425, 1e-3);
  EXPECT_FLOAT_EQ(s->median, 3.0f);
  EXPECT_FLOAT_EQ(s->max, 10.0f);
  EXPECT_FLOAT_EQ(s->min, 1.0f);
  EXPECT_FLOAT_EQ(s->area, 0.0f);
  EXPECT_FLOAT_EQ(da->getLesionStatsRecord()->volume, 5 * 12 / 1000.0f);
  DynamicAnalyzer::deleteInstance();

  // One voxel among zeros, which are left out.
  s = StatsOf(
      4, 3, [](int i) { return i == 7 ? 9 : 0; }, 0.5f);
  // With a single value the divisors n - 1, n - 2 and n - 3 are zero or negative, so the spread
  // and the shape figures have to come out as 0.
  EXPECT_EQ(s->count, 1);
  EXPECT_FLOAT_EQ(s->mean, 4.5f);
  EXPECT_FLOAT_EQ(s->sd, 0.0f);
  EXPECT_FLOAT_EQ(s->skewness, 0.0f);
  EXPECT_FLOAT_EQ(s->kurtosis, 0.0f);
  EXPECT_FLOAT_EQ(da->getLesionStatsRecord()->volume, 0.001f);
}

class TimeAxisTest : public DynamicAnalyzerTest {
protected:
  // A structural DICOM series of 5 dynamics with the given trigger times (ms).
  std::vector<float> Axis(const std::vector<float> &trigger, int ident, float tr = 0) {
    // Chooses the source of the time axis: with 3 the tests expect it to follow the trigger times,
    // with 2 the repetition time. It is a global setting, so each call sets it anew.
    GeneralSettings::GetInstance()->tempResIdent = ident;
    host.reset();
    structural = MakeSeries(
        4, 4, 2, static_cast<int>(trigger.size()), [](int, int, int, int) { return 1; },
        [&](ImagePar &p, int, int v) {
          p.triggerTime = trigger[static_cast<size_t>(v)];
          p.repetitionTime = tr;
          p.echoTime = 20;
        });
    host = std::make_unique<HostPlugin>(structural.get(), nullptr);
    da = DynamicAnalyzer::getInstance();
    da->setInterface(structural.get(), false, true);
    da->setupSortedImageArray(true);
    da->updateSliceIdx(0, true, false);
    da->updateTempRes(true);
    std::vector<float> axis;
    // Without an axis the session returns null and the result stays empty, which then fails the
    // comparison in the test. The list holds pointers, so the values are copied out.
    if (TFloatPtrList *data = host->mc->getTempXaxisData(true))
      for (const auto &t : *data)
        axis.push_back(*t);
    return axis;
  }
};

TEST_F(TimeAxisTest, MeasuredAxis) {
  // Trigger times in ms become seconds, and uneven steps (2.5, 2.6, 2.5, 2.4) are kept as
  // measured.
  EXPECT_EQ(Axis({0, 2500, 5100, 7600, 10000}, 3), (std::vector<float>{0, 2.5f, 5.1f, 7.6f, 10.0f}));
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_FLOAT_EQ(PermeabilityAttrib::GetInstance()->fDelT, 2.0f); // not written
}

TEST_F(TimeAxisTest, EqualFirstTimesUseTheDefault) {
  // The first two times are equal, so the first step is 0. The whole axis then falls back to steps
  // of 2 s, including the later times that were measured properly, and the user is told once.
  EXPECT_EQ(Axis({0, 0, 5000, 7000, 9000}, 3), (std::vector<float>{0, 2, 4, 6, 8}));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "Unable to extract temporal resolution for image series.\nDefault value 2.00 s used.\n"
            "Temp. res dicom identifier can be changed in <Parameters> Parameters");
  EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fDelT, 2.0f);
}

TEST_F(TimeAxisTest, EqualLaterTimesGiveAUniformAxis) {
  // Here the first step is valid and a later one is 0. The axis becomes uniform with steps of 3 s,
  // another message appears, and the perfusion setting reads 1.5 instead of the step of the axis.
  EXPECT_EQ(Axis({0, 3000, 3000, 9000, 12000}, 3), (std::vector<float>{0, 3, 6, 9, 12}));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Unable to extract temporal resolution.\nDefault value used.\nTemporal resolution "
                           "can be set in <Parameters> Parameters");
  EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fDelT, 1.5f);
}

TEST_F(TimeAxisTest, RepetitionTimeIsWrittenBack) {
  // The equal trigger times must not matter with this identifier: 1800 ms gives steps of 1.8 s and
  // no message. The vectors are compared exactly, and 1.8f * 3 differs from 5.4f in the last bit,
  // hence the product.
  EXPECT_EQ(Axis({0, 0, 0, 0, 0}, 2, 1800), (std::vector<float>{0, 1.8f, 3.6f, 1.8f * 3, 7.2f}));
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_FLOAT_EQ(VAIAttrib::Perfusion().fDelT, 1.8f);
  EXPECT_FLOAT_EQ(PermeabilityAttrib::GetInstance()->fDelT, 1.8f);
}

} // namespace
