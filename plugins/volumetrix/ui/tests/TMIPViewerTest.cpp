/*
 * Follows the MIP viewer on small synthetic series, from stored voxels and transfer functions to
 * rendered pixels, and then through undocking and docking. Three tests take the shared instance
 * from getInstance, give it the fixture's window as parent and then call init, which keeps its
 * first scene when called again. The rendering test compares the picture with a projection
 * computed by a NumPy script from the same voxels. The last test creates a viewer of its own and
 * checks that it survives its dock.
 */
#include "plugins/volumetrix/ui/TMIPViewer.h"
#include "plugins/volumetrix/ui/TViewerDock.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"

#include <QAction>
#include <QPointer>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVolumeProperty.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class MIPViewerTest : public DisplayTest {
protected:
  // The viewer goes before the window. A Qt parent deletes its children, so releasing the window
  // first would destroy the shared instance without deleteInstance.
  void TearDown() override {
    if (!IsSkipped())
      TMIPViewer::deleteInstance();
    window.reset();
    DisplayTest::TearDown();
  }
  // The viewing window of the pipeline, shown.
  QWidget *Window() {
    // Created on first use, so a test that does not ask for it opens no window; later calls return
    // the same one.
    if (!window) {
      window = std::make_unique<QWidget>();
      // The undocking test expects the dock to take over exactly this size.
      window->resize(320, 260);
      window->show();
    }
    return window.get();
  }
  std::unique_ptr<QWidget> window;
};

TEST_F(MIPViewerTest, AbsoluteValuesAndTheTransferFunctions) {
  // Values rise by 500 per column and by 1 per slice, up to 2502, with a single negative voxel at
  // column 2, row 1, slice 1.
  SeriesDomain domain(6, 4, 3,
                      [](int c, int r, int s) { return c == 2 && r == 1 && s == 1 ? -100 : c * 500 + s; });
  domain.image(2)->pixels[5] = 3000; // column 5, row 0
  TMIPViewer *viewer = TMIPViewer::getInstance();
  viewer->setParent(Window());
  viewer->init(&domain);
  vtkImageData *d = viewer->GetImageData();
  ASSERT_NE(d, nullptr);
  // Rows are stored bottom up: image row 1 of 4 lands at y = 4 - 1 - 1 = 2, and -100 is kept as
  // 100. In the same way the pixel set in row 0 is found at y = 3.
  EXPECT_EQ(*static_cast<uint16_t *>(d->GetScalarPointer(2, 2, 1)), 100);
  EXPECT_EQ(*static_cast<uint16_t *>(d->GetScalarPointer(5, 3, 2)), 3000);
  EXPECT_EQ(*static_cast<uint16_t *>(d->GetScalarPointer(1, 0, 0)), 500);

  vtkPiecewiseFunction *opacity = viewer->GetVolumeProperty()->GetScalarOpacity();
  ASSERT_EQ(opacity->GetSize(), 3);
  const double expected[3][2] = {{0, 0}, {1000, 0.2}, {1500, 0.5}};
  for (int i = 0; i < 3; ++i) {
    // GetNodeValue fills four numbers: position, opacity, midpoint and sharpness. Only the first
    // two are compared.
    double node[4];
    opacity->GetNodeValue(i, node);
    EXPECT_DOUBLE_EQ(node[0], expected[i][0]);
    EXPECT_DOUBLE_EQ(node[1], expected[i][1]);
  }
  vtkColorTransferFunction *grey = viewer->GetVolumeProperty()->GetRGBTransferFunction();
  ASSERT_EQ(grey->GetSize(), 2);
  double node[6];
  grey->GetNodeValue(1, node);
  // The second node falls on 3000, the largest value of this series. Equal red, green and blue
  // keep the picture grey.
  EXPECT_DOUBLE_EQ(node[0], 3000);
  EXPECT_DOUBLE_EQ(node[1], 2.0);
  EXPECT_DOUBLE_EQ(node[2], 2.0);
  EXPECT_DOUBLE_EQ(node[3], 2.0);
  // VTK counts nearest neighbour as 0 and linear as 1.
  EXPECT_EQ(viewer->GetVolumeProperty()->GetInterpolationType(), 1);
  viewer->fNNIntrplActionExecute();
  EXPECT_EQ(viewer->GetVolumeProperty()->GetInterpolationType(), 0);
  EXPECT_TRUE(viewer->NearestAction()->isChecked());
  EXPECT_FALSE(viewer->LinearAction()->isChecked());

  // A second init keeps the scene it has.
  SeriesDomain other(8, 8, 2, [](int, int, int) { return 7; });
  viewer->init(&other);
  EXPECT_EQ(viewer->GetImageData(), d);
  EXPECT_EQ(viewer->GetDomain(), &domain);
}

