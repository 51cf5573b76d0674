// The DCE input-function search on a slice with a few arterial and venous
// pixels among noisy tissue.

#include "plugins/ktransmap/TAIFClusterUnit.h"
#include "parameters/PermeabilityAttrib.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

// The searches run over time points 3 to 23, so both boluses, which start at 5 and 9, begin inside
// the range.
constexpr int kW = 12, kH = 12, kT = 24, kFirst = 3, kLast = kT - 1;

// Arterial: an early high narrow bolus; venous: later and broader with the
// same area; tissue: low and rough.
float Arterial(int t) {
  // The peak at t = 6 is 900 + 20 = 920.
  return t < 5 ? 0.0f : 900.0f * std::exp(-0.5f * ((t - 6.0f) / 1.2f) * ((t - 6.0f) / 1.2f)) + 20;
}
// The area of a Gaussian goes with height times width, so the height is 900 · 1.2 / 3 = 360 and
// 360 · 3 equals 900 · 1.2. The peak at t = 14 is therefore 380.
float Venous(int t) {
  return t < 9 ? 0.0f
               : 900.0f * 1.2f / 3.0f * std::exp(-0.5f * ((t - 14.0f) / 3.0f) * ((t - 14.0f) / 3.0f)) + 20;
}

// Builds one synthetic slice over time and runs the search on it. The units work on the fixture's
// candidate list, which the tests read afterwards.
class ClusterSlice : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    // A fixed seed gives each test the same tissue noise.
    dce_test::Noise noise(7);
    for (int t = 0; t < kT; ++t) {
      auto im = std::make_unique<nImage>(nullptr, "im");
      im->width = kW;
      im->height = kH;
      im->pixelCount = kW * kH;
      im->Allocate();
      for (int p = 0; p < kW * kH; ++p) {
        float v;
        // Row 0 holds all the vessel pixels, 0 to 5 arterial and 6 to 11 venous. Tissue flips
        // between about 205 and 115 from one time point to the next once the floor of 100 is
        // added.
        if (p < 6)
          v = Arterial(t);
        else if (p >= 6 && p < 12)
          v = Venous(t);
        else
          v = 60.0f + ((t + p) % 2 ? 45.0f : -45.0f) + static_cast<float>(noise.Normal() * 5);
        im->pixels[p] = static_cast<int16_t>(v + 100); // a positive floor keeps every pixel a candidate
      }
      images.Add(im.get());
      owned.push_back(std::move(im));
    }
    // The clock is a static hook, held still here so that nothing derived from the time varies
    // between runs. TearDown has to put the real one back for later tests.
    TAIFClusterUnit::Clock() = [] { return std::time_t(1234567); };
  }
  void TearDown() override {
    TAIFClusterUnit::Clock() = [] { return std::time(nullptr); };
    DCETest::TearDown();
  }
  // The pixel indices the search leaves.
  std::set<int> Search(bool arterial, TRect rect = {0, 0, kW, kH}, int target = 5) {
    list.clear();
    TAIFClusterUnit unit(&list, arterial);
    // This call gathers the candidates into the list; getAIF then cuts the list down to the target
    // number, so the order matters.
    unit.initiateParam(&images, &images, rect, 0, target, false, kFirst, kLast, 0);
    unit.getAIF();
    std::set<int> found;
    for (auto &a : list)
      found.insert(a->PixelY * kW + a->PixelX);
    return found;
  }

  // Owns the images that the list below points to. Being declared first, it is destroyed after
  // that list.
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList images;
  ClusterAIFList list;
};

TEST_F(ClusterSlice, FindsTheArterialAndTheVenousPixels) {
  const std::set<int> aif = Search(true);
  // The target is five of six equal vessel pixels, so the test accepts whichever one is left out.
  ASSERT_EQ(aif.size(), 5u);
  for (int p : aif)
    EXPECT_LT(p, 6) << p;
  const std::set<int> vof = Search(false);
  ASSERT_EQ(vof.size(), 5u);
  for (int p : vof)
    EXPECT_TRUE(p >= 6 && p < 12) << p;
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(ClusterSlice, TooFewCandidatesWarnAndStayUnclustered) {
  // 4 x 4 pixels: 16 < 5 clusters x 5 pixels.
  const std::set<int> found = Search(true, {0, 0, 4, 4});
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "Not enough pixels with possible AIF characteristics detected in region.\nAIF cannot be "
            "determied.\nTry expanding the AIF search region or reduce number of target AIF pixels.");
  // The right and bottom edges are exclusive, so the region is columns and rows 0 to 3, and the 16
  // candidates all stay in the list.
  EXPECT_EQ(found.size(), 16u);
}

