// The fibre tract viewer driven as the diffusion window drives it: through
// the 3D plug-in's action 2 and the real diffusion and BOLD view states,
// with Studybase a recording plug-in, files in a scratch common folder and
// the file dialogs answered by the test.

#include "plugins/volumetrix/ui/TFiberTractsViewer.h"

#include "plugins/actmap/TBOLDDomain.h"
#include "plugins/anisoplug/TDiffusionDomain.h"
#include "plugins/anisoplug/ui/TDiffusionFrame.h"
#include "plugins/volumetrix/fibres/FiberRenderer.h"
#include "plugins/volumetrix/fibres/VoiContainer.h"
#include "plugins/volumetrix/fibres/VoiStream.h"
#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"
#include "plugins/volumetrix/ui/BoxVoi.h"
#include "plugins/volumetrix/ui/OrientationBoxRenderer.h"
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/PlaneRoi.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"
#include "seriesdesk/SeriesDialogs.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "testsupport/FakeHost.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkActor.h>
#include <vtkBoxWidget.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageTracerWidget.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The host of the tests, with the windows it finds by name.
class NamingHost : public velm_test::FakeHost {
public:
  // An unknown name gives null and leaves the map as it was, since the lookup uses find and not
  // operator[].
  WinDomainInterface *getNamedDomainIF(const std::string &name) override {
    auto it = named.find(name);
    return it == named.end() ? nullptr : it->second;
  }
  std::map<std::string, WinDomainInterface *> named;
};

// The real diffusion view state with FA values the test sets.
class FADiffusionDomain : public TDiffusionDomain {
public:
  // Until a test sets fa, every voxel reads -1. Once it is set, the first three entries of v are
  // passed on as they stand.
  float GetVoxelFAValue(short *v) override { return fa ? fa(v[0], v[1], v[2]) : -1.0f; }
  std::function<float(int, int, int)> fa;
};

// The series with the kinds the fibre export refuses.
class ExportSeries : public SeriesDomain {
public:
  using SeriesDomain::SeriesDomain;
  // These three overrides answer from plain flags that a test can flip at any time. All start
  // false, the state in which the export test gets its groups through, and each flag set alone
  // brings a refusal of its own.
  bool isMultiDim() override { return multiDim; }
  bool isDerivedWin() override { return derived; }
  bool hasRGBimages() override { return colour; }
  bool multiDim = false, derived = false, colour = false;
};

// Stands in for the series dialogs: it counts the requests and turns each one down, so a test can
// tell that the dialog was reached without a series being made.
class SeriesAnswer : public SeriesDialogs {
public:
  // Returns false and leaves the reference arguments untouched.
  bool CreateDicomSeries(QWidget *, const std::string &, int &, int &, DicomSaveInfo *, int &) override {
    ++asked;
    return false;
  }
  int asked = 0;
};