// Three Gaussian blobs, one of them negative.
int Blobs(int c, int r, int s) {
  // A blob has height a at its centre and falls to about 0.61 a at distance w. At (30, 28, 18) the
  // other two blobs change the sum by less than 0.1, so the result rounds to 3300.
  const auto g = [&](double a, double x, double y, double z, double w) {
    const double d2 = (c - x) * (c - x) + (r - y) * (r - y) + (s - z) * (s - z);
    return a * std::exp(-d2 / (2 * w * w));
  };
  return static_cast<int>(
      std::lround(g(3300, 30, 28, 18, 9) + g(2100, 68, 50, 25, 7) + g(-1800, 55, 20, 10, 6)));
}

TEST_F(MIPViewerTest, ProjectionMatchesTheMaximumAlongZ) {
  const int cols = 96, rows = 80, slices = 40;
  SeriesDomain domain(cols, rows, slices, Blobs);
  for (int s = 0; s < slices; ++s) {
    // Unit spacing makes one voxel one world unit, which the camera numbers below rely on.
    domain.image(s)->parameters->pixelSpacingRow = 1;
    domain.image(s)->parameters->pixelSpacingColumn = 1;
    domain.image(s)->parameters->sliceSpacing = 1;
  }
  // The reference comes from NumPy on the raw series.
  std::vector<int16_t> raw;
  // Columns run fastest and slices slowest. The script is given the sizes as columns, rows,
  // slices.
  for (int s = 0; s < slices; ++s)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        raw.push_back(static_cast<int16_t>(Blobs(c, r, s)));
  WriteRaw(root + "blobs.raw", raw);
  ASSERT_TRUE(RunNumPy("ui/tests/mip_reference.py", root + "blobs.raw 96 80 40 " + root + "mip.raw"));
  const std::vector<double> reference = ReadRaw<double>(root + "mip.raw", static_cast<size_t>(cols * rows));
  // Guards the test data: without a strongly negative blob, a projection that ignored the sign
  // handling would pass as well.
  EXPECT_LT(*std::min_element(raw.begin(), raw.end()), -1000);
  EXPECT_GT(*std::max_element(raw.begin(), raw.end()), 3200);

  TMIPViewer *viewer = TMIPViewer::getInstance();
  viewer->setParent(Window());
  viewer->init(&domain);
  viewer->show();
  TvtkBorlandRenderWindow *control = viewer->GetRenderWindowControl();
  control->setFixedSize(cols, rows);
  Settle(300);
  // One window pixel has to cover one voxel, so the size is confirmed before the camera is placed.
  ASSERT_EQ(control->VtkWidget()->width(), cols);
  ASSERT_EQ(control->VtkWidget()->height(), rows);
  vtkCamera *camera = control->GetRenderer()->GetActiveCamera();
  camera->ParallelProjectionOn();
  // The parallel scale is half the visible height, so 40 units show 80 rows on 80 pixels.
  camera->SetParallelScale(rows / 2.0);
  // Voxel centres lie at 0 to 95 across, so the middle is 47.5. The view then spans -0.5 to 95.5
  // and each pixel centre meets a voxel centre.
  camera->SetFocalPoint((cols - 1) / 2.0, (rows - 1) / 2.0, (slices - 1) / 2.0);
  camera->SetPosition((cols - 1) / 2.0, (rows - 1) / 2.0, slices * 5.0);
  camera->SetViewUp(0, 1, 0);
  // The camera was moved by hand, so the clipping range must be fitted again or it could cut the
  // volume.
  control->GetRenderer()->ResetCameraClippingRange();

  for (bool nearest : {true, false}) {
    if (nearest)
      viewer->fNNIntrplActionExecute();
    else
      viewer->fLinIntrplActionExecute();
    control->Render();
    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(control->GetRenderWindow());
    grab->ReadFrontBufferOff();
    grab->SetInputBufferTypeToRGB();
    grab->Update();
    vtkImageData *picture = grab->GetOutput();
    int dims[3];
    picture->GetDimensions(dims);
    ASSERT_EQ(dims[0], cols);
    ASSERT_EQ(dims[1], rows);
    double worst = 0, sum = 0;
    int n = 0;
    // The outermost ring of pixels is left out, which leaves 78 x 94 = 7332 pixels to compare.
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < cols - 1; ++c) {
        // Window rows count from the bottom: image row r is shown upright.
        const auto *px = static_cast<unsigned char *>(picture->GetScalarPointer(c, rows - 1 - r, 0));
        const double expected = reference[static_cast<size_t>(r * cols + c)];
        const double diff = std::abs(px[0] - expected);
        worst = std::max(worst, diff);
        sum += diff;
        ++n;
        EXPECT_EQ(px[0], px[1]);
      }
    // Limits are in grey levels of 0 to 255: no pixel may be off by more than 2, and the average
    // by no more than 0.5. The measured figures also go into the test report.
    EXPECT_LE(worst, 2.0) << (nearest ? "nearest" : "linear");
    EXPECT_LE(sum / n, 0.5) << (nearest ? "nearest" : "linear");
    RecordProperty(nearest ? "nearest_worst" : "linear_worst", std::to_string(worst));
    RecordProperty(nearest ? "nearest_mean" : "linear_mean", std::to_string(sum / n));
  }
}

