/*
 * Drives the opacity editor through its own mouse handlers and checks the result in three places:
 * the editor's points, its chart series and the renderer's transfer functions. The fixture builds
 * a synthetic series, renders it as a MIP and takes the editor from the renderer, so each test
 * starts from a live scene with the window spanning the data range. Mouse positions come from
 * PositionOf, which turns a value and an opacity in percent into a chart pixel; dragged values are
 * therefore compared with a tolerance unless a limit fixes them exactly.
 */
#include "plugins/volumetrix/ui/TOpacityTransferFunctionForm.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"

#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <vtkColorTransferFunction.h>
#include <vtkPiecewiseFunction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A MIP of a series from `lo` to `hi`, and its editor shown.
class OpacityEditorTest : public SceneTest {
protected:
  void TearDown() override {
    // The hook is static and outlives the test, so a lambda left in it would answer the dialog in
    // later tests.
    TOpacityTransferFunctionForm::ColourDialogHook() = nullptr;
    // The renderer was built on the control and handler of the base fixture, so it goes before the
    // base tears those down.
    renderer.reset();
    domain.reset();
    SceneTest::TearDown();
  }
  TOpacityTransferFunctionForm *Open(int lo, int hi, int cols = 10, int rows = 10, int slices = 10,
                                     std::function<int(int, int, int)> value = nullptr) {
    MakeScene(64, 64);
    if (!value)
      value = [=](int c, int r, int s) {
        // The voxel's index runs from 0 to n - 1, so the first voxel gets exactly lo and the last
        // exactly hi: with 0 to 1000 over 1,000 voxels, index 999 gives 1000 * 999 / 999 = 1000.
        // The product is taken in long long so that a wide range over many voxels doesn't overflow
        // an int.
        const int i = c + cols * (r + rows * s), n = cols * rows * slices;
        return lo + static_cast<int>(static_cast<long long>(hi - lo) * i / (n - 1));
      };
    domain = std::make_unique<SeriesDomain>(cols, rows, slices, value);
    Load(*domain);
    // The data must be loaded before this point, because the tests expect the editor's points and
    // window to match the range of the series.
    renderer = std::make_unique<VolumeRenderer>(control.get(), handler.get());
    renderer->renderMIP();
    TOpacityTransferFunctionForm *form = renderer->GetOpacityForm();
    form->show();
    Settle(150);
    return form;
  }
  std::unique_ptr<SeriesDomain> domain;
  std::unique_ptr<VolumeRenderer> renderer;
};

TEST_F(OpacityEditorTest, DefaultPointsWindowAndFunctions) {
  TOpacityTransferFunctionForm *form = Open(0, 1000);
  EXPECT_EQ(form->windowTitle(), "3D viewer function");
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // Values on the x axis and opacities in percent. The range of 0 to 1000 equals the span of these
  // points, so they appear unscaled.
  const double xs[6] = {0, 100, 166, 550, 800, 1000}, ys[6] = {0, 0, 40, 60, 0, 0};
  const int colours[6][3] = {{0, 0, 0},       {145, 130, 120}, {65, 40, 20},
                             {245, 225, 205}, {255, 255, 255}, {255, 255, 255}};
  ASSERT_EQ(form->Points().size(), 6u);
  vtkPiecewiseFunction *opacity = renderer->GetOpacityFunction();
  vtkColorTransferFunction *colour = renderer->GetColourFunction();
  ASSERT_EQ(opacity->GetSize(), 6);
  ASSERT_EQ(colour->GetSize(), 6);
  for (int i = 0; i < 6; ++i) {
    const auto &p = form->Points()[static_cast<size_t>(i)];
    EXPECT_EQ(p.x, xs[i]);
    EXPECT_EQ(p.y, ys[i]);
    EXPECT_EQ(p.colour, QColor(colours[i][0], colours[i][1], colours[i][2]));
    double o[4], c[6];
    // An opacity node is x, value, midpoint, sharpness; a colour node is x, red, green, blue,
    // midpoint, sharpness. The editor's percent becomes a fraction, so 40 is stored as 0.4, and
    // colour channels are divided by 255.
    opacity->GetNodeValue(i, o);
    colour->GetNodeValue(i, c);
    EXPECT_DOUBLE_EQ(o[0], xs[i]);
    EXPECT_DOUBLE_EQ(o[1], ys[i] / 100);
    EXPECT_DOUBLE_EQ(c[1], colours[i][0] / 255.0);
  }
  EXPECT_DOUBLE_EQ(form->WinLevel(), 500);
  EXPECT_DOUBLE_EQ(form->WinWidth(), 1000);
  EXPECT_DOUBLE_EQ(form->BottomMin(), 0);
  EXPECT_DOUBLE_EQ(form->BottomMax(), 1000);
  EXPECT_EQ(form->PointSeries()->color(), QColor(Qt::black));
  EXPECT_EQ(form->HistogramSeries()->color(), QColor(Qt::green));
  EXPECT_EQ(form->PointSeries()->count(), 6);
}

