/*
 * Drives region shapes through synthetic mouse events and checks their bounds, hover mode and the
 * messages the owner records. The shape tests set the parent size and the bounds first, then
 * press, move and release. Mouse coordinates are relative to the shape's own corner, not to the
 * parent. The last test covers the number texts and edit rules that go with the shapes.
 */
#include "regionkit/RoiDisplayRules.h"
#include "regionkit/TRoiShape.h"
#include "regionkit/tests/RegionkitTestSupport.h"

#include <gtest/gtest.h>

// At x = 19 the pointer is on the right edge of a shape 20 wide. Moving it to -5 puts that edge at
// 100 - 5 = 95 while the left edge stays at 100, so the shape now spans 95 to 100. The mode turns
// from 3 to 0 because the dragged edge has become the left one.
TEST(TRoiShape, RightEdgeDraggedPastTheLeftTurnsAround) {
  RecordingOwner owner;
  TRoiShape shape(&owner, false, true);
  shape.ParentWidth = shape.ParentHeight = 256;
  shape.SetBounds(100, 100, 20, 20);
  shape.MouseMove({}, 19, 10); // hover the right edge
  EXPECT_EQ(shape.Mode, 3);
  shape.MouseDown(mbLeft, {}, 19, 10);
  shape.MouseMove({}, -5, 10);
  EXPECT_EQ(shape.Left, 95);
  EXPECT_EQ(shape.Width, 5);
  EXPECT_EQ(shape.Mode, 0);
  EXPECT_EQ(shape.Cursor, crSizeWE);
  shape.MouseUp(mbLeft, {}, -5, 10);
  ASSERT_FALSE(owner.messages.empty());
  const TMessage &last = owner.messages.back();
  EXPECT_EQ(last.Msg, uint32_t(CM_ROIUPDATE));
  EXPECT_EQ(last.WParam, 1u);
  EXPECT_EQ(last.LParam, 1);
  EXPECT_EQ(last.Result, 1);
}

// Mode 8 moves the whole shape; one pixel to the left would give Left = 1, and that step is
// refused.
TEST(TRoiShape, RefusedStepChangesNothingAndSendsNothing) {
  RecordingOwner owner;
  TRoiShape shape(&owner, false, true);
  shape.ParentWidth = shape.ParentHeight = 256;
  shape.SetBounds(2, 50, 20, 20);
  shape.MouseMove({}, 10, 10);
  ASSERT_EQ(shape.Mode, 8);
  shape.MouseDown(mbLeft, {}, 10, 10);
  // Drops whatever the press sent, so the final check concerns the move alone.
  owner.messages.clear();
  shape.MouseMove({}, 9, 10);
  EXPECT_EQ(shape.Left, 2);
  EXPECT_TRUE(owner.messages.empty());
}

TEST(TRoiShape, HoverZonesOfASmallShape) {
  struct Case {
    int x, y, mode;
  };
  // 4 x 4: left/top zones are x < 1, y < 1; right/bottom x > 2, y > 2.
  const Case cases[] = {{0, 0, 2}, {3, 3, 4}, {0, 3, 1}, {3, 0, 5}, {3, 1, 3},
                        {0, 1, 0}, {1, 3, 7}, {1, 0, 6}, {1, 1, 8}, {2, 2, 8}};
  for (const Case &c : cases)
    EXPECT_EQ(regionkit::HoverMode(c.x, c.y, 4, 4), c.mode) << c.x << "," << c.y;
}

