// The slice renderer on the reformat test frame: window and level, linked
// windows, the overlay dragged with Shift, dropped multi-dimensional
// overlays, the lesion mask carried to the functional grid, the overlay
// scale, the position conversion and the noise mask.

#include "plugins/volumetrix/ui/tests/SliceFrameSupport.h"

#include "pixstore/ImageGeometry.h"
#include "pixstore/TPixelVol.h"

#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTransform.h>
#include <vtkWindowLevelLookupTable.h>

#include <gtest/gtest.h>

namespace {

using SliceRendererTest = SliceFrameTest;

// Never negative: over 20 x 16 x 12 voxels the values run from 0 to 190 + 15 + 33 = 238. Each axis
// has its own step, 10, 1 or 3.
int Ramp(int c, int r, int s, int) { return 10 * c + r + 3 * s; }

// A left drag on the frame's window from one pixel to another, with or without Shift.
void Drag(SliceFrame &f, int x0, int y0, int x1, int y1, bool shift) {
  vtkRenderWindowInteractor *iren = f.control->GetInteractor();
  iren->SetEventInformation(x0, y0, 0, shift ? 1 : 0);
  iren->InvokeEvent(vtkCommand::MouseMoveEvent);
  iren->InvokeEvent(vtkCommand::LeftButtonPressEvent);
  // Multiplying before the integer division makes the last step land exactly on the end: 80 to 90
  // goes over 82, 85 and 87 to 90.
  for (int i = 1; i <= 4; ++i) {
    iren->SetEventInformation(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, 0, shift ? 1 : 0);
    iren->InvokeEvent(vtkCommand::MouseMoveEvent);
  }
  iren->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  // The interactor keeps its last modifier state, so Shift is taken off here or it would stay down
  // for what follows.
  iren->SetEventInformation(x1, y1, 0, 0);
}

} // namespace

TEST_F(SliceRendererTest, FlatImageGetsTheSmallestWindow) {
  MakeSession([](int, int, int, int) { return 0; });
  SliceFrame &f = Frame(3);
  // Lowest and highest value are both 0, which would make the window 0 wide; 1e-5 is the smallest
  // the renderer accepts.
  EXPECT_DOUBLE_EQ(f.renderer->getLookupTable()->GetWindow(), 1e-5);
  EXPECT_EQ(f.renderer->getPlaneOrientation(), 2);
  EXPECT_EQ(mc()->getOvlName(), "NONE");
  ASSERT_EQ(f.handler->getNumberOfOverlays(), 2);
  SliceFrame &four = Frame(4, functional.get());
  EXPECT_EQ(four.renderer->getPlaneOrientation(), 2);
  // Viewer 4 has a third overlay, index 2, which the noise mask test reads; the structural view
  // has two.
  EXPECT_EQ(four.handler->getNumberOfOverlays(), 3);
}

TEST_F(SliceRendererTest, WindowLevelAndLinkedViews) {
  MakeSession(Ramp);
  SliceFrame &one = Frame(1);
  SliceFrame &two = Frame(2);
  SliceFrame &three = Frame(3);
  log.seen.clear();
  vtkImagePlaneWidget *w = one.renderer->getSliceWidget();
  w->SetWindowLevel(120, 70);
  // The event stands for one step of a mouse drag; it makes the renderer take over the widget's
  // new values and pass them to the domain.
  w->InvokeEvent(vtkCommand::WindowLevelEvent);
  double window, level;
  one.renderer->getWindowLevel(window, level);
  EXPECT_DOUBLE_EQ(window, 120);
  EXPECT_DOUBLE_EQ(level, 70);
  // Level comes first here and window second, the reverse of getWindowLevel.
  mc()->getWinLevelWidth(level, window, true);
  EXPECT_DOUBLE_EQ(level, 70);
  EXPECT_DOUBLE_EQ(window, 120);
  // While the change goes on, aspect 4 is raised but aspect 2 is not, and view 2 keeps its own
  // window; aspect 2 waits for the end event.
  EXPECT_FALSE(log.has(2));
  EXPECT_TRUE(log.has(4));
  two.renderer->getWindowLevel(window, level);
  EXPECT_NE(window, 120);
  // The end of the change, with linking on, re-draws the other structural views.
  mc()->setLinkLevelWidth(true);
  w->InvokeEvent(vtkCommand::EndWindowLevelEvent);
  EXPECT_TRUE(log.has(2));
  for (SliceFrame *f : {&two, &three}) {
    f->renderer->getWindowLevel(window, level);
    EXPECT_DOUBLE_EQ(window, 120);
    EXPECT_DOUBLE_EQ(level, 70);
  }
  // A zero window is raised to the smallest.
  one.renderer->setWindowLevel(0, 5);
  one.renderer->getWindowLevel(window, level);
  EXPECT_DOUBLE_EQ(window, 1e-5);
}

