/*
 * Checks the volume renderer on small computed series: overlay surfaces, volume and MIP transfer
 * functions, levels of detail, clipping planes and the support check. A test makes a scene, loads
 * a series into the handler and then builds a renderer on both. Most of the checks read back VTK
 * objects; the last two grab the picture, one to see where a clipped volume ends and one to
 * compare a windowed MIP with a NumPy calculation. The number of props in the scene serves to show
 * that nothing is added twice or left behind.
 */
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "plugins/volumetrix/ui/TOpacityTransferFunctionForm.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"

#include <vtkActor.h>
#include <vtkColorTransferFunction.h>
#include <vtkLODProp3D.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using VolumeRendererTest = SceneTest;

// Rises by 40 per voxel step and is capped at 1000, reached at an index sum of 25. In a 10 x 10 x
// 6 series the largest sum is 9 + 9 + 5 = 23, so the values end at 920.
int Ramp(int c, int r, int s) { return std::min(1000, (c + r + s) * 40); }

TEST_F(VolumeRendererTest, OverlayActorsColoursAndInvalidIndices) {
  MakeScene(64, 64);
  SeriesDomain domain(10, 10, 6, Ramp);
  // Overlay i covers columns i + 1 to 7, so the masks differ and even the last one, columns 5 to
  // 7, still gives a surface.
  for (int i = 0; i < 5; ++i)
    domain.addOverlayPlane(
        [i](int c, int r, int s) { return c > i && r > 2 && s > 1 && c < 8 && r < 8 ? 100 : 0; });
  Load(domain);
  ASSERT_EQ(handler->initOverlays(), 5);
  VolumeRenderer renderer(control.get(), handler.get());
  const int before = control->GetRenderer()->GetViewProps()->GetNumberOfItems();
  renderer.renderOverlay();
  ASSERT_EQ(renderer.GetOverlayActorCount(), 5);
  EXPECT_EQ(control->GetRenderer()->GetViewProps()->GetNumberOfItems(), before + 5);
  // Four colours are used in turn, so the fifth overlay is red again.
  const double expected[5][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    double rgb[3] = {-1, -1, -1};
    renderer.GetOverlayColor(i, rgb);
    const double *diffuse = renderer.GetOverlayActor(i)->GetProperty()->GetDiffuseColor();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(rgb[k], expected[i][k]) << i;
      EXPECT_EQ(diffuse[k], expected[i][k]) << i;
    }
    EXPECT_TRUE(renderer.GetOverlayVisibility(i));
  }
  EXPECT_EQ(renderer.GetOverlayColor(0), 255);
  // The packed form is red + 256 * green + 65536 * blue, here for cyan.
  EXPECT_EQ(renderer.GetOverlayColor(3), 256 * 255 + 65536 * 255);
  const double darkRed[3] = {0.5, 0, 0};
  renderer.SetOverlayColor(0, darkRed);
  // 0.5 * 255 = 127.5 is cut to 127 in the packed form, while the actor keeps 0.5 exactly.
  EXPECT_EQ(renderer.GetOverlayColor(0), 127);
  EXPECT_EQ(renderer.GetOverlayActor(0)->GetProperty()->GetDiffuseColor()[0], 0.5);
  renderer.SetOverlayOpacity(2, 0.25f);
  EXPECT_FLOAT_EQ(renderer.GetOverlayOpacity(2), 0.25f);
  renderer.SetOverlayVisibility(1, false);
  EXPECT_FALSE(renderer.GetOverlayVisibility(1));

  // The colours stay when the surfaces are built again.
  renderer.renderOverlay();
  EXPECT_EQ(renderer.GetOverlayColor(0), 127);
  EXPECT_EQ(renderer.GetOverlayActorCount(), 5);
  // The new surfaces replace the old ones; if they were added, the scene would hold ten.
  EXPECT_EQ(control->GetRenderer()->GetViewProps()->GetNumberOfItems(), before + 5);

  // One below the range, the first past its end and one far outside. Getters leave rgb alone or
  // answer -1 or false, and the setters must do nothing.
  for (int bad : {-1, 5, 99}) {
    double rgb[3] = {7, 7, 7};
    renderer.GetOverlayColor(bad, rgb);
    EXPECT_EQ(rgb[0], 7) << bad;
    EXPECT_EQ(renderer.GetOverlayColor(bad), -1) << bad;
    EXPECT_FALSE(renderer.GetOverlayVisibility(bad)) << bad;
    EXPECT_EQ(renderer.GetOverlayOpacity(bad), -1.0f) << bad;
    const double green[3] = {0, 1, 0};
    renderer.SetOverlayColor(bad, green);
    renderer.SetOverlayOpacity(bad, 0.5f);
    renderer.SetOverlayVisibility(bad, false);
    renderer.updateOverlay(bad);
  }
  // The last valid overlay still has its colour, so the calls with index 5 did not fall back to
  // it.
  EXPECT_EQ(renderer.GetOverlayColor(4), 255);
  renderer.Clear();
  EXPECT_EQ(control->GetRenderer()->GetViewProps()->GetNumberOfItems(), before);
}

