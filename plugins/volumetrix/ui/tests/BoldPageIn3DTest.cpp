// The 3D view of the reformat window beside its BOLD page, reached as the
// user reaches it: a BOLD analysis whose map holds three discs of known t is
// dropped on a structural window, the reformat window on that window goes
// into BOLD and DTI mode with the program's own plug-ins, "View in 3D" is
// ticked, and the threshold is set through the page's T-Value field and its
// track bar. The 3D view must draw the discs the 2D views show.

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

#include <cmath>
#include <functional>
#include <memory>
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
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::vector<int16_t> pixels(static_cast<size_t>(kSlices * kScans * kCols * kRows));
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int k = static_cast<int>(i % (kCols * kRows)),
                v = static_cast<int>(i / (kCols * kRows)) / kSlices;
      const int d = DiscOf(k % kCols, k / kCols);
      const double a = d >= 0 && v < x.GetNrows() ? kAmplitude[d] * x(v, 0) : 0.0;
      pixels[i] = static_cast<int16_t>(std::lround(800 + a + noise(random)));
    }
    boldSeries.reset(ImageWindowDomain(&boldWindow, kCols, kRows, kSlices, kScans, [&](int s, int v, int k) {
      return pixels[static_cast<size_t>((v * kSlices + s) * kCols * kRows + k)];
    }));
    boldWindow.domain = boldSeries.get();
    structural.reset(ImageWindowDomain(&structuralWindow, kCols, kRows, kSlices, 1, [](int, int, int k) {
      return static_cast<int16_t>(300 + 20 * (k % kCols));
    }));
    structuralWindow.domain = structural.get();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      if (reformat)
        reformat->ClearModes();
      reformat.reset();
      ActmapWindows::CloseAll();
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

  // The BOLD window run on its series to the contrasts page, the structural
  // dropped on its contrast list.
  TBoldForm *Analyse() {
    TBoldForm *form = TBoldForm::CreateInstance(nullptr, boldSeries.get());
    form->TabLoadDesignShow(true);
    auto items = form->DesignListBox->findItems("task", Qt::MatchExactly);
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
    // No co-registration now: the two series share their geometry.
    sink.answer = 7;
    form->ListContrastDrop(structural.get());
    sink.answer = 6;
    return form;
  }

  // The discs that hold a t above `t` in the map laid on the structural.
  Discs Above(double t) {
    Discs above;
    ImageList *images = structural->getActiveImageArray();
    for (int s = 0; s < images->Count(); ++s) {
      const OverlayStruct &o = *(*images->getItem(s)->overlays)[0];
      for (int k = 0; k < kCols * kRows; ++k)
        if (const int d = DiscOf(k % kCols, k / kCols); d >= 0 && o.values[k] * o.scale > t)
          above.insert(d);
    }
    return above;
  }

  // The thirds of the columns (one disc each) where the reformat window's
  // overlay volume holds values its views show: above the window minimum.
  Discs ShownIn2D() {
    Discs shown;
    const TImageVolume &map = *reformat->Model().fOvlVols[0];
    for (int z = 0; z < map.GetNZ(); ++z)
      for (int y = 0; y < map.GetNY(); ++y)
        for (int c = 0; c < map.GetNX(); ++c)
          if (map.GetValue(c, y, z) > map.windowMin)
            shown.insert(ThirdOf(c));
    return shown;
  }

  // The discs the 3D view draws: its picture's pixels in the map's colour
  // (red, shaded), each counted for the disc whose centre column lies
  // nearest on the screen; a disc counts from 10 pixels on.
  Discs ShownIn3D() {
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
        if (px[0] > 40 && px[1] < px[0] / 3 && px[2] < px[0] / 3) {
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
    return shown;
  }

  ActmapWindows windows;
  std::unique_ptr<velm_test::FakeHost> host;
  std::unique_ptr<BOLDPluginInstance> bold;
  std::unique_ptr<DiffusionPluginInstance> diffusion;
  std::unique_ptr<ThreeDPluginInstance> threeD;
  FakeWindow boldWindow, structuralWindow;
  std::unique_ptr<WinDomain> boldSeries, structural;
  std::unique_ptr<TMPRForm> reformat;
};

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