TEST_F(MIPViewerTest, UndockAndDockAgain) {
  SeriesDomain domain(8, 6, 4, [](int c, int, int) { return c * 10; });
  TMIPViewer *viewer = TMIPViewer::getInstance();
  viewer->setParent(Window());
  viewer->init(&domain);
  viewer->show();
  EXPECT_EQ(viewer->SectionText(2), "Undock");
  EXPECT_EQ(viewer->SectionImage(2), 70);

  // Section 2 works as a toggle: the first click moves the viewer into a new dock, the second
  // brings it back.
  viewer->fHeaderControlSectionClick(2);
  auto *dock = qobject_cast<TViewerDock *>(viewer->parentWidget());
  ASSERT_NE(dock, nullptr);
  // The guarded pointer turns null when the dock is deleted, so its end can be checked without
  // touching freed memory.
  QPointer<TViewerDock> watch(dock);
  EXPECT_EQ(dock->windowTitle(), "MIP Viewer");
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(dock->size(), QSize(320, 260));
  EXPECT_FALSE(window->isVisible());
  // The hidden host is remembered while the viewer is undocked, since the second click needs it to
  // return.
  EXPECT_EQ(viewer->HostParent(), window.get());
  EXPECT_EQ(viewer->SectionText(2), "Dock");
  EXPECT_EQ(viewer->SectionImage(2), 22);

  viewer->fHeaderControlSectionClick(2);
  Settle();
  EXPECT_EQ(viewer->parentWidget(), window.get());
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(viewer->HostParent(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(viewer->SectionText(2), "Undock");
  EXPECT_EQ(viewer->SectionImage(2), 70);
}

// A Qt parent deletes its children, so the dock has to release the viewer before it goes. The
// viewer is made with new here, and the test deletes it itself.
TEST_F(MIPViewerTest, DockKeepsTheViewerItWasGiven) {
  QPointer<TMIPViewer> viewer(new TMIPViewer);
  auto *dock = new TViewerDock;
  dock->FormDockDrop(viewer);
  EXPECT_EQ(dock->windowTitle(), "MIP Viewer");
  EXPECT_EQ(viewer->parentWidget(), dock);
  EXPECT_EQ(dock->DockedControl(), viewer.data());
  // The leading T is dropped and a blank is put before Viewer.
  EXPECT_EQ(TViewerDock::CaptionFor("TFiberTractsViewer"), "FiberTracts Viewer");
  delete dock;
  ASSERT_FALSE(viewer.isNull());
  EXPECT_EQ(viewer->parentWidget(), nullptr);
  delete viewer.data();
}

} // namespace