TEST_F(OpacityEditorTest, LevelIsTheCentreOfTheRange) {
  // A range that doesn't start at zero tells the centre, (500 + 1500) / 2 = 1000, from half the
  // width, which is 500. With 0 to 1000 both would be 500.
  TOpacityTransferFunctionForm *form = Open(500, 1500);
  EXPECT_DOUBLE_EQ(form->WinLevel(), 1000);
  EXPECT_DOUBLE_EQ(form->WinWidth(), 1000);
  // The MIP ramp that the editor sets then starts at the minimum.
  form->UpdateOpacityFunction();
  double node[6];
  renderer->GetGrayFunction()->GetNodeValue(0, node);
  EXPECT_DOUBLE_EQ(node[0], 500);
}

TEST_F(OpacityEditorTest, DraggingKeepsTheOrderAndTheEnds) {
  TOpacityTransferFunctionForm *form = Open(0, 1000);
  // Point 2 pulled past point 3 stops 0.1 short of it.
  form->FunctionChartMouseDown(Qt::LeftButton, form->PositionOf(166, 40));
  ASSERT_EQ(form->SelectedPoint(), 2);
  form->FunctionChartMouseMove(Qt::LeftButton, form->PositionOf(700, 50));
  form->FunctionChartMouseUp(Qt::LeftButton, form->PositionOf(700, 50));
  EXPECT_DOUBLE_EQ(form->Points()[2].x, 550 - 0.1);
  // The y went through a whole pixel and back, hence the tolerance; the x is exact because the
  // neighbour's limit replaced it.
  EXPECT_NEAR(form->Points()[2].y, 50, 1.5);
  double node[4];
  renderer->GetOpacityFunction()->GetNodeValue(2, node);
  EXPECT_DOUBLE_EQ(node[0], 549.9);
  // The first point keeps its x; opacities stay within 0 to 100.
  form->FunctionChartMouseDown(Qt::LeftButton, form->PositionOf(0, 0));
  ASSERT_EQ(form->SelectedPoint(), 0);
  // Both coordinates are out of bounds for this point: x 300 is ignored because the first point is
  // pinned to the axis end, and 130 is cut to 100.
  form->FunctionChartMouseMove(Qt::LeftButton, form->PositionOf(300, 130));
  EXPECT_EQ(form->Points()[0].x, 0);
  EXPECT_EQ(form->Points()[0].y, 100);
  form->FunctionChartMouseUp(Qt::LeftButton, form->PositionOf(300, 130));

  // Reset undoes both drags above, the moved point 2 and the raised point 0.
  form->ResetButtonClick();
  ASSERT_EQ(form->Points().size(), 6u);
  EXPECT_EQ(form->Points()[0].y, 0);
  EXPECT_EQ(form->Points()[2].x, 166);
}

