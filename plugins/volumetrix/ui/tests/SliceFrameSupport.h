#pragma once
// The test frame of the reformat views, as the reformat viewer will set it
// up: a shown render window control, an image volume handler on a window
// domain and a slice renderer bound to a multi-channel domain, looking at
// its plane with a parallel camera. Several frames share one domain.

#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"
#include "plugins/volumetrix/ui/SliceRenderer.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"

#include "pixstore/TPaletteManager.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkRenderer.h>

#include <memory>
#include <set>

struct SliceFrame {
  std::unique_ptr<TvtkBorlandRenderWindow> control;
  std::unique_ptr<ImageVolumeHandler> handler;
  std::unique_ptr<SliceRenderer> renderer;

  SliceFrame(WinDomainInterface *domain, TMCDomainInterface *mc, int viewer, int size = 160) {
    control = std::make_unique<TvtkBorlandRenderWindow>();
    control->setFixedSize(size, size);
    control->show();
    control->GetRenderer()->SetBackground(0, 0, 0);
    handler = std::make_unique<ImageVolumeHandler>(control.get());
    handler->init(domain);
    renderer = std::make_unique<SliceRenderer>(control.get(), handler.get(), domain);
    renderer->setDomainIF(mc);
    renderer->setInterpolation(false);
    renderer->renderPlane(viewer);
    // Look along the plane's normal at the whole slice.
    vtkRenderer *ren = control->GetRenderer();
    vtkCamera *camera = ren->GetActiveCamera();
    double b[6];
    handler->getImageData()->GetBounds(b);
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const int n = renderer->getPlaneOrientation();
    double eye[3] = {centre[0], centre[1], centre[2]};
    eye[n] += 500;
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(centre);
    camera->SetPosition(eye);
    camera->SetViewUp(0, n == 2 ? 1 : 0, n == 2 ? 0 : 1);
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    camera->SetParallelScale(extent * 0.6);
    // Every slice position stays inside the clipping range (a range fitted to
    // the first slice would clip, and so hide from picking, the others).
    camera->SetClippingRange(1, 1000 + 2 * extent);
    control->Render();
  }
  ~SliceFrame() {
    renderer.reset();
    handler.reset();
    control.reset();
  }
};

// Records the aspects a domain raises.
class AspectLog : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override {
    for (int a = 0; a < 64; ++a)
      if (aspects >> a & 1ULL)
        seen.insert(a);
  }
  bool has(int a) const { return seen.count(a & 63) != 0; }
  std::set<int> seen;
};

class SliceFrameTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped())
      return;
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    MCAttrib *a = MCAttrib::GetInstance();
    a->exclZeroValPx = false;
    VAIAttrib::GetInstance()->exclZeroValPx = false;
    a->drawTool = 0;
    a->brushSize = 1;
    a->seedGrow3D = true;
  }
  void TearDown() override {
    frames.clear();
    if (host && host->mc)
      host->mc->detach(&log);
    host.reset();
    functional.reset();
    structural.reset();
    DynamicAnalyzer::deleteInstance();
    DisplayTest::TearDown();
  }
  // A structural series (and optionally a functional one) in a session.
  void MakeSession(const std::function<int(int, int, int, int)> &value, int nx = 20, int ny = 16, int nz = 12,
                   bool withFunctional = true) {
    structural = MakeSeries(nx, ny, nz, 1, value);
    structural->imageSeries.geometry.ImOrient = ioAxial;
    if (withFunctional)
      functional = MakeSeries(nx, ny, nz, 1, value, {}, 2, 2, 5);
    host = std::make_unique<HostPlugin>(structural.get(), functional.get());
    host->mc->attach(&log);
  }
  SliceFrame &Frame(int viewer, WinDomainInterface *domain = nullptr) {
    frames.push_back(std::make_unique<SliceFrame>(domain ? domain : structural.get(), host->mc, viewer));
    return *frames.back();
  }
  TMCDomainInterface *mc() const { return host->mc; }

  std::unique_ptr<WinDomain> structural, functional;
  std::unique_ptr<HostPlugin> host;
  std::vector<std::unique_ptr<SliceFrame>> frames;
  AspectLog log;
};
