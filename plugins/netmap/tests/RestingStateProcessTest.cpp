// The seed correlation engine and the map windows: stored values against an
// independent Pearson sum, thresholds, the noise switch, seed courses of
// another length, and the windows and overlays the analysis makes of them.

#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#include "plugins/netmap/tests/NetmapTestSupport.h"
#include "regionkit/RoiStatistics.h"
#include "utilities/Clipboard.h"
#include "utilities/geometry/TPointList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace netmap_test;

namespace {

// Two-pass Pearson correlation in long double.
double Pearson(const std::vector<double> &x, const std::vector<double> &y) {
  // The longer course is cut to the shorter one, so a 150-entry seed is compared with the first
  // 150 entries of a 200-entry course.
  const size_t n = std::min(x.size(), y.size());
  long double mx = 0, my = 0;
  // The means need a pass of their own, because the sums below work on deviations from them.
  for (size_t i = 0; i < n; ++i)
    mx += x[i], my += y[i];
  mx /= n, my /= n;
  long double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  const long double root = std::sqrt(sxx * syy);
  // A constant course makes sxx or syy zero, and so the root too; the test returns 0 instead of
  // dividing 0 by 0.
  return root < 1e-20L ? 0.0 : static_cast<double>(sxy / root);
}

int Stored(double r) { return static_cast<int>(std::trunc(static_cast<float>(r * 32766.0))); }

// The order of calls matters here: Ready opens the analysis and makes the copy, SetSeed writes
// region means into that copy, ComputeIdealFromROI turns them into the engine's seed, and only
// then do ComputeOneSlice and ComputeAllSlices have something to correlate with.
class RestingStateProcessTest : public NetmapTest {
protected:
  // Opens the analysis on `spec`, prepares and preprocesses it (switches off).
  RestingStateDomain *Ready(const SeriesSpec &spec) {
    Settings(false, false, false);
    MakeSeries(*source, spec);
    RestingStateDomain *a = Open();
    a->PrepareDomains();
    a->PreProcess();
    return a;
  }
  // Stores `seed` as the region mean of the copy's images, volume by volume.
  void SetSeed(const std::vector<double> &seed, bool allImages = true) {
    // Only images in the active list get a region, so how the copy is browsed decides how long the
    // seed becomes. The vector needs an entry for each volume number found in that list, or the
    // lookup below runs past its end.
    ImageList *active = Preprocessed()->getActiveImageArray();
    for (int i = 0; i < active->Count(); ++i) {
      nImage *im = active->getItem(i);
      // With allImages false, images at odd positions are skipped and keep whatever region they
      // had, none on a fresh copy.
      if (!allImages && i % 2 == 1)
        continue;
      // A new region replaces an earlier one, so SetSeed can be called several times in one test.
      im->currentRoi = std::make_unique<RoiBufferItem>();
      // Volume numbers start at 1, hence the subtraction. The mean is held as a float, so a test
      // that expects the seed back exactly has to use values a float can represent.
      im->currentRoi->stats[regionkit::rsMean] =
          static_cast<float>(seed[static_cast<size_t>(im->dynamicNo - 1)]);
    }
  }
  // The seed course per image of the active list (slices first) from one per volume.
  std::vector<double> PixelCourse(int slice, int pixel) {
    // Reads one pixel through an image list the copy builds for a single slice. Callers count
    // slices from 1 and pixels from 0.
    std::vector<double> out;
    WinDomain *copy = Preprocessed();
    ImageList list;
    copy->generateImageArray(slice, copy->getDynScanCount(), copy->getSliceCount(), copy->getSeqDynScans(),
                             &list);
    for (int k = 0; k < list.Count(); ++k)
      out.push_back(list.getItem(k)->pixels[pixel]);
    return out;
  }
};

// The table sits behind a shared pointer, so copies of the returned function share one set of
// numbers and the same slice, volume and pixel give the same value each time.
std::function<int(int, int, int)> Random(unsigned seedValue) {
  auto table = std::make_shared<std::vector<int>>();
  std::mt19937 gen(seedValue);
  std::uniform_int_distribution<int> u(200, 1800);
  for (int i = 0; i < 32 * 32 * 4 * 120; ++i)
    table->push_back(u(gen));
  // Volumes are the outer step, then slices, then pixels: slice 2, volume 1, pixel 5 reads entry
  // (4 + 2) * 1024 + 5 = 6149. The factors 4 and 1024 tie the function to 4 slices of 32 x 32, and
  // the table ends after 120 volumes.
  return [table](int s, int d, int p) { return (*table)[static_cast<size_t>((d * 4 + s) * 1024 + p)]; };
}

TEST_F(RestingStateProcessTest, RandomSeriesAgainstAnIndependentSum) {
  SeriesSpec s;
  s.columns = s.rows = 32;
  s.slices = 4;
  s.dynamics = 120;
  s.value = Random(7);
  Ready(s);
  std::mt19937 gen(3);
  std::normal_distribution<double> nd(500.0, 40.0);
  std::vector<double> seed(120);
  // Each value is rounded to float beforehand, because the region mean is stored as a float; the
  // exact comparison with getSeed below depends on it.
  for (double &v : seed)
    v = static_cast<float>(nd(gen));
  SetSeed(seed);
  RestingStateProcess *engine = RestingStateProcess::GetInstance();
  // The copy is browsed by dynamic after preprocessing: one seed entry per volume.
  ASSERT_EQ(engine->ComputeIdealFromROI().size(), 120u);
  for (int d = 0; d < 120; ++d)
    EXPECT_EQ(engine->getSeed()[static_cast<size_t>(d)], seed[static_cast<size_t>(d)]);
  CorrelationMaps maps = engine->ComputeAllSlices(cotCorrelation);
  ASSERT_TRUE(maps.correlation);
  EXPECT_FALSE(maps.positive);
  EXPECT_FALSE(maps.negative);
  ASSERT_EQ(maps.correlation->Count(), 4);
  int checked = 0;
  for (int sl = 0; sl < 4; ++sl) {
    const nImage *map = maps.correlation->getItem(sl);
    EXPECT_EQ(map->pixelScale, 1.0f / 32766.0f);
    EXPECT_EQ(map->imageMin, -32766);
    EXPECT_EQ(map->imageMax, 32766);
    // The signed map spans -32766 to 32766, a width of 2 * 32766 = 65532 centred on 0.
    EXPECT_EQ(map->windowWidth, 65532);
    EXPECT_EQ(map->windowLevel, 0);
    EXPECT_EQ(*map->GetImageParameters()->seriesDescription, "Correlation Map");
    for (int p = 0; p < 1024; ++p) {
      // Map images are counted from 0 in the list, while PixelCourse takes slices from 1.
      const std::vector<double> y = PixelCourse(sl + 1, p);
      // One step of tolerance is needed because the value is truncated: two sums that differ in
      // the last digits can fall on either side of a whole number.
      EXPECT_NEAR(map->pixels[p], Stored(Pearson(seed, y)), 1) << sl << " " << p;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4096);
}

// A 3 x 1 x 2 x n series whose pixel courses the test chooses: pixel p of
// slice s in volume d is course[s][p][d].
SeriesSpec Courses(const std::vector<std::vector<std::vector<int>>> &course) {
  // Slices come from the outer size and volumes from the first course alone, so the other courses
  // must be at least that long and each slice needs three of them.
  SeriesSpec s;
  s.columns = 3;
  s.rows = 1;
  s.slices = static_cast<int>(course.size());
  s.dynamics = static_cast<int>(course[0][0].size());
  // The courses are captured by value, so the function stays usable after the caller's temporary
  // lists are gone.
  s.value = [course](int sl, int d, int p) {
    return course[static_cast<size_t>(sl)][static_cast<size_t>(p)][static_cast<size_t>(d)];
  };
  return s;
}

// The course 1000 - v mirrors a, so its correlation with a is exactly -1 whatever the mean, and
// the flat course has no variance and gives 0.
TEST_F(RestingStateProcessTest, SeedEqualToAPixelAndItsNegation) {
  const std::vector<int> a = {500, 520, 480, 530, 470, 510, 505, 490};
  std::vector<int> neg, flat(8, 600);
  for (int v : a)
    neg.push_back(1000 - v);
  // The second slice holds the same courses moved on by one pixel, so a mix-up of slices or pixels
  // would change the expected triples.
  Ready(Courses({{a, neg, flat}, {flat, a, neg}}));
  TRestingStateAttrib *settings = TRestingStateAttrib::GetInstance();
  settings->PosThreshold = 0.3;
  settings->NegThreshold = 0.3;
  std::vector<double> seed(a.begin(), a.end());
  SetSeed(seed);
  RestingStateProcess *engine = RestingStateProcess::GetInstance();
  engine->ComputeIdealFromROI();
  CorrelationMaps maps = engine->ComputeAllSlices(cotPositiveNegative);
  ASSERT_TRUE(maps.positive && maps.negative);
  EXPECT_FALSE(maps.correlation);
  ASSERT_EQ(maps.positive->Count(), 2);
  ASSERT_EQ(maps.negative->Count(), 2);
  auto values = [](ImageList *l, int s) {
    const nImage *im = l->getItem(s);
    return std::vector<int>{im->pixels[0], im->pixels[1], im->pixels[2]};
  };
  // Each map holds zero where the other one has its hit, and the negative map stores the size of
  // the correlation, 32766, without its sign.
  EXPECT_EQ(values(maps.positive.get(), 0), (std::vector<int>{32766, 0, 0}));
  EXPECT_EQ(values(maps.negative.get(), 0), (std::vector<int>{0, 32766, 0}));
  EXPECT_EQ(values(maps.positive.get(), 1), (std::vector<int>{0, 32766, 0}));
  EXPECT_EQ(values(maps.negative.get(), 1), (std::vector<int>{0, 0, 32766}));
  EXPECT_EQ(*maps.positive->First()->GetImageParameters()->seriesDescription, "Positive Correlation Map");
  EXPECT_EQ(*maps.negative->First()->GetImageParameters()->seriesDescription, "Negative Correlation Map");
  // The seed from the earlier ComputeIdealFromROI is still in the engine, so another kind of map
  // can be made without reading the region again.
  CorrelationMaps signedMap = engine->ComputeAllSlices(cotCorrelation);
  EXPECT_EQ(values(signedMap.correlation.get(), 0), (std::vector<int>{32766, -32766, 0}));
  // The map images are laid out like the series.
  const nImage *map = signedMap.correlation->First();
  EXPECT_EQ(map->width, 3);
  EXPECT_EQ(map->height, 1);
  EXPECT_EQ(map->sliceNo, 1);
  ASSERT_NE(map->infoLines, nullptr);
  EXPECT_EQ(map->infoLines->Count(), 0);
  // A constant seed correlates with nothing.
  SetSeed(std::vector<double>(8, 42.0));
  // Changing the region means is not enough; the engine has to read them again before the constant
  // seed takes effect.
  engine->ComputeIdealFromROI();
  CorrelationMaps none = engine->ComputeAllSlices(cotCorrelation);
  EXPECT_EQ(values(none.correlation.get(), 0), (std::vector<int>{0, 0, 0}));
}

TEST_F(RestingStateProcessTest, NoiseSwitchZeroesQuietPixels) {
  // The quiet course is (loud - 450) / 10, so it correlates perfectly with the seed as well. Only
  // the noise switch can turn its result into 0.
  const std::vector<int> loud = {500, 520, 480, 530, 470, 510}, quiet = {5, 7, 3, 8, 2, 6};
  Ready(Courses({{loud, quiet, loud}, {quiet, loud, quiet}}));
  WinDomain *copy = Preprocessed();
  // Level 100 lies above all of the quiet values (2 to 8) and below all of the loud ones (470 to
  // 530). Setting it alone must not hide anything, which the first pass of the loop shows.
  copy->setNoiseLevel(100);
  SetSeed(std::vector<double>(loud.begin(), loud.end()));
  RestingStateProcess *engine = RestingStateProcess::GetInstance();
  engine->ComputeIdealFromROI();
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    copy->setShowNoiseLevel(on);
    const std::vector<double> &r = engine->ComputeOneSlice(1);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[2], 1.0, 1e-12);
    if (on)
      EXPECT_EQ(r[1], 0.0);
    else
      EXPECT_NE(r[1], 0.0);
  }
}

