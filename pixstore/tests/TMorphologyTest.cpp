/*
 * Checks how voxel masks are grown, shrunk, cleaned of outliers and combined, on small grids whose
 * results can be worked out by hand. Index turns coordinates into a mask position; Block builds
 * solid cubes, while Set and Count reduce a mask to something that can be compared. The operations
 * change the mask in place, so later expectations in a test build on the calls before them.
 * Neighbours are plain offsets into the linear array, which explains the results near row edges
 * and at index 0.
 */
#include "pixstore/TMorphology.h"

#include "pixstore/TPixelVol.h"
#include "pixstore/TThresholder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Holds for cubic grids only, since n serves as both width and height: (2, 2, 2) with n = 5 gives
// 2 + 10 + 50 = 62.
int Index(int x, int y, int z, int n) { return x + n * y + n * n * z; }

// Adds the mask values themselves, so the sum is a voxel count only while the mask holds nothing
// but 0 and 1.
int Count(const TMorphology &m) {
  int c = 0;
  for (int i = 0; i < m.volSize(); ++i)
    c += m.mask[i];
  return c;
}

std::set<int> Set(const TMorphology &m) {
  std::set<int> s;
  for (int i = 0; i < m.volSize(); ++i)
    if (m.mask[i])
      s.insert(i);
  return s;
}

// An n^3 grid with a solid block from lo to hi on every axis.
std::unique_ptr<TMorphology> Block(int n, int lo, int hi) {
  auto m = std::make_unique<TMorphology>(n, n, n);
  for (int z = lo; z <= hi; ++z)
    for (int y = lo; y <= hi; ++y)
      for (int x = lo; x <= hi; ++x)
        m->mask[Index(x, y, z, n)] = 1;
  return m;
}

} // namespace

TEST(TMorphology, DilateUsesThePlaneOrTheTwelveNeighbourTable) {
  const int c = Index(2, 2, 2, 5);
  TMorphology flat(5, 5, 5);
  flat.mask[c] = 1;
  // The false flag leaves the object with the four in-plane offsets, while a fresh grid reports 18
  // neighbours, as the second half shows.
  flat.dilate(false);
  EXPECT_EQ(flat.getNeighbourCount(), 4);
  EXPECT_EQ(Set(flat), (std::set<int>{c, c - 1, c + 1, c - 5, c + 5}));

  TMorphology solid(5, 5, 5);
  EXPECT_EQ(solid.getNeighbourCount(), 18);
  solid.mask[c] = 1;
  solid.dilate(true);
  EXPECT_EQ(Count(solid), 13);
  // Faces, in-plane diagonals and the two of -s-w and -s-1.
  const int w = 5, s = 25;
  EXPECT_EQ(Set(solid), (std::set<int>{c, c - 1, c + 1, c - w, c + w, c - s, c + s, c - w - 1, c - w + 1,
                                       c + w - 1, c + w + 1, c - s - w, c - s - 1}));
}

TEST(TMorphology, ErodeAndNeighboursAcrossTheRowEdge) {
  TMorphology m(5, 5, 5);
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x)
      m.mask[Index(x, y, 2, 5)] = 1;
  // In the 3 x 3 square only (2, 2, 2) has its four in-plane neighbours set, so the eight voxels
  // around it go.
  m.do_2d_erode();
  EXPECT_EQ(Set(m), (std::set<int>{Index(2, 2, 2, 5)}));

  // The -1 neighbour of the first voxel of a row is the last of the previous row.
  TMorphology wrap(5, 5, 5);
  // (0, 2, 2) is index 60, and 60 - 1 = 59 is (4, 1, 2).
  wrap.mask[Index(0, 2, 2, 5)] = 1;
  wrap.do_2d_dilate();
  EXPECT_EQ(wrap.mask[Index(4, 1, 2, 5)], 1);
  // Offsets that leave the array are skipped.
  TMorphology corner(5, 5, 5);
  corner.mask[0] = 1;
  corner.dilate(true);
  // From index 0 the offsets +1, +4, +5, +6 and +25 stay inside. The 4 is the in-plane diagonal w
  // - 1, which lands at the far end of the same row.
  EXPECT_EQ(Set(corner), (std::set<int>{0, 1, 4, 5, 6, 25}));
}

