// Editing on the reformat test frame: the plane widget without normal, the
// brush stroke through the view, the region tools' statistics and outlines,
// and the target VOI's rectangle.

#include "plugins/volumetrix/ui/LesionSegmenter.h"
#include "plugins/volumetrix/ui/SliceRoiTools.h"
#include "plugins/volumetrix/ui/TargetVOI.h"
#include "plugins/volumetrix/ui/tests/SliceFrameSupport.h"
#include "plugins/volumetrix/ui/vtkMyPlaneWidget.h"

#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkImageTracerWidget.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSplineWidget.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// Adds a coronal session to the shared slice frame fixture, whose TearDown drops the frames,
// detaches the log and frees the host before the series they work on. A test calls MakeCoronal
// first, since Frame reads both the series and the host.
class SliceEditingTest : public SliceFrameTest {
protected:
  // A coronal series of 100 x 80 x 10 voxels of 0.9 x 0.8 x 3 mm whose
  // planes 0, 1, 2 have the normals x, y, z.
  void MakeCoronal(const std::function<int(int, int, int, int)> &value) {
    structural = MakeSeries(100, 80, 10, 1, value, {}, 0.9f, 0.8f, 3.0f);
    structural->imageSeries.geometry.ImOrient = ioCoronal;
    host = std::make_unique<HostPlugin>(structural.get(), nullptr);
    // Frames 1, 2 and 3 thus look along x, y and z. The codes are set before a frame exists
    // because its constructor asks for the orientation once and places the camera by it.
    int codes[3] = {0, 1, 2};
    host->mc->setPlaneOrients(codes);
    host->mc->attach(&log);
  }
  // The values of the grey volume inside a voxel box (VTK rows upwards).
  std::vector<double> BoxValues(SliceFrame &f, int x0, int x1, int y0, int y1, int z) {
    std::vector<double> v;
    vtkImageData *image = f.handler->getImageData();
    // Both ends belong to the box, so 16 to 83 gives 68 columns. The volume is read as unsigned
    // 16-bit values; the cast to int16_t turns a stored 65533 back into -3.
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        v.push_back(static_cast<int16_t>(*static_cast<uint16_t *>(image->GetScalarPointer(x, y, z))));
    return v;
  }
};

// Values run from 1 to 50 and never reach 0, so leaving out zeros cannot change a count. Voxel
// (10, 68, 5) gives 70 + 204 + 55 = 329, and 329 % 50 + 1 = 30.
int Pattern(int c, int r, int s, int) { return (c * 7 + r * 3 + s * 11) % 50 + 1; }

} // namespace

TEST_F(SliceEditingTest, PlaneWidgetShowsNoNormal) {
  MakeCoronal(Pattern);
  SliceFrame &f = Frame(3);
  vtkMyPlaneWidget *w = vtkMyPlaneWidget::New();
  EXPECT_STREQ(w->GetClassName(), "vtkMyPlaneWidget");
  for (const char *name : {"vtkMyPlaneWidget", "vtkPlaneWidget", "vtkPolyDataSourceWidget", "vtk3DWidget",
                           "vtkInteractorObserver", "vtkObject"})
    EXPECT_TRUE(w->IsA(name)) << name;
  EXPECT_FALSE(w->IsA("vtkImagePlaneWidget"));
  EXPECT_EQ(w->GetReferenceCount(), 1);
  // The interactor and the input come first: the placement takes its bounds from the input, and a
  // widget without an interactor cannot be enabled.
  w->SetInteractor(f.control->GetInteractor());
  w->SetInputData(f.handler->getImageData());
  w->PlaceWidget();
  w->SetEnabled(1);
  f.control->Render();
  // Read after enabling and a render, since enabling is the step that puts a widget's actors into
  // the scene.
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(w->GetNormalActor(i), nullptr);
    EXPECT_EQ(w->GetNormalActor(i)->GetVisibility(), 0) << i;
  }
  vtkSmartPointer<vtkObjectBase> other;
  // NewInstance returns an object that already counts one reference. TakeReference adopts it; a
  // plain assignment would count a second one and leak the object.
  other.TakeReference(w->NewInstance());
  EXPECT_TRUE(other->IsA("vtkMyPlaneWidget"));
  // Disabled and cut from the interactor before Delete, because the frame's interactor lives on
  // until TearDown.
  w->SetEnabled(0);
  w->SetInteractor(nullptr);
  w->Delete();
}