TEST_F(RestingStateProcessTest, ThresholdsAtTheirEdges) {
  // Seed (1, -1, 0) against (1, 0, -1): r = 0.5 exactly; a seed (1 + e, -1, 0)
  // moves r just above it.
  const std::vector<int> y = {101, 100, 99}, anti = {99, 100, 101};
  // Against the seed (1, -1, 0) the course y gives 1 / sqrt(2 * 2) = 0.5 and its mirror gives
  // -0.5.
  Ready(Courses({{y, anti, {100, 100, 100}}, {anti, y, y}}));
  TRestingStateAttrib *settings = TRestingStateAttrib::GetInstance();
  settings->PosThreshold = 0.5;
  settings->NegThreshold = 0.0;
  RestingStateProcess *engine = RestingStateProcess::GetInstance();

  SetSeed({1.0, -1.0, 0.0});
  engine->ComputeIdealFromROI();
  CorrelationMaps at = engine->ComputeAllSlices(cotPositiveNegative);
  // The comparison is strict: a correlation equal to the threshold 0.5 is left out of the positive
  // map.
  EXPECT_EQ(at.positive->First()->pixels[0], 0);
  // n = 0: every negative correlation is stored positively.
  EXPECT_EQ(at.negative->First()->pixels[1], Stored(0.5));
  EXPECT_EQ(at.negative->First()->pixels[0], 0);
  const nImage *positive = at.positive->First();
  // The lower end is the threshold in stored units, 0.5 * 32766 = 16383. The width is 32766 -
  // 16383 = 16383, and half of it in whole numbers, 8191, is added for the level.
  EXPECT_EQ(positive->imageMin, 16383);
  EXPECT_EQ(positive->imageMax, 32766);
  EXPECT_EQ(positive->windowWidth, 16383);
  EXPECT_EQ(positive->defaultWindowWidth, 16383);
  EXPECT_EQ(positive->windowLevel, 16383 + 8191);
  EXPECT_EQ(positive->GetImageParameters()->windowCenter, 16383 + 8191);
  const nImage *negative = at.negative->First();
  // With a threshold of 0 the window covers 0 to 32766 and its level is the middle, 16383.
  EXPECT_EQ(negative->imageMin, 0);
  EXPECT_EQ(negative->windowWidth, 32766);
  EXPECT_EQ(negative->windowLevel, 16383);

  // r = 0.5001: 16386.28 is stored as 16386.
  const float e = 0.00042f;
  // Raising the first entry by e lifts r by about e / 4, from 0.5 to roughly 0.500105, just enough
  // to pass the threshold.
  SetSeed({1.0 + e, -1.0, 0.0});
  const std::vector<double> seed = engine->ComputeIdealFromROI();
  // The check uses the seed as the engine returned it, so the rounding to float is already part of
  // r.
  const double r = Pearson(seed, {101, 100, 99});
  ASSERT_GT(r, 0.50009);
  ASSERT_LT(r, 0.50012);
  CorrelationMaps above = engine->ComputeAllSlices(cotPositive);
  EXPECT_EQ(above.positive->First()->pixels[0], 16386);
  EXPECT_FALSE(above.negative);
  EXPECT_FALSE(above.correlation);
}