TEST_F(OpacityEditorTest, DoubleClickAddsAnInterpolatedPointOffThePoints) {
  TOpacityTransferFunctionForm *form = Open(0, 1000);
  // This position is on point 3, so no point is added.
  form->FunctionChartDblClick(form->PositionOf(550, 60));
  EXPECT_EQ(form->Points().size(), 6u);
  // Halfway between points 3 and 4, so the new point is inserted at index 4 and the old point 4
  // moves up.
  form->FunctionChartDblClick(form->PositionOf(675, 30));
  ASSERT_EQ(form->Points().size(), 7u);
  const auto &added = form->Points()[4];
  EXPECT_GT(added.x, 550);
  EXPECT_LT(added.x, 800);
  // The colour is checked against the x the point really got after pixel rounding. At exactly 675,
  // t is 0.5 and the colour would be 250, 240, 230. The margin of 0.51 allows for rounding each
  // channel to a whole number.
  const double t = (added.x - 550) / 250;
  EXPECT_NEAR(added.colour.red(), 245 + t * 10, 0.51);
  EXPECT_NEAR(added.colour.green(), 225 + t * 30, 0.51);
  EXPECT_NEAR(added.colour.blue(), 205 + t * 50, 0.51);
  EXPECT_EQ(renderer->GetOpacityFunction()->GetSize(), 7);
  EXPECT_EQ(renderer->GetColourFunction()->GetSize(), 7);
}

TEST_F(OpacityEditorTest, RightDragMovesTheWindow) {
  TOpacityTransferFunctionForm *form = Open(0, 1000);
  // Off every point, in the middle of the chart.
  const QPoint start = form->PositionOf(300, 80);
  const int quarter = form->ChartHeight() / 4;
  form->FunctionChartMouseDown(Qt::RightButton, start);
  ASSERT_EQ(form->SelectedPoint(), -1);
  form->FunctionChartMouseMove(Qt::RightButton, start - QPoint(0, quarter));
  // Dragging up widens the window in proportion to the chart's height, and the fraction is cut
  // off. A height of 402 gives a quarter of 100 pixels and 100 * 1000 / 402 = 248.75, so 248; only
  // a height divisible by 4 gives the full 250.
  const int widened = static_cast<int>(std::trunc(static_cast<double>(quarter) * 1000 / form->ChartHeight()));
  if (form->ChartHeight() % 4 == 0) {
    EXPECT_EQ(widened, 250);
  }
  EXPECT_DOUBLE_EQ(form->WinWidth(), 1000 + widened);
  EXPECT_DOUBLE_EQ(form->WinLevel(), 500);
  // The axis follows the window around an unchanged level: widened by 250, it runs from 500 - 625
  // = -125 to 1125.
  EXPECT_DOUBLE_EQ(form->BottomMin(), 500 - (1000 + widened) / 2.0);
  EXPECT_DOUBLE_EQ(form->BottomMax(), 500 + (1000 + widened) / 2.0);
  // The points spread over the new axis.
  EXPECT_DOUBLE_EQ(form->Points().front().x, form->BottomMin());
  EXPECT_DOUBLE_EQ(form->Points().back().x, form->BottomMax());
  form->FunctionChartMouseUp(Qt::RightButton, start - QPoint(0, quarter));
  double node[6];
  // Node 1 is the upper end of the grey ramp, so the drag has reached the renderer as well as the
  // chart.
  renderer->GetGrayFunction()->GetNodeValue(1, node);
  EXPECT_DOUBLE_EQ(node[0], 500 + (1000 + widened) / 2.0);

  // A change far below zero stops at the smallest width, 2, so the window can't collapse or turn
  // inside out.
  form->ChangeWinWidthLevel(-100000, 0);
  EXPECT_DOUBLE_EQ(form->WinWidth(), 2);
}

