// Where windows of their own open and how Tile lays the image windows out,
// on rectangles alone.

#include "utilities/ui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using placement::CascadeFrom;

// A work area below the main window's bars (from y 120) on 1280 x 800.
const QRect kArea(0, 120, 1280, 680);

TEST(WindowPlacement, NewWindowsCascadeFromTheActiveOneBelowTheBars) {
  const QSize outer(700, 500);
  const struct {
    const char *name;
    std::optional<QPoint> from;
    std::vector<QPoint> taken;
    QPoint at;
  } cases[] = {
      {"no active window: the area's top-left, not over the bars", std::nullopt, {}, {0, 120}},
      {"a step right and down from the active window", QPoint(100, 200), {{100, 200}}, {130, 230}},
      {"past the bottom edge: again from the top-left", QPoint(100, 290), {{100, 290}}, {0, 120}},
      {"an active window over the bars counts from the area", QPoint(0, 0), {}, {0, 120}},
      {"a window starting there already: a step further", std::nullopt, {{0, 120}, {30, 150}}, {60, 180}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CascadeFrom(kArea, outer, c.from, c.taken), c.at) << c.name;
}

TEST(WindowPlacement, AFullCascadeStartsAgainOneStepToTheRight) {
  const QSize outer(700, 500);
  std::vector<QPoint> taken;
  for (int i = 0; i < 12; ++i) {
    const QPoint at =
        CascadeFrom(kArea, outer, taken.empty() ? std::nullopt : std::optional(taken.back()), taken);
    EXPECT_TRUE(std::find(taken.begin(), taken.end(), at) == taken.end()) << i;
    EXPECT_TRUE(kArea.contains(QRect(at, outer))) << i;
    taken.push_back(at);
  }
  // 680 - 500 leaves room for 7 steps of 30 below the top.
  EXPECT_EQ(taken[6], QPoint(180, 300));
  EXPECT_EQ(taken[7], QPoint(30, 120));
  // A window larger than the area: its top-left.
  EXPECT_EQ(CascadeFrom(kArea, QSize(1400, 900), QPoint(50, 150), {}), QPoint(0, 120));
}

TEST(WindowPlacement, TenWindowsTileWithEveryRowInTheView) {
  const QSize view(1280, 650);
  const std::vector<QSize> ten(10, QSize(420, 460));
  const std::vector<QPoint> places = placement::TileRows(view, ten);
  ASSERT_EQ(places.size(), 10u);
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].x(), static_cast<int>(i % 3) * 420) << i;
    EXPECT_LE(places[i].y() + 460, view.height()) << i;
  }
  // Four rows: the last ends at the bottom, the others share the rest evenly.
  EXPECT_EQ(places[0].y(), 0);
  EXPECT_EQ(places[3].y(), 63);
  EXPECT_EQ(places[9].y(), 189);
  // Rows that fit keep their heights.
  const std::vector<QPoint> two = placement::TileRows(view, {QSize(700, 300), QSize(700, 300)});
  EXPECT_EQ(two[1], QPoint(0, 300));
}

TEST(WindowPlacement, AReaderGoesBesideTheWindowItLoaded) {
  const QRect loaded(0, 150, 520, 560);
  const QSize minimum(300, 200);
  // Whole on the first side with room: right, then below.
  EXPECT_EQ(placement::Beside(kArea, QSize(600, 500), minimum, loaded), QRect(520, 150, 600, 500));
  EXPECT_EQ(placement::Beside(kArea, QSize(1100, 90), QSize(300, 50), loaded), QRect(0, 710, 1100, 90));
  // Too large for any side: the largest part of it that one side holds.
  EXPECT_EQ(placement::Beside(kArea, QSize(1152, 720), minimum, loaded), QRect(520, 120, 760, 680));
  // No side holds the smallest size.
  EXPECT_EQ(placement::Beside(kArea, QSize(1152, 720), QSize(800, 700), loaded), std::nullopt);
}

TEST(WindowPlacement, AGrownWindowMovesBackByItsOverflowAndIsCappedToTheArea) {
  const QRect wide(0, 0, 1600, 870), small(0, 0, 1280, 800), second(1600, 0, 1280, 770);
  const struct {
    const char *name;
    QRect area, grown, placed;
  } cases[] = {
      {"fits: stays", wide, {100, 50, 1200, 600}, {100, 50, 1200, 600}},
      {"ends on the right edge: stays", wide, {400, 50, 1200, 600}, {400, 50, 1200, 600}},
      {"past the right edge by 86: left by 86", wide, {700, 200, 986, 500}, {614, 200, 986, 500}},
      {"387 + 1299 near the right of 1600: capped, at the left edge",
       wide,
       {1203, 300, 387 + 1299, 500},
       {0, 300, 1600, 500}},
      {"1299 wide on 1280 x 800: capped", small, {200, 40, 1299, 600}, {0, 40, 1280, 600}},
      {"as wide as the area", small, {10, 40, 1280, 600}, {0, 40, 1280, 600}},
      {"on a second screen: that screen's edges", second, {2400, 100, 900, 500}, {1980, 100, 900, 500}},
      {"wider than the second screen", second, {2000, 100, 1400, 500}, {1600, 100, 1280, 500}},
      {"past the bottom by 14: up by 14", small, {200, 145, 900, 669}, {200, 131, 900, 669}},
      {"past the right edge and the bottom", small, {600, 145, 900, 700}, {380, 100, 900, 700}},
      {"taller than the area: capped at its top", small, {100, 145, 900, 850}, {100, 0, 900, 800}},
      {"a second screen below: its bottom", {0, 800, 1280, 770}, {100, 1000, 600, 700}, {100, 870, 600, 700}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(placement::Grown(c.area, c.grown), c.placed) << c.name;
}

} // namespace