TEST_F(RestingStateProcessTest, SeedCoursesOfAnotherLength) {
  SeriesSpec s;
  s.columns = 2;
  s.rows = 1;
  s.slices = 2;
  s.dynamics = 200;
  // From volume 150 on the values jump by 5000. If the engine read any volume past the end of a
  // 150-entry seed, the correlation would be far off.
  s.value = [](int, int d, int p) {
    return 1000 + static_cast<int>(300 * std::sin(0.1 * d * (p + 1))) + (d > 149 ? 5000 : 0);
  };
  Ready(s);
  RestingStateProcess *engine = RestingStateProcess::GetInstance();
  // Both courses are read at full length before the active list is shortened further down.
  const std::vector<double> y0 = PixelCourse(1, 0), y1 = PixelCourse(1, 1);
  std::vector<double> seed(y0.begin(), y0.begin() + 150);
  // Images without a stored region contribute 0.
  SetSeed(std::vector<double>(200, 7.0), false);
  const std::vector<double> &partial = engine->ComputeIdealFromROI();
  ASSERT_EQ(partial.size(), 200u);
  EXPECT_EQ(partial[0], 7.0);
  EXPECT_EQ(partial[1], 0.0);

  // 150 seed values on 200 dynamics: the first 150 of each pixel.
  SetSeed([&] {
    // SetSeed looks up all 200 volumes, so the 150 values are padded with zeros. That padded
    // course no longer follows the pixel, whose last 50 values lie near 6000.
    std::vector<double> v(200, 0.0);
    std::copy(seed.begin(), seed.end(), v.begin());
    return v;
  }());
  engine->ComputeIdealFromROI();
  const std::vector<double> full = engine->getSeed();
  EXPECT_NE(Pearson(full, y0), 1.0);
  // An active list of 150 images gives a seed of 150 entries.
  ImageList *active = Preprocessed()->getActiveImageArray();
  // Images are dropped from the end, so volumes 1 to 150 stay, with the region means that were
  // just stored for them.
  while (active->Count() > 150)
    active->Delete(active->Count() - 1);
  ASSERT_EQ(engine->ComputeIdealFromROI().size(), 150u);
  // Exact equality holds because the pixel values are small whole numbers, which survive the trip
  // through float.
  EXPECT_EQ(engine->getSeed(), seed);
  const std::vector<double> &r = engine->ComputeOneSlice(1);
  // Pixel 0 supplied the seed, so its first 150 values must correlate perfectly although its
  // course still has 200.
  EXPECT_NEAR(r[0], 1.0, 1e-12);
  EXPECT_NEAR(r[1], Pearson(seed, std::vector<double>(y1.begin(), y1.begin() + 150)), 1e-12);
}