TEST_F(SliceEditingTest, BrushStrokeThroughTheView) {
  MakeCoronal(Pattern);
  SliceFrame &one = Frame(1);
  SliceFrame &two = Frame(2);
  two.renderer->setSliceIndex(4);
  one.renderer->setPixEditState(true);
  two.renderer->setPixEditState(true);
  ASSERT_NE(two.renderer->getSegmenter(), nullptr);
  vtkRenderWindowInteractor *iren = two.control->GetInteractor();
  const int *size = two.control->GetRenderWindow()->GetSize();
  const int cx = size[0] / 2, cy = size[1] / 2;
  // The stroke runs from 20 pixels left of the centre to 20 right. The camera shows 2 x 0.6 x 89.1
  // = 106.9 mm on 160 pixels, so 40 pixels are about 26.7 mm, nearly 30 voxels of 0.9 mm.
  iren->SetEventInformation(cx - 20, cy, 0, 0);
  iren->InvokeEvent(vtkCommand::MouseMoveEvent);
  iren->InvokeEvent(vtkCommand::LeftButtonPressEvent);
  for (int x = cx - 18; x <= cx + 20; x += 2) {
    iren->SetEventInformation(x, cy, 0, 0);
    iren->InvokeEvent(vtkCommand::MouseMoveEvent);
  }
  iren->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  // The pointer is kept for the sums after the undo, so those checks rely on the undo clearing
  // this same buffer in place.
  const auto *mask = static_cast<unsigned char *>(two.handler->getOverlayDataSet(1)->GetScalarPointer());
  const int n = 100 * 80 * 10;
  const int painted = std::accumulate(mask, mask + n, 0);
  EXPECT_GT(painted, 10);
  // All on the slice shown (the x-z plane at y = 4).
  int onSlice = 0;
  // x runs fastest, then y, then z: voxel (50, 4, 5) is at 50 + 100 * (4 + 80 * 5) = 40450. If
  // this sum equals the whole mask's, no voxel off y = 4 was painted.
  for (int k = 0; k < 10; ++k)
    for (int i = 0; i < 100; ++i)
      onSlice += mask[i + 100 * (4 + 80 * k)];
  EXPECT_EQ(onSlice, painted);
  // Handed over on release: the other structural view copies it.
  ASSERT_NE(mc()->getLesionMask(), nullptr);
  EXPECT_TRUE(std::equal(mask, mask + n, mc()->getLesionMask()));
  const auto *copy = static_cast<unsigned char *>(one.handler->getOverlayDataSet(1)->GetScalarPointer());
  EXPECT_TRUE(std::equal(mask, mask + n, copy));
  // Undo from the active view, then clearing in every view.
  mc()->setActiveDispWin(2, false);
  mc()->undoLesionMask();
  // The stroke was the only one, so taking it back leaves an empty mask, both where it was drawn
  // and in the copy.
  EXPECT_EQ(std::accumulate(mask, mask + n, 0), 0);
  EXPECT_EQ(std::accumulate(copy, copy + n, 0), 0);
  // The undo has just emptied the copy; one voxel set by hand gives the clearing something to
  // remove.
  const_cast<unsigned char *>(copy)[5] = 1;
  mc()->clearPixEditOvl();
  EXPECT_EQ(std::accumulate(copy, copy + n, 0), 0);
  two.renderer->setPixEditState(false);
  EXPECT_EQ(two.renderer->getSegmenter(), nullptr);
}

