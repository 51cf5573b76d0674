#pragma once
// The fixture of the renderer tests: a shown render window control of a
// chosen size with an image volume handler on a test series, a parallel
// camera that puts one voxel on one pixel, and the window read back as grey
// values (row 0 at the top).

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

#include <memory>
#include <vector>

// A render window's back buffer as VTK gives it: RGB, bottom row first.
inline vtkSmartPointer<vtkWindowToImageFilter> BackBuffer(vtkRenderWindow *window) {
  auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
  grab->SetInput(window);
  grab->ReadFrontBufferOff();
  grab->SetInputBufferTypeToRGB();
  grab->Update();
  return grab;
}

class SceneTest : public DisplayTest {
protected:
  void TearDown() override {
    handler.reset();
    control.reset();
    DisplayTest::TearDown();
  }
  // A control of cols x rows pixels showing nothing yet, and a handler on it.
  void MakeScene(int cols, int rows) {
    control = std::make_unique<TvtkBorlandRenderWindow>();
    control->setFixedSize(cols, rows);
    control->show();
    control->GetRenderer()->SetBackground(0, 0, 0);
    Settle(200);
    handler = std::make_unique<ImageVolumeHandler>(control.get());
  }
  // Every voxel spaced 1 apart, then the handler filled from the series.
  void Load(SeriesDomain &domain) {
    for (int s = 0; s < domain.getImageCount(); ++s) {
      domain.image(s)->parameters->pixelSpacingRow = 1;
      domain.image(s)->parameters->pixelSpacingColumn = 1;
      domain.image(s)->parameters->sliceSpacing = 1;
    }
    handler->init(&domain);
  }
  // Looks along -z at the x-y plane, one pixel per voxel.
  void ParallelViewAlongZ(int cols, int rows, int slices) {
    vtkCamera *camera = control->GetRenderer()->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetParallelScale(rows / 2.0);
    camera->SetFocalPoint((cols - 1) / 2.0, (rows - 1) / 2.0, (slices - 1) / 2.0);
    camera->SetPosition((cols - 1) / 2.0, (rows - 1) / 2.0, slices * 5.0);
    camera->SetViewUp(0, 1, 0);
    control->GetRenderer()->ResetCameraClippingRange();
  }
  // The red channel of the window, row 0 at the top; Grey(r, c) tells
  // whether green and blue equal it there.
  std::vector<int> Grab() {
    // The first frame of a volume is drawn once the widget has painted.
    control->Render();
    Settle(100);
    control->Render();
    auto grab = GrabbedWindow();
    vtkImageData *picture = grab->GetOutput();
    int dims[3];
    picture->GetDimensions(dims);
    width = dims[0];
    height = dims[1];
    std::vector<int> out(static_cast<size_t>(width * height));
    greyPixels.assign(out.size(), true);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        const auto *px = static_cast<unsigned char *>(picture->GetScalarPointer(c, height - 1 - r, 0));
        out[static_cast<size_t>(r * width + c)] = px[0];
        greyPixels[static_cast<size_t>(r * width + c)] = px[0] == px[1] && px[0] == px[2];
      }
    return out;
  }
  vtkSmartPointer<vtkWindowToImageFilter> GrabbedWindow() { return BackBuffer(control->GetRenderWindow()); }
  bool Grey(int r, int c) const { return greyPixels[static_cast<size_t>(r * width + c)]; }
  std::unique_ptr<TvtkBorlandRenderWindow> control;
  std::unique_ptr<ImageVolumeHandler> handler;
  int width = 0, height = 0;
  std::vector<bool> greyPixels;
};