TEST_F(VolumeRendererTest, NoOverlaysNoVolumeLeaveTheSceneAlone) {
  MakeScene(64, 64);
  VolumeRenderer empty(control.get(), handler.get());
  // Nothing is loaded yet, so both calls have to return without making a form or a prop.
  empty.renderVolume();
  empty.renderMIP();
  EXPECT_EQ(empty.GetOpacityForm(), nullptr);
  SeriesDomain domain(8, 8, 4, Ramp);
  Load(domain);
  VolumeRenderer renderer(control.get(), handler.get());
  const int before = control->GetRenderer()->GetViewProps()->GetNumberOfItems();
  renderer.renderOverlay();
  EXPECT_EQ(renderer.GetOverlayActorCount(), 0);
  EXPECT_EQ(control->GetRenderer()->GetViewProps()->GetNumberOfItems(), before);
}

TEST_F(VolumeRendererTest, WindowLevelShapesOnlyTheMIP) {
  MakeScene(64, 64);
  SeriesDomain domain(10, 10, 6, Ramp);
  Load(domain);
  VolumeRenderer renderer(control.get(), handler.get());
  renderer.renderVolume();
  ASSERT_NE(renderer.GetLODProp(), nullptr);
  // Direct volume rendering has no grey function, so window and level have nothing to act on
  // there; the node counts confirm that colour and opacity stay as they were.
  EXPECT_EQ(renderer.GetGrayFunction(), nullptr);
  const int colours = renderer.GetColourFunction()->GetSize();
  const double opacities = renderer.GetOpacityFunction()->GetSize();
  renderer.SetWindowLevel(400, 100);
  EXPECT_EQ(renderer.GetGrayFunction(), nullptr);
  EXPECT_EQ(renderer.GetColourFunction()->GetSize(), colours);
  EXPECT_EQ(renderer.GetOpacityFunction()->GetSize(), opacities);
  renderer.ClearVolume();
  EXPECT_EQ(renderer.GetLODProp(), nullptr);
  EXPECT_EQ(renderer.GetOpacityForm(), nullptr);

  renderer.renderMIP();
  ASSERT_NE(renderer.GetMIPVolume(), nullptr);
  renderer.SetWindowLevel(400, 100);
  vtkColorTransferFunction *grey = renderer.GetGrayFunction();
  ASSERT_EQ(grey->GetSize(), 2);
  // Window 400 at level 100 runs from 100 - 200 = -100, black, to 100 + 200 = 300, white.
  const double expected[2][2] = {{-100, 0}, {300, 1}};
  for (int i = 0; i < 2; ++i) {
    // A node holds its scalar value, red, green and blue, then midpoint and sharpness, which are
    // not checked.
    double node[6];
    grey->GetNodeValue(i, node);
    EXPECT_DOUBLE_EQ(node[0], expected[i][0]);
    for (int k = 1; k <= 3; ++k)
      EXPECT_DOUBLE_EQ(node[k], expected[i][1]);
  }
}