// What the view draws: the slice in grey, the lesion mask in its colour
// over it, the rectangle in yellow.
TEST_F(SliceEditingTest, MaskAndRectangleAreDrawn) {
  MakeCoronal([](int, int, int, int) { return 40; });
  SliceFrame &f = Frame(3);
  f.renderer->setSliceIndex(5);
  f.renderer->setPixEditState(true);
  auto *mask = static_cast<unsigned char *>(f.handler->getOverlayDataSet(1)->GetScalarPointer());
  // These voxels cover about 36 to 53 mm by 24 to 39 mm, around the volume's centre at (44.55,
  // 31.6) mm.
  for (int j = 30; j < 50; ++j)
    for (int i = 40; i < 60; ++i)
      mask[i + 100 * (j + 80 * 5)] = 1;
  // Writing through the pointer does not touch VTK's time stamps; without Modified the pipeline
  // could keep drawing the old mask.
  f.handler->getOverlayDataSet(1)->Modified();
  RectRoi rect(f.control.get(), f.renderer.get(), f.handler.get(), 3, 2, mc());
  rect.Enable();
  f.control->Render();
  Settle(100);
  f.control->Render();
  auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
  grab->SetInput(f.control->GetRenderWindow());
  grab->ReadFrontBufferOff();
  grab->SetInputBufferTypeToRGB();
  grab->Update();
  vtkImageData *picture = grab->GetOutput();
  // y counts from the bottom row, as VTK stores pictures. The pointers lead into the grabbed image
  // and hold while grab lives.
  auto pixel = [picture](int x, int y) {
    return static_cast<unsigned char *>(picture->GetScalarPointer(x, y, 0));
  };
  // The window's centre is the volume's centre: inside the mask.
  const unsigned char *centre = pixel(80, 80);
  EXPECT_GT(centre[0], centre[1] + 40);
  EXPECT_EQ(centre[1], centre[2]);
  // Off the mask, inside the rectangle: grey.
  const unsigned char *grey = pixel(80, 80 + 30);
  // 30 pixels are about 20 mm, so this point lies near y = 51.6 mm: above the mask, which ends
  // near 39 mm, and below the rectangle's edge at 62 mm.
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  // Somewhere on the rectangle's upper edge (y = 62 mm) the line is yellow.
  bool yellow = false;
  // The whole column is searched from the bottom, so the exact row of the thin line does not
  // matter. The lower edge at y = 2 mm would satisfy the check too.
  for (int y = 0; y < 160 && !yellow; ++y) {
    const unsigned char *p = pixel(80, y);
    yellow = p[0] > 200 && p[1] > 200 && p[2] < 80;
  }
  EXPECT_TRUE(yellow);
}

