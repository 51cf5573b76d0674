// The main window's command rules over domains in chosen states.

#include "app/MainActionRules.h"
#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Lists the commands that are enabled in the given state, in the order of the rule names. Commands
// without a rule never appear here, so tests ask for those by name.
std::vector<std::string> Enabled(const MainActionContext &c) {
  std::vector<std::string> on;
  for (const std::string &name : MainActionRuleNames())
    if (MainActionRule(name, c).enabled)
      on.push_back(name);
  return on;
}

bool Contains(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Default images with no colour flag set: the plain series from which the tests change one
// property at a time.
void GreySeries(WinDomain &d, int n = 3) {
  FillSeries(d, n, [](int) { return NewImage(); });
}

} // namespace

TEST(MainActionRules, WithoutAnyWindowEveryWindowCommandIsOff) {
  // A default context has no active domain, no window and no tick.
  MainActionContext none;
  // The text after the check is evaluated only on failure, when the list has at least one entry,
  // so front() is never called on an empty list.
  EXPECT_TRUE(Enabled(none).empty()) << Enabled(none).front();
  // Commands without a rule stay available.
  EXPECT_TRUE(MainActionRule("fFileOpenAction", none).enabled);
  EXPECT_TRUE(MainActionRule("fFileOpenDcmAction", none).enabled);
  // The histogram command without a window follows its own ticked state.
  none.ownChecked = true;
  // The same command was off in the check above, when its tick was not set; the tick alone makes
  // the difference.
  const MainActionState hist = MainActionRule("fMeasureRoiHistAction", none);
  EXPECT_TRUE(hist.enabled);
  EXPECT_TRUE(hist.checked);
}

TEST(MainActionRules, WhileASeriesLoadsEveryRuleCommandIsOffAndKeepsItsTick) {
  WinDomain d;
  GreySeries(d);
  MainActionContext c;
  c.active = c.hostActiveDomain = &d;
  c.anyWindow = true;
  c.clipboardHasText = true;
  c.ownChecked = true;
  // Confirms that some commands are on beforehand, so the empty list below can only come from the
  // loading flag.
  ASSERT_FALSE(Enabled(c).empty());
  c.loading = true;
  EXPECT_TRUE(Enabled(c).empty()) << Enabled(c).front();
  // A rule that does not set the tick leaves the command's current tick as it is.
  for (const std::string &name : MainActionRuleNames())
    EXPECT_FALSE(MainActionRule(name, c).setsChecked) << name;
  EXPECT_TRUE(MainActionRule("fFileOpenAction", c).enabled);
}

TEST(MainActionRules, AnyWindowBeforeOneIsActive) {
  MainActionContext c;
  // A window exists, but the active domain is still null, so rules must not reach through it.
  c.anyWindow = true;
  const std::vector<std::string> on = Enabled(c);
  // For these commands the existence of a window is enough.
  for (const char *name :
       {"fFileCloseAllAction", "fFileSaveAction", "fViewInfoAction", "fEditCopyToClpbdAction",
        "fEditDuplicateAction", "fEditCopyColbarAction", "fMeasureRoiLdAction", "fMeasureRoiLdBfrAction",
        "fMeasureRoiPstAction", "fModifyGreyPalAction", "fModifyModelPalAction", "fModiyDcmEditAction"})
    EXPECT_TRUE(Contains(on, name)) << name;
  // These need the active domain and stay off until there is one.
  for (const char *name : {"fEditDeleteAction", "fModifyZoomAction", "fMeasureDistAction",
                           "fProcessSegmAction", "fModifyLevelWidthAction", "fProcessMprAction"})
    EXPECT_FALSE(Contains(on, name)) << name;
}

TEST(MainActionRules, ColourSeriesRefusesPalettesLevelsAndSegmentation) {
  for (bool colour : {false, true}) {
    WinDomain d;
    GreySeries(d);
    // The flag is the only difference between the two passes, so it alone turns the four commands
    // off.
    d.imageSeries.RGBimages = colour;
    MainActionContext c;
    c.active = &d;
    c.anyWindow = true;
    for (const char *name :
         {"fModifyGreyPalAction", "fModifyHotPalAction", "fModifyLevelWidthAction", "fProcessSegmAction"})
      EXPECT_EQ(MainActionRule(name, c).enabled, !colour) << name << " colour " << colour;
  }
}

