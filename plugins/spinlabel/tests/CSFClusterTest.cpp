// The CSF clustering on small volumes with a generator that draws chosen
// voxels: the brightest class is marked, isolated voxels are removed.

#include "plugins/spinlabel/CSFClusterUnit.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

constexpr int kW = 8;

// A generator answering, in turn, the draws that index the given voxels.
TCSFClusterUnit::Generator Drawing(std::deque<unsigned> voxels, unsigned n) {
  return [voxels, n]() mutable {
    const unsigned target = voxels.empty() ? 0 : voxels.front();
    if (!voxels.empty())
      voxels.pop_front();
    for (int r = 0; r <= 32767; ++r)
      if (static_cast<unsigned>(std::floor((n - 1) * (r / 32767.0) + 0.5)) == target)
        return r;
    return 0;
  };
}

class CSFClusterTest : public ASLTest {
protected:
  void TearDown() override {
    TCSFClusterUnit::setGenerator({});
    ASLTest::TearDown();
  }
  std::vector<float> values = std::vector<float>(kW * kW * 2, 0.0f);
  std::unique_ptr<bool[]> mask = std::make_unique<bool[]>(kW * kW * 2);
  ASLDomain domain{kW, 2, 1};
};

TEST_F(CSFClusterTest, TheBrightestOfThreeClassesIsMarked) {
  // Columns 0-2: 600, 3-5: 1000, 6-7: 3000, in both slices.
  for (int i = 0; i < kW * kW * 2; ++i) {
    const int x = i % kW;
    values[i] = x < 3 ? 600.0f : x < 6 ? 1000.0f : 3000.0f;
  }
  const unsigned n = kW * kW * 2;
  TCSFClusterUnit::setGenerator(Drawing({0, 3, 6}, n));
  TCSFClusterUnit unit(&domain, values.data(), mask.get(), 100.0f, 3);
  EXPECT_EQ(unit.getCSFCluster(), 2);
  EXPECT_EQ(unit.getCSFVoxelCount(), 2 * kW * 2);
  for (int i = 0; i < kW * kW * 2; ++i)
    EXPECT_EQ(mask[i], values[i] == 3000.0f) << i;
}

TEST_F(CSFClusterTest, IsolatedVoxelsAreRemoved) {
  std::fill(values.begin(), values.end(), 600.0f);
  // A 2 x 2 block stays; a lone voxel goes, and so do the last voxel of row
  // 5 and the first of row 6, which are not in-plane neighbours.
  for (int i : {kW + 1, kW + 2, 2 * kW + 1, 2 * kW + 2, 5 * kW + 5, 6 * kW - 1, 6 * kW, kW * kW + 4})
    values[i] = 3000.0f;
  TCSFClusterUnit::setGenerator(Drawing({0, kW + 1}, kW * kW * 2));
  TCSFClusterUnit unit(&domain, values.data(), mask.get(), 100.0f, 2);
  std::vector<int> marked;
  for (int i = 0; i < kW * kW * 2; ++i)
    if (mask[i])
      marked.push_back(i);
  EXPECT_EQ(marked, (std::vector<int>{kW + 1, kW + 2, 2 * kW + 1, 2 * kW + 2}));
}

TEST_F(CSFClusterTest, NothingAtTheThresholdLeavesTheMaskEmpty) {
  std::fill(values.begin(), values.end(), 600.0f);
  int draws = 0;
  TCSFClusterUnit::setGenerator([&] {
    ++draws;
    return 0;
  });
  mask[3] = true;
  TCSFClusterUnit unit(&domain, values.data(), mask.get(), 1000.0f, 3);
  EXPECT_EQ(draws, 3 * 10001);
  EXPECT_EQ(unit.getCSFVoxelCount(), 0);
  for (int i = 0; i < kW * kW * 2; ++i)
    EXPECT_FALSE(mask[i]);
}

} // namespace