// ---- Map windows

class MapWindowsTest : public RestingStateProcessTest {
protected:
  // Each test gets a finished analysis with a seed, so it only has to call Process. The window
  // count is taken last, after the analysis has opened its own windows, so that Made returns just
  // those which Process adds.
  void SetUp() override {
    RestingStateProcessTest::SetUp();
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    const std::vector<int> a = {500, 520, 480, 530, 470, 510};
    std::vector<int> neg;
    for (int v : a)
      neg.push_back(1000 - v);
    SeriesSpec s = Courses({{a, neg, {600, 600, 600, 600, 600, 600}}, {neg, a, a}});
    Ready(s);
    source->setSeriesDescription("fMRI rest");
    TRestingStateAttrib::GetInstance()->PosThreshold = 0.3;
    TRestingStateAttrib::GetInstance()->NegThreshold = 0.2;
    SetSeed(std::vector<double>(a.begin(), a.end()));
    RestingStateProcess::GetInstance()->ComputeIdealFromROI();
    before = window.domains.size();
  }
  // The pointers are borrowed from the window list, which keeps ownership, and come in the order
  // the windows were opened.
  std::vector<WinDomain *> Made() {
    std::vector<WinDomain *> out;
    for (size_t i = before; i < window.domains.size(); ++i)
      out.push_back(window.domains[i].get());
    return out;
  }
  size_t before = 0;
};