TEST(TMorphology, AddingOutliersFillsHolesNotFaces) {
  auto block = Block(9, 2, 6);
  TMorphology &m = *block;
  // The face position lies one layer outside the block and touches 9 of its voxels, so 26 - 9 = 17
  // neighbours are background; the hole has none.
  const int hole = Index(4, 4, 4, 9), face = Index(4, 4, 1, 9);
  m.mask[hole] = 0;
  EXPECT_EQ(m.find_zero_neighbours(m.mask.get(), hole), 0);
  EXPECT_EQ(m.find_zero_neighbours(m.mask.get(), face), 17);
  m.add_outliers(true);
  EXPECT_EQ(m.mask[hole], 1);
  EXPECT_EQ(m.mask[face], 0);
  EXPECT_EQ(Count(m), 125);
}

TEST(TMorphology, RemovingOutliersDropsLoneVoxelsAtEveryLevel) {
  for (unsigned char level : {0, 1, 2, 7}) {
    auto block = Block(9, 2, 6);
    TMorphology &m = *block;
    // A voxel in the middle of a face has just the 9 background neighbours of the layer beyond it,
    // far from the 26 of a lone voxel, so it must survive at each level tried.
    const int faceVoxel = Index(4, 4, 2, 9);
    TMorphology single(9, 9, 9);
    single.mask[Index(4, 4, 4, 9)] = 1;
    single.remove_outliers(level, true);
    EXPECT_EQ(Count(single), 0) << int(level);
    EXPECT_EQ(m.find_zero_neighbours(m.mask.get(), faceVoxel), 9);
    m.remove_outliers(level, true);
    EXPECT_EQ(m.mask[faceVoxel], 1) << int(level);
  }
}

TEST(TMorphology, RemovalLimitsByLevel) {
  // The first voxel of a small cluster has 23 (three mask neighbours) or 22
  // (four) background neighbours; levels above 2 keep the limit 23.
  struct Case {
    // The number of set neighbours: c then sees 26 - extra background ones, so 3 gives 23, 4 gives
    // 22 and 7 gives 19.
    int extra;
    unsigned char level;
    bool removed;
  } cases[] = {{3, 2, true}, {3, 7, true}, {4, 7, false}, {4, 1, true}, {4, 0, true}, {7, 0, false}};
  for (const Case &k : cases) {
    TMorphology m(9, 9, 9);
    const int c = Index(4, 4, 4, 9);
    // The offsets +x, +y, +z and four diagonals lie in the 26-neighbourhood. All are positive,
    // which leaves c with the lowest index of the cluster.
    const int around[7] = {1, 9, 81, 10, 8, 82, 90};
    m.mask[c] = 1;
    for (int j = 0; j < k.extra; ++j)
      m.mask[c + around[j]] = 1;
    ASSERT_EQ(m.find_zero_neighbours(m.mask.get(), c), 26 - k.extra);
    m.remove_outliers(k.level, true);
    EXPECT_EQ(m.mask[c] == 0, k.removed) << k.extra << " " << int(k.level);
  }
}

TEST(TMorphology, IteratedOutlierPasses) {
  // Twelve separate lone voxels: one removal pass takes them all, the next changes nothing.
  TMorphology m(11, 11, 11);
  // x comes from 1, 4, 7, y from 1, 5 and z from 2, 7, so k = 7 gives (4, 1, 7). Gaps of at least
  // 3 keep the voxels out of each other's neighbourhood.
  for (int k = 0; k < 12; ++k)
    m.mask[Index(1 + (k % 3) * 3, 1 + (k / 3 % 2) * 4, 2 + (k / 6) * 5, 11)] = 1;
  m.iter_remove_outliers(0);
  EXPECT_EQ(Count(m), 0);

  auto block = Block(11, 2, 8);
  TMorphology &b = *block;
  b.mask[Index(5, 5, 5, 11)] = 0;
  b.iter_add_outliers();
  EXPECT_EQ(b.mask[Index(5, 5, 5, 11)], 1);
  EXPECT_EQ(Count(b), 343);
}

