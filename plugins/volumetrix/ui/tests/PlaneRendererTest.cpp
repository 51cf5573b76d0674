/*
 * Checks the three slice planes of the 3D view: their grey window, the colour planes laid over
 * them, the colours of their frames and, at the end, the pixels themselves. The handler holds the
 * loaded series, and the plane renderer turns it into one widget per axis with a lookup table they
 * share. Nothing can be read from the renderer before renderPlanes, which takes window and level
 * from the data. While colour planes exist, getImagePlane returns them instead of the grey ones.
 */
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"

#include <vtkImagePlaneWidget.h>
#include <vtkProperty.h>
#include <vtkWindowLevelLookupTable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using PlaneRendererTest = SceneTest;

// The window spans the data's range and the level is its middle; a window of zero is raised to a
// small floor.
TEST_F(PlaneRendererTest, WindowLevelFromTheRangeAndItsFloor) {
  MakeScene(64, 64);
  // The largest sum is 10 + 9 + 3 = 22, which gives 1100 and is cut to 1000, so the values run
  // from 0 to 1000.
  SeriesDomain ramp(11, 10, 4,
                    [](int c, int r, int s) { return (c + r + s) * 50 > 1000 ? 1000 : (c + r + s) * 50; });
  Load(ramp);
  PlaneRenderer planes(control.get(), handler.get());
  // Values no real window takes, to show that the call leaves them alone.
  double window = -1, level = -1;
  planes.getWindowLevel(window, level);
  EXPECT_EQ(window, -1) << "no table before the planes";
  // Set before there is a table, this has no effect: the planes start from the data's range.
  planes.setWindowLevel(10, 10);
  planes.renderPlanes();
  ASSERT_TRUE(planes.IsEnabled());
  planes.getWindowLevel(window, level);
  EXPECT_DOUBLE_EQ(window, 1000);
  EXPECT_DOUBLE_EQ(level, 500);
  double range[2];
  planes.getWindowLevelTable()->GetTableRange(range);
  // The table covers level - window / 2 to level + window / 2, here 500 - 500 to 500 + 500; 400
  // and 300 further down give 100 to 500.
  EXPECT_DOUBLE_EQ(range[0], 0);
  EXPECT_DOUBLE_EQ(range[1], 1000);
  planes.setWindowLevel(0, 100);
  planes.getWindowLevel(window, level);
  EXPECT_DOUBLE_EQ(window, 0.00001);
  EXPECT_DOUBLE_EQ(level, 100);
  planes.setWindowLevel(400, 300);
  planes.getWindowLevelTable()->GetTableRange(range);
  EXPECT_DOUBLE_EQ(range[0], 100);
  EXPECT_DOUBLE_EQ(range[1], 500);

  SeriesDomain constant(8, 8, 3, [](int, int, int) { return 300; });
  handler->clear();
  Load(constant);
  // The old planes have to go before new ones take window and level from the new series. Its range
  // has no width, so the window falls to the floor and the level is the one value, 300.
  planes.ClearPlanes();
  planes.renderPlanes();
  planes.getWindowLevel(window, level);
  EXPECT_DOUBLE_EQ(window, 0.00001);
  EXPECT_DOUBLE_EQ(level, 300);
}