TEST(MainActionRules, PaletteCommandIsCheckedForTheActiveType) {
  WinDomain d;
  GreySeries(d);
  // Type 2 belongs to the hot palette, so that command is ticked and the grey one is not.
  d.activePaletteType = static_cast<PaletteType>(2);
  MainActionContext c{&d, true};
  EXPECT_TRUE(MainActionRule("fModifyHotPalAction", c).checked);
  EXPECT_FALSE(MainActionRule("fModifyGreyPalAction", c).checked);
  EXPECT_EQ(PaletteTypeOfAction("fModifyModelPalAction"), 7);
  // This command has no palette type of its own, which is reported as -1.
  EXPECT_EQ(PaletteTypeOfAction("fModifyInvPalAction"), -1);
}

// Panning needs a zoom rectangle and is refused while a line profile or a distance is being drawn.
TEST(MainActionRules, PanNeedsZoomAndNoDrawingMode) {
  struct Case {
    bool zoom, lineProfile, distance, pan;
  } cases[] = {{false, false, false, false},
               {true, false, false, true},
               {true, true, false, false},
               {true, false, true, false}};
  for (const Case &k : cases) {
    WinDomain d;
    GreySeries(d);
    // Having a zoom rectangle is what counts as zoomed; its size plays no part in these checks.
    if (k.zoom)
      d.zoomRect = std::make_unique<TRect>(TRect{0, 0, 10, 10});
    d.lineProfileOn = k.lineProfile;
    d.distanceOn = k.distance;
    MainActionContext c{&d, true};
    const MainActionState s = MainActionRule("fModifyPanAction", c);
    EXPECT_EQ(s.enabled, k.pan) << k.zoom << k.lineProfile << k.distance;
    // Unlike during loading, the tick is set in every case, including those where the command is
    // disabled.
    EXPECT_TRUE(s.setsChecked);
    EXPECT_EQ(MainActionRule("fModifyZoomAction", c).checked, k.zoom);
    EXPECT_EQ(MainActionRule("fMeasureLinePrflCopyAction", c).enabled, k.lineProfile);
  }
}

TEST(MainActionRules, DeleteImageRefusedForMultiDimensionalSeries) {
  WinDomain d;
  GreySeries(d);
  MainActionContext c{&d, true};
  EXPECT_TRUE(MainActionRule("fEditDeleteAction", c).enabled);
  // Only the flag is changed; the images stay the same.
  d.multiDim = true;
  EXPECT_FALSE(MainActionRule("fEditDeleteAction", c).enabled);
}

TEST(MainActionRules, ReformatFollowsTheHostsActiveDomain) {
  WinDomain windowless;
  GreySeries(windowless, 1);
  MainActionContext c; // no image window at all
  // Neither a window nor a host domain is present, so there is nothing to reformat.
  EXPECT_FALSE(MainActionRule("fProcessMprAction", c).enabled);
  c.hostActiveDomain = &windowless;
  // Compared with the domain's own answer and not with a fixed value. The context still has no
  // active domain and no window, so the rule must ask the host's domain.
  EXPECT_EQ(MainActionRule("fProcessMprAction", c).enabled, windowless.canMPR());
}

TEST(MainActionRules, DisplaySizeCycleAndLabels) {
  DisplaySize s = Size256;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    // The same variable is passed as input and output, so each round continues from the size just
    // found: 256, 512, 768, then 256 again.
    ASSERT_TRUE(NextDisplaySize(s, s));
    seen.push_back(static_cast<int>(s));
  }
  EXPECT_EQ(seen, (std::vector<int>{Size512, Size768, Size256}));
  DisplaySize untouched = Size512;
  // 7 is none of the three sizes: the function returns false and must leave the output as it was.
  EXPECT_FALSE(NextDisplaySize(static_cast<DisplaySize>(7), untouched));
  EXPECT_EQ(untouched, Size512);
  // The label describes the next step of the cycle, so the largest size offers to shrink and 512
  // offers 768.
  EXPECT_EQ(ImageSizeCommandLabel(Size768).caption, "Shrink image");
  EXPECT_EQ(ImageSizeCommandLabel(Size768).imageIndex, 64);
  EXPECT_EQ(ImageSizeCommandLabel(Size512).caption, "Expand image");
  EXPECT_EQ(ImageSizeCommandLabel(Size512).hint, "Expand image size to 768x768");
  // An unknown size gets the label that leads to 512x512.
  EXPECT_EQ(ImageSizeCommandLabel(static_cast<DisplaySize>(5)).hint, "Expand image size to 512x512");
}