TEST_F(ClusterSlice, FeatureSets) {
  struct Case {
    // The switches add features 5, 1, 2 and 0 in this order, and with none set feature 0 is used
    // alone. Three clusters per feature give 12, 3 and 6 for the rows.
    bool td, ttp, fm, smax;
    std::vector<int> features;
  } cases[] = {{true, true, true, true, {5, 1, 2, 0}},
               {false, false, false, false, {0}},
               {false, true, false, true, {1, 0}}};
  for (const Case &c : cases) {
    perm().useTd = c.td;
    perm().useTTP = c.ttp;
    perm().useFMAUC = c.fm;
    perm().useSmax = c.smax;
    TAIFClusterUnit unit(&list, true);
    unit.init_AIF_features();
    EXPECT_EQ(unit.featureList(), c.features);
    EXPECT_EQ(unit.clusterCount(), 3 * static_cast<int>(c.features.size()));
  }
  perm().useVOFTd = perm().useVOFTTP = perm().useVOFSmax = false;
  TAIFClusterUnit unit(&list, false);
  unit.init_VOF_features();
  EXPECT_EQ(unit.featureList(), std::vector<int>{0});
}

TEST_F(ClusterSlice, PeakOnlySearchStillFindsTheArteries) {
  // With the switches off, the peak alone must separate arteries at about 920 from veins at 380.
  perm().useTd = perm().useTTP = perm().useFMAUC = perm().useSmax = false;
  const std::set<int> aif = Search(true);
  ASSERT_EQ(aif.size(), 5u);
  for (int p : aif)
    EXPECT_LT(p, 6) << p;
}

TEST_F(ClusterSlice, NoSelectedCandidateEndsARunAtOnce) {
  perm().exclSpikes = false;
  TAIFClusterUnit unit(&list, true);
  unit.initiateParam(&images, &images, {0, 0, kW, kH}, 0, 5, false, kFirst, kLast, 0);
  unit.init_maxAUC_features();
  unit.Allocate();
  std::vector<uint8_t> none(list.size(), 0);
  // Starts at -1 so that the expected 0 proves the count was written.
  int count = -1;
  EXPECT_EQ(unit.getKMeansCluster(&count, none), 0.0f);
  EXPECT_EQ(count, 0);
}

TEST_F(ClusterSlice, CandidateRules) {
  // A value <= 0 after the third time point of the range rules a pixel out;
  // within the first three it does not.
  for (int t = kFirst; t <= kLast; ++t) {
    // Time point 4 is the second of the range, where -5 is tolerated; time point 8 is the sixth,
    // where 0 excludes the pixel.
    images.getItem(t)->pixels[20] = static_cast<int16_t>(t == kFirst + 1 ? -5 : 200);
    images.getItem(t)->pixels[21] = static_cast<int16_t>(t == kFirst + 5 ? 0 : 200);
  }
  // Spike exclusion is off so that a sudden drop in these curves is judged by its value alone.
  perm().exclSpikes = false;
  TAIFClusterUnit unit(&list, true);
  unit.initiateParam(&images, &images, {0, 0, kW, kH}, 0, 5, false, kFirst, kLast, 0);
  std::set<int> pixels;
  for (auto &a : list)
    pixels.insert(a->PixelY * kW + a->PixelX);
  EXPECT_TRUE(pixels.count(20));
  EXPECT_FALSE(pixels.count(21));
  // Arrival time 1 for every candidate with the arterial T0 box off.
  perm().useTd = false;
  list.clear();
  TAIFClusterUnit venous(&list, false);
  venous.initiateParam(&images, &images, {0, 0, kW, kH}, 0, 5, false, kFirst, kLast, 0);
  // Index 5 is the feature that useTd selects in the FeatureSets test.
  for (auto &a : list)
    EXPECT_EQ(a->Features[5], 1.0f);
}

} // namespace