TEST_F(PlaneRendererTest, PlanesColourPlanesAndAxes) {
  MakeScene(64, 64);
  SeriesDomain domain(12, 10, 6, [](int c, int, int s) { return c * 10 + s; });
  Load(domain);
  // A colour volume from an RGB series of the same grid.
  SeriesDomain colours(12, 10, 6, [](int c, int r, int s) {
    return std::array<int, 3>{c * 20, r * 20, s * 40};
  });
  // The colour series carries the grey one's UID and has the same 12 x 10 x 6 grid.
  colours.refUID = domain.refUID;
  handler->ApplyExternalDomainColors(&colours);
  ASSERT_NE(handler->getColourData(), nullptr);

  PlaneRenderer planes(control.get(), handler.get());
  EXPECT_FALSE(planes.IsEnabled());
  EXPECT_EQ(planes.getSliceIndex(0), -1);
  EXPECT_EQ(planes.getImagePlane(0), nullptr);
  planes.renderPlanes();
  // Axes outside 0 to 2 answer as if there were no plane.
  for (int axis : {-1, 3})
    EXPECT_EQ(planes.getSliceIndex(axis), -1);
  EXPECT_EQ(planes.getImagePlane(3), nullptr);
  // Kept to tell the grey widget from the colour one that takes its place, and to find it again
  // afterwards.
  vtkImagePlaneWidget *grey = planes.getImagePlane(1);
  ASSERT_NE(grey, nullptr);
  for (int axis = 0; axis < 3; ++axis) {
    vtkImagePlaneWidget *p = planes.getImagePlane(axis);
    EXPECT_EQ(p->GetPlaneOrientation(), axis);
    EXPECT_TRUE(p->GetEnabled());
    EXPECT_FALSE(p->GetInteraction()) << "the viewer's controls place the planes";
    EXPECT_EQ(p->GetLookupTable(), planes.getWindowLevelTable());
  }
  planes.setSliceIndex(2, 4);
  planes.setSliceIndex(7, 1); // ignored
  EXPECT_EQ(planes.getSliceIndex(2), 4);

  planes.renderExtDomainPlanes();
  vtkImagePlaneWidget *colour = planes.getImagePlane(1);
  ASSERT_NE(colour, grey);
  EXPECT_EQ(planes.getImagePlane(2)->GetSliceIndex(), 4) << "takes the grey plane's slice";
  // Colour planes start half transparent, so the grey slice shows through.
  EXPECT_DOUBLE_EQ(colour->GetTexturePlaneProperty()->GetOpacity(), 0.5);
  EXPECT_EQ(colour->GetLookupTable(), handler->GetRGBLookupTable());
  EXPECT_FALSE(colour->GetInteraction());
  // With colour planes present the call moves the colour plane, and getSliceIndex gives the same
  // number.
  planes.setSliceIndex(2, 2);
  EXPECT_EQ(planes.getImagePlane(2)->GetSliceIndex(), 2);
  EXPECT_EQ(planes.getSliceIndex(2), 2);
  planes.setPlaneVisibility(0, false);
  EXPECT_FALSE(planes.getImagePlane(0)->GetEnabled());
  // The two opacities are separate: the visible colour plane takes 0.75, and the grey one shows
  // its 0.25 once the colour planes are cleared.
  planes.setOpacity(0.25f);
  planes.setExtDomainOpacity(0.75f);
  EXPECT_DOUBLE_EQ(planes.getImagePlane(2)->GetTexturePlaneProperty()->GetOpacity(), 0.75);
  planes.ClearExtDomainPlanes();
  EXPECT_EQ(planes.getImagePlane(1), grey);
  EXPECT_NEAR(grey->GetTexturePlaneProperty()->GetOpacity(), 0.25, 1e-6);
  planes.Clear();
  EXPECT_FALSE(planes.IsEnabled());
  EXPECT_EQ(planes.getImagePlane(1), nullptr);
}

TEST(PlaneFrameColours, ByOrientation) {
  const double red[3] = {1, 0, 0}, green[3] = {0, 1, 0}, blue[3] = {0, 0, 1};
  // Each orientation gives the three axes three different colours. Codes outside 0 to 2 share one
  // fallback, shown with 6 and -1.
  const struct {
    int orientation;
    const double *x, *y, *z;
  } cases[] = {{0, red, blue, green},
               {1, green, red, blue},
               {2, green, blue, red},
               {6, blue, red, green},
               {-1, blue, red, green}};
  for (const auto &c : cases) {
    const double *expected[3] = {c.x, c.y, c.z};
    for (int axis = 0; axis < 3; ++axis) {
      double rgb[3];
      PlaneRenderer::FrameColour(c.orientation, axis, rgb);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rgb[k], expected[axis][k]) << c.orientation << " axis " << axis;
    }
  }
}