TEST_F(SliceEditingTest, RectangleStatistics) {
  MakeCoronal(Pattern);
  SliceFrame &f = Frame(3);
  f.renderer->setSliceIndex(5);
  RectRoi rect(f.control.get(), f.renderer.get(), f.handler.get(), 3, 2, mc());
  rect.Enable();
  ASSERT_TRUE(rect.Enabled());
  auto outline = vtkSmartPointer<vtkPolyData>::New();
  // A 60 mm square at the centre (45, 32) mm, on slice 5 (15 mm).
  double o[3], p1[3], p2[3];
  rect.getWidget()->GetOrigin(o);
  rect.getWidget()->GetPoint1(p1);
  rect.getWidget()->GetPoint2(p2);
  // The centre is half of 100 x 0.9 and of 80 x 0.8 mm; 30 mm to either side gives 15 to 75 and 2
  // to 62.
  EXPECT_NEAR(o[0], 15, 1e-6);
  EXPECT_NEAR(o[1], 2, 1e-6);
  EXPECT_NEAR(p1[0], 75, 1e-6);
  EXPECT_NEAR(p2[1], 62, 1e-6);
  EXPECT_NEAR(o[2], 15, 1e-6);
  // The voxel box of the outline's bounds (whole millimetres over the voxel
  // size, clamped), taken as NumPy would take it.
  auto check = [&](int x0, int x1, int y0, int y1, const char *what) {
    double b[6];
    rect.getWidget()->GetPolyData(outline);
    outline->GetBounds(b);
    // Truncates twice: 75 mm / 0.9 = 83.3 becomes 83, while 9.7 mm first becomes 9 and then 9 /
    // 0.9 = 10.
    auto index = [](double mm, double size) { return static_cast<int>(static_cast<int>(mm) / size); };
    // The clamping keeps BoxValues inside the volume, since GetScalarPointer is valid only for
    // indices within the extent.
    const int bx0 = std::max(0, index(b[0], 0.9f)), bx1 = std::min(99, index(b[1], 0.9f));
    const int by0 = std::max(0, index(b[2], 0.8f)), by1 = std::min(79, index(b[3], 0.8f));
    // One voxel of play, because the float voxel size can tip the truncation: 0.8f is slightly
    // above 0.8, so 40 / 0.8f is 49.9999993 and gives 49, not 50.
    EXPECT_NEAR(bx0, x0, 1) << what;
    EXPECT_NEAR(bx1, x1, 1) << what;
    EXPECT_NEAR(by0, y0, 1) << what;
    EXPECT_NEAR(by1, y1, 1) << what;
    std::vector<double> v = BoxValues(f, bx0, bx1, by0, by1, 5);
    const double n = static_cast<double>(v.size());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / n;
    double ss = 0;
    for (double x : v)
      ss += (x - mean) * (x - mean);
    // The median needs sorted values; an even count takes the mean of the middle two.
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    const ROIstruct *s = rect.getStats();
    EXPECT_EQ(s->count, static_cast<int>(v.size())) << what;
    EXPECT_NEAR(s->mean, mean, 1e-4) << what;
    EXPECT_NEAR(s->sd, std::sqrt(ss / (n - 1)), 1e-3) << what;
    EXPECT_NEAR(s->median, median, 1e-6) << what;
    // Area is in mm2 and volume in ml: 5168 voxels make 5168 * 0.72 = 3720.96 mm2, and times 3 mm
    // over 1000 that is 11.16 ml.
    EXPECT_NEAR(s->area, n * 0.9 * 0.8, 1e-2) << what;
    EXPECT_NEAR(s->volume, n * 0.9 * 0.8 * 3.0 / 1000, 1e-5) << what;
    EXPECT_EQ(mc()->getRoiStats()->count, s->count) << what;
  };
  // No UpdateRoi comes before this one, so Enable alone must have computed the statistics. 68
  // columns by 76 rows are 5168 voxels.
  check(16, 83, 2, 77, "centre");
  // Half outside the volume: only the voxels inside count.
  rect.placeAt(-30, 30, 40, 100);
  rect.UpdateRoi();
  // x from -30 is clamped to 0 and ends at 30 / 0.9 = 33; y starts near 40 / 0.8 = 50, and 100 /
  // 0.8 is clamped to 79.
  check(0, 33, 50, 79, "half outside");
  // One voxel.
  rect.placeAt(9.6, 9.7, 9.6, 9.7);
  rect.UpdateRoi();
  // Both ends truncate to 9 mm and so to the same voxel, (10, 11).
  EXPECT_EQ(rect.getStats()->count, 1);
  // With one value n - 1 is 0, so the general formula would divide 0 by 0. The comparison also
  // fails on NaN.
  EXPECT_EQ(rect.getStats()->sd, 0.0f);
  EXPECT_NEAR(rect.getStats()->area, 0.9 * 0.8, 1e-6);
}

TEST_F(SliceEditingTest, RectangleOverZerosAndNegatives) {
  MakeCoronal([](int c, int, int, int) { return c < 50 ? 0 : 5; });
  SliceFrame &f = Frame(3);
  RectRoi rect(f.control.get(), f.renderer.get(), f.handler.get(), 3, 2, mc());
  rect.Enable();
  // Set on the shared attribute object before the update; SetUp turns it off again for the next
  // test.
  MCAttrib::GetInstance()->exclZeroValPx = true;
  // 1 to 40 mm are columns 1 to 44, all below 50 and therefore zero, so the exclusion leaves no
  // voxel.
  rect.placeAt(1, 40, 1, 40);
  rect.UpdateRoi();
  const ROIstruct *s = rect.getStats();
  // An empty selection must give plain zeros in the fields below, with no division by the count
  // and no starting value of a search left in max or min.
  EXPECT_EQ(s->count, 0);
  for (float v : {s->mean, s->sd, s->median, s->max, s->min, s->area, s->volume})
    EXPECT_EQ(v, 0.0f);
  // Negative values as the handler keeps them after a refill.
  ImageList negative;
  // This vector owns the images and the list gets plain pointers to them. The list is cleared at
  // the end of the test because images, declared later, is destroyed first.
  std::vector<std::unique_ptr<nImage>> images;
  for (int k = 0; k < 10; ++k) {
    images.push_back(std::make_unique<nImage>(nullptr, "/neg" + std::to_string(k)));
    nImage *im = images.back().get();
    im->width = 100;
    im->height = 80;
    im->pixelCount = 8000;
    im->Allocate();
    for (int i = 0; i < 8000; ++i)
      im->pixels[static_cast<size_t>(i)] = static_cast<int16_t>(-3 - i % 5);
    negative.Add(im);
  }
  f.handler->updateImages(&negative);
  rect.UpdateRoi();
  EXPECT_GT(rect.getStats()->count, 0);
  EXPECT_EQ(rect.getStats()->max, 0.0f);
  EXPECT_EQ(rect.getStats()->min, -7.0f);
  negative.Clear();
}