TEST(TRoiShape, MenuClickStartsNoDragAndAnchorsClose) {
  RecordingOwner owner;
  TRoiShape outline(&owner, false, true);
  outline.ParentWidth = outline.ParentHeight = 256;
  outline.SetBounds(50, 50, 20, 20);
  outline.MouseDown(mbRight, {}, 5, 5);
  EXPECT_TRUE(outline.MenuJustPopped);
  outline.MouseDown(mbLeft, {}, 5, 5);
  EXPECT_FALSE(outline.Dragging);
  EXPECT_FALSE(outline.MenuJustPopped);

  // The first two constructor flags are swapped against the outline, and the message shows it:
  // WParam is 0 here and 1 there.
  TRoiShape anchor(&owner, true, false);
  anchor.ParentWidth = anchor.ParentHeight = 256;
  anchor.SetBounds(40, 40, 4, 4);
  anchor.MouseDown(mbLeft, {}, 1, 1);
  owner.messages.clear();
  anchor.MouseMove({}, 3, 1);
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].WParam, 0u);
  EXPECT_EQ(owner.messages[0].Result, 0);
  // Ctrl held at release gives LParam 0, where a plain release gives 1.
  anchor.MouseUp(mbLeft, {plat::ssCtrl}, 3, 1);
  EXPECT_EQ(owner.messages.back().LParam, 0);
}

TEST(TSizeableShape, LimitsTakeTheParentOnceAndLinkedVariablesFollow) {
  RecordingOwner owner;
  TSizeableShape shape(&owner, 0xFF, true, true, stRectangle);
  shape.ParentWidth = shape.ParentHeight = 100;
  shape.SetBounds(10, 10, 20, 20);
  int left = 0, width = 0;
  shape.LinkedShapes(&left, nullptr, &width, nullptr);
  shape.MouseMove({}, 10, 10);
  shape.MouseDown(mbLeft, {}, 10, 10);
  shape.MouseMove({}, 15, 10);
  EXPECT_EQ(left, 15);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(owner.messages.back().Msg, uint32_t(CM_SIZEABLESHAPEDRAG));
  EXPECT_EQ(owner.messages.back().Result, 0);
  shape.ParentWidth = 400; // the first drag's maximum stays
  // About 90 pixels further right would carry the shape past 100, the limit taken from the parent
  // at the first drag.
  shape.MouseMove({}, 100, 10);
  EXPECT_EQ(shape.Left, 15);
  shape.MouseUp(mbLeft, {}, 100, 10);
  EXPECT_EQ(owner.messages.back().Result, 1);
}

TEST(RoiDisplayRules, TextsOfTheStatisticsWindow) {
  EXPECT_EQ(regionkit::FormatRoiValue(12.3456f, 3), "12.346");
  EXPECT_EQ(regionkit::FormatRoiValue(0.000123f, 3), "0.000");
  EXPECT_EQ(regionkit::FormatRoiValue(0.05f, regionkit::AreaDecimals(0.05f)), "0.05000");
  EXPECT_EQ(regionkit::FormatRoiValue(150.0f, regionkit::AreaDecimals(150.0f)), "150.0");
  EXPECT_EQ(regionkit::FormatRoiValue(2.5f, 1, ','), "2,5");
  auto image = MakeImage(2, 2);
  image->currentRoi = std::make_unique<RoiBufferItem>();
  float *s = image->currentRoi->stats;
  // The slots are mean, maximum, minimum, area, deviation and median, which differs from the order
  // of the copied text.
  s[0] = 10, s[1] = 12, s[2] = 8, s[3] = 25, s[4] = 1.5f, s[5] = 9;
  const auto texts = regionkit::RoiValues(*image, false, 1);
  EXPECT_EQ(regionkit::RoiCopyText(texts, regionkit::AreaLabel(image.get())),
            "Mean;Median;SD;Max;Min;Area(pixels)\r\n10.0;9.0;1.5;12.0;8.0;25.00\r\n");
  // Overlay chosen on an image without overlays: the area and zeros.
  EXPECT_EQ(regionkit::RoiValues(*image, true, 1).mean, "0.0");
  EXPECT_EQ(regionkit::RoiValues(*image, true, 1).area, "25.00");
  const auto rules = regionkit::RoiEditRules(Polygon, image.get(), false, 256);
  EXPECT_FALSE(rules.sizeEditable);
  EXPECT_EQ(regionkit::RoiEditRules(Rectangle, image.get(), true, 256).maxSize, 255);
}
