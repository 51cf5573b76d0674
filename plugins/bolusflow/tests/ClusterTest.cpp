// The AIF/VOF search by clustering and the k-means classifiers of the pixel
// records, with a fixed seed.

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/TAIFClusterUnit.h"
#include "plugins/bolusflow/TFeatureClusterUnit.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace bolusflow_test;

namespace {

// Brace lists in the tests fill these in declaration order, and Add copies them to slots 0 to 5 in
// the same order, so the two must change together.
struct Features {
  float peak, ttp, fm, area, rough, td;
};

// Slot 6 of the seven is not written here. The id travels in PixelX, which lets Ids tell which
// candidates a filter or search left in the list.
void Add(ClusterCandidates &list, int id, const Features &f) {
  auto c = std::make_unique<ClusterAIFattrib>(7);
  c->Features[0] = f.peak;
  c->Features[1] = f.ttp;
  c->Features[2] = f.fm;
  c->Features[3] = f.area;
  c->Features[4] = f.rough;
  c->Features[5] = f.td;
  c->PixelX = id;
  list.push_back(std::move(c));
}

// 200 tissue candidates (ids from 1000) with a little spread.
void AddTissue(ClusterCandidates &list) {
  // The moduli give a repeatable spread without random numbers: peak 10 to 11.8, ttp 8 to 10, area
  // 60 to 70, td 5 to 6.5. For example i = 13 gets peak 11.8, ttp 9.5 and area 62.
  for (int i = 0; i < 200; ++i)
    Add(list, 1000 + i,
        {10 + (i % 7) * 0.3f, 8 + (i % 5) * 0.5f, 9 + (i % 3) * 0.4f, 60.0f + (i % 11), 1.0f,
         5 + (i % 4) * 0.5f});
}

// The set is ordered, so *Ids(list).begin() is the smallest surviving id, whatever order the
// search left the list in.
std::set<int> Ids(const ClusterCandidates &list) {
  std::set<int> ids;
  for (const auto &c : list)
    ids.insert(c->PixelX);
  return ids;
}

class Clustering : public ::testing::Test {
protected:
  // Settings and seed source are shared by the whole process, so they are put back both before and
  // after each test. A test may then change them freely, even if it stops at a failed ASSERT.
  void SetUp() override {
    ResetSettings();
    BolusflowSeams::seedSource() = [] { return 20261227u; };
  }
  void TearDown() override {
    BolusflowSeams::seedSource() = nullptr;
    ResetSettings();
  }
};

} // namespace

// Of 100 candidates three quarters are 75, enough for a target of 5. For a target of 20 they are
// too few, and the list stays whole.
TEST_F(Clustering, RoughnessFilterKeepsThreeQuartersButAtLeastKTimesTarget) {
  struct Case {
    int target;
    size_t kept;
  } cases[] = {{5, 75}, {20, 100}};
  for (const Case &c : cases) {
    ClusterCandidates list;
    // Roughness falls as the id rises: id 0 has 99 and id 99 has 0. Dropping the roughest 25
    // removes ids 0 to 24, which makes 25 the smallest left.
    for (int i = 0; i < 100; ++i)
      Add(list, i, {1, 1, 1, 1, static_cast<float>(99 - i), 1});
    TAIFClusterUnit unit(&list, true, true);
    unit.setTargetCount(c.target);
    unit.eliminateSpikyPixels();
    EXPECT_EQ(list.size(), c.kept);
    EXPECT_TRUE(unit.isOk());
    if (c.kept == 75) {
      EXPECT_EQ(*Ids(list).begin(), 25); // the smoothest stay
    }
  }
  // Without the rough-curve exclusion nothing is filtered or counted.
  PerfusionAttrib::GetInstance()->exclSpikes = false;
  ClusterCandidates few;
  Add(few, 0, {1, 1, 1, 1, 1, 1});
  TAIFClusterUnit unit(&few, true, true);
  unit.eliminateSpikyPixels();
  EXPECT_EQ(few.size(), 1u);
  EXPECT_TRUE(unit.isOk());
}