TEST_F(MapWindowsTest, CorrelationMapWindow) {
  Analysis()->Process(ratCorrelationMap);
  const std::vector<WinDomain *> made = Made();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->getImageCount(), 2);
  EXPECT_EQ(made[0]->getActiveImageArray()->First()->pixels[0], 32766);
  EXPECT_EQ(made[0]->getActiveImageArray()->First()->pixels[1], -32766);
  EXPECT_EQ(made[0]->getSeriesDescription(), "fMRI rest Correlation map");
}

TEST_F(MapWindowsTest, PositiveAndNegativeOverlaysOnTheAnatomy) {
  Analysis()->Process(ratPositiveNegativeOverlay);
  const std::vector<WinDomain *> made = Made();
  // The signed map comes first, then the positive and the negative map, and the anatomy that
  // carries the overlays comes last.
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0]->getSeriesDescription(), "fMRI rest Correlation map");
  EXPECT_EQ(made[1]->getSeriesDescription(), "fMRI restPositive Correlation map");
  EXPECT_EQ(made[2]->getSeriesDescription(), "fMRI restNegative Correlation map");
  WinDomain *anatomy = made[3];
  EXPECT_EQ(anatomy->getSeriesDescription(), "fMRI rest");
  EXPECT_EQ(anatomy->getImageCount(), 2);
  OverlaySpecList *specs = anatomy->getOverlaySpecList();
  // Comparing with an empty list prints the text of any message that was shown, before the pointer
  // check below can end the test.
  EXPECT_EQ(messages.texts, std::vector<std::string>{});
  ASSERT_NE(specs, nullptr);
  ASSERT_EQ(specs->size(), 2u);
  EXPECT_EQ((*specs)[0]->paletteType, ptHot);
  EXPECT_EQ((*specs)[1]->paletteType, ptBlue);
  EXPECT_FALSE(anatomy->getOverlayPaletteVisible());
  const nImage *current = anatomy->getCurrentImage();
  ASSERT_TRUE(current->overlays);
  ASSERT_EQ(current->overlays->size(), 2u);
  // R(0.3 / s) = 9830 and R(1 / s) = 32766 with s = 1/32766; R(0.2 / s) = 6553.
  EXPECT_EQ((*current->overlays)[0]->windowMin, 9830);
  EXPECT_EQ((*current->overlays)[0]->windowMax, 32766);
  EXPECT_EQ((*current->overlays)[1]->windowMin, 6553);
  EXPECT_EQ((*current->overlays)[1]->windowMax, 32766);
}

