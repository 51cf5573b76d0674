// The 3D view of the reformat window beside its BOLD page, reached as the
// user reaches it: a BOLD analysis whose map holds three discs of known t is
// dropped on a structural window, the reformat window on that window goes
// into BOLD and DTI mode with the program's own plug-ins, "View in 3D" is
// ticked, and the threshold is set through the page's T-Value field and its
// track bar. The 3D view must draw the discs the 2D views show. Then the
// routes by which a map could be drawn at another T than the one the page
// shows, or after its model has gone.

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

  // The BOLD window opened on `series` and run to the contrasts page.
  TBoldForm *Run(WinDomainInterface *series) {
    TBoldForm *form = TBoldForm::CreateInstance(nullptr, series);
    form->TabLoadDesignShow(true);
    form->show();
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

  // The discs the 3D view draws: its picture's pixels in the map's colour
  // (red, shaded), each counted for the disc whose centre column lies
  // nearest on the screen; a disc counts from 10 pixels on. `pixels` counts
  // those in the map's colour.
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

TEST_F(BoldPageIn3D, TheThreeDViewDrawsTheDiscsTheTwoDViewsShow) {
  ASSERT_NE(Analyse(), nullptr);
  ASSERT_EQ(structural->getOverlaySpecList() ? structural->getOverlaySpecList()->size() : 0u, 1u);
  OpenReformat();

  // The BOLD page alone has no 3D view to show the maps in.
  TBOLDFrame *page = OpenBoldPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Eventually([&] { return !page->ViewIn3DCheckBox->isEnabled(); }));
  ViewIn3D(page);
  const Discs all{0, 1, 2};
  EXPECT_EQ(ShownIn2D(), all);
  EXPECT_EQ(ShownIn3D(), all);

  // The threshold the page applies is the one it writes back into its field.
  const auto applied = [&] { return page->TValueEdit->text().toDouble(); };
  // 10, typed with Enter: the first disc only.
  Type(page->TValueEdit, "10");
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

// ---- The routes to a map drawn at another T than the one the page shows,
// or drawn after its model has gone

class BoldMapRoutes;
struct Route {
  const char *name;
  // Walks the route as the user does; answers the BOLD page it leaves open.
  TBOLDFrame *(BoldMapRoutes::*walk)();
  int entries; // the page's entries at the end
  Discs drawn; // the discs the views draw then
};

void PrintTo(const Route &route, std::ostream *out) { *out << route.name; }

class BoldMapRoutes : public BoldPageIn3D, public ::testing::WithParamInterface<Route> {
public:
  // T 10 typed in the BOLD window before the structural is dropped: the maps
  // the drop lays, and the page, take it.
  TBOLDFrame *TypedBeforeTheDrop() {
    TBoldForm *form = Run(boldSeries.get());
    if (!form)
      return nullptr;
    Type(form->TValueEdit, "10");
    EXPECT_EQ(form->TValueEdit->text().toStdString(), "10");
    Drop(form);
    TBOLDFrame *page = OpenPageIn3D();
    if (page) {
      EXPECT_EQ(page->TValueEdit->text().toStdString(), form->TValueEdit->text().toStdString());
    }
    return page;
  }

  // As above, after a BOLD window opened on the structural (the DTI series)
  // was closed unused: it is the first window the page knows, and has no
  // analysis to take a T and P from.
  TBOLDFrame *AfterAnUnusedWindow() {
    host->active = structural.get();
    bold->performAction(0); // Modules > BOLD fMRI analysis
    TBoldForm *unused = TBoldForm::GetInstance(structural.get());
    if (!unused || !unused->isVisible()) {
      ADD_FAILURE() << "no BOLD window opened on the structural";
      return nullptr;
    }
    EXPECT_TRUE(structural->getShowNoiseLevel());
    unused->close();
    EXPECT_FALSE(unused->isVisible());
    EXPECT_FALSE(structural->getShowNoiseLevel()) << "its noise marking stays on the image window";
    bold->performAction(0);
    EXPECT_TRUE(unused->isVisible());
    EXPECT_TRUE(structural->getShowNoiseLevel()) << "shown again, it marks the noise again";
    unused->close();
    TBoldForm *form = Run(boldSeries.get());
    if (!form)
      return nullptr;
    Type(form->TValueEdit, "10");
    Drop(form);
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    EXPECT_EQ(TBoldForm::GetInstances().front(), unused) << "the route needs the unused window first";
    EXPECT_EQ(page->TValueEdit->text().toStdString(), form->TValueEdit->text().toStdString());
    EXPECT_EQ(page->PValueEdit->text().toStdString(), form->PValueEdit->text().toStdString());
    return page;
  }

  // A P-Value typed on the page re-thresholds the 3D view at the T it gives:
  // from t 0 up to that of p 2.04e-10, and from 10 down to 0 with p 1.
  TBOLDFrame *PTypedOnThePage() {
    if (!Analyse())
      return nullptr;
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    Type(page->PValueEdit, "2.04e-10");
    EXPECT_GT(page->TValueEdit->text().toDouble(), 8.5);
    ExpectDrawnAtThePagesT(page, "p 2.04e-10");
    EXPECT_EQ(ShownIn2D(), Discs{0});
    Type(page->TValueEdit, "10");
    Type(page->PValueEdit, "1");
    EXPECT_EQ(page->TValueEdit->text().toStdString(), "0");
    return page;
  }

  // In the BOLD window, back to the design list and a design file that
  // cannot be read chosen: OK at the question that the model will be
  // deleted, the error box closed.
  TBOLDFrame *ADesignThatCannotBeRead() {
    std::ofstream(BOLDAttrib::GetDesignPath() + "broken.des") << "no design";
    TBoldForm *form = Analyse();
    TBOLDFrame *page = form ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    Type(page->TValueEdit, "10");
    ExpectDrawnAtThePagesT(page, "before the design");
    form->BtnPrevious->click();
    form->BtnPreviousCpy->click();
    auto items = form->DesignListBox->findItems("broken", Qt::MatchExactly);
    if (items.size() != 1) {
      ADD_FAILURE() << "no design \"broken\" listed";
      return nullptr;
    }
    form->DesignListBox->setCurrentItem(items[0]);
    items[0]->setSelected(true);
    sink.texts.clear();
    form->BtnNext->click();
    EXPECT_EQ(sink.texts.size(), 2u) << "the question and the error";
    EXPECT_EQ(form->PageControlMain->currentIndex(), 0);
    return page;
  }

  // Reset in the BOLD window while the reformat window is open.
  TBOLDFrame *ResetInTheBoldWindow() {
    TBoldForm *form = Analyse();
    TBOLDFrame *page = form ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    Type(page->TValueEdit, "10");
    form->BtnClearAll->click();
    EXPECT_EQ(form->PageControlMain->currentIndex(), 0);
    return page;
  }

  // Two analyses on the structural, each of its own BOLD series (the second
  // with disc C alone), all maps at T 10; the first series' image window
  // closes: the second's map is left, on its own.
  TBOLDFrame *ItsImageWindowClosedBesideASecond() {
    if (!Analyse())
      return nullptr;
    secondSeries = BoldSeries(secondWindow, {0, 0, 15}, 2);
    TBoldForm *second = Run(secondSeries.get());
    if (!second)
      return nullptr;
    Drop(second);
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    EXPECT_EQ(page->listContrast->count(), 2);
    page->CheckThresholdAll->click();
    Type(page->TValueEdit, "10");
    EXPECT_EQ(ShownIn2D(), (Discs{0, 2}));
    boldSeries.reset();
    boldWindow.domain = nullptr;
    // The map left is laid again, its swatch shown.
    if (page->listContrast->count() == 1) {
      EXPECT_TRUE(page->SwatchVisible(0));
    }
    return page;
  }

protected:
  // The 2D and the 3D views draw the discs that hold a t above the T the
  // page shows, in the maps laid on the structural.
  void ExpectDrawnAtThePagesT(TBOLDFrame *page, const char *when) {
    SCOPED_TRACE(when);
    const double t = page->TValueEdit->text().toDouble();
    const Discs above = Above(t);
    int voxels = 0, pixels = 0;
    EXPECT_EQ(ShownIn2D(&voxels), above) << "at t = " << t << ": " << voxels << " voxels shown in 2D";
    EXPECT_EQ(ShownIn3D(&pixels), above) << "at t = " << t << ": " << pixels << " map pixels in 3D";
  }
};

TEST_P(BoldMapRoutes, TheViewsDrawTheMapsAtThePagesTWhileTheirModelLasts) {
  const Route &route = GetParam();
  velm_test::FakePlugin &database = host->Add("Studybase");
  TBOLDFrame *page = (this->*route.walk)();
  ASSERT_NE(page, nullptr);
  Settle(100);
  EXPECT_EQ(page->listContrast->count(), route.entries);
  ExpectDrawnAtThePagesT(page, "at the end of the route");
  EXPECT_EQ(ShownIn2D(), route.drawn);
  // A T typed then is taken by the maps listed, and by no other.
  Type(page->TValueEdit, "10");
  ExpectDrawnAtThePagesT(page, "T 10 typed then");
  if (route.entries > 0)
    return;
  // Nothing to save: "Save maps..." says so and asks the database nothing.
  EXPECT_EQ(reformat->Model().OverlayCount(), 0);
  sink.texts.clear();
  page->SaveContrastButton->click();
  EXPECT_TRUE(database.performed.empty());
  EXPECT_EQ(sink.texts, std::vector<std::string>{"There are no activation maps to save."});
}

const Route kRoutes[] = {
    {"TypedBeforeTheDrop", &BoldMapRoutes::TypedBeforeTheDrop, 1, {0}},
    {"AfterAnUnusedWindow", &BoldMapRoutes::AfterAnUnusedWindow, 1, {0}},
    {"PTypedOnThePage", &BoldMapRoutes::PTypedOnThePage, 1, {0, 1, 2}},
    {"ADesignThatCannotBeRead", &BoldMapRoutes::ADesignThatCannotBeRead, 0, {}},
    {"ResetInTheBoldWindow", &BoldMapRoutes::ResetInTheBoldWindow, 0, {}},
    {"ItsImageWindowClosedBesideASecond", &BoldMapRoutes::ItsImageWindowClosedBesideASecond, 1, {2}},
};
INSTANTIATE_TEST_SUITE_P(Routes, BoldMapRoutes, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route> &info) { return info.param.name; });

} // namespace