// Fixture that puts a small series, a diffusion view state and a recording Studybase behind the
// real 3D plug-in. SetUp swaps the process-wide hooks for recording ones and Launch binds the view
// states and opens the viewer. Tests then act through the view state or the viewer's items and
// read the results from the viewer, popups, questions, sink and the scratch folder.
class FiberTractsViewerTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so this one has to return by
    // itself.
    if (IsSkipped())
      return;
    // The makers, the file chooser and the popup opener are static and outlive the fixture. They
    // are copied before anything is replaced, so that TearDown can put them back for later tests.
    savedMakers = ThreeDPluginInstance::Makers();
    savedChooser = TFiberTractsViewer::FileChooser();
    savedOpener = TFiberTractsViewer::PopupOpener();
    // Only the position is kept and no menu is opened, so a right click in a test returns at once.
    TFiberTractsViewer::PopupOpener() = [this](QMenu *, const QPoint &at) { popups.push_back(at); };
    // The lambda captures the fixture and reads answer when it is called. A test can therefore
    // change answer between two dialogs, and questions keeps what was asked, in order.
    TFiberTractsViewer::FileChooser() = [this](QWidget *, const TFiberTractsViewer::FileQuestion &q) {
      questions.push_back(q);
      return answer;
    };
    installFiberTractsViewerMaker();
    host = std::make_unique<NamingHost>();
    studybase = &host->Add("Studybase");
    instance = std::make_unique<ThreeDPluginInstance>(host.get());
    // 20 columns, 16 rows and 10 slices with values from 0 to 214 (10 * 19 + 15 + 9), so the image
    // has a real minimum and maximum for the mask test to tell apart.
    series = std::make_unique<ExportSeries>(20, 16, 10, [](int c, int r, int s) { return 10 * c + r + s; });
    // SetFibres and the outline file written by the region test carry this same UID.
    series->refUID = "1.2.840.5";
    for (int s = 0; s < 10; ++s) {
      // With a spacing of 1 in all three directions, a step of one voxel is a step of one unit in
      // the coordinates used below.
      series->image(s)->parameters->pixelSpacingRow = 1;
      series->image(s)->parameters->pixelSpacingColumn = 1;
      series->image(s)->parameters->sliceSpacing = 1;
    }
    diffusion = std::make_unique<FADiffusionDomain>();
    diffusion->SetRefDomain(series.get());
    panel = std::make_unique<QWidget>();
    panel->resize(320, 260);
    panel->show();
    Settle(50);
  }
  // The viewer goes first: it is a child widget of panel, and Qt deletes children with their
  // parent. The view states follow while the series they refer to is still alive, since series is
  // a member that is only destroyed with the fixture.
  void TearDown() override {
    // In a skipped test SetUp returned before the hooks were copied, so restoring them here would
    // overwrite the real ones with empty values.
    if (!IsSkipped()) {
      TFiberTractsViewer::DeleteInstance();
      TInteractionFrames::DeleteInstance();
      diffusion.reset();
      bold.reset();
      instance.reset();
      host.reset();
      panel.reset();
      ThreeDPluginInstance::Makers() = savedMakers;
      TFiberTractsViewer::FileChooser() = savedChooser;
      TFiberTractsViewer::PopupOpener() = savedOpener;
    }
    DisplayTest::TearDown();
  }
  // Action 2 as the diffusion page runs it.
  TFiberTractsViewer *Launch() {
    // The viewer's parent and both view states are handed over through the shared
    // TInteractionFrames, so they have to be set before the action runs. The BOLD pointer is null
    // unless the test made bold beforehand.
    TInteractionFrames *frames = TInteractionFrames::GetInstance();
    frames->SetViewingWindow(panel.get());
    frames->SetDiffusionDomainIF(diffusion.get());
    frames->SetBOLDDomainIF(bold.get());
    // EXPECT and not ASSERT, because the fatal macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(instance->performAction(2));
    // Fetched again at each launch, as tests call Launch more than once with a new view state.
    viewer = TFiberTractsViewer::PeekInstance();
    Settle(50);
    return viewer;
  }
  // A stream of one set of `n` fibres along x through the volume.
  void SetFibres(int n) {
    StreamSpec s;
    s.uid = series->refUID;
    s.columns = 20;
    s.slices = 10;
    // Fibre i lies at y = 3.5 + i, so three fibres run at 3.5, 4.5 and 5.5. Up to 13 of them keep
    // y below the 16 rows (i = 12 gives 15.5).
    for (int i = 0; i < n; ++i) {
      StreamFibre f;
      f.points = {{2.5f, 3.5f + i, 4.5f}, {8.5f, 3.5f + i, 4.5f}, {15.5f, 3.5f + i, 4.5f}};
      // One colour entry for each of the three points.
      f.colours.assign(3, 5);
      f.stats.push_back({1.5f, 0.875f});
      s.sets[0].push_back(f);
    }
    fibres = s.Build();
    // The cookie is the address of the member and not a copy of the bytes, which is why fibres
    // belongs to the fixture and not to this function. Call this before Launch for the viewer to
    // find the fibres.
    host->setCookie("FiberTracking_Output", &fibres);
  }
  // Looks the camera up on each call, because an animation can replace the active one and a kept
  // pointer would then be out of date.
  vtkCamera *Camera() { return viewer->GetRenderWindow()->GetRenderer()->GetActiveCamera(); }
  // Sends a set holding this one aspect, so the order in which the viewer checks a set plays no
  // part.
  void Send(int aspect) { diffusion->notify(Domain::makeAspectSet(aspect)); }
  // Callers append file names directly, so the path has to end in a separator.
  std::string Common() { return filesFolders::getCommonVelmoraneFolder(); }

  ThreeDViewerMakers savedMakers;
  std::function<TFiberTractsViewer::FileAnswer(QWidget *, const TFiberTractsViewer::FileQuestion &)>
      savedChooser;
  std::function<void(QMenu *, const QPoint &)> savedOpener;
  std::unique_ptr<NamingHost> host;
  velm_test::FakePlugin *studybase = nullptr;
  std::unique_ptr<ThreeDPluginInstance> instance;
  std::unique_ptr<ExportSeries> series;
  std::unique_ptr<FADiffusionDomain> diffusion;
  std::unique_ptr<TBOLDDomain> bold;
  std::unique_ptr<QWidget> panel;
  std::vector<uint8_t> fibres;
  TFiberTractsViewer *viewer = nullptr;
  std::vector<QPoint> popups;
  std::vector<TFiberTractsViewer::FileQuestion> questions;
  // As default constructed it stands for a cancelled dialog.
  TFiberTractsViewer::FileAnswer answer;
};

TEST_F(FiberTractsViewerTest, ActionTwoShowsPlanesOutlineAndTheHostsFibres) {
  SetFibres(3);
  ASSERT_NE(Launch(), nullptr);
  EXPECT_EQ(viewer->parentWidget(), panel.get());
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->GetPlaneRenderer()->IsEnabled());
  EXPECT_TRUE(viewer->GetVolumeHandler()->HasOutline());
  ASSERT_NE(viewer->GetVolumeHandler()->getImageData(), nullptr);
  EXPECT_EQ(viewer->GetVolumeHandler()->getDimension(0), 20);
  EXPECT_EQ(viewer->GetFiberRenderer()->GetNumberOfSets(), 1);
  EXPECT_TRUE(diffusion->HasFibers());
  // The planes follow the view state's slices.
  for (int a = 0; a < 3; ++a)
    EXPECT_EQ(viewer->GetPlaneRenderer()->getSliceIndex(a), diffusion->GetSliceIndex(a));
  // No aspect is sent by hand here: setting the slice on the view state has to move the plane by
  // itself.
  diffusion->SetSliceIndex(0, 3);
  EXPECT_EQ(viewer->GetPlaneRenderer()->getSliceIndex(0), 3);

  // The next analysis without tracking output: no fibres.
  diffusion.reset();
  // The viewer outlives the view state and must have dropped its pointer by the time the
  // destructor returns.
  EXPECT_EQ(viewer->GetDiffusionDomain(), nullptr);
  host->setCookie("FiberTracking_Output", nullptr);
  diffusion = std::make_unique<FADiffusionDomain>();
  diffusion->SetRefDomain(series.get());
  // Set to true first, so that the false found after Launch can only come from the launch without
  // tracking output.
  diffusion->SetHasFibers(true);
  Launch();
  EXPECT_EQ(viewer->GetDiffusionDomain(), diffusion.get());
  EXPECT_FALSE(diffusion->HasFibers());
  EXPECT_EQ(viewer->GetFiberRenderer()->GetNumberOfSets(), 0);
}

