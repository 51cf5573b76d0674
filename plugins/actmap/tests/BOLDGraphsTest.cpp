// The points and axes of the BOLD window's graphs.

#include "plugins/actmap/BOLDGraphs.h"

#include "matrixkit/TMatrixD.h"

#include <gtest/gtest.h>

namespace {

using namespace actmap;

// Column 3 holds the constant and gets no series, so four columns give three graphs. Row 3 at a TR
// of 2 lies at 6 s, where column 1 holds 0.1 * (1 + 3) = 0.4. The largest regressor value is only
// 0.5, yet the axis runs to 1.05, a margin of 0.05 beyond 0 and 1.
TEST(BOLDGraphs, RegressorsWithoutTheConstantColumn) {
  TMatrixD design(4, 4);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 3; ++i)
      design(j, i) = 0.1 * (i + j);
    design(j, 3) = 1.0;
  }
  const Graph g = DesignGraphs(design, 2.0);
  ASSERT_EQ(g.series.size(), 3u);
  EXPECT_EQ(g.series[0].title, "x1");
  EXPECT_EQ(g.series[2].title, "x3");
  EXPECT_EQ(g.series[2].colour, 0x800080u);
  EXPECT_EQ(g.series[1].points[3], (std::pair<double, double>{6.0, 0.4}));
  EXPECT_DOUBLE_EQ(g.axisMin, -0.05);
  EXPECT_DOUBLE_EQ(g.axisMax, 1.05);
  EXPECT_EQ(GraphColour(6), GraphColour(2));
  EXPECT_EQ(GraphColour(5), 0x008000u);
}

TEST(BOLDGraphs, BoxcarStepsAtTheVolumeBoundaries) {
  // TR 2 s at 100 samples a second: 200 samples a volume, steps 0.01 s wide.
  const int volumes = 3, offset = 5;
  // This makes 406 rows, the last with index 405. The final point is sample 401, and the offset of
  // 5 would take it to row 406, one past the end.
  TMatrixD stim(200 * (volumes - 1) + offset + 1, 1);
  for (int r = 0; r < stim.GetNrows(); ++r)
    stim(r, 0) = (r / 200) % 2;
  const Graph g = BoxcarGraphs(stim, offset, 100.0, 2.0, volumes);
  ASSERT_EQ(g.series.size(), 1u);
  const auto &p = g.series[0].points;
  // One starting point, then three around each later volume boundary: 1 + 3 * 2 = 7.
  ASSERT_EQ(p.size(), 1u + 3u * (volumes - 1));
  EXPECT_DOUBLE_EQ(p[1].first, 1.99);
  EXPECT_DOUBLE_EQ(p[2].first, 2.0);
  EXPECT_DOUBLE_EQ(p[3].first, 2.01);
  EXPECT_EQ(p[1].second, 0.0);
  EXPECT_EQ(p[2].second, 1.0);
  // The last step reads beyond the matrix: its last row.
  stim(stim.GetNrows() - 1, 0) = 7.0;
  EXPECT_EQ(BoxcarGraphs(stim, offset, 100.0, 2.0, volumes).series[0].points.back().second, 7.0);
}

// Of ten volumes, two are left out at the start and one at the end, which leaves seven points.
// Times count from the first volume kept, so the 4.5 at index 4 appears as point 2. The flag
// chooses between the r and t titles.
TEST(BOLDGraphs, MotionAxisSpansAtLeastThree) {
  const std::vector<std::vector<double>> zero(3, std::vector<double>(10, 0.0));
  Graph g = MotionGraphs(zero, true, 2, 1);
  EXPECT_DOUBLE_EQ(g.axisMin, -3.005);
  EXPECT_DOUBLE_EQ(g.axisMax, 3.005);
  ASSERT_EQ(g.series.size(), 3u);
  EXPECT_EQ(g.series[0].title, "r1");
  EXPECT_EQ(g.series[2].colour, 0x008080u);
  EXPECT_EQ(g.series[0].points.size(), 7u);
  std::vector<std::vector<double>> moved = zero;
  moved[1][4] = 4.5;
  g = MotionGraphs(moved, false, 2, 1);
  EXPECT_EQ(g.series[0].title, "t1");
  EXPECT_EQ(g.series[2].title, "t3");
  EXPECT_DOUBLE_EQ(g.axisMax, 4.505);
  EXPECT_EQ(g.series[1].points[2], (std::pair<double, double>{2.0, 4.5}));
}

// Eight rows give four points, and row 3 is drawn at 3 / 8. The cut-off line rises to just over
// 14, which is the value in row 7, a row that is not itself drawn.
TEST(BOLDGraphs, FrequencyResponseAndCutOff) {
  TMatrixD r(8, 2);
  for (int j = 0; j < 8; ++j)
    r(j, 0) = j, r(j, 1) = 2 * j;
  Graph g = FrequencyGraph(r, true, 0, "0.125");
  ASSERT_EQ(g.series.size(), 3u);
  EXPECT_EQ(g.series[1].title, "X2");
  EXPECT_EQ(g.series[0].points.size(), 4u);
  EXPECT_EQ(g.series[1].points[3], (std::pair<double, double>{3.0 / 8, 6.0}));
  EXPECT_EQ(g.series[2].title, "Fc");
  EXPECT_EQ(g.series[2].width, 3);
  EXPECT_EQ(g.series[2].points[1], (std::pair<double, double>{0.125, 14.001}));
  // With the flag off, only the chosen column is drawn, and it keeps the title of its own column
  // number.
  g = FrequencyGraph(r, false, 1, "");
  ASSERT_EQ(g.series.size(), 1u);
  EXPECT_EQ(g.series[0].title, "X2");
  EXPECT_EQ(g.series[0].colour, 0x0000FFu);
}

} // namespace