TEST_F(OpacityEditorTest, ColourOfAPointFromTheDialog) {
  TOpacityTransferFunctionForm *form = Open(0, 1000);
  // The hook stands in for the modal dialog, which would block the test. It receives the point's
  // present colour, writes the new one through the reference and returns true to accept it.
  TOpacityTransferFunctionForm::ColourDialogHook() = [](QColor &c) {
    EXPECT_EQ(c, QColor(245, 225, 205));
    c = QColor(0x17, 0x2D, 0xBF);
    return true;
  };
  form->FunctionChartMouseDown(Qt::RightButton, form->PositionOf(550, 60));
  EXPECT_EQ(form->Points()[3].colour, QColor(0x17, 0x2D, 0xBF));
  double node[6];
  renderer->GetColourFunction()->GetNodeValue(3, node);
  // Element 3 of a colour node is blue, here 191 / 255.
  EXPECT_DOUBLE_EQ(node[3], 0xBF / 255.0);
}

TEST_F(OpacityEditorTest, HistogramCountsEveryValueUpToTheMaximum) {
  // 75,000 voxels: 70,000 zeros, then values up to 299.
  TOpacityTransferFunctionForm *form =
      Open(0, 0, 50, 50, 30, [](int c, int r, int s) { return s < 28 ? 0 : ((c + 50 * r) % 150) * 2; });
  const auto &h = form->Histogram();
  // One bin for each value from 0 to the maximum. The largest value is 149 * 2 = 298, which makes
  // 299 bins.
  ASSERT_EQ(h.size(), 299u);
  // Each slice spreads 2,500 voxels over 150 values: 17 times for the
  // first 100, 16 for the rest.
  EXPECT_EQ(h[0], 70034);
  EXPECT_EQ(h[1], 0);
  // Only two slices carry the pattern, so the counts per slice double: 2 * 16 = 32 here, and
  // 70,000 + 2 * 17 = 70,034 for zero. Odd values don't occur and stay at 0.
  EXPECT_EQ(h[298], 32);
  long long total = 0;
  for (long long n : h)
    total += n;
  EXPECT_EQ(total, 75000);
  // Each value that occurs at its count; between two of them across empty
  // values the line runs along the log axis's floor, never straight across.
  const QVector<QPointF> line = form->HistogramSeries()->pointsVector();
  int counted = 0;
  for (int k = 0; k < line.size(); ++k) {
    const QPointF p = line[k];
    // The floor is 1 because a log axis can't show 0. The smallest real count here is 32, so a
    // height above 1 marks a value that occurs.
    if (p.y() > 1) {
      ++counted;
      EXPECT_EQ(p.y(), h[static_cast<size_t>(p.x())]) << p.x();
    }
    // A segment over more than one value lies on the floor.
    if (k > 0 && p.x() - line[k - 1].x() > 1) {
      EXPECT_TRUE(p.y() == 1 && line[k - 1].y() == 1) << "joined across empty values at " << p.x();
    }
  }
  // The pattern has 150 distinct values, so a skipped or doubled point would show up in this
  // count.
  EXPECT_EQ(counted, 150);
  EXPECT_EQ(line.front(), QPointF(0, h[0]));
  EXPECT_EQ(line.back(), QPointF(298, h[298]));
}

TEST_F(OpacityEditorTest, ClosingOnlyHides) {
  TOpacityTransferFunctionForm *form = Open(0, 1000);
  // The renderer keeps the same form after closing, so its pointer stays valid and showing it
  // again needs no new editor.
  form->close();
  EXPECT_EQ(renderer->GetOpacityForm(), form);
  EXPECT_TRUE(form->isHidden());
  renderer->ShowOpacityFunction();
  EXPECT_TRUE(form->isVisible());
  // Linear interpolation: 5 is halfway from 0 to 10, so the result is halfway from 10 to 30.
  EXPECT_FLOAT_EQ(TOpacityTransferFunctionForm::LinearYValue(0, 10, 10, 30, 5), 20);
}

} // namespace