// The DTI page beside the view, on its own view state: each of its plane
// controls redraws the view at once, not at the next click in it.
TEST_F(FiberTractsViewerTest, TheDTIPagesPlaneControlsRedrawTheView) {
  // Declared before the DTI page is placed on it and destroyed after the page is deleted at the
  // end of the test.
  QWidget page;
  page.resize(300, 800);
  TDiffusionFrame *dti = TDiffusionFrame::GetInstance();
  dti->SetTheParent(&page);
  TDiffusionDomain *state = dti->GetDiffusionDomain();
  state->SetRefDomain(series.get());
  state->Init();
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // The steps of Launch are spelled out because Launch would bind the fixture's own view state and
  // not the one of the DTI page.
  frames->SetViewingWindow(panel.get());
  frames->SetDiffusionDomainIF(state);
  ASSERT_TRUE(instance->performAction(2));
  viewer = TFiberTractsViewer::PeekInstance();
  ASSERT_NE(viewer, nullptr);
  // Lets the renders caused by opening the view finish before the counter is attached.
  Settle(100);
  int renders = 0;
  vtkNew<vtkCallbackCommand> counter;
  // VTK calls back through a plain function pointer, so the lambda captures nothing and reaches
  // the count through the client data. renders is a local variable, and the viewer is deleted
  // before the test leaves its scope.
  counter->SetClientData(&renders);
  counter->SetCallback([](vtkObject *, unsigned long, void *data, void *) { ++*static_cast<int *>(data); });
  viewer->GetRenderWindow()->GetRenderWindow()->AddObserver(vtkCommand::EndEvent, counter);

  // Each row moves one control and then asks the viewer or the state whether the change arrived.
  // The sagittal and coronal planes must show the bar's own value, while the axial plane is
  // compared with the state's index, which need not equal the bar's 2. Transparency is the reverse
  // of opacity: 40 on the bar has to leave an opacity of 1 - 0.4 = 0.6.
  struct Control {
    const char *name;
    std::function<void()> move;
    std::function<bool()> shown; // the view holds the new state
  } const controls[] = {
      {"sagittal bar", [&] { dti->SliceScrollBar[0]->setValue(5); },
       [&] { return viewer->GetPlaneRenderer()->getSliceIndex(0) == 5; }},
      {"coronal bar", [&] { dti->SliceScrollBar[1]->setValue(4); },
       [&] { return viewer->GetPlaneRenderer()->getSliceIndex(1) == 4; }},
      {"axial bar", [&] { dti->SliceScrollBar[2]->setValue(2); },
       [&] { return viewer->GetPlaneRenderer()->getSliceIndex(2) == state->GetSliceIndex(2); }},
      {"plane transparency", [&] { dti->OpacityTrackBar->setValue(40); },
       [&] { return std::fabs(state->GetPlaneOpacity() - 0.6f) < 1e-6f; }},
  };
  for (const Control &c : controls) {
    // Counted afresh for each control, so a render caused by the one before is not credited to
    // this one.
    renders = 0;
    c.move();
    Settle(100);
    EXPECT_TRUE(c.shown()) << c.name;
    // At least one render is asked for, not exactly one, as a control may cause several.
    EXPECT_GE(renders, 1) << c.name;
  }
  // Nothing changed, nothing rendered.
  renders = 0;
  Settle(100);
  EXPECT_EQ(renders, 0);
  // The view state came from the DTI page. The viewer is deleted and the shared pointer cleared
  // before the page goes, so neither is left pointing at it.
  TFiberTractsViewer::DeleteInstance();
  viewer = nullptr;
  frames->SetDiffusionDomainIF(nullptr);
  TDiffusionFrame::DeleteInstance();
}