TEST_F(VolumeRendererTest, LevelsOfDetailAndClippingPlanes) {
  MakeScene(64, 64);
  SeriesDomain domain(10, 8, 6, Ramp);
  Load(domain);
  VolumeRenderer renderer(control.get(), handler.get());
  renderer.renderVolume();
  vtkLODProp3D *lod = renderer.GetLODProp();
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->GetNumberOfLODs(), 3);
  // Automatic choice is off, so the level changes just when the renderer or a caller selects one.
  EXPECT_FALSE(lod->GetAutomaticLODSelection());
  EXPECT_EQ(lod->GetSelectedLODID(), renderer.GetTextureLOD());
  EXPECT_DOUBLE_EQ(control->GetRenderWindow()->GetDesiredUpdateRate(), 6.0);
  const struct {
    int id;
    double time, level;
  } levels[] = {{renderer.GetLowResLOD(), 0.05, 3.0},
                {renderer.GetTextureLOD(), 0.1, 2.0},
                {renderer.GetRayCastLOD(), 1.0, 1.0}};
  for (const auto &l : levels) {
    EXPECT_DOUBLE_EQ(lod->GetLODEstimatedRenderTime(l.id), l.time);
    EXPECT_DOUBLE_EQ(lod->GetLODLevel(l.id), l.level);
  }
  // Interaction keeps the full-resolution level.
  renderer.EndInteract();
  // Selects another level first, so that the check shows BeginInteract() choosing the texture one.
  lod->SetSelectedLODID(renderer.GetRayCastLOD());
  renderer.BeginInteract();
  EXPECT_EQ(lod->GetSelectedLODID(), renderer.GetTextureLOD());

  // The range is the last voxel index: 10, 8 and 6 voxels give 9, 7 and 5.
  EXPECT_DOUBLE_EQ(renderer.GetClippingPlanesRange(0), 9);
  EXPECT_DOUBLE_EQ(renderer.GetClippingPlanesRange(1), 7);
  EXPECT_DOUBLE_EQ(renderer.GetClippingPlanesRange(2), 5);
  vtkPlaneCollection *planes = renderer.GetClippingPlanes();
  ASSERT_EQ(planes->GetNumberOfItems(), 6);
  // Two planes per axis, lower then upper, with normals facing into the kept part. Axis k has its
  // planes at items 2k and 2k + 1.
  const double normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(planes->GetItem(i)->GetNormal()[k], normals[i][k]) << i;
  const struct {
    int cutter, axis;
    double pos[2];
  } moves[] = {{1, 0, {2, 7}}, {4, 1, {1.5, 6}}, {7, 2, {0.5, 3}}};
  // Starts as the full extent and takes over each move, so the loop also shows that moving one
  // axis leaves the other two alone.
  double expected[3][2] = {{0, 9}, {0, 7}, {0, 5}};
  for (const auto &m : moves) {
    renderer.SetActiveClippingPlane(m.cutter);
    renderer.SetActiveClippingPlanePos(m.pos);
    expected[m.axis][0] = m.pos[0];
    expected[m.axis][1] = m.pos[1];
    for (int axis = 0; axis < 3; ++axis) {
      double out[2];
      renderer.GetClippingPlanePos(axis, out);
      EXPECT_DOUBLE_EQ(out[0], expected[axis][0]) << m.cutter;
      EXPECT_DOUBLE_EQ(out[1], expected[axis][1]) << m.cutter;
      EXPECT_DOUBLE_EQ(planes->GetItem(2 * axis)->GetOrigin()[axis], expected[axis][0]);
      EXPECT_DOUBLE_EQ(planes->GetItem(2 * axis + 1)->GetOrigin()[axis], expected[axis][1]);
    }
  }
  double z[2];
  // An axis outside 0 to 2 is answered with the z pair, whose upper end was last set to 3.
  renderer.GetClippingPlanePos(9, z);
  EXPECT_DOUBLE_EQ(z[1], 3);
}

TEST_F(VolumeRendererTest, SupportCheckStoresTheAnswer) {
  MakeScene(64, 64);
  // Has to be asked before checkSupport(), which overwrites the stored default.
  EXPECT_FALSE(VolumeRenderer::hasSupport()) << "the default -1 is no support";
  VolumeRenderer renderer(control.get(), handler.get());
  const int props = control->GetRenderer()->GetViewProps()->GetNumberOfItems();
  renderer.checkSupport();
  // The answer depends on the machine, so either one is accepted, but it must be stored and no
  // longer be -1.
  EXPECT_TRUE(ThreeDAttrib::TextureMappingSupported == 0 || ThreeDAttrib::TextureMappingSupported == 1);
  EXPECT_EQ(VolumeRenderer::hasSupport(), ThreeDAttrib::TextureMappingSupported == 1);
  // The check must take whatever it draws out of the scene again.
  EXPECT_EQ(control->GetRenderer()->GetViewProps()->GetNumberOfItems(), props);
  RecordProperty("supported", ThreeDAttrib::TextureMappingSupported);
}