TEST_F(SliceEditingTest, DynamicPixelsOfTheFunctionalView) {
  MakeCoronal(Pattern);
  SliceFrame &four = Frame(4);
  // The domain gets the address of this local list, so the test withdraws it with nullptr before
  // the list goes out of scope.
  MCVolumeList volumes{structural->getActiveImageArray()};
  mc()->set4DScanList(&volumes, false);
  RectRoi rect(four.control.get(), four.renderer.get(), four.handler.get(), 4, 2, mc());
  rect.Enable();
  // Truncated to 9 and 12 mm, this covers columns 10 to 13 and starts at y = 9 / 0.8 = 11.
  rect.placeAt(9.7, 12.5, 9.7, 12.5);
  rect.UpdateRoi();
  ASSERT_NE(mc()->getRoiCoords(false), nullptr);
  EXPECT_EQ(mc()->getRoiCoords(false)->size(), static_cast<size_t>(rect.getStats()->count));
  // The list was set with false, so the slot for true stays empty.
  EXPECT_EQ(mc()->getRoiCoords(true), nullptr);
  // Pixel index in the slice image, rows downwards: voxel (10, 11) is row 68.
  EXPECT_EQ(mc()->getRoiCoords(false)->front(), (80 - 1 - 11) * 100 + 10);
  mc()->set4DScanList(nullptr, false);
}

TEST_F(SliceEditingTest, SplineDiamondAndTracerClosing) {
  MakeCoronal([](int, int, int, int) { return 9; });
  SliceFrame &f = Frame(3);
  f.renderer->setSliceIndex(5);
  SplineRoi spline(f.control.get(), f.renderer.get(), f.handler.get(), 3, 2, mc());
  spline.Enable();
  vtkSplineWidget *w = spline.getWidget();
  ASSERT_EQ(w->GetNumberOfHandles(), 4);
  double h[3];
  w->GetHandlePosition(0, h);
  // The handles stand 15 mm from the centre (45, 32), handle 0 to the right and handle 1 above,
  // which makes a diamond of 2 x 15 x 15 = 450 mm2.
  EXPECT_NEAR(h[0], 45 + 15, 1e-4);
  EXPECT_NEAR(h[1], 32, 1e-4);
  w->GetHandlePosition(1, h);
  EXPECT_NEAR(h[0], 45, 1e-4);
  EXPECT_NEAR(h[1], 32 + 15, 1e-4);
  EXPECT_NEAR(h[2], 15, 1e-4);
  // A closed spline through the diamond's corners: a little more than its 450 mm2.
  const double area = spline.getStats()->area;
  // The limits leave room for counting whole voxels and for the bulge of the curve: a circle
  // through the four corners would have 707 mm2, just under 450 x 1.6 = 720.
  EXPECT_GT(area, 450 * 0.9);
  EXPECT_LT(area, 450 * 1.6);
  EXPECT_FLOAT_EQ(spline.getStats()->mean, 9.0f);

  TraceRoi trace(f.control.get(), f.renderer.get(), f.handler.get(), 3, 2, mc());
  trace.Enable();
  vtkImageTracerWidget *t = trace.getWidget();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(30, 20, 15);
  points->InsertNextPoint(60, 20, 15);
  t->InitializeHandles(points);
  // Two points enclose nothing, yet closing must still bring the end onto the start, so handle 1
  // goes from x = 60 to 30.
  trace.CloseTracerPath();
  vtkPolyData *path = trace.getPath();
  double last[3], first[3];
  path->GetPoint(path->GetNumberOfPoints() - 1, last);
  t->GetHandlePosition(0, first);
  for (int a = 0; a < 3; ++a)
    EXPECT_NEAR(last[a], first[a], 1e-6);
  t->GetHandlePosition(1, h);
  EXPECT_NEAR(h[0], first[0], 1e-6);
  // A third point makes a triangle of 30 x 30 / 2 = 450 mm2, which encloses voxels, so closing
  // must now give statistics as well.
  points->InsertNextPoint(45, 50, 15);
  t->InitializeHandles(points);
  trace.CloseTracerPath();
  EXPECT_TRUE(t->IsClosed());
  EXPECT_GT(trace.getStats()->count, 0);
}