TEST_F(FiberTractsViewerTest, ProjectionsFollowTheSeriesOrientation) {
  Launch();
  // The side depends on the orientation as well as on the axis. On axis 1, orientation 0 places
  // the camera below the focal point with -x up, while orientation 1 places it above with -z up.
  const struct {
    int orientation, axis;
    double side; // sign of the camera's offset on the axis
    std::array<double, 3> up;
  } cases[] = {{0, 1, -1, {-1, 0, 0}}, {1, 1, 1, {0, 0, -1}}, {2, 1, -1, {0, 0, 1}},
               {0, 0, -1, {0, 1, 0}},  {1, 0, 1, {0, 0, -1}}, {1, 2, 1, {0, 1, 0}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + " " + std::to_string(c.axis));
    // The orientation is changed under an open viewer with no new launch, so SetPlaneProjection
    // has to read it from the series on each call.
    series->orientation = c.orientation;
    viewer->SetPlaneProjection(c.axis);
    const double *pos = Camera()->GetPosition(), *focal = Camera()->GetFocalPoint();
    // The product is positive just when the offset has the expected sign: with side -1, an offset
    // of -50 gives 50.
    EXPECT_GT(c.side * (pos[c.axis] - focal[c.axis]), 0);
    for (int a = 0; a < 3; ++a) {
      // On the other two axes the camera and the focal point must agree, which makes the view run
      // straight along the chosen axis.
      if (a != c.axis) {
        EXPECT_NEAR(pos[a], focal[a], 1e-6);
      }
      EXPECT_NEAR(Camera()->GetViewUp()[a], c.up[a], 1e-9);
    }
  }
}

TEST_F(FiberTractsViewerTest, ARightClickOpensThePopupAndADragDoesNot) {
  Launch();
  vtkRenderWindowInteractor *interactor = viewer->GetRenderWindow()->GetInteractor();
  const int h = viewer->GetRenderWindow()->height();
  interactor->SetEventPosition(40, 30);
  interactor->InvokeEvent(vtkCommand::RightButtonPressEvent);
  interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent);
  ASSERT_EQ(popups.size(), 1u);
  // VTK counts y from the bottom of the window and Qt from the top, so the event at (40, 30) has
  // to open the popup at (40, h - 30).
  EXPECT_EQ(popups[0], viewer->GetRenderWindow()->mapToGlobal(QPoint(40, h - 30)));
  interactor->SetEventPosition(40, 30);
  interactor->InvokeEvent(vtkCommand::RightButtonPressEvent);
  // The pointer moves by 30 and 20 pixels between press and release, which makes it a drag, so the
  // count of popups stays at one.
  interactor->SetEventPosition(70, 50);
  interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent);
  EXPECT_EQ(popups.size(), 1u);

  // A thumbnail may be dropped only while a diffusion view state is bound.
  TThumbnailForm thumbnail(panel.get(), series.get());
  EXPECT_TRUE(viewer->fRenderWindowDragOver(thumbnail.fThumbImg));
  EXPECT_FALSE(viewer->fRenderWindowDragOver(panel.get()));
  // CleanUp releases the view state. The same thumbnail that was accepted above must now be
  // refused.
  viewer->CleanUp();
  EXPECT_FALSE(viewer->fRenderWindowDragOver(thumbnail.fThumbImg));
}

TEST_F(FiberTractsViewerTest, AHiddenOrientationBoxStaysHiddenWhenThePlanesAreRendered) {
  // Set before Launch, because the menu item is expected to show the setting as soon as the viewer
  // opens.
  ThreeDAttrib::DTIViewerOrientationBox = false;
  Launch();
  EXPECT_TRUE(viewer->HideOrientationBoxItem->isChecked());
  viewer->RenderPlanes();
  auto *outline = vtkActor::SafeDownCast(viewer->GetVolumeHandler()->getOutlineActor());
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->GetProperty()->GetOpacity(), 0.0);
  EXPECT_EQ(viewer->GetOrientationBox()->getBoxRenderer(), nullptr);
  viewer->HideOrientationBoxItem->setChecked(false);
  // Called by hand, since setChecked makes a QAction emit toggled but not triggered.
  viewer->HideOrientationBoxItemClick();
  EXPECT_EQ(outline->GetProperty()->GetOpacity(), 1.0);
}

TEST_F(FiberTractsViewerTest, OnlyTheFirstAspectOfASetIsHandled) {
  // An activation overlay, so that showing the overlays tells the view state.
  series->addOverlayPlane([](int c, int r, int) { return c > 5 && c < 10 && r > 4 && r < 9 ? 50 : 0; });
  // Made before Launch, which hands it to the viewer.
  bold = std::make_unique<TBOLDDomain>();
  Launch();
  ASSERT_EQ(viewer->GetBOLDDomain(), bold.get());
  diffusion->SetPlaneOpacity(0.3f);
  // The renderer is put out of step with the view state, with opacity 1 against 0.3 and slice 0 on
  // the first axis. Whichever value falls back into step shows which aspect was handled.
  viewer->GetPlaneRenderer()->setOpacity(1.0f);
  viewer->GetPlaneRenderer()->setSliceIndex(0, 0);
  // The set holds 3 and 15. The slice is refreshed for 3, while the opacity stays at 1 because 15
  // is passed over.
  diffusion->notify(Domain::makeAspectSet(3) | Domain::makeAspectSet(15));
  EXPECT_EQ(viewer->GetPlaneRenderer()->getSliceIndex(0), diffusion->GetSliceIndex(0));
  EXPECT_EQ(viewer->GetPlaneRenderer()->getImagePlane(0)->GetTexturePlaneProperty()->GetOpacity(), 1.0);
  // Sent alone, 15 does bring the opacity to 0.3, so it was its place in the set that kept it from
  // being handled before.
  Send(15);
  EXPECT_NEAR(viewer->GetPlaneRenderer()->getImagePlane(0)->GetTexturePlaneProperty()->GetOpacity(), 0.3,
              1e-6);

  // BOLD: thresholds and overlays shown; only the thresholds are refreshed,
  // so no overlay state is asked for.
  diffusion->SetHasOverlay(false);
  // Here 3 wins over the smaller 1, so "first" means first in the viewer's own order of checks and
  // not the lowest number.
  bold->notify(Domain::makeAspectSet(3) | Domain::makeAspectSet(1));
  EXPECT_FALSE(diffusion->HasOverlay());
  bold->notify(Domain::makeAspectSet(1));
  EXPECT_TRUE(diffusion->HasOverlay());
  // Its end releases it.
  bold.reset();
  EXPECT_EQ(viewer->GetBOLDDomain(), nullptr);
}