TEST_F(PlaneRendererTest, AxialSeriesFramesAndPlaneProperties) {
  MakeScene(64, 64);
  SeriesDomain domain(8, 8, 4, [](int c, int, int) { return c; });
  // Has to be set before the planes are made; the frames then follow the table's row for 1, with x
  // green and z blue.
  domain.orientation = 1;
  Load(domain);
  PlaneRenderer planes(control.get(), handler.get());
  planes.renderPlanes();
  double *x = planes.getImagePlane(0)->GetPlaneProperty()->GetColor();
  EXPECT_EQ(x[0], 0);
  EXPECT_EQ(x[1], 1);
  EXPECT_EQ(x[2], 0);
  double *z = planes.getImagePlane(2)->GetPlaneProperty()->GetColor();
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[1], 0);
  EXPECT_EQ(z[2], 1);
}

// The values of a slice seen straight on, without interpolation.
int Pattern(int c, int r, int s) { return (c * 37 + r * 91 + s * 13) % 1200 - 100; }

// The picture on the screen is compared pixel by pixel with one computed separately from the same
// voxels. The values run from -100 to 1099, so some fall below and some above the window.
TEST_F(PlaneRendererTest, ZPlaneScreenshotMatchesTheWindowedImage) {
  const int cols = 40, rows = 32, slices = 12, image = 7;
  MakeScene(cols, rows);
  SeriesDomain domain(cols, rows, slices, Pattern);
  Load(domain);
  // With flipped slices, index 7 would not be the stored slice 7 that the reference uses.
  ASSERT_FALSE(handler->getFlipSlices());
  // Columns run fastest, then rows, then slices: voxel (c, r, s) is at (s * 32 + r) * 40 + c.
  std::vector<int16_t> raw;
  for (int s = 0; s < slices; ++s)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        raw.push_back(static_cast<int16_t>(Pattern(c, r, s)));
  WriteRaw(root + "series.raw", raw);

  PlaneRenderer planes(control.get(), handler.get());
  // Without interpolation a pixel shows one voxel's value and not a blend of neighbours.
  planes.setInterpolation(false);
  planes.renderPlanes();
  // The other two planes would cross the picture.
  planes.setPlaneVisibility(0, false);
  planes.setPlaneVisibility(1, false);
  planes.setSliceIndex(2, image);
  const double window = 700, level = 450;
  planes.setWindowLevel(window, level);
  ParallelViewAlongZ(cols, rows, slices);
  Settle(100);
  // The arguments repeat the sizes, slice, window and level from above as text, so a change there
  // has to be made here too.
  ASSERT_TRUE(
      RunNumPy("ui/tests/plane_reference.py", root + "series.raw 40 32 12 7 700 450 " + root + "plane.raw"));
  const std::vector<double> reference = ReadRaw<double>(root + "plane.raw", static_cast<size_t>(cols * rows));
  const std::vector<int> picture = Grab();
  // The window has one pixel per voxel, and the index r * cols + c below holds only for this size.
  ASSERT_EQ(width, cols);
  ASSERT_EQ(height, rows);
  int coloured = 0;
  double worst = 0;
  // The outer ring carries the plane's frame.
  for (int r = 1; r < rows - 1; ++r)
    for (int c = 1; c < cols - 1; ++c) {
      worst = std::max(worst, std::abs(picture[static_cast<size_t>(r * cols + c)] -
                                       reference[static_cast<size_t>(r * cols + c)]));
      coloured += Grey(r, c) ? 0 : 1;
    }
  // One grey level is allowed for rounding.
  EXPECT_LE(worst, 1.0);
  EXPECT_EQ(coloured, 0);
  RecordProperty("worst", std::to_string(worst));
}

} // namespace