TEST_F(VolumeRendererTest, ClippedConstantVolumeEndsAtThePlane) {
  const int cols = 64, rows = 48, slices = 16;
  MakeScene(cols, rows);
  // Constant but for one corner voxel: the GPU mapper draws nothing of a
  // volume whose scalar range is a single value.
  SeriesDomain domain(cols, rows, slices, [](int c, int r, int s) { return c + r + s == 0 ? 0 : 800; });
  Load(domain);
  VolumeRenderer renderer(control.get(), handler.get());
  renderer.renderVolume();
  // Full opacity and white for all values make the picture a mask: white where volume is left,
  // black where it is cut away.
  renderer.GetOpacityFunction()->RemoveAllPoints();
  renderer.GetOpacityFunction()->AddPoint(0, 1.0);
  renderer.GetOpacityFunction()->AddPoint(1000, 1.0);
  renderer.GetColourFunction()->RemoveAllPoints();
  renderer.GetColourFunction()->AddRGBPoint(0, 1, 1, 1);
  renderer.GetColourFunction()->AddRGBPoint(1000, 1, 1, 1);
  // 63 / 2 = 31.5, between two voxel columns. Columns up to 30 must be white and those from 33 on
  // black; 31 and 32 may hold the edge.
  const double half = (cols - 1) / 2.0;
  renderer.SetActiveClippingPlane(1);
  const double pos[2] = {0, half};
  renderer.SetActiveClippingPlanePos(pos);
  ParallelViewAlongZ(cols, rows, slices);
  const std::vector<int> picture = Grab();
  // One pixel per voxel column is what allows picture columns to be compared with voxel positions.
  ASSERT_EQ(width, cols);
  int transition = 0;
  for (int c = 1; c < cols - 1; ++c) {
    int white = 0, black = 0;
    // Two rows at the top and bottom are left out, so a full column counts rows - 4 = 44 pixels.
    for (int r = 2; r < rows - 2; ++r) {
      const int v = picture[static_cast<size_t>(r * cols + c)];
      white += v >= 250 ? 1 : 0;
      black += v <= 5 ? 1 : 0;
    }
    const bool allWhite = white == rows - 4, allBlack = black == rows - 4;
    if (c < half - 1)
      EXPECT_TRUE(allWhite) << "column " << c;
    else if (c > half + 1)
      EXPECT_TRUE(allBlack) << "column " << c;
    else
      transition += allWhite || allBlack ? 0 : 1;
  }
  // Of columns 31 and 32 at most one may be mixed, so the edge is no wider than a pixel.
  EXPECT_LE(transition, 1);
}

// Three Gaussian blobs, one negative.
int Blobs(int c, int r, int s) {
  const auto g = [&](double a, double x, double y, double z, double w) {
    const double d2 = (c - x) * (c - x) + (r - y) * (r - y) + (s - z) * (s - z);
    return a * std::exp(-d2 / (2 * w * w));
  };
  // The amplitudes keep the sum between -1800 and 5400, so the values fit the 16-bit file written
  // for the reference.
  return static_cast<int>(
      std::lround(g(3300, 30, 28, 18, 9) + g(2100, 68, 50, 25, 7) + g(-1800, 55, 20, 10, 6)));
}

TEST_F(VolumeRendererTest, WindowedMIPMatchesTheReference) {
  const int cols = 96, rows = 80, slices = 40;
  MakeScene(cols, rows);
  SeriesDomain domain(cols, rows, slices, Blobs);
  Load(domain);
  std::vector<int16_t> raw;
  for (int s = 0; s < slices; ++s)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        raw.push_back(static_cast<int16_t>(Blobs(c, r, s)));
  WriteRaw(root + "blobs.raw", raw);

  VolumeRenderer renderer(control.get(), handler.get());
  renderer.renderMIP();
  double range[2];
  handler->getImageData()->GetScalarRange(range);
  const double max = range[1];
  // Window max at level max / 2 puts black at 0 and white at the largest value, so the negative
  // blob lies below the ramp.
  renderer.SetWindowLevel(max, max / 2);
  std::ostringstream points;
  // Passes the opacity points the renderer really uses, as x:y pairs with commas between them; the
  // comma is left out while the stream is empty.
  for (const auto &p : renderer.GetOpacityForm()->Points())
    points << (points.tellp() > 0 ? "," : "") << p.x << ":" << p.y;
  std::ostringstream args;
  args << root << "blobs.raw " << cols << " " << rows << " " << slices << " " << max << " " << max / 2 << " "
       << points.str() << " " << root << "mip.raw";
  ASSERT_TRUE(RunNumPy("ui/tests/mip_window_reference.py", args.str()));
  // One double per pixel, row by row, as in the grabbed picture.
  const std::vector<double> reference = ReadRaw<double>(root + "mip.raw", static_cast<size_t>(cols * rows));
  ParallelViewAlongZ(cols, rows, slices);
  const std::vector<int> picture = Grab();
  ASSERT_EQ(width, cols);
  ASSERT_EQ(height, rows);
  double worst = 0, sum = 0;
  int n = 0;
  // The outermost pixels are left out of the comparison.
  for (int r = 1; r < rows - 1; ++r)
    for (int c = 1; c < cols - 1; ++c) {
      const double d =
          std::abs(picture[static_cast<size_t>(r * cols + c)] - reference[static_cast<size_t>(r * cols + c)]);
      worst = std::max(worst, d);
      sum += d;
      ++n;
      EXPECT_TRUE(Grey(r, c));
    }
  EXPECT_LE(worst, 2.0);
  // The mean is the stricter limit for a general shift: a picture one grey level too bright
  // throughout would pass the limit of 2 but fail here.
  EXPECT_LE(sum / n, 0.5);
  RecordProperty("worst", std::to_string(worst));
  RecordProperty("mean", std::to_string(sum / n));
}

} // namespace