TEST_F(FiberTractsViewerTest, ABoxModeLeftOnMakesANewBoxInTheNextAnalysis) {
  Launch();
  diffusion->VoiOn();
  ASSERT_TRUE(viewer->GetVoiMode());
  auto *first = dynamic_cast<BoxVoi *>(VoiContainer::getInstance());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsDefined());
  diffusion.reset();
  // The mode was never switched off by the test; the end of the view state has to do it, or the
  // next VoiOn would find the mode already on.
  EXPECT_FALSE(viewer->GetVoiMode());
  diffusion = std::make_unique<FADiffusionDomain>();
  diffusion->SetRefDomain(series.get());
  Launch();
  diffusion->VoiOn();
  ASSERT_TRUE(viewer->GetVoiMode());
  // The new box is judged by its state, defined and with its widget enabled, and not by comparing
  // pointers, as an address may be used again.
  auto *second = dynamic_cast<BoxVoi *>(VoiContainer::getInstance());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsDefined());
  EXPECT_TRUE(second->GetBoxWidget()->GetEnabled());
  diffusion->VoiOff();
  EXPECT_FALSE(viewer->GetVoiMode());
}

TEST_F(FiberTractsViewerTest, CameraZoomShowAndGraphicsSupportEdgeCases) {
  Launch();
  const double distance = Camera()->GetDistance();
  // Before StartAnimation a zoom must leave the camera alone, hence the exact comparison.
  diffusion->Zoom(true);
  EXPECT_EQ(Camera()->GetDistance(), distance);
  // Zooming in dollies by 0.9, which divides the distance by 0.9.
  diffusion->StartAnimation();
  diffusion->Zoom(true);
  // A distance of 100 becomes about 111.1, and the view state's zoom factor grows by the same
  // 1.111.
  EXPECT_NEAR(Camera()->GetDistance(), distance / 0.9, 1e-6 * distance);
  EXPECT_NEAR(diffusion->GetZoomFactor(), 1 / 0.9, 1e-5);
  diffusion->Zoom(false);
  // Zooming out divides by 1.1 and so does not undo the zoom in exactly: 1 / 0.9 / 1.1 is about
  // 1.0101.
  EXPECT_NEAR(diffusion->GetZoomFactor(), 1 / 0.9 / 1.1, 1e-5);

  // Built without a parent, on the stack and apart from the shared instance, so Show has to throw.
  TFiberTractsViewer orphan;
  try {
    orphan.Show();
    ADD_FAILURE() << "no exception";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "TDiffusionFrame::Show(): Missing parent.");
  }

  // With the feature marked as missing, the request for the volume view must end in one message
  // and create no volume prop.
  ThreeDAttrib::TextureMappingSupported = 0;
  diffusion->SetVolumeView(true);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Your graphics card does not support this feature. Please "
                                                 "contact the maker of your graphics card for support."});
  EXPECT_EQ(viewer->GetVolumeRenderer()->GetLODProp(), nullptr);
}

