#pragma once
// The 3D view of the reformat window beside its BOLD page, reached as the
// user reaches it: BOLD analyses whose maps hold three discs of known t are
// dropped on a structural window, the reformat window on that window goes
// into BOLD and DTI mode with the program's own plug-ins, and "View in 3D" is
// ticked. The fixture the BOLD page's tests share.

#include "app/mpr/tests/MPRTestSupport.h"
#include "app/mpr/ui/TMPRForm.h"
#include "matrixkit/TMatrixD.h"
#include "pixstore/TImageVolume.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/TBOLDDomain.h"
#include "plugins/actmap/tests/BoldTestSupport.h"
#include "plugins/actmap/ui/ActmapWindows.h"
#include "plugins/actmap/ui/TBOLDFrame.h"
#include "plugins/actmap/ui/TBoldForm.h"
#include "plugins/actmap/ui/tests/ImageWindowDomain.h"
#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/ui/AnisoplugUi.h"
#include "plugins/anisoplug/ui/TDiffusionFrame.h"
#include "plugins/volumetrix/ui/TFiberTractsViewer.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "testsupport/FakeHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kCols = 30, kRows = 10, kSlices = 3, kScans = 40;
// Three discs through every slice, centred on these columns of row 5; against
// the noise their amplitudes give t medians of about 15.5, 5.2 and 1.9 (at
// most 26, 8.2 and 4.3), and the noise around them about 0.
constexpr int kDiscColumn[3] = {5, 15, 25};
constexpr double kAmplitude[3] = {15, 5, 1.9};
constexpr int kRadius = 3;

int DiscOf(int c, int r) {
  for (int d = 0; d < 3; ++d)
    if ((c - kDiscColumn[d]) * (c - kDiscColumn[d]) + (r - 5) * (r - 5) <= kRadius * kRadius)
      return d;
  return -1;
}
// The disc whose centre column lies nearest.
int ThirdOf(int c) { return c / 10; }

using Discs = std::set<int>;