TEST_F(SliceRendererTest, ShiftDragMovesTheOverlay) {
  MakeSession(Ramp, 40, 40, 12);
  SliceFrame &one = Frame(1);
  SliceFrame &two = Frame(2);
  SliceFrame &three = Frame(3);
  float **saved = mc()->getMOrig(false);
  ASSERT_NE(saved, nullptr);
  // Three different offsets in the fourth column of a matrix counted from 1, so that mixed-up rows
  // show in the sums below.
  saved[1][4] = 7;
  saved[2][4] = 8;
  saved[3][4] = 9;
  mc()->setOverlayOn(true);
  double before[3];
  mc()->GetPlaneCursorPosition(before);
  Drag(two, 80, 80, 100, 90, true);
  const double *t = two.renderer->getTransform()->GetPosition();
  // Copied, because GetPosition returns the transform's own storage, which a later drag may write
  // to.
  const double shift[3] = {t[0], t[1], t[2]};
  // Without this check a drag that did nothing would pass the comparisons between the views, as
  // all shifts would be 0.
  EXPECT_GT(std::abs(shift[0]) + std::abs(shift[2]), 1.0) << "the overlay did not move";
  EXPECT_FALSE(two.renderer->isTranslatingOverlay());
  for (SliceFrame *f : {&one, &three}) {
    const double *o = f->renderer->getTransform()->GetPosition();
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(o[a], shift[a], 1e-9) << "viewer " << f->renderer->getViewer();
  }
  const double *stored = mc()->getOvlShift();
  for (int a = 0; a < 3; ++a)
    EXPECT_NEAR(stored[a], shift[a], 1e-9);
  // Axial shown series: rows 1 and 2 lose x and y, row 3 gains z.
  float **g = functional->getImageGeometry_M();
  // The new offset starts from the saved one, so a shift of 2 in x would turn 7 into 5.
  EXPECT_NEAR(g[1][4], 7 - shift[0], 1e-4);
  EXPECT_NEAR(g[2][4], 8 - shift[1], 1e-4);
  EXPECT_NEAR(g[3][4], 9 + shift[2], 1e-4);
  EXPECT_NEAR(functional->getSeriesGeometry()->baseM[3][4], 9 + shift[2], 1e-4);
  double after[3];
  mc()->GetPlaneCursorPosition(after);
  // Compared exactly: a drag with Shift must not reach the cursor at all.
  EXPECT_EQ(after[0], before[0]);

  // Without Shift the cursor moves and the overlay stays.
  Drag(two, 60, 60, 90, 70, false);
  const double *t2 = two.renderer->getTransform()->GetPosition();
  for (int a = 0; a < 3; ++a)
    EXPECT_NEAR(t2[a], shift[a], 1e-9);
  mc()->GetPlaneCursorPosition(after);
  EXPECT_NE(after[0], before[0]);
}

TEST_F(SliceRendererTest, MultiDimensionalOverlayIsDropped) {
  MakeSession(Ramp);
  SliceFrame &one = Frame(1);
  auto multi = MakeSeries(20, 16, 12, 3, Ramp);
  mc()->setDisplayLesionMask(true);
  // Switched off by hand, so that finding it on later proves that aspect 51 was handled.
  one.renderer->getMaskWidget()->Off();
  mc()->setOvlDomain(multi.get());
  EXPECT_FALSE(mc()->getHasOverlay());
  EXPECT_FALSE(one.renderer->getOverlayWidget()->GetEnabled());
  // The mask aspect in the same notification is not handled either.
  one.renderer->obsUpdate(mc(), Domain::makeAspectSet(42) | Domain::makeAspectSet(51));
  EXPECT_FALSE(one.renderer->getMaskWidget()->GetEnabled());
  // Aspect 51 alone does switch the mask on, so it was aspect 42, with its dropped overlay, that
  // ended the earlier call.
  one.renderer->obsUpdate(mc(), Domain::makeAspectSet(51));
  EXPECT_TRUE(one.renderer->getMaskWidget()->GetEnabled());
  // The domain lets go of the local series before multi is destroyed at the end of the test.
  mc()->setOvlDomain(nullptr);
}

TEST_F(SliceRendererTest, LesionMaskCarriedToTheFunctionalGrid) {
  MakeSession(Ramp);
  SliceFrame &one = Frame(1);
  auto *mask = static_cast<unsigned char *>(one.handler->getOverlayDataSet(1)->GetScalarPointer());
  // The last index set, 249 * 7 = 1743, lies well inside the 3840 voxels.
  for (int i = 0; i < 250; ++i)
    mask[i * 7] = 1;
  log.seen.clear();
  one.renderer->resampleMaskToFuncDomain();
  EXPECT_EQ(mc()->getLesionStats()->count, 250);
  // 250 voxels of 2 x 2 x 5 mm are 5000 mm3, or 5 ml. Both grids have 20 x 16 x 12 voxels, so the
  // count stays the same.
  EXPECT_FLOAT_EQ(mc()->getLesionStats()->volume, 5.0f);
  EXPECT_TRUE(log.has(50));
  EXPECT_FALSE(log.has(49));
  ASSERT_NE(mc()->getResampledLesionMask(), nullptr);
  // Viewer 4 shows the carried mask.
  SliceFrame &four = Frame(4, functional.get());
  four.renderer->setFuncOvlMask();
  const auto *shown = static_cast<unsigned char *>(four.handler->getOverlayDataSet(1)->GetScalarPointer());
  int n = 0;
  for (int i = 0; i < 20 * 16 * 12; ++i)
    n += shown[i];
  EXPECT_EQ(n, 250);
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(SliceRendererTest, NoFunctionalSeries) {
  MakeSession(Ramp, 20, 16, 12, false);
  SliceFrame &one = Frame(1);
  one.renderer->resampleMaskToFuncDomain();
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "No functional dataset found!");
}