TEST_F(FiberTractsViewerTest, RegionFilesSwitchTheirModeOnAndAreWrittenToTheDefaultFolder) {
  Launch();
  // An outline file made here first.
  {
    PlaneRoi roi(viewer->GetRenderWindow(), viewer->GetPlaneRenderer(), viewer->GetVolumeHandler());
    // The file is put together by hand in the order the reader expects: the magic, the UID behind
    // its length, seven integers and then the coordinates as doubles.
    std::ostringstream out;
    out << voistream::RoiMagic;
    voistream::WriteInt(out, int32_t(series->refUID.size()));
    out << series->refUID;
    for (int v : {20, 10, 1, 1, 2, 4, 4})
      voistream::WriteInt(out, v);
    // Twelve doubles make four points, all at x = 2. The last repeats the first, (2, 4, 3), so the
    // outline is a closed triangle and the loaded path is expected to have 4 points.
    for (double v : {2.0, 4.0, 3.0, 2.0, 9.0, 3.0, 2.0, 9.0, 8.0, 2.0, 4.0, 3.0})
      voistream::WriteDouble(out, v);
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before LoadVois opens it.
    std::ofstream(Common() + "outline.voi", std::ios::binary) << out.str();
  }
  answer.name = Common() + "outline.voi";
  diffusion->LoadVois();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_FALSE(questions[0].save);
  EXPECT_EQ(questions[0].filter, "Voi files (*.voi)|*.voi");
  EXPECT_EQ(questions[0].folder, Common() + "DTI_SavedVOIs/");
  EXPECT_TRUE(std::filesystem::is_directory(Common() + "DTI_SavedVOIs"));
  // RoiOn was never called: the content of the file alone has to switch the outline mode on and
  // show its draw button.
  EXPECT_TRUE(viewer->GetRoiMode());
  EXPECT_FALSE(viewer->fDrawROIButton->isHidden());
  auto *roi = dynamic_cast<PlaneRoi *>(VoiContainer::getInstance());
  ASSERT_NE(roi, nullptr);
  ASSERT_EQ(roi->GetNumberOfAddedPaths(), 1);
  EXPECT_EQ(roi->GetVoiType(0), TDiffusionDomainInterface::OR);
  EXPECT_EQ(roi->GetAddedPath(0)->GetNumberOfPoints(), 4);
  EXPECT_EQ(diffusion->GetNumberOfVois(), 1);
  EXPECT_TRUE(sink.texts.empty());

  // Saved under the empty description: ".voi" in the default folder.
  Send(30);
  const std::string saved = Common() + "DTI_SavedVOIs/.voi";
  ASSERT_TRUE(std::filesystem::exists(saved));
  std::ifstream in(saved, std::ios::binary);
  // "Velmorane-Roi" has 13 characters, and only these are read, as binary data follows them.
  std::string head(13, '\0');
  in.read(head.data(), 13);
  EXPECT_EQ(head, "Velmorane-Roi");

  // A "/" in the description would name a subfolder.
  diffusion->descriptionPrompt = [](const std::string &, std::string &text) {
    // Returning true accepts the prompt, and the text goes back through the reference. The slash
    // has to become an underscore in the file name.
    text = "left/right";
    return true;
  };
  diffusion->SaveVois();
  EXPECT_TRUE(std::filesystem::exists(Common() + "DTI_SavedVOIs/left_right.voi"));
  // A chosen name without extension gets ".voi"; a file that cannot be
  // made is reported.
  answer.name = Common() + "chosen";
  viewer->SaveVoisItemClick();
  EXPECT_TRUE(std::filesystem::exists(Common() + "chosen.voi"));
  EXPECT_TRUE(sink.texts.empty());
  answer.name = Common() + "no/such/folder.voi";
  viewer->SaveVoisItemClick();
  ASSERT_EQ(sink.texts.size(), 1u);
  // rfind with position 0 finds a match only at the very start, so this is a test for a prefix.
  // The reason given inside the brackets is left open.
  EXPECT_EQ(sink.texts[0].rfind("An exception occured (", 0), 0u);
  EXPECT_NE(sink.texts[0].find(") while writing to output file."), std::string::npos);
  sink.texts.clear();

  // Anything else is refused.
  std::ofstream(Common() + "other.voi") << "Velmorane-Xyz and more";
  // The content starts with "Velmorane-" but goes on with an unknown kind, so a check of the first
  // part alone would not refuse it.
  answer.name = Common() + "other.voi";
  diffusion->LoadVois();
  EXPECT_EQ(sink.texts,
            std::vector<std::string>{"File content not recognized to contain any Velmorane VOI data."});

  // Nothing drawn: nothing to add.
  sink.texts.clear();
  // The outline mode is on but no new outline has been traced. The call must report that and leave
  // the count at the one region loaded from the file.
  diffusion->SetPendingVoi(TDiffusionDomainInterface::AND);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"No ROI has been drawn!"});
  EXPECT_EQ(roi->GetNumberOfVois(), 1);
}

TEST_F(FiberTractsViewerTest, TheMenuAndTheDrawButtonFollowTheRegionModes) {
  SetFibres(2);
  ThreeDAttrib::DTIViewerTextureInterpolation = false;
  Launch();
  EXPECT_TRUE(viewer->PlaneInterpolationOffItem->isChecked());
  EXPECT_FALSE(viewer->GetPlaneRenderer()->getInterpolation());
  EXPECT_TRUE(viewer->SaveSnapshotToDBItem->isVisible());
  // The items' state is worked out by this update, so the test calls it before each look at them.
  viewer->HideVoiActionUpdate();
  EXPECT_FALSE(viewer->HideVoiAction->isEnabled());
  EXPECT_FALSE(viewer->SaveVoisItem->isEnabled());

  // The outline mode: its draw button arms the tracers and hides the fibres.
  diffusion->RoiOn();
  EXPECT_FALSE(viewer->fDrawROIButton->isHidden());
  viewer->HideVoiActionUpdate();
  EXPECT_EQ(viewer->HideVoiAction->text(), "Hide ROI Shape");
  EXPECT_TRUE(viewer->HideVoiAction->isEnabled());
  // The mode alone is enough to hide the shape, but saving needs a region, and none has been added
  // yet.
  EXPECT_FALSE(viewer->SaveVoisItem->isEnabled());
  viewer->fDrawROIButton->click();
  auto *roi = dynamic_cast<PlaneRoi *>(VoiContainer::getInstance());
  ASSERT_NE(roi, nullptr);
  for (int a = 0; a < 3; ++a)
    EXPECT_TRUE(roi->GetTracer(a)->GetEnabled()) << a;
  EXPECT_FALSE(viewer->GetFiberRenderer()->GetVisibilityFlag());
  diffusion->RoiOff();
  EXPECT_TRUE(viewer->fDrawROIButton->isHidden());
  EXPECT_FALSE(viewer->GetRoiMode());

  // The box mode with a region: it can be hidden and saved.
  diffusion->VoiOn();
  // Adding the pending box as a region is what makes the save item available. The box mode can do
  // this without drawing, as the box is there as soon as the mode is on.
  diffusion->SetPendingVoi(TDiffusionDomainInterface::NOT);
  viewer->HideVoiActionUpdate();
  EXPECT_EQ(viewer->HideVoiAction->text(), "Hide VOI Box");
  EXPECT_TRUE(viewer->SaveVoisItem->isEnabled());
  auto *box = dynamic_cast<BoxVoi *>(VoiContainer::getInstance());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetVoiType(0), TDiffusionDomainInterface::NOT);
  viewer->HideVoiAction->trigger();
  EXPECT_EQ(box->GetBoxWidget()->GetOutlineProperty()->GetOpacity(), 0.0);

  // The settings go back when the analysis ends.
  viewer->PlaneInterpolationOnItem->trigger();
  // Interpolation was off at the start and has just been switched on in the viewer, so true can
  // only be found here if the end of the view state writes the setting back.
  diffusion.reset();
  EXPECT_TRUE(ThreeDAttrib::DTIViewerTextureInterpolation);

  // Without Studybase there is no database snapshot.
  host->plugins.clear();
  diffusion = std::make_unique<FADiffusionDomain>();
  diffusion->SetRefDomain(series.get());
  Launch();
  // The item was visible in the first launch, so its visibility has to be worked out again at each
  // launch.
  EXPECT_FALSE(viewer->SaveSnapshotToDBItem->isVisible());
}