// The roughness that the spike filter sorts by is taken relative to the
// curve's height: a curve ten times higher is as rough, and a tall clean
// arterial bolus is smoother than a low noisy tissue curve.
TEST_F(Clustering, RoughnessIsRelativeToTheCurvesHeight) {
  std::vector<double> artery, tissue;
  for (int t = 0; t < 60; ++t) {
    // Both curves are zero until their arrival. The artery's cubic term peaks at a = 3, so at t =
    // 16, with a height of about 40. The tissue curve peaks at b = 1, so at t = 17, with a height
    // of 8 before the ripple.
    const double a = t > 10 ? (t - 10) / 2.0 : 0, b = t > 12 ? (t - 12) / 5.0 : 0;
    artery.push_back(40 * std::pow(a, 3) * std::exp(-a) / 1.34);
    // The ripple takes the five values from -0.8 to 0.8, a tenth of the tissue peak, and repeats
    // every five samples.
    tissue.push_back(8 * b * std::exp(1 - b) + ((t * 7) % 5 - 2) * 0.4);
  }
  ClusterCandidates none;
  TAIFClusterUnit unit(&none, true, true);
  // Builds a new candidate on each call, so no samples carry over from the curve before. The scale
  // multiplies the ripple along with the bolus.
  auto roughness = [&unit](const std::vector<double> &curve, double scale) {
    ClusterAIFattrib c(7);
    for (double v : curve)
      c.Samples.push_back(std::make_unique<float>(static_cast<float>(scale * v)));
    return unit.getAIFRoughness(c);
  };
  for (const auto *curve : {&artery, &tissue}) {
    const float once = roughness(*curve, 1);
    // A roughness of zero would pass the scaling check below trivially, as both sides would be
    // zero.
    EXPECT_GT(once, 0.0f);
    EXPECT_NEAR(roughness(*curve, 10), once, 1e-4 * once);
  }
  EXPECT_LT(roughness(artery, 1), roughness(tissue, 1));
}

// A tenth of 100 is 10, which suffices for a target of 1. For a target of 4 the filter leaves the
// list whole and does not trim it part of the way.
TEST_F(Clustering, AreaFilterDropsNinetyPercentOnlyWhenEnoughStay) {
  struct Case {
    int target;
    size_t kept;
  } cases[] = {{4, 100}, {1, 10}};
  for (const Case &c : cases) {
    ClusterCandidates list;
    // The area equals the id, so the ten largest areas are ids 90 to 99.
    for (int i = 0; i < 100; ++i)
      Add(list, i, {1, 1, 1, static_cast<float>(i), 1, 1});
    TAIFClusterUnit unit(&list, true, true);
    unit.setTargetCount(c.target);
    unit.eliminateLowAUCPixels();
    EXPECT_EQ(list.size(), c.kept);
    if (c.kept == 10) {
      EXPECT_EQ(*Ids(list).begin(), 90);
    }
  }
}

