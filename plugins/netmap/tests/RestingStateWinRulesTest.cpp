// The resting-state window's rules without the window: option changes,
// analysis types, placement, preview colours and the motion graph range.

#include "plugins/netmap/RestingStateWinRules.h"
#include "parameters/TRestingStateAttrib.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The expected results rest on the defaults of TRestingStateAttrib: motion correction, smoothing,
// its 3D mode and the filter start switched on, otherwise switching them off would count as no
// change.
TEST(RestingStateWinRules, ChangedOptionsOnlyWhereTheyApply) {
  TRestingStateAttrib s;
  s.FWHMX = s.FWHMY = s.FWHMZ = 2.0;
  s.TRms = 2000.0;
  struct Case {
    const char *name;
    std::function<void(RestingStateControls &)> edit;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](RestingStateControls &) {}, false},
      {"motion", [](RestingStateControls &c) { c.moco = false; }, true},
      {"exclude end", [](RestingStateControls &c) { c.excludeEnd = 2; }, true},
      {"fwhm while smoothing", [](RestingStateControls &c) { c.fwhmZ = 3; }, true},
      {"fwhm without smoothing",
       [](RestingStateControls &c) {
         c.smooth = false;
         c.fwhmZ = 3;
       },
       true}, // the smoothing box itself changed
      {"3D without smoothing in both", [](RestingStateControls &c) { c.smooth3D = false; }, true},
      {"cut-off while filtering", [](RestingStateControls &c) { c.high = 0.1; }, true},
      {"TR", [](RestingStateControls &c) { c.temporalResolution = 2500; }, true},
  };
  for (const Case &c : cases) {
    // Each case starts from controls equal to the settings, so its own edit is the only
    // difference.
    RestingStateControls controls = ControlsFromSettings(s);
    c.edit(controls);
    EXPECT_EQ(RestingStateParametersChanged(controls, s), c.changed) << c.name;
  }
  // Off in both: its own values do not count.
  s.doGaussianSmooth = false;
  s.doBandPassFilter = false;
  RestingStateControls off = ControlsFromSettings(s);
  off.fwhmX = 9;
  off.smooth3D = !s.Smooth3D;
  off.low = 0.5;
  EXPECT_FALSE(RestingStateParametersChanged(off, s));
  // Storing copies the values even while their switch is off, and the lower band edge goes into
  // HpCutoff.
  StoreRestingStateControls(off, s);
  EXPECT_EQ(s.FWHMX, 9);
  EXPECT_EQ(s.HpCutoff, 0.5);
}

TEST(RestingStateWinRules, AnalysisTypesThresholdsAndExclusions) {
  EXPECT_EQ(AnalysisTypeOf(true, true, true), ratPositiveNegativeOverlay);
  EXPECT_EQ(AnalysisTypeOf(true, true, false), ratPositiveOverlay);
  EXPECT_EQ(AnalysisTypeOf(true, false, true), ratNegativeOverlay);
  EXPECT_EQ(AnalysisTypeOf(true, false, false), ratCorrelationMap);
  // When the first argument is false, the two overlay switches have no effect.
  EXPECT_EQ(AnalysisTypeOf(false, true, true), ratNone);
  // 250 / 999 is 0.25025, which is reduced to three decimals.
  EXPECT_DOUBLE_EQ(ThresholdOfBar(250, 999), 0.25);
  EXPECT_DOUBLE_EQ(ClampedThreshold(1.5), 0.999);
  EXPECT_DOUBLE_EQ(ClampedThreshold(0.5), 0.5);
  EXPECT_EQ(BarOfThreshold(0.999), 999);
  // The way back is a factor of 1000, cut off: 250.9 becomes 250.
  EXPECT_EQ(BarOfThreshold(0.2509), 250);
  // At least two volumes must remain, so 60 volumes with 10 already excluded allow 60 - 10 - 2 =
  // 48 more.
  EXPECT_EQ(ExclusionMaximum(60, 0), 58);
  EXPECT_EQ(ExclusionMaximum(60, 10), 48);
}

