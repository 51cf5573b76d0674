/*
 * Checks that voxel access is bounded by the linear index alone, that slices are pointers into the
 * same buffer, and that a failed allocation throws.
 */
#include "pixstore/TPixelVol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

static_assert(!std::is_copy_constructible_v<TPixelVol> && !std::is_copy_assignable_v<TPixelVol>,
              "copies would free the voxels twice");

TEST(TPixelVol, OnlyTheLinearIndexIsChecked) {
  TPixelVol v(4, 3, 2);
  EXPECT_EQ(v.volSize(), 24);
  EXPECT_EQ(v.sliceSize(), 12);
  // With rows of 4, (0, 1, 0) and (4, 0, 0) are both index 4.
  v.setPx(0, 1, 0, 7.5f);
  EXPECT_FLOAT_EQ(v.getPx(4, 0, 0), 7.5f); // one past the row is the next row
  EXPECT_FLOAT_EQ(v.getPxAtIdx(4), 7.5f);
  EXPECT_FLOAT_EQ(v.getPx(-1, 0, 0), 0.0f);
  v.setPx(0, 0, 2, 9.0f); // index 24: ignored
  v.setPxAtIdx(-1, 9.0f);
  // 3 + 2 * 4 + 1 * 12 = 23, the last voxel.
  v.setPx(3, 2, 1, 2.0f);
  EXPECT_FLOAT_EQ(v.getPxPtr()[23], 2.0f);
  EXPECT_EQ(v.getSlice(2), nullptr);
  EXPECT_EQ(v.getSlice(-1), nullptr);
  EXPECT_EQ(v.getSlice(1), v.getPxPtr() + 12);
  v.reset();
  EXPECT_FLOAT_EQ(v.getPxAtIdx(23), 0.0f);
}

TEST(TPixelVol, FailedAllocationThrowsItsText) {
  try {
    TPixelVol v(-1, 2, 2);
    FAIL() << "no exception";
  } catch (const char *text) {
    EXPECT_STREQ(text, "Memory allocation error in TPixelVol");
  }
}