TEST_F(SliceEditingTest, TargetVoiFollowsSliceAndDrag) {
  MakeCoronal(Pattern);
  SliceFrame &three = Frame(3);
  SliceFrame &one = Frame(1);
  double box[6] = {20, 60, 10, 50, 9, 18}; // z slices 3 to 6
  mc()->setTargetVOI(box, false);
  TargetVOI axial(three.control.get(), three.renderer.get(), three.handler.get(), 3, 2, mc());
  TargetVOI sagittal(one.control.get(), one.renderer.get(), one.handler.get(), 1, 2, mc());
  axial.Enable();
  sagittal.Enable();
  // Slices 2, 3, 6 and 7 test either side of both limits: the rectangle is shown at 9 and 18 mm
  // themselves, but not at 6 or 21 mm.
  three.renderer->setSliceIndex(2);
  axial.UpdateSlice();
  EXPECT_FALSE(axial.getWidget()->GetEnabled());
  three.renderer->setSliceIndex(3);
  axial.UpdateSlice();
  EXPECT_TRUE(axial.getWidget()->GetEnabled());
  three.renderer->setSliceIndex(6);
  axial.UpdateSlice();
  EXPECT_TRUE(axial.getWidget()->GetEnabled());
  three.renderer->setSliceIndex(7);
  axial.UpdateSlice();
  EXPECT_FALSE(axial.getWidget()->GetEnabled());
  // Back inside the box, at 4 x 3 = 12 mm, the z of the dragged corners below.
  three.renderer->setSliceIndex(4);
  axial.UpdateSlice();

  // A drag in the axial view: x and y change, z stays.
  axial.startInteraction();
  EXPECT_EQ(mc()->getActiveDispWin(), 3);
  double o[3] = {25, 12, 12}, p1[3] = {70, 12, 12}, p2[3] = {25, 40, 12};
  axial.getWidget()->SetOrigin(o);
  axial.getWidget()->SetPoint1(p1);
  axial.getWidget()->SetPoint2(p2);
  axial.getWidget()->UpdatePlacement();
  // The counts are read and the log emptied after the drag but before endInteraction, so the
  // checks see just what the hand-over causes.
  const int ownBefore = axial.getPlacements(), otherBefore = sagittal.getPlacements();
  log.seen.clear();
  axial.endInteraction();
  EXPECT_TRUE(log.has(33));
  const double *b = mc()->getTargetVOI();
  EXPECT_NEAR(b[0], 25, 1e-6);
  EXPECT_NEAR(b[1], 70, 1e-6);
  EXPECT_NEAR(b[2], 12, 1e-6);
  EXPECT_NEAR(b[3], 40, 1e-6);
  // Compared exactly: the axial rectangle has a single z, 12 mm, which must not replace the box's
  // own limits.
  EXPECT_DOUBLE_EQ(b[4], 9);
  EXPECT_DOUBLE_EQ(b[5], 18);
  EXPECT_TRUE(mc()->getIsModifiedMaskVoi());
  // The dragged view keeps its rectangle; the other one is placed anew.
  EXPECT_EQ(axial.getPlacements(), ownBefore);
  EXPECT_EQ(sagittal.getPlacements(), otherBefore + 1);
}