TEST_F(MapWindowsTest, NegativeOverlayAloneTakesIndexZero) {
  Analysis()->Process(ratNegativeOverlay);
  const std::vector<WinDomain *> made = Made();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[1]->getSeriesDescription(), "fMRI restNegative Correlation map");
  // Without a positive map the negative overlay moves up to the first place, so its colours and
  // limits must not depend on a fixed index 1.
  OverlaySpecList *specs = made[2]->getOverlaySpecList();
  ASSERT_TRUE(specs && specs->size() == 1u);
  EXPECT_EQ((*specs)[0]->paletteType, ptBlue);
  EXPECT_EQ((*made[2]->getCurrentImage()->overlays)[0]->windowMin, 6553);
}

TEST_F(MapWindowsTest, NoneAndUnknownTypesDoNothing) {
  // The cast passes plain numbers to Process, which must open no window for any of the three.
  for (int type : {0, 5, -1})
    Analysis()->Process(static_cast<RestingStateAnalysisType>(type));
  EXPECT_TRUE(Made().empty());
}

TEST_F(MapWindowsTest, SeedRegionStaysOnTheCurrentSliceOfTheAnatomy) {
  WinDomain *copy = Preprocessed();
  Analysis()->CreateROI();
  auto *editorWindow = static_cast<RoiChildWindow *>(copy->getBaseWinIF());
  copy->activeRoiType = Rectangle;
  // The list holds heap points; they are freed by deleteItems after CreateRoi has returned.
  TPointList points;
  points.Add(new plat::TPoint(0, 0));
  points.Add(new plat::TPoint(200, 200));
  editorWindow->editor->CreateRoi(&points, ruAllImages);
  points.deleteItems();
  // The source is moved to its second slice before Process, so a region that simply landed on the
  // first image would fail the checks below.
  source->scrollAndUpdate(1, true);
  Analysis()->Process(ratPositiveOverlay);
  const std::vector<WinDomain *> made = Made();
  ASSERT_EQ(made.size(), 3u);
  WinDomain *anatomy = made[2];
  EXPECT_TRUE(anatomy->getRoiOn());
  EXPECT_EQ(anatomy->getCurrentIndex(), 1);
  // The region was drawn on all images of the copy, yet the anatomy keeps it on its current image
  // only.
  EXPECT_EQ(anatomy->roiUpdateScope, ruCurrentImage);
  ImageList *images = anatomy->getActiveImageArray();
  ASSERT_EQ(images->Count(), 2);
  EXPECT_EQ(images->getItem(0)->currentRoi, nullptr);
  EXPECT_NE(images->getItem(1)->currentRoi, nullptr);
  // The copy keeps its region.
  EXPECT_TRUE(copy->getRoiOn());
}

} // namespace
