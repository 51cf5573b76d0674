/*
 * Exercises a 3D grid of floats addressed by one combined index, and a list of point pointers. In
 * the grid, reads outside the bounds give 0 while writes there throw, and copies share neither
 * values nor origin. The list stores pointers only: replacing an entry does not free the old one,
 * and deleteItems frees what is still held.
 */
#include "utilities/geometry/TTextureMap.h"
#include "utilities/geometry/TPointList.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace {

TEST(TTextureMap, CombinedIndexAndBounds) {
  TTextureMap m("t", 2, 3, 4, 0.5f, 1.f, 2.f);
  EXPECT_EQ(m.GetLastIndex(), 23);
  EXPECT_EQ(m.GetCaption(), "t");
  for (int i = 0; i <= 23; ++i)
    EXPECT_EQ(m.GetCoord(i), 0.0f) << "new values are cleared";
  // The index is i + nx * (j + ny * k), here 1 + 2 * (2 + 3 * 3) = 23, the last one.
  m.SetCoord(1, 2, 3, 5.f);
  EXPECT_EQ(m.GetCoord(23), 5.f);
  EXPECT_EQ(m.GetCoord(1, 2, 3), 5.f);
  // Only the combined index is checked: (2, 0, 0) is index 2, the same cell as (0, 1, 0).
  m.SetCoord(2, 0, 0, 7.f); // i beyond nx is fine while the index fits
  EXPECT_EQ(m.GetCoord(0, 1, 0), 7.f);
  EXPECT_EQ(m.GetCoords()[2], 7.f);
  try {
    // 2 + 2 * (2 + 3 * 3) = 24, one past the end.
    m.SetCoord(2, 2, 3, 1.f);
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Texture map index 24 is out of bounds [0, 23]");
  }
  EXPECT_THROW(m.SetCoord(-1, 0, 0, 1.f), plat::Exception);
  EXPECT_EQ(m.GetCoord(-1), 0.f);
  EXPECT_EQ(m.GetCoord(24), 0.f);
  EXPECT_EQ(m.GetCoord(0, 0, 4), 0.f);
  EXPECT_EQ(m.GetCoord(23), 5.f) << "a refused store changes nothing";
}

TEST(TTextureMap, NegativeSizesThrowOneByOne) {
  // The product of -2 and -3 is positive, so checking the total alone would let this through; each
  // size has to be checked by itself.
  EXPECT_THROW(TTextureMap(-2, -3, 1, 1, 1, 1), std::bad_alloc);
  EXPECT_THROW(TTextureMap(2, 3, -1, 1, 1, 1), std::bad_alloc);
  EXPECT_THROW(TTextureMap(-1, 1, 1, 1, 1, 1), std::bad_alloc);
  EXPECT_THROW(TTextureMap(65536, 65536, 1, 1, 1, 1), std::bad_alloc); // index beyond int
  // A zero size is allowed. The last index is then -1, so every read is out of bounds and gives 0.
  const TTextureMap empty(0, 3, 3, 1, 1, 1);
  EXPECT_EQ(empty.GetLastIndex(), -1);
  EXPECT_EQ(empty.GetCoord(0), 0.f);
}

// Both searches start from 0, so all-positive data has minimum 0 and all-negative data has maximum
// 0. Comparisons with NaN are false, so such a value never replaces the current extreme.
TEST(TTextureMap, ExtremesStartAtZeroAndSkipNaN) {
  TTextureMap m(3, 1, 1, 1, 1, 1);
  m.SetCoord(0, 0, 0, 3.f);
  m.SetCoord(1, 0, 0, 5.f);
  m.SetCoord(2, 0, 0, 7.f);
  EXPECT_EQ(m.GetMax(), 7.f);
  EXPECT_EQ(m.GetMin(), 0.f);
  m.SetCoord(0, 0, 0, NAN);
  m.SetCoord(1, 0, 0, -2.f);
  m.SetCoord(2, 0, 0, -4.f);
  EXPECT_EQ(m.GetMax(), 0.f);
  EXPECT_EQ(m.GetMin(), -4.f);
}

TEST(TTextureMap, CopiesAreDeep) {
  TTextureMap a("a", 2, 2, 1, 1, 2, 3);
  a.SetCoord(1, 1, 0, 9.f);
  a.SetOrigin(TVector3D<double>(1, 2, 3));
  TTextureMap b(a);
  a.SetCoord(1, 1, 0, 1.f);
  a.SetOrigin(TVector3D<double>(4, 5, 6));
  EXPECT_EQ(b.GetCoord(3), 9.f);
  ASSERT_NE(b.GetOrigin(), nullptr);
  EXPECT_EQ(b.GetOrigin()->x, 1);
  EXPECT_NE(b.GetOrigin(), a.GetOrigin());
  EXPECT_EQ(b.GetDimY(), 2.f);

  // The target starts with another size and no origin, so the assignment has to replace the
  // storage and create an origin.
  TTextureMap c(5, 1, 1, 1, 1, 1);
  EXPECT_EQ(c.GetOrigin(), nullptr);
  c = b;
  EXPECT_EQ(c.GetNX(), 2);
  EXPECT_EQ(c.GetLastIndex(), 3);
  EXPECT_EQ(c.GetCaption(), "a");
  EXPECT_EQ(c.GetOrigin()->z, 3);
  { TTextureMap gone(std::move(b)); } // releasing one leaves the others
  EXPECT_EQ(c.GetCoord(3), 9.f);
  // The values are taken as a separate copy, so the later store into c does not show in them.
  const auto values = c.GetNewCoords();
  c.SetCoord(3, 0, 0, 0.f);
  EXPECT_EQ(values[3], 9.f);
}

TEST(TPointList, HoldsPointersAndDeletesOnRequest) {
  TPointList list;
  EXPECT_EQ(list.Add(new plat::TPoint(1, 2)), 0);
  EXPECT_EQ(list.Add(nullptr), 1);
  EXPECT_EQ(list.Add(new plat::TPoint(5, 6)), 2);
  EXPECT_EQ(list.First()->X, 1);
  EXPECT_EQ(list.Last()->Y, 6);
  EXPECT_EQ(list.getItem(1), nullptr);
  try {
    list.getItem(3);
    FAIL() << "no exception";
  } catch (const plat::EListError &e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
  EXPECT_THROW(list.setItem(-1, nullptr), plat::EListError);
  // This point lives on the stack and may only be in the list for a moment: deleteItems deletes
  // each entry, so a heap copy takes its place first.
  plat::TPoint keep(7, 8);
  // Fetched before the entry is overwritten, since the list would otherwise hold the last pointer
  // to it.
  plat::TPoint *replaced = list.getItem(0);
  list.setItem(0, &keep);
  delete replaced; // setItem does not free it
  list.setItem(0, new plat::TPoint(keep));
  list.deleteItems(); // skips the null entry
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.First(), plat::EListError);
}

} // namespace