TEST_F(SliceRendererTest, OverlayScaleOfViewerOne) {
  double r[2];
  // The low end -500 is cut to -120, while the -50 further down lies above that and stays. With
  // the flag set the scale starts at 0.
  SliceRenderer::OverlayScaleRange(-500, 100, false, r);
  EXPECT_DOUBLE_EQ(r[0], -120);
  SliceRenderer::OverlayScaleRange(-500, 100, true, r);
  EXPECT_DOUBLE_EQ(r[0], 0);
  SliceRenderer::OverlayScaleRange(-50, 100, false, r);
  EXPECT_DOUBLE_EQ(r[0], -50);
  MakeSession(Ramp);
  SliceFrame &one = Frame(1);
  for (bool exclude : {false, true}) {
    auto *v = new TPixelVol(20, 16, 12);
    // Two voxels give the volume its extremes, so the view must reach the same ranges as the
    // direct calls above.
    v->setPx(1, 1, 1, -500);
    v->setPx(2, 1, 1, 100);
    mc()->setOvlResampledPxVol(v, true);
    mc()->setOvlPxCutoff(1.0f, exclude, false);
    one.renderer->updateOvlPxScale();
    EXPECT_DOUBLE_EQ(mc()->getOvlPixValRange()[0], exclude ? 0 : -120);
    EXPECT_DOUBLE_EQ(mc()->getOvlPixValRange()[1], 100);
    EXPECT_TRUE(mc()->getOverlayOn());
  }
}

TEST_F(SliceRendererTest, PositionsOnTheFunctionalGrid) {
  MakeSession(Ramp);
  SliceFrame &one = Frame(1);
  double p[3] = {3.25, 5, 2};
  one.renderer->convertToFuncCoords(p, false);
  EXPECT_NEAR(p[0], 3.25, 1e-5);
  EXPECT_NEAR(p[1], 5, 1e-5);
  EXPECT_NEAR(p[2], 2, 1e-5);
  double q[3] = {3, 5, 2};
  one.renderer->convertToFuncCoords(q, true);
  // With true, z is mirrored over the 12 slices: 2 becomes 9.
  EXPECT_NEAR(q[2], 12 - 1 - 2, 1e-5);
  // Functional slices in the reversed order are not mirrored.
  functional->imageSeries.geometry.ImOrient = ioAxial;
  functional->imageSeries.geometry.isAxial_H_F_slice_order = true;
  double r[3] = {3, 5, 2};
  one.renderer->convertToFuncCoords(r, true);
  EXPECT_NEAR(r[2], 2, 1e-5);
  // A functional origin three voxels further along x.
  functional->getSeriesGeometry()->baseM[1][4] = 3;
  // The grid starts three voxels further along, so the same point has an index three lower: 7 - 3
  // = 4.
  double s[3] = {7, 5, 2};
  one.renderer->convertToFuncCoords(s, false);
  EXPECT_NEAR(s[0], 4, 1e-5);
  // The functional matrix is not changed by the conversion.
  EXPECT_FLOAT_EQ(functional->getSeriesGeometry()->baseM[1][4], 3);
  EXPECT_FLOAT_EQ(functional->getSeriesGeometry()->baseM[1][1], 1);
}

TEST_F(SliceRendererTest, NoiseMaskOfTheFunctionalView) {
  MakeSession(Ramp);
  SliceFrame &four = Frame(4, functional.get());
  mc()->setNoiseLevel(60);
  mc()->showNoiseLevel(true);
  EXPECT_TRUE(four.renderer->getNoiseWidget()->GetEnabled());
  vtkImageData *image = four.handler->getImageData();
  const auto *v = static_cast<const uint16_t *>(image->GetScalarPointer());
  const auto *m = static_cast<const unsigned char *>(four.handler->getOverlayDataSet(2)->GetScalarPointer());
  int below = 0;
  for (vtkIdType i = 0; i < image->GetNumberOfPoints(); ++i) {
    // Strictly below the level: the ramp's 59, at column 5 and row 9 of slice 0, is masked, and
    // its 60, at column 6 and row 0, is not.
    ASSERT_EQ(m[i], v[i] < 60 ? 1 : 0) << i;
    below += m[i];
  }
  // Guards against an image with no value under 60, for which an empty mask would pass.
  EXPECT_GT(below, 0);
  mc()->showNoiseLevel(false);
  EXPECT_FALSE(four.renderer->getNoiseWidget()->GetEnabled());
}