TEST_F(Clustering, FindsTheArteriesAndTheVeinsAmongTissue) {
  // The k-means start depends on the seed, and the result must not: each seed has to give exactly
  // the same eight pixels.
  for (uint32_t seed : {1u, 77u, 20261227u}) {
    SCOPED_TRACE(seed);
    BolusflowSeams::seedSource() = [seed] { return seed; };
    ClusterCandidates arteries;
    AddTissue(arteries);
    for (int i = 0; i < 8; ++i)
      Add(arteries, i, {100, 4, 4, 300, 1, 2});
    TAIFClusterUnit aif(&arteries, true, true);
    aif.setTargetCount(8);
    aif.getAIF();
    EXPECT_EQ(Ids(arteries), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    ClusterCandidates veins;
    AddTissue(veins);
    for (int i = 0; i < 8; ++i)
      Add(veins, 100 + i, {60, 10, 14, 500, 1, 7});
    // The third argument is false for the vein search. The veins peak later and have a larger area
    // than the tissue, while the arteries above peak earlier and higher.
    TAIFClusterUnit vof(&veins, true, false);
    vof.setTargetCount(8);
    vof.getAIF();
    EXPECT_EQ(Ids(veins), (std::set<int>{100, 101, 102, 103, 104, 105, 106, 107}));
  }
}

// The two groups differ only in peak and td. At 1 second the arrival stage picks the early group
// in spite of its lower peak; at exactly 2 seconds it no longer runs, and the higher peak wins.
TEST_F(Clustering, ArrivalStageRunsBelowTwoSecondsOnly) {
  for (float dt : {1.0f, 2.0f}) {
    SCOPED_TRACE(dt);
    PerfusionAttrib::GetInstance()->fDelT = dt;
    ClusterCandidates list;
    AddTissue(list);
    for (int i = 0; i < 8; ++i) {
      Add(list, i, {50, 4, 4, 300, 1, 2});       // early
      Add(list, 100 + i, {90, 4, 4, 300, 1, 8}); // late, higher
    }
    TAIFClusterUnit unit(&list, true, true);
    unit.setTargetCount(8);
    unit.getAIF();
    // This has to be an ASSERT, because the next check dereferences begin(), which an empty set
    // does not allow.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(*Ids(list).begin(), dt < 2.0f ? 0 : 100);
  }
}

// With the four switches off, only index 0 remains, the slot that Add fills with the peak. The
// empty list will do, since the features are chosen from the settings.
TEST_F(Clustering, AllAIFSwitchesOffClusterOnPeakAlone) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.useTd = p.useTTP = p.useFMAUC = p.useSmax = false;
  ClusterCandidates list;
  TAIFClusterUnit unit(&list, true, true);
  unit.init_AIF_features();
  EXPECT_EQ(unit.getFeatures(), std::vector<int>{0});
  EXPECT_EQ(unit.getClusterCount(), 3);
}

TEST_F(Clustering, LoneVesselPixelsLoseTheirFlag) {
  // 6 x 5 records; (1, 5) and (2, 0) follow each other in memory only.
  std::vector<PerfModelParam> records(30);
  for (auto &r : records)
    r.excluded = 0;
  for (int i : {14, 15, 11, 12, 29}) {
    records[i].vessel = 1;
    records[i].flow = 5;
  }
  // The constructor does the whole job. With six records to a row, 14 and 15 are neighbours in row
  // 2, 11 ends row 1, 12 starts row 2 and 29 is the last corner, so only 14 and 15 keep the flag.
  TVesselClusterUnit unit(records.data(), 30, 6, 5, 7u);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(records[i].vessel, i == 14 || i == 15) << i;
}

TEST_F(Clustering, BrainSegmentationLeavesNoisyRecordsOut) {
  std::vector<PerfModelParam> records(31);
  for (size_t i = 0; i < 30; ++i) {
    PerfModelParam &r = records[i];
    r.excluded = 0;
    // Three groups of ten give the white, grey and high-flow classes. Even the lowest flow passes
    // the noise limit, as 3 x 1 is below 5.
    r.flow = i < 10 ? 5.0f : i < 20 ? 10.0f : 20.0f;
    r.baselineSD = 1;
    r.volume = 1;
  }
  // A reference into the vector, so the checks below see what the constructor wrote. Its flow
  // equals the middle group's, and only the noise keeps it out of grey matter.
  PerfModelParam &noisy = records[30];
  noisy.excluded = 0;
  noisy.flow = 10;
  noisy.baselineSD = 4; // 3 x 4 > 10
  noisy.volume = 1;
  TFeatureClusterUnit unit(records.data(), 31, 4, 11u);
  EXPECT_FALSE(noisy.whiteMatter || noisy.greyMatter || noisy.highFlowClass);
  EXPECT_TRUE(records[0].whiteMatter);
  EXPECT_TRUE(records[25].highFlowClass);
  EXPECT_TRUE(records[15].greyMatter);
  // The class is read from the flags alone; clusterIndex is back at 0 in each record, the noisy
  // one included.
  for (const auto &r : records)
    EXPECT_EQ(r.clusterIndex, 0);
}