TEST(RestingStateWinRules, PlacementBesideTheMainFormAndOnTheScreen) {
  struct Case {
    int ox, oy, mainLeft, mainWidth, screenW, screenH, left, top;
  };
  // The window is 1300 x 600. In the third case 1500 + 341 lies beyond the main form's right edge
  // at 1590, so the left becomes 1490 - 1300 = 190. In the second the same step gives -1210, which
  // is raised to 0. In the last the limits are 3000 - 1300 and 2000 - 600.
  const Case cases[] = {
      {100, 50, 90, 1000, 3000, 2000, 441, 90},   // beside the origin
      {100, 50, 90, 200, 3000, 2000, 0, 90},      // beyond the main form: left of it, then on the screen
      {1500, 50, 1490, 100, 3000, 2000, 190, 90}, // left of it
      {2000, 1500, 1990, 3000, 3000, 2000, 1700, 1400}, // held inside the screen
  };
  for (const Case &c : cases) {
    const WindowPlacement p =
        PlaceRestingStateWindow(c.ox, c.oy, c.mainLeft, c.mainWidth, 1300, 600, c.screenW, c.screenH);
    EXPECT_EQ(p.left, c.left) << c.ox << "," << c.mainWidth;
    EXPECT_EQ(p.top, c.top) << c.ox << "," << c.mainWidth;
  }
}

TEST(RestingStateWinRules, PreviewColours) {
  // Half-way above p = 0.3 in a table of 256: floor(0.5 + 256 / 0.7 * 0.35).
  EXPECT_EQ(OverlayEntry(0.3 + 0.7 / 2, 0.3, 256), 128);
  // The formula gives 256 for r = 1, one past the table, so the result is held at the last entry.
  EXPECT_EQ(OverlayEntry(1.0, 0.3, 256), 255);
  EXPECT_EQ(OverlayEntry(0.3001, 0.3, 256), 0);

  // A value below the window gives -1, which keeps it apart from the darkest grey, 0.
  EXPECT_EQ(AnatomyGrey(99, 100, 610), -1);
  EXPECT_EQ(AnatomyGrey(100, 100, 610), 0);
  EXPECT_EQ(AnatomyGrey(355, 100, 610), 127); // floor(255 * 254 / 510)
  EXPECT_EQ(AnatomyGrey(610, 100, 610), 254);
  EXPECT_EQ(AnatomyGrey(900, 100, 610), 254);

  // All values must be added before the first Index call, because the range decides the result:
  // 0.1 lies half-way between -0.4 and 0.6, so 254 / 2 = 127.
  GreyScale scale;
  for (double r : {-0.4, 0.1, 0.6})
    scale.Add(r);
  EXPECT_EQ(scale.Index(-0.4), 0);
  EXPECT_EQ(scale.Index(0.6), 254);
  EXPECT_EQ(scale.Index(0.1), 127);
  GreyScale flat;
  flat.Add(0.5);
  // A single value leaves no range to divide by, and the index is 0.
  EXPECT_EQ(flat.Index(0.5), 0);

  // Hot entries carry their index in red and blue entries in blue, so a colour tells both the
  // table and the entry it came from.
  PaletteEntries hot(256), blue(64);
  for (int i = 0; i < 256; ++i)
    hot[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 0, 0, 0};
  for (int i = 0; i < 64; ++i)
    blue[static_cast<size_t>(i)] = {0, 0, static_cast<uint8_t>(i), 0};
  auto colour = [&](double r, bool pos, bool neg) {
    // The anatomy value 355 in the window 100 to 610 gives grey 127, the colour expected where no
    // overlay applies.
    return PreviewColour(r, 355, pos, neg, 0.3, 0.5, hot, blue, 100, 610);
  };
  EXPECT_EQ(colour(0.65, true, true), (PaletteEntry{128, 0, 0, 0}));
  EXPECT_EQ(colour(0.65, false, true), (PaletteEntry{127, 127, 127, 0}));
  EXPECT_EQ(colour(-0.75, true, true), (PaletteEntry{0, 0, 32, 0})); // floor(0.5 + 64 / 0.5 * 0.25)
  EXPECT_EQ(colour(-0.75, true, false), (PaletteEntry{127, 127, 127, 0}));
  // The size 0.4 stays under the negative threshold 0.5, so the anatomy shows through.
  EXPECT_EQ(colour(-0.4, true, true), (PaletteEntry{127, 127, 127, 0}));
}

TEST(RestingStateWinRules, MotionAxisClipsAtThreeMillimetres) {
  struct Case {
    double minimum, maximum, low, high;
  };
  // Each end is first limited to 3 and then widened by 5 percent: 5 becomes 3 and then 3.15, 2
  // becomes 2.1, and an end at 0 stays there.
  const Case cases[] = {
      {-5.0, 5.0, -3.15, 3.15}, {0.0, 2.0, 0.0, 2.1}, {-1.0, 0.0, -1.05, 0.0}, {-3.0, 3.0, -3.15, 3.15}};
  for (const Case &c : cases) {
    double low = 0, high = 0;
    MotionAxisRange(c.minimum, c.maximum, low, high);
    EXPECT_DOUBLE_EQ(low, c.low) << c.minimum;
    EXPECT_DOUBLE_EQ(high, c.high) << c.maximum;
  }
}

} // namespace
