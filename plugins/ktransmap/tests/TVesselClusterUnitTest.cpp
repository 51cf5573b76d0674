// The vessel segmentation of the DCE analysis on hand-made records.

#include "plugins/ktransmap/TVesselClusterUnit.h"

#include "parameters/PerfusionAttrib.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The random seed and the cluster count are shared by the whole process, so each test saves them
// on entry and puts them back at its end.
class VesselTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Setting a seed returns the previous one, which may be empty when none was fixed.
    savedSeed = TVesselClusterUnit::setSeed(12345u);
    savedCount = PerfusionAttrib::GetInstance()->fMaskClusterCount;
  }
  void TearDown() override {
    TVesselClusterUnit::setSeed(savedSeed);
    PerfusionAttrib::GetInstance()->fMaskClusterCount = savedCount;
  }
  // Makes a flagged record from the three values that tell vessel from tissue; the area is the
  // same for each pixel and cannot separate them.
  static void Enhancing(PermModelParam &r, float peak, float ttp, float moment) {
    r.vesselCandidate = true;
    r.auc = 10;
    r.peak = peak;
    r.ttp = ttp;
    r.normFirstMoment = moment;
  }

  std::optional<unsigned> savedSeed;
  int savedCount = 0;
};

TEST_F(VesselTest, AnEarlyBrightBlockAmongTissueIsFlaggedExactly) {
  // 30 x 30: a 5 x 5 block (25 pixels, 2.8 %) of early high peaks among tissue.
  constexpr int W = 30, H = 30;
  // Columns 10 to 14 and rows 12 to 16.
  auto inBlock = [](int i) {
    const int x = i % W, y = i / W;
    return x >= 10 && x < 15 && y >= 12 && y < 17;
  };
  // Seeds whose draws include a block pixel (noise-free tissue seeds alone
  // are all equidistant and never split).
  for (unsigned seed : {4u, 12u}) {
    SCOPED_TRACE(seed);
    TVesselClusterUnit::setSeed(seed);
    std::vector<PermModelParam> records(W * H);
    for (int i = 0; i < W * H; ++i) {
      if (inBlock(i))
        Enhancing(records[static_cast<size_t>(i)], 10.0f, 8.0f, 12.0f);
      else
        Enhancing(records[static_cast<size_t>(i)], 1.0f, 60.0f, 45.0f);
    }
    // The constructor does the whole segmentation and changes the flags in the caller's records,
    // which are fresh for each seed for that reason.
    TVesselClusterUnit unit(records.data(), W * H, W, H);
    // Descriptor 7 is the peak. The 98th percentile of 900 values is about the 882nd, and the 25
    // block pixels take places 876 to 900, so the limit is the block's own 10 and clamping leaves
    // its peaks alone.
    EXPECT_FLOAT_EQ(unit.getOutlierLimit(7), 10.0f);
    EXPECT_EQ(unit.getKeptCount(), 25);
    for (int i = 0; i < W * H; ++i)
      EXPECT_EQ(records[static_cast<size_t>(i)].vesselCandidate, inBlock(i)) << i;
  }
}

TEST_F(VesselTest, IsolatedVesselPixelsLoseTheirFlagWithinTheirSlice) {
  // Two slices of 4 x 3, nothing flagged: the clustering marks nothing.
  std::vector<PermModelParam> records(24);
  // The unit keeps pointing at the records, so the cases below can set flags by hand and run the
  // clean-up step again.
  TVesselClusterUnit unit(records.data(), 24, 4, 3);
  for (const PermModelParam &r : records)
    EXPECT_FALSE(r.vesselCandidate);
  struct Case {
    const char *name;
    // Index is x + 4y + 12 · slice, and any of the eight neighbours in the slice saves a pixel.
    // Pixels 0 and 5 touch at a corner. Pixels 3 and 4 are consecutive but lie at (3, 0) and (0,
    // 1), and 9 and 13 are in different slices.
    std::vector<int> flagged, kept;
  } cases[] = {
      {"alone", {5}, {}},
      {"two side by side", {5, 6}, {5, 6}},
      {"diagonal", {0, 5}, {0, 5}},
      {"a row's end and the next row's start", {3, 4}, {}},
      {"a slice's last row and the next slice's first row", {9, 13}, {}},
      {"three in a row", {8, 9, 10}, {8, 9, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (PermModelParam &r : records)
      r.vesselCandidate = false;
    for (int i : c.flagged)
      records[static_cast<size_t>(i)].vesselCandidate = true;
    unit.removeSinglePixels();
    std::vector<int> kept;
    for (int i = 0; i < 24; ++i)
      if (records[static_cast<size_t>(i)].vesselCandidate)
        kept.push_back(i);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(VesselTest, PeaksAreClampedAtTheirPercentile) {
  // 100 flagged pixels with peaks 1 ... 100: the 98th value is the limit.
  std::vector<PermModelParam> records(100);
  for (int i = 0; i < 100; ++i)
    Enhancing(records[static_cast<size_t>(i)], static_cast<float>(i + 1), 10.0f, 5.0f);
  // The extreme value keeps place 100 in sorted order, so the limit stays 98 however large it is.
  records[99].peak = 1.0e6f;
  TVesselClusterUnit unit(records.data(), 100, 10, 10);
  EXPECT_FLOAT_EQ(unit.getOutlierLimit(7), 98.0f);
  // Unflagged pixels count as zeros: 98 of 100 unflagged leave every limit at 0.
  std::vector<PermModelParam> sparse(100);
  // Sorted, these two take places 99 and 100, and the 98th value is still a zero.
  Enhancing(sparse[10], 5.0f, 10.0f, 5.0f);
  Enhancing(sparse[11], 6.0f, 10.0f, 5.0f);
  TVesselClusterUnit few(sparse.data(), 100, 10, 10);
  for (int d = 0; d < TVesselClusterUnit::kDescriptorCount; ++d)
    EXPECT_EQ(few.getOutlierLimit(d), 0.0f) << d;
}

TEST_F(VesselTest, TheClusterCountFollowsThePerfusionSettings) {
  std::vector<PermModelParam> records(64);
  // The periods 7, 5 and 3 repeat together after 105 pixels, so the 64 records are all different
  // and can fill even eight clusters.
  for (int i = 0; i < 64; ++i)
    Enhancing(records[static_cast<size_t>(i)], static_cast<float>(1 + i % 7), static_cast<float>(10 + i % 5),
              static_cast<float>(3 + i % 3));
  for (int count : {2, 3, 5, 8}) {
    SCOPED_TRACE(count);
    PerfusionAttrib::GetInstance()->fMaskClusterCount = count;
    // Each count works on a copy, because the unit writes flags and cluster indices into its
    // records.
    std::vector<PermModelParam> copy = records;
    TVesselClusterUnit unit(copy.data(), 64, 8, 8);
    EXPECT_EQ(unit.getClusterCount(), count);
    for (const PermModelParam &r : copy)
      EXPECT_LT(r.clusterIndex, count);
  }
}

TEST_F(VesselTest, NoPixelsMarkNothing) {
  // Width times height is 0 here, so the constructor must neither read a record nor divide by the
  // slice size.
  TVesselClusterUnit none(nullptr, 0, 0, 0);
  EXPECT_EQ(none.getKeptCount(), 0);
}

} // namespace