// Serves the events until `done` holds, false after 10 s: the program's own
// idle updates run meanwhile.
bool Eventually(const std::function<bool()> &done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class BoldPageIn3D : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped())
      return;
    DefaultMPRSettings();
    BOLDAttrib::ViewContrastsInMPR = true;
    BoldWindows::Install(&windows);
    InstallAnisoplugUi();
    installFiberTractsViewerMaker();
    host = std::make_unique<velm_test::FakeHost>();
    bold = std::make_unique<BOLDPluginInstance>(host.get());
    diffusion = std::make_unique<DiffusionPluginInstance>(host.get());
    threeD = std::make_unique<ThreeDPluginInstance>(host.get());

    DesignFile f;
    f.settings = "<Volumes> 40 </Volumes><RepetitionTime> 2 </RepetitionTime>";
    f.design = "1 0 10 1, 1 40 10 1, 2 20 10 1, 2 60 10 1";
    f.contrasts = "<Contrast name=\"A\"> 1 0 </Contrast>";
    f.Write(BOLDAttrib::GetDesignPath() + "task.des");
    BoldSetup setup;
    ASSERT_TRUE(setup.Make(root, kCols, kRows, kSlices, kScans, f));
    const TMatrixD &x = *setup.design->GetDesignMatrix();
    for (int v = 0; v < kScans; ++v)
      regressor.push_back(v < x.GetNrows() ? x(v, 0) : 0.0);
    boldSeries = BoldSeries(boldWindow, kAmplitude, 1);
    structural.reset(ImageWindowDomain(
        &structuralWindow, kCols, kRows, kSlices, 1,
        [](int, int, int k) { return static_cast<int16_t>(300 + 20 * (k % kCols)); }, structuralStorage));
    structuralWindow.domain = structural.get();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      if (reformat)
        reformat->ClearModes();
      reformat.reset();
      ActmapWindows::CloseAll();
      secondSeries.reset();
      TFiberTractsViewer::DeleteInstance();
      TInteractionFrames::DeleteInstance();
      threeD.reset();
      diffusion.reset();
      bold.reset();
      host.reset();
      structural.reset();
      boldSeries.reset();
      RemoveAnisoplugUi();
      BoldWindows::Install(nullptr);
      PipeLineController::deleteInstance();
      BOLDAttrib::ClearInstances();
      BOLDAttrib::ViewContrastsInMPR = true;
    }
    DisplayTest::TearDown();
  }

  // A BOLD series whose three discs have these amplitudes, in `window`.
  std::unique_ptr<WinDomain> BoldSeries(FakeWindow &window, const double (&amplitude)[3], unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::vector<int16_t> pixels(static_cast<size_t>(kSlices * kScans * kCols * kRows));
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int k = static_cast<int>(i % (kCols * kRows)),
                v = static_cast<int>(i / (kCols * kRows)) / kSlices;
      const int d = DiscOf(k % kCols, k / kCols);
      const double a = d >= 0 ? amplitude[d] * regressor[static_cast<size_t>(v)] : 0.0;
      pixels[i] = static_cast<int16_t>(std::lround(800 + a + noise(random)));
    }
    std::unique_ptr<WinDomain> series(
        ImageWindowDomain(&window, kCols, kRows, kSlices, kScans, [&](int s, int v, int k) {
          return pixels[static_cast<size_t>((v * kSlices + s) * kCols * kRows + k)];
        }));
    window.domain = series.get();
    return series;
  }

  // The BOLD window opened on `series` and run on `design` to the contrasts
  // page.
  TBoldForm *Run(WinDomainInterface *series, const char *design = "task") {
    TBoldForm *form = TBoldForm::CreateInstance(nullptr, series);
    form->TabLoadDesignShow(true);
    form->show();
    auto items = form->DesignListBox->findItems(design, Qt::MatchExactly);
    EXPECT_EQ(items.size(), 1);
    if (items.size() != 1)
      return nullptr;
    form->DesignListBox->setCurrentItem(items[0]);
    items[0]->setSelected(true);
    form->BtnNextClick();
    form->CheckPreproc->setChecked(false);
    form->CheckGLM->setChecked(true);
    form->BtnProcessClick();
    EXPECT_TRUE(
        ServeUntil([&] { return form->PageControlMain->currentIndex() == 2 && form->StatisticsShown(); }));
    return form;
  }

  // The structural dropped on the window's contrast list, without
  // co-registration: the two series share their geometry.
  void Drop(TBoldForm *form) {
    sink.answer = 7;
    form->ListContrastDrop(structural.get());
    sink.answer = 6;
  }

  // The BOLD window run on its series to the contrasts page, the structural
  // dropped on its contrast list.
  TBoldForm *Analyse() {
    TBoldForm *form = Run(boldSeries.get());
    if (form)
      Drop(form);
    return form;
  }

  // A number typed into a field and Enter pressed.
  static void Type(QLineEdit *field, const char *text) {
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }

  // The reformat window on the structural, shown.
  void OpenReformat() {
    host->active = structural.get();
    reformat = std::make_unique<TMPRForm>(nullptr, structural.get());
    reformat->setAttribute(Qt::WA_DeleteOnClose, false);
    reformat->resize(1200, 700);
    reformat->show();
    Settle(100);
    ASSERT_TRUE(reformat->IsBuilt());
    reformat->UpdateModeActions();
  }

  // The reformat window's BOLD page.
  TBOLDFrame *OpenBoldPage() {
    reformat->Action("fBOLDAction")->trigger();
    return TBOLDFrame::IsActive() ? TBOLDFrame::GetInstance() : nullptr;
  }

  // Beside the BOLD page the DTI page, and "View in 3D" ticked; the 3D view
  // along y, without planes in front of the maps.
  void ViewIn3D(TBOLDFrame *page) {
    reformat->Action("fDTIAction")->trigger();
    TFiberTractsViewer *viewer = TFiberTractsViewer::PeekInstance();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->GetBOLDDomain(), static_cast<TBOLDDomainInterface *>(page->GetOverlayDomain()));
    ASSERT_TRUE(Eventually([&] { return page->ViewIn3DCheckBox->isEnabled(); }));
    page->ViewIn3DCheckBox->click();
    ASSERT_TRUE(page->ViewIn3DCheckBox->isChecked());
    TDiffusionFrame *dti = TDiffusionFrame::GetInstance();
    dti->SetViewButton[1]->click();
    for (QCheckBox *plane : {dti->XCheckBox, dti->YCheckBox, dti->ZCheckBox})
      if (plane->isChecked())
        plane->click();
    Settle(100);
  }

  // The reformat window with the BOLD page and the 3D view beside it.
  TBOLDFrame *OpenPageIn3D() {
    OpenReformat();
    TBOLDFrame *page = reformat ? OpenBoldPage() : nullptr;
    if (page)
      ViewIn3D(page);
    return HasFatalFailure() ? nullptr : page;
  }

  // The discs that hold a t above `t` in the maps laid on the structural.
  Discs Above(double t) {
    Discs above;
    ImageList *images = structural->getActiveImageArray();
    for (int s = 0; s < images->Count(); ++s) {
      const nImage &image = *images->getItem(s);
      for (size_t m = 0; image.overlays && m < image.overlays->size(); ++m) {
        const OverlayStruct &o = *(*image.overlays)[m];
        for (int k = 0; k < kCols * kRows; ++k)
          if (const int d = DiscOf(k % kCols, k / kCols); d >= 0 && o.values[k] * o.scale > t)
            above.insert(d);
      }
    }
    return above;
  }

  // The thirds of the columns (one disc each) where the reformat window's
  // overlay volumes hold values its views show: above the window minimum;
  // `voxels` counts them.
  Discs ShownIn2D(int *voxels = nullptr) {
    Discs shown;
    int count = 0;
    for (const auto &map : reformat->Model().fOvlVols)
      for (int z = 0; z < map->GetNZ(); ++z)
        for (int y = 0; y < map->GetNY(); ++y)
          for (int c = 0; c < map->GetNX(); ++c)
            if (map->GetValue(c, y, z) > map->windowMin) {
              shown.insert(ThirdOf(c));
              ++count;
            }
    if (voxels)
      *voxels = count;
    return shown;
  }

  // The discs the 3D view draws: its picture's pixels in a map's colour (a
  // saturated one, shaded: red for the first map laid, blue for a second that
  // keeps its colour once alone), each counted for the disc whose centre
  // column lies nearest on the screen; a disc counts from 10 pixels on.
  // `pixels` counts those in a map's colour.
  Discs ShownIn3D(int *pixels = nullptr) {
    TvtkBorlandRenderWindow *control = TFiberTractsViewer::PeekInstance()->GetRenderWindow();
    control->Render();
    Settle(50);
    control->Render();
    const vtkSmartPointer<vtkWindowToImageFilter> grab = BackBuffer(control->GetRenderWindow());
    vtkRenderer *renderer = control->GetRenderer();
    double centre[3];
    for (int d = 0; d < 3; ++d) {
      renderer->SetWorldPoint(kDiscColumn[d] * 2.0, 5 * 2.0, 4.0, 1.0);
      renderer->WorldToDisplay();
      centre[d] = renderer->GetDisplayPoint()[0];
    }
    vtkImageData *image = grab->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    int red[3] = {0, 0, 0};
    for (int r = 0; r < dims[1]; ++r)
      for (int c = 0; c < dims[0]; ++c) {
        const auto *px = static_cast<unsigned char *>(image->GetScalarPointer(c, r, 0));
        const int top = std::max({px[0], px[1], px[2]}), low = std::min({px[0], px[1], px[2]});
        if (top > 40 && low < top / 3) {
          int nearest = 0;
          for (int d = 1; d < 3; ++d)
            if (std::abs(c - centre[d]) < std::abs(c - centre[nearest]))
              nearest = d;
          ++red[nearest];
        }
      }
    Discs shown;
    for (int d = 0; d < 3; ++d)
      if (red[d] >= 10)
        shown.insert(d);
    if (pixels)
      *pixels = red[0] + red[1] + red[2];
    return shown;
  }

  ActmapWindows windows;
  std::unique_ptr<velm_test::FakeHost> host;
  std::unique_ptr<BOLDPluginInstance> bold;
  std::unique_ptr<DiffusionPluginInstance> diffusion;
  std::unique_ptr<ThreeDPluginInstance> threeD;
  std::vector<double> regressor; // of the design's first condition, per scan
  FakeWindow boldWindow, structuralWindow, secondWindow;
  std::unique_ptr<WinDomain> boldSeries, secondSeries;
  // The structural lies below the heap, where the BOLD series lie: the
  // registry of BOLD windows, ordered by image window, lists a window on the
  // structural first.
  struct InPlace {
    void operator()(WinDomain *d) const { d->~WinDomain(); }
  };
  alignas(WinDomain) static inline unsigned char structuralStorage[sizeof(WinDomain)];
  std::unique_ptr<WinDomain, InPlace> structural;
  std::unique_ptr<TMPRForm> reformat;
};

} // namespace