TEST_F(FiberTractsViewerTest, SnapshotsTakeTheFiltersExtension) {
  Launch();
  // The second value is the filter picked in the dialog. The name has no extension, so ".png" has
  // to come from filter 3.
  answer = {Common() + "shot", 3};
  viewer->SaveSnapshotToFileItemClick();
  ASSERT_EQ(questions.size(), 1u);
  // The dialog was offered with filter 2 and answered with 3, so the extension follows the answer
  // and not the preset.
  EXPECT_EQ(questions[0].filterIndex, 2);
  EXPECT_TRUE(std::filesystem::exists(Common() + "shot.png"));

  SeriesAnswer dialog;
  // The previous dialogs are kept and put back straight after the call, because dialog is a local
  // object and must not stay installed beyond the test.
  SeriesDialogs *previous = setSeriesDialogs(&dialog);
  answer = {Common() + "shot", 6};
  viewer->SaveSnapshotToFileItemClick();
  setSeriesDialogs(previous);
  // Filter 6 leads to the series dialog. It is declined, so no file may appear.
  EXPECT_EQ(dialog.asked, 1);
  EXPECT_FALSE(std::filesystem::exists(Common() + "shot.dcm"));
}

TEST_F(FiberTractsViewerTest, AnAnimationTurnsTheCameraStepByStep) {
  Launch();
  diffusion->StartAnimation();
  diffusion->RotateAzimuth(360);
  // GetPosition returns a pointer into the camera, so the three numbers are copied before the
  // camera turns.
  const double start[3] = {Camera()->GetPosition()[0], Camera()->GetPosition()[1],
                           Camera()->GetPosition()[2]};
  const double distance = Camera()->GetDistance();
  answer = {Common() + "movie", 3};
  diffusion->SaveAnimation(TDiffusionDomainInterface::ImageStack, 36);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].filterIndex, 6);
  // The pictures are numbered from 0, so 36 steps end at movie35.png and there is no movie36.png.
  for (int i = 0; i < 36; ++i)
    EXPECT_TRUE(std::filesystem::exists(Common() + "movie" + std::to_string(i) + ".png")) << i;
  EXPECT_FALSE(std::filesystem::exists(Common() + "movie36.png"));
  // Each picture shows the view turned one step further.
  auto bytes = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_NE(bytes(Common() + "movie0.png"), bytes(Common() + "movie1.png"));
  // 36 steps of 10 degrees: back where it started, at the same distance.
  for (int a = 0; a < 3; ++a)
    EXPECT_NEAR(Camera()->GetPosition()[a], start[a], 1e-6 * distance);
  EXPECT_NEAR(Camera()->GetDistance(), distance, 1e-9 * distance);

  // A quarter turn in 36 steps of 2.5 degrees, from the view saved at the
  // start (the view state's own rotation step had turned the camera).
  diffusion->ResetAnimation();
  diffusion->StartAnimation();
  // The animation replaces the active camera: the focal point is copied.
  const double fp[3] = {Camera()->GetFocalPoint()[0], Camera()->GetFocalPoint()[1],
                        Camera()->GetFocalPoint()[2]};
  double before[3], after[3];
  // Positions are taken relative to the focal point, so that the angle between the two vectors is
  // the angle the camera has turned.
  for (int a = 0; a < 3; ++a)
    before[a] = Camera()->GetPosition()[a] - fp[a];
  diffusion->RotateAzimuth(90);
  answer = {Common() + "quarter", 3};
  diffusion->SaveAnimation(TDiffusionDomainInterface::ImageStack, 36);
  for (int a = 0; a < 3; ++a)
    after[a] = Camera()->GetPosition()[a] - fp[a];
  // The dot product divided by both lengths is the cosine of the angle, which is 0 for a quarter
  // turn.
  const double cosine = (before[0] * after[0] + before[1] * after[1] + before[2] * after[2]) /
                        (std::sqrt(before[0] * before[0] + before[1] * before[1] + before[2] * before[2]) *
                         std::sqrt(after[0] * after[0] + after[1] * after[1] + after[2] * after[2]));
  EXPECT_NEAR(cosine, 0.0, 1e-6);
  EXPECT_TRUE(std::filesystem::exists(Common() + "quarter35.png"));
  // A cancelled dialog writes nothing.
  answer = {};
  diffusion->SaveAnimation(TDiffusionDomainInterface::AVIMovie, 5);
  EXPECT_EQ(questions.back().filter, "AVI video stream (*.avi)|*.avi");
  EXPECT_EQ(questions.back().filterIndex, 1);
  for (const auto &e : std::filesystem::directory_iterator(Common()))
    EXPECT_NE(e.path().extension(), ".avi");
}

