// Entries, track bar and map colours of the BOLD interaction page.

#include "plugins/actmap/BOLDFrameRules.h"
#include "plugins/actmap/BOLDThresholds.h"

#include <gtest/gtest.h>

#include <string>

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

// A t made from a bar position, as the page applies it, or as its field
// shows it (12 significant digits), maps back to that position: a bar set
// from its T-Value stays there instead of falling a step below by rounding.
TEST(BOLDFrameRules, TheTOfAPositionMapsBackToIt) {
  for (double largest : {64.32977885964051, 6.2106124848167535, 8.0, 3.7, 0.9}) {
    std::string off;
    for (int p = 0; p <= 100; ++p) {
      const double t = TrackThreshold(p, largest, 100);
      const double shown = std::stod(ThresholdText(t));
      if (TrackPosition(t, largest, 100) != p || TrackPosition(shown, largest, 100) != p)
        off += " " + std::to_string(p) + "->" + std::to_string(TrackPosition(t, largest, 100)) + "/" +
               std::to_string(TrackPosition(shown, largest, 100));
    }
    EXPECT_EQ(off, "") << "largest t " << largest << ", position->from t/from the text";
  }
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