TEST_F(BoldPageIn3D, TheThreeDViewDrawsTheDiscsTheTwoDViewsShow) {
  ASSERT_NE(Analyse(), nullptr);
  ASSERT_EQ(structural->getOverlaySpecList() ? structural->getOverlaySpecList()->size() : 0u, 1u);
  host->active = structural.get();
  reformat = std::make_unique<TMPRForm>(nullptr, structural.get());
  reformat->setAttribute(Qt::WA_DeleteOnClose, false);
  reformat->resize(1200, 700);
  reformat->show();
  Settle(100);
  ASSERT_TRUE(reformat->IsBuilt());
  reformat->UpdateModeActions();

  // The BOLD page alone has no 3D view to show the maps in.
  reformat->Action("fBOLDAction")->trigger();
  ASSERT_TRUE(TBOLDFrame::IsActive());
  TBOLDFrame *page = TBOLDFrame::GetInstance();
  EXPECT_TRUE(Eventually([&] { return !page->ViewIn3DCheckBox->isEnabled(); }));
  reformat->Action("fDTIAction")->trigger();
  TFiberTractsViewer *viewer = TFiberTractsViewer::PeekInstance();
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->GetBOLDDomain(), static_cast<TBOLDDomainInterface *>(page->GetOverlayDomain()));
  ASSERT_TRUE(Eventually([&] { return page->ViewIn3DCheckBox->isEnabled(); }));
  page->ViewIn3DCheckBox->click();
  ASSERT_TRUE(page->ViewIn3DCheckBox->isChecked());
  // The DTI page: the view along y, then no planes in front of the maps.
  TDiffusionFrame *dti = TDiffusionFrame::GetInstance();
  dti->SetViewButton[1]->click();
  for (QCheckBox *plane : {dti->XCheckBox, dti->YCheckBox, dti->ZCheckBox})
    if (plane->isChecked())
      plane->click();
  Settle(100);
  const Discs all{0, 1, 2};
  EXPECT_EQ(ShownIn2D(), all);
  EXPECT_EQ(ShownIn3D(), all);

  // The threshold the page applies is the one it writes back into its field.
  const auto applied = [&] { return page->TValueEdit->text().toDouble(); };
  // 10, typed with Enter: the first disc only.
  page->TValueEdit->selectAll();
  QTest::keyClicks(page->TValueEdit, "10");
  QTest::keyClick(page->TValueEdit, Qt::Key_Return);
  ASSERT_NEAR(applied(), 10, 0.5);
  EXPECT_EQ(Above(applied()), Discs{0});
  EXPECT_EQ(ShownIn2D(), Discs{0});
  EXPECT_EQ(ShownIn3D(), Discs{0});
  // The BOLD window's own bar follows, to that T in the window's own scale.
  TBoldForm *form = TBoldForm::GetInstance(boldSeries.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->TValueEdit->text(), page->TValueEdit->text());
  int own = -1;
  form->GetProcess()->GetScrollPosition(applied(), own, form->TValueLMDTrackBar->maximum());
  EXPECT_GT(own, 0);
  EXPECT_EQ(form->TValueLMDTrackBar->value(), own);

  // The bar dragged to 5 and let go: the first two.
  QSlider *bar = page->TValueLMDTrackBar;
  bar->setSliderDown(true);
  bar->setValue(static_cast<int>(5 * bar->maximum() / page->LargestT()));
  bar->setSliderDown(false);
  ASSERT_NEAR(applied(), 5, 0.5);
  EXPECT_EQ(Above(applied()), (Discs{0, 1}));
  EXPECT_EQ(ShownIn2D(), (Discs{0, 1}));
  EXPECT_EQ(ShownIn3D(), (Discs{0, 1}));

  // A key on the bar moves it at once, to its top too, where nothing is left.
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_End}) {
    QTest::keyClick(bar, key);
    EXPECT_EQ(ShownIn3D(), ShownIn2D()) << "at t = " << applied();
  }
  EXPECT_EQ(ShownIn2D(), Discs{});

  // Without the DTI page the box goes grey again.
  reformat->Action("fDTIAction")->trigger();
  EXPECT_TRUE(Eventually([&] { return !page->ViewIn3DCheckBox->isEnabled(); }));
}

} // namespace