TEST_F(FiberTractsViewerTest, FibreGroupsAreExportedOneByOneThroughStudybase) {
  // The marks-only output colours by the palette beside the program.
  std::filesystem::create_directories(root + "prog/bin");
  // The program is placed in prog/bin and the palette in prog/Palette, so the palette is found one
  // level above the program's own folder.
  std::filesystem::create_directories(root + "prog/Palette");
  std::ofstream(root + "prog/Palette/StealthRainbow.pal") << "255;0;0\n0;255;0\n0;0;255\n";
  const std::string exe = NApplicationGlobals::GetInstance()->exeName;
  NApplicationGlobals::GetInstance()->exeName = root + "prog/bin/velmorane";
  // The destructor puts the program name back even when a failed ASSERT leaves the test early.
  struct Restore {
    std::string exe;
    ~Restore() { NApplicationGlobals::GetInstance()->exeName = exe; }
  } restore{exe};
  SetFibres(3);
  Launch();
  std::vector<void *> lists;
  // The cookies are looked at inside the call because they are set only while Studybase runs;
  // after the export both are expected to be null again. The lambda refers to the local lists,
  // which is declared first.
  studybase->onPerform = [&](unsigned) {
    lists.push_back(host->getCookie("DicomImageList"));
    EXPECT_EQ(host->getCookie("RefDomain"), series.get());
  };
  diffusion->VoiOn();
  for (const char *name : {"a", "b", "c"})
    diffusion->GroupFibersInVois(name);
  ASSERT_EQ(viewer->GetFiberRenderer()->GetNumberOfMarkedGroups(), 3);
  diffusion->notify(Domain::makeAspectSet(33));
  EXPECT_EQ(sink.texts, std::vector<std::string>{});
  // Action 4 is run once for each of the three groups, not once for all of them.
  EXPECT_EQ(studybase->performed, (std::vector<unsigned>{4, 4, 4}));
  ASSERT_EQ(lists.size(), 3u);
  // Only checked against null: the lists belong to the export and are not followed after it has
  // ended.
  for (void *list : lists)
    EXPECT_NE(list, nullptr);
  EXPECT_EQ(host->getCookie("DicomImageList"), nullptr);
  EXPECT_EQ(host->getCookie("RefDomain"), nullptr);

  // The refusals.
  const struct {
    bool multi, derived, rgb;
    const char *first;
  } refusals[] = {{true, false, false, "You can only export fibers on a structural dataset. "},
                  {false, true, false, "You can only export fibers on a source structural dataset. "},
                  {false, false, true, "You can only export fibers on a greyscale image dataset. "}};
  // Each row sets all three flags, so the kind from the row before is cleared and only one reason
  // for refusal is present at a time.
  for (const auto &r : refusals) {
    sink.texts.clear();
    series->multiDim = r.multi;
    series->derived = r.derived;
    series->colour = r.rgb;
    viewer->ExportFibers();
    EXPECT_EQ(sink.texts, std::vector<std::string>{std::string(r.first) +
                                                   "Right-click on a structural dataset from the 'Source' "
                                                   "data-panel and select 'View in 3D window'."});
  }
  // Still the three runs of the export above: no refusal got as far as Studybase.
  EXPECT_EQ(studybase->performed.size(), 3u);
  sink.texts.clear();
  host->plugins.clear();
  // The series is still marked as colour from the last row, yet the only message is about the
  // database, so the missing plug-in is checked before the kind of series.
  viewer->ExportFibers();
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Database not loaded!"});
}

TEST_F(FiberTractsViewerTest, TheFAMaskIsStrictlyAboveTheThreshold) {
  Launch();
  diffusion->SetTrackingFAThreshold(0.2f);
  // Columns 0 to 4 lie below the threshold, 5 to 9 exactly on it and 10 to 19 above it.
  diffusion->fa = [](int i, int, int) { return i < 5 ? 0.1f : i < 10 ? 0.2f : 0.3f; };
  vtkImageData *image = viewer->GetVolumeHandler()->getImageData();
  double range[2];
  // The range is taken before the mask is written, because the mask is expected to use the image's
  // own minimum and maximum as its two values.
  image->GetPointData()->GetScalars()->GetRange(range, 0);
  diffusion->notify(Domain::makeAspectSet(44));
  // The columns sit on both sides of each step in FA. Columns 5 and 9 decide the test: 0.2 equals
  // the threshold and must give the minimum, which a comparison with >= would not.
  for (int i : {0, 4, 5, 9, 10, 19})
    EXPECT_EQ(image->GetScalarComponentAsDouble(i, 3, 2, 0), i < 10 ? range[0] : range[1]) << i;
}

} // namespace
