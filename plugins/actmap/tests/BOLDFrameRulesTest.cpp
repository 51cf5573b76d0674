// Entries, track bar and map colours of the BOLD interaction page.

#include "plugins/actmap/BOLDFrameRules.h"

#include <gtest/gtest.h>

namespace {

using namespace actmap;

TEST(BOLDFrameRules, EntriesFollowTheForms) {
  const std::vector<int> entries = EntryForms({2, 3});
  EXPECT_EQ(entries, (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_EQ(EntryContrast(entries, 3), 1);
  EXPECT_EQ(EntryContrast(entries, 2), 0);
  EXPECT_EQ(EntryContrast(entries, 1), 1);
  EXPECT_TRUE(EntryForms({}).empty());
  EXPECT_EQ(EntryForms({0, 1}), std::vector<int>{1});
}

TEST(BOLDFrameRules, TrackBarOverTheLargestT) {
  // Typing 3 with a largest t of 8 moves the bar to 37, which stands for 2.96.
  EXPECT_EQ(TrackPosition(3.0, 8.0, 100), 37);
  EXPECT_DOUBLE_EQ(TrackThreshold(37, 8.0, 100), 2.96);
  EXPECT_EQ(TrackPosition(8.0, 8.0, 100), 100);
  EXPECT_EQ(TrackPosition(3.0, 0.0, 100), 0);
  EXPECT_EQ(TrackThreshold(50, 0.0, 100), 0.0);
}

TEST(BOLDFrameRules, MapColours) {
  EXPECT_EQ(ColourSpec(MapColour::Yellow).overlayType, 11);
  EXPECT_EQ(ColourSpec(MapColour::Yellow).rgb, (std::array<double, 3>{1, 1, 0}));
  EXPECT_EQ(ColourSpec(MapColour::Yellow).swatch, 0x00FFFFu);
  // Hot and Red share the domain colour but not the palette.
  EXPECT_EQ(ColourOfType(2), MapColour::Hot);
  EXPECT_EQ(ColourOfType(8), MapColour::Red);
  EXPECT_EQ(ColourOfType(9), MapColour::Green);
  EXPECT_EQ(ColourOfType(10), MapColour::Blue);
  EXPECT_FALSE(ColourOfType(3).has_value());
  EXPECT_EQ(SwatchOfType(8), 0x0000FFu);
  EXPECT_FALSE(SwatchOfType(0).has_value());
}

} // namespace