TEST(TMorphology, SeedGrowingKeepsTheMarkedBlobsOnly) {
  TMorphology m(8, 8, 8);
  for (int z = 1; z <= 2; ++z)
    for (int x = 1; x <= 2; ++x)
      m.mask[Index(x, 1, z, 8)] = 1;
  for (int x = 5; x <= 6; ++x)
    m.mask[Index(x, 5, 5, 8)] = 1;
  TMorphology marks(8, 8, 8);
  // The seed is the higher-index end of the pair, so reaching (5, 5, 5) shows that growth also
  // runs towards lower indices.
  marks.mask[Index(6, 5, 5, 8)] = 1;
  marks.mask[Index(0, 0, 0, 8)] = 1; // outside the mask: no seed
  m.seedgrow_from_marked_blobs(&marks);
  EXPECT_EQ(Set(m), (std::set<int>{Index(5, 5, 5, 8), Index(6, 5, 5, 8)}));
}

TEST(TMorphology, BuildsFromVolumesThresholdersAndMasks) {
  TPixelVol v(3, 1, 1);
  v.setPxAtIdx(0, 0.0f);
  v.setPxAtIdx(1, 2.5f);
  v.setPxAtIdx(2, 2.0f);
  v.maxValue = 255.0f;
  // The comparison is strict and uses the unrounded value: 2.5 passes a threshold of 2, while 2.0
  // does not.
  TMorphology byValue(&v, 2);
  EXPECT_EQ(Set(byValue), (std::set<int>{1}));

  TThresholder t(&v);
  t.level_growing();
  // Voxel 0 has level 0 and still counts at threshold 0; it drops out at 1.
  TMorphology all(&t, 0), above(&t, 1);
  EXPECT_EQ(Count(all), 3);
  EXPECT_EQ(Set(above), (std::set<int>{1, 2}));

  bool b[3] = {true, false, true};
  char c[3] = {1, -1, 0};
  TMorphology fromBool(b, &v), fromChar(c, &v);
  EXPECT_EQ(Set(fromBool), (std::set<int>{0, 2}));
  // A char of -1 does not count as set.
  EXPECT_EQ(Set(fromChar), (std::set<int>{0}));
  // The copy has a mask of its own: it still holds {0, 2} after fromBool is changed below.
  TMorphology copy(&fromBool);
  EXPECT_EQ(Set(copy), Set(fromBool));

  bool other[3] = {false, true, true};
  fromBool.AND(other);
  EXPECT_EQ(Set(fromBool), (std::set<int>{2}));
  fromBool.OR(other);
  EXPECT_EQ(Set(fromBool), (std::set<int>{1, 2}));
  int values[3] = {0, 0, 5};
  fromBool.change_mask(values);
  EXPECT_EQ(Set(fromBool), (std::set<int>{2}));
  copy.remove_non_brain_from_mask(); // a copy has no volume: unchanged
  EXPECT_EQ(Set(copy), (std::set<int>{0, 2}));
  fromChar.remove_non_brain_from_mask(); // voxel 0 holds 0
  EXPECT_EQ(Count(fromChar), 0);
}

TEST(TMorphology, SingleVoxelOperationsAndTests) {
  TMorphology m(5, 5, 5);
  const int c = Index(2, 2, 2, 5);
  m.dilate_from_this_pixel(c);
  EXPECT_EQ(Count(m), 7);
  m.erode_from_this_pixel(c);
  EXPECT_EQ(Count(m), 6);
  EXPECT_TRUE(m.is_zero(m.mask.get(), c));
  // An index outside the array is reported as not zero, so false does not by itself mean a set
  // voxel.
  EXPECT_FALSE(m.is_zero(m.mask.get(), -1));
  EXPECT_FALSE(m.is_zero(m.mask.get(), 125));
  EXPECT_TRUE(m.has_zero_neighbours(m.mask.get(), c + 1));
  // The six face neighbours are already set, so 12 edge neighbours are added. The centre stays
  // clear, unlike with dilate_from_this_pixel.
  m.dilate_from_this_pixel2(c); // the 18 face and edge neighbours
  EXPECT_EQ(Count(m), 18);
  m.erode_from_this_pixel2(c);
  EXPECT_EQ(Count(m), 0);
  TMorphology edge(5, 5, 5);
  // Index 0 keeps itself, 1, 5 and 25; the three negative offsets fall outside the array.
  edge.dilate_from_this_pixel(0);
  EXPECT_EQ(Count(edge), 4);
}
