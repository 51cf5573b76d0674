// The reformat viewers of a multi-channel reading: their set-up in the
// hosting window's panels, the slice, dynamic and echo controls, keys and
// mouse through the interactor, and the reactions to the session.

#include "plugins/volumetrix/ui/TMPRViewer.h"

#include "plugins/volumetrix/ui/SliceRoiTools.h"
#include "plugins/volumetrix/ui/TargetVOI.h"
#include "plugins/volumetrix/ui/tests/SliceFrameSupport.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkImagePlaneWidget.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkVolumeCollection.h>

#include <array>
#include <cmath>

namespace {

// Each step along an axis or in volume changes the value by a fixed amount, so an expected voxel
// can be computed from its indices: Ramp(0, 0, 3, 6) = 10 + 9 + 30 = 49.
int Ramp(int c, int r, int s, int v) { return 10 + c + 2 * r + 3 * s + 5 * v; }

// Builds a session on top of the base fixture and keeps track of each viewer opened through Open.
// The usual order is Session, then Open, because init looks up both the published panel and the
// session.
class TMPRViewerTest : public SliceFrameTest {
protected:
  // Viewers go first, while their panels and the session still exist. Those already deleted have
  // become null in their QPointer, and deleting null does nothing. Tests that loop over sessions
  // also call this themselves.
  void TearDown() override {
    for (QPointer<TMPRViewer> &v : viewers)
      delete v.data();
    viewers.clear();
    window.reset();
    SliceFrameTest::TearDown();
  }
  // The hosting window: four panels published on the structural domain.
  void Panels(WinDomainInterface *domain) {
    // A second call replaces the window, which deletes the earlier panels with it.
    window = std::make_unique<QWidget>();
    window->resize(1000, 1000);
    auto *grid = new QGridLayout(window.get());
    grid->setContentsMargins(0, 0, 0, 0);
    for (int n = 0; n < 4; ++n) {
      panels[n] = new QWidget(window.get());
      grid->addWidget(panels[n], n / 2, n % 2);
      // Cookie names count from 1 while the array counts from 0: panels[2] is published as
      // MPRImgPanel3 and sits in the second row, first column.
      domain->setCookie("MPRImgPanel" + std::to_string(n + 1), panels[n]);
    }
    window->show();
    Settle(20);
  }
  TMPRViewer *Open(int panel, WinDomainInterface *domain = nullptr) {
    auto *viewer = new TMPRViewer(nullptr);
    // Recorded before init, so a viewer whose set-up throws can still be examined through
    // viewers.back() and is deleted in TearDown.
    viewers.emplace_back(viewer);
    viewer->init(nullptr, domain ? domain : structural.get(), panel);
    return viewer;
  }
  // A session of a static structural series with a dynamic functional one.
  void Session(int nx = 20, int ny = 16, int nz = 12, int volumes = 1,
               const std::function<void(ImagePar &, int, int)> &attrib = {}) {
    // The callback lets a test set the parameters of the functional images by slice and volume.
    // The series must exist before the host plugin, which takes both, and the panels are published
    // last.
    structural = MakeSeries(nx, ny, nz, 1, Ramp);
    structural->imageSeries.geometry.ImOrient = ioAxial;
    functional = MakeSeries(nx, ny, nz, volumes, Ramp, attrib, 2, 2, 5);
    functional->imageSeries.geometry.ImOrient = ioAxial;
    host = std::make_unique<HostPlugin>(structural.get(), functional.get());
    // The log records the notified aspects, which tests query by number.
    host->mc->attach(&log);
    Panels(structural.get());
  }
  // A braced list is evaluated from left to right, so viewer 3 is set up last and ends as the
  // active one.
  std::array<TMPRViewer *, 3> OpenThree() { return {Open(1), Open(2), Open(3)}; }

  std::unique_ptr<QWidget> window;
  // Plain pointers to children of the window, valid only while it lives.
  QWidget *panels[4] = {};
  std::vector<QPointer<TMPRViewer>> viewers;
  // Outlives the session, which still points at it when it goes.
  std::unique_ptr<WinDomain> extra;
};

TEST_F(TMPRViewerTest, ThreeViewersFillTheirPanelsLabelledByTheOrientation) {
  Session(20, 16, 12);
  const auto v = OpenThree();
  // The blanks belong to the label texts and are compared too.
  const char *const labels[3] = {" Sagittal   ", " Coronal   ", " Axial   "};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(v[i]->isInitialised()) << i;
    EXPECT_EQ(v[i]->parentWidget(), panels[i]) << i;
    EXPECT_TRUE(v[i]->isVisible()) << i;
    EXPECT_EQ(v[i]->getPlaneIndex(), i) << i;
    EXPECT_EQ(v[i]->getMCDomain(), mc()) << i;
    EXPECT_EQ(v[i]->planeXlabel->text().toStdString(), labels[i]) << i;
    EXPECT_NE(v[i]->getTargetVOI(), nullptr) << i;
  }
  // The last one set up is the active display window, and only it shows the marker.
  EXPECT_EQ(mc()->getActiveDispWin(), 3);
  EXPECT_FALSE(v[0]->getMarker()->GetVisibility());
  EXPECT_TRUE(v[2]->getMarker()->GetVisibility());
  // Axial series: plane codes 0, 2, 1 written by the first viewer.
  int codes[3];
  mc()->getPlaneOrients(codes);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 2);
  EXPECT_EQ(codes[2], 1);
  EXPECT_EQ(std::string(v[0]->getPlaneLabel()->GetInput()), "P");
  EXPECT_EQ(std::string(v[1]->getPlaneLabel()->GetInput()), "L");
  // The default target box, set without notification.
  const double *voi = mc()->getTargetVOI();
  const double extent[3] = {20, 16, 12};
  for (int a = 0; a < 3; ++a) {
    // The box covers the middle 40 percent of each axis: 6 to 14 of 20 columns, 4.8 to 11.2 of 16
    // rows and 3.6 to 8.4 of 12 slices.
    EXPECT_DOUBLE_EQ(voi[2 * a], 0.3 * extent[a]) << a;
    EXPECT_DOUBLE_EQ(voi[2 * a + 1], 0.7 * extent[a]) << a;
  }
  EXPECT_FALSE(log.has(33));
  // The graphics check leaves no volume behind in the view.
  v[0]->checkSupport();
  EXPECT_EQ(v[0]->getRenderWindow()->GetRenderer()->GetVolumes()->GetNumberOfItems(), 0);
  // Viewer 4 shows the functional series in plane 2, without a target box.
  TMPRViewer *fourth = Open(4);
  EXPECT_EQ(fourth->getShownDomain(), functional.get());
  EXPECT_EQ(fourth->getStructuralDomain(), structural.get());
  EXPECT_EQ(fourth->getPlaneIndex(), 2);
  EXPECT_EQ(fourth->getTargetVOI(), nullptr);
  EXPECT_EQ(fourth->parentWidget(), panels[3]);
  // The cast matters because converting to a base class may shift the address, and the cookie is
  // expected to hold the Observer one.
  EXPECT_EQ(functional->getCookie("MCDomainObserver"), static_cast<Observer *>(fourth));
}

// Code 0 goes with sagittal, 1 with axial and 2 with coronal, so labels and codes must agree in
// each row. The last row is a series without a known orientation: it gets plain axis names, no
// letters, and the codes of an axial series.
TEST_F(TMPRViewerTest, LabelsAndPlaneCodesFollowEveryOrientation) {
  struct Case {
    int orient;
    const char *labels[3];
    int codes[3];
    const char *letters[3];
  };
  const Case cases[] = {
      {0, {" Coronal   ", " Axial   ", " Sagittal   "}, {2, 1, 0}, {"L", "L", "P"}},
      {1, {" Sagittal   ", " Coronal   ", " Axial   "}, {0, 2, 1}, {"P", "L", "L"}},
      {2, {" Sagittal   ", " Axial   ", " Coronal   "}, {0, 1, 2}, {"P", "L", "L"}},
      {3, {"X   ", "Y   ", "Z   "}, {0, 2, 1}, {"", "", ""}},
  };
  for (const Case &c : cases) {
    Session(10, 8, 6);
    // Replaces the axial setting made by Session, and must come before the viewers are opened
    // because their labels are derived from it.
    structural->imageSeries.geometry.ImOrient = static_cast<ImageOrient>(c.orient);
    const auto v = OpenThree();
    int codes[3];
    mc()->getPlaneOrients(codes);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v[i]->planeXlabel->text().toStdString(), c.labels[i]) << c.orient << " " << i;
      EXPECT_EQ(std::string(v[i]->getPlaneLabel()->GetInput()), c.letters[i]) << c.orient << " " << i;
      EXPECT_EQ(codes[i], c.codes[i]) << c.orient << " " << i;
    }
    // Gives the next orientation a new session inside the same test. The closing SetUp leaves a
    // valid state for the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

// Each missing piece is reported by an exception with its own text, and the viewer stays
// uninitialised. The cases add what was missing one step at a time: first the panels, then a
// window that has panels but no session.
TEST_F(TMPRViewerTest, SetUpFailsWithoutPanelSessionOrFunctionalSeries) {
  // No panel published.
  structural = MakeSeries(10, 8, 6, 1, Ramp);
  host = std::make_unique<HostPlugin>(structural.get(), nullptr);
  EXPECT_EQ(Thrown([&] { Open(1); }), "TMPRViewer::init():\tImage Panel interface not found.");
  EXPECT_FALSE(viewers.back()->isInitialised());
  Panels(structural.get());
  // Panels are published for 1 to 4 only, so both 5 and 0 fail in the lookup.
  EXPECT_EQ(Thrown([&] { Open(5); }), "TMPRViewer::init():\tImage Panel interface not found.");
  EXPECT_EQ(Thrown([&] { Open(0); }), "TMPRViewer::init():\tImage Panel interface not found.");
  // No functional series linked.
  EXPECT_EQ(Thrown([&] { Open(4); }), "TMPRViewer::init():\tFunctional Domain interface not found.");
  for (QPointer<TMPRViewer> &v : viewers)
    EXPECT_FALSE(v->isInitialised());
  // A failed set-up must not leave an observer registered on the series.
  EXPECT_EQ(structural->getCookie("MCDomainObserver"), nullptr);
  // A window without a session.
  extra = MakeSeries(10, 8, 6, 1, Ramp);
  Panels(extra.get());
  EXPECT_EQ(Thrown([&] { Open(1, extra.get()); }), "TMPRViewer::init():\tTMCDomain interface not found.");
  EXPECT_FALSE(viewers.back()->isInitialised());
}

// The slice is the slider maximum minus its value: 19 - 9 = 10, the middle of 20 slices. The label
// counts from 1 and so reads 11.
TEST_F(TMPRViewerTest, SliceSliderRunsUpsideDownAndTheWheelStepsIt) {
  Session(16, 12, 20);
  TMPRViewer *v = Open(3);
  QSlider *s = v->SliceSelector1TrackBar;
  EXPECT_EQ(s->minimum(), 0);
  EXPECT_EQ(s->maximum(), 19);
  EXPECT_EQ(s->value(), 9);
  EXPECT_EQ(v->getCurrentSlice(), 10);
  EXPECT_EQ(v->CurrentSliceLabel->text(), "11");
  const std::array<std::array<int, 2>, 3> cases = {{{19, 0}, {0, 19}, {5, 14}}};
  for (const auto &c : cases) {
    s->setValue(c[0]);
    EXPECT_EQ(v->getCurrentSlice(), c[1]) << c[0];
    EXPECT_EQ(v->getSliceRenderer()->getSliceIndex(), c[1]) << c[0];
    EXPECT_EQ(v->CurrentSliceLabel->text(), QString::number(c[1] + 1)) << c[0];
  }
  // The wheel steps the slider by one, also over the render window.
  QWheelEvent up(QPointF(5, 5), v->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  // The loop left the slider at 5, and an angle of 120 is one notch of a common wheel, so one step
  // up gives 6.
  QApplication::sendEvent(v, &up);
  EXPECT_EQ(s->value(), 6);
  QWheelEvent down(QPointF(5, 5), v->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  // Two notches down over the render window take the slider from 6 to 4, which is slice 19 - 4 =
  // 15.
  QApplication::sendEvent(reinterpret_cast<QObject *>(v->getRenderWindow()->VtkWidget()), &down);
  QApplication::sendEvent(reinterpret_cast<QObject *>(v->getRenderWindow()->VtkWidget()), &down);
  EXPECT_EQ(s->value(), 4);
  EXPECT_EQ(v->getCurrentSlice(), 15);
}

// A usable window stored in the middle image is kept. A width of 4 or 0 is too narrow and is
// replaced from the value range: 92 - 10 = 82 wide at level (10 + 92) / 2 = 51.
TEST_F(TMPRViewerTest, DefaultWindowIsTheMiddleImagesOwnUnlessNarrow) {
  struct Case {
    int width, level, wantWidth, wantLevel;
  };
  // Ramp over 20 x 16 x 12: values 10 .. 10 + 19 + 30 + 33 = 92.
  const Case cases[] = {{300, 140, 300, 140}, {4, 50, 82, 51}, {0, 0, 82, 51}};
  for (const Case &c : cases) {
    Session(20, 16, 12);
    // Of 12 slices, index 12 / 2 = 6 is the middle one. Its window is set before Open because the
    // viewer picks it up during set-up.
    nImage *middle = structural->getActiveImageArray()->getItem(6);
    middle->windowWidth = c.width;
    middle->windowLevel = c.level;
    TMPRViewer *v = Open(1);
    int width = 0, level = 0;
    v->getDefaultWindow(width, level);
    EXPECT_EQ(width, c.wantWidth) << c.width;
    EXPECT_EQ(level, c.wantLevel) << c.width;
    double window = 0, lvl = 0;
    v->getSliceRenderer()->getWindowLevel(window, lvl);
    EXPECT_DOUBLE_EQ(window, c.wantWidth) << c.width;
    EXPECT_DOUBLE_EQ(lvl, c.wantLevel) << c.width;
    double mcLevel = 0, mcWidth = 0;
    // The session has to receive the same window as the renderer. The value range stays 10 to 92
    // whichever window was chosen.
    mc()->getWinLevelWidth(mcLevel, mcWidth, true);
    EXPECT_DOUBLE_EQ(mcWidth, c.wantWidth) << c.width;
    EXPECT_DOUBLE_EQ(mcLevel, c.wantLevel) << c.width;
    EXPECT_DOUBLE_EQ(mc()->getPixValRange(true)[0], 10) << c.width;
    EXPECT_DOUBLE_EQ(mc()->getPixValRange(true)[1], 92) << c.width;
    TearDown();
    SetUp();
  }
}

TEST_F(TMPRViewerTest, DynamicAndEchoControlsFollowTheSeries) {
  uitest::MessageRecorder messages;
  const float echoes2[2] = {20, 60};
  // 40 volumes, echoes alternating.
  Session(8, 8, 4, 40, [&](ImagePar &p, int, int v) { p.echoTime = echoes2[v % 2]; });
  TMPRViewer *v = Open(4);
  // 40 volumes with two echo times make 40 / 2 = 20 dynamic scans, so the slider runs from 0 to
  // 19.
  EXPECT_EQ(v->getDynScanCount(), 20);
  EXPECT_EQ(v->DynSelectorTrackBar->minimum(), 0);
  EXPECT_EQ(v->DynSelectorTrackBar->maximum(), 19);
  EXPECT_EQ(v->DynSelectorTrackBar->value(), 0);
  EXPECT_FALSE(v->DynSelectorTrackBar->isHidden());
  EXPECT_FALSE(v->TEPanel->isHidden());
  ASSERT_EQ(v->TESelectComboBox->count(), 2);
  EXPECT_EQ(v->TESelectComboBox->itemText(0), "20.0");
  EXPECT_EQ(v->TESelectComboBox->itemText(1), "60.0");
  EXPECT_TRUE(messages.texts.isEmpty());
  // The static structural series shows no dynamic controls.
  Open(1);
  EXPECT_TRUE(viewers.back()->DynSelectorTrackBar->isHidden());
  EXPECT_TRUE(viewers.back()->TEPanel->isHidden());

  // Moving the dynamic slider shows that scan and makes the viewer active.
  v->DynSelectorTrackBar->setValue(3);
  EXPECT_EQ(mc()->getActiveDispWin(), 4);
  // The label counts scans from 1.
  EXPECT_EQ(v->DynScanNoLabel->text(), "4");
  // Interleaved echoes: dynamic 3, echo 0 is volume 6.
  ImageVolumeHandler *h = v->getVolumeHandler();
  // Image row 0 is stored at the highest y. When the handler flips the slices, its slice 0 is the
  // last one of the series, so the expected value has to be taken from there.
  const int top = h->getDimension(1) - 1, image = h->getFlipSlices() ? h->getDimension(2) - 1 : 0;
  EXPECT_DOUBLE_EQ(h->getImageData()->GetScalarComponentAsDouble(0, top, 0, 0), Ramp(0, 0, image, 6));
  v->TESelectComboBox->setCurrentIndex(1);
  EXPECT_EQ(mc()->getTEidx(false), 1);
  // The second echo of scan 3 is volume 3 * 2 + 1 = 7, whose values are 5 higher than those of
  // volume 6.
  EXPECT_DOUBLE_EQ(h->getImageData()->GetScalarComponentAsDouble(0, top, 0, 0), Ramp(0, 0, image, 7));
}

// Set-up succeeds in both modules with all three echoes listed and 42 / 3 = 14 scans; only the
// warning depends on the module.
TEST_F(TMPRViewerTest, ThreeEchoesOutsideTheMultiChannelModuleWarn) {
  const float echoes3[3] = {20, 40, 60};
  struct Case {
    TMCDomainInterface::ActiveModule module;
    bool warned;
  };
  for (const Case c : {Case{TMCDomainInterface::amVesselArchitecture, true},
                       Case{TMCDomainInterface::amMultiChannel, false}}) {
    uitest::MessageRecorder messages;
    Session(8, 8, 4, 42, [&](ImagePar &p, int, int v) { p.echoTime = echoes3[v % 3]; });
    // The module must be chosen before Open, since the warning comes up while the viewer is being
    // set up.
    mc()->setActiveModule(c.module);
    TMPRViewer *v = Open(4);
    EXPECT_TRUE(v->isInitialised());
    EXPECT_EQ(v->TESelectComboBox->count(), 3);
    EXPECT_EQ(v->getDynScanCount(), 14);
    ASSERT_EQ(messages.texts.size(), c.warned ? 1 : 0) << c.module;
    if (c.warned) {
      EXPECT_EQ(messages.texts[0].toStdString(),
                "The selected perfusion series seems to conain more than two echoes.\nThis will result in "
                "unpredictable program behaviour.\nPlease exit the VAI module and select a perfusion series "
                "with only one or two echoes");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TMPRViewerTest, KeysAndMouseThroughTheInteractor) {
  Session(20, 16, 12);
  TMPRViewer *v = Open(1);
  // The drag arithmetic below divides by this width, so it is fixed and then checked.
  panels[0]->setFixedSize(500, 400);
  Settle(20);
  ASSERT_EQ(v->parentWidget()->width(), 500);
  vtkRenderWindowInteractor *iren = v->getRenderWindow()->GetInteractor();
  auto key = [&](const char *sym, bool press, int ctrl = 0, int shift = 0) {
    // A one-letter key passes its character as well; longer names such as Control_L pass 0. The
    // modifier flags are sent apart from the key name.
    iren->SetKeyEventInformation(ctrl, shift, sym[1] ? 0 : sym[0], 1, sym);
    iren->InvokeEvent(press ? vtkCommand::KeyPressEvent : vtkCommand::KeyReleaseEvent);
  };
  auto move = [&](int x, int y) {
    iren->SetEventPosition(x, y);
    iren->InvokeEvent(vtkCommand::MouseMoveEvent);
  };
  // A window dragged with "w": the default 82 wide, level 51.
  key("w", true);
  EXPECT_TRUE(v->isWinLevelKeyHeld());
  // The first move supplies the starting point of the drag and the second one changes the window.
  move(300, 200);
  move(200, 200);
  double window = 0, level = 0;
  v->getSliceRenderer()->getWindowLevel(window, level);
  // Dragging 100 pixels to the left widens the window by 82 / 500 * 100 = 16.4, to 98.4. The
  // height does not change, so the level stays at 51.
  EXPECT_DOUBLE_EQ(window, 82 + 82.0 / 500 * 100);
  EXPECT_DOUBLE_EQ(level, 51);
  key("w", false);
  EXPECT_FALSE(v->isWinLevelKeyHeld());
  double mcLevel = 0, mcWidth = 0;
  mc()->getWinLevelWidth(mcLevel, mcWidth, true);
  EXPECT_DOUBLE_EQ(mcWidth, window);
  EXPECT_TRUE(log.has(2));

  // Brush size: "m" down to 1, "p" up.
  MCAttrib *a = MCAttrib::GetInstance();
  a->brushSize = 2;
  // The first press goes from 2 to 1, and the second must stay there because 1 is the smallest
  // brush.
  for (int expect : {1, 1}) {
    key("m", true);
    key("m", false);
    EXPECT_EQ(a->brushSize, expect);
  }
  key("p", true);
  key("p", false);
  EXPECT_EQ(a->brushSize, 2);

  // A held modifier erases unless seed growing is chosen.
  struct Case {
    int ctrl, shift, tool, held, released;
  };
  // Ctrl or Shift turns tool 0 into 1 while held and gives 0 back on release. An ordinary key
  // changes nothing, and tool 2 stays as it is even with Ctrl.
  const Case cases[] = {{1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0}, {1, 0, 2, 2, 2}};
  for (const Case &c : cases) {
    a->drawTool = c.tool;
    key(c.ctrl ? "Control_L" : c.shift ? "Shift_L" : "a", true, c.ctrl, c.shift);
    EXPECT_EQ(a->drawTool, c.held) << c.ctrl << c.shift << c.tool;
    // The renderer is told 2 for Ctrl, 1 for Shift and 0 for neither.
    EXPECT_EQ(v->getSliceRenderer()->getKeyModifier(), c.ctrl ? 2 : c.shift ? 1 : 0);
    key(c.ctrl ? "Control_L" : c.shift ? "Shift_L" : "a", false);
    EXPECT_EQ(a->drawTool, c.released) << c.ctrl << c.shift << c.tool;
    EXPECT_EQ(v->getSliceRenderer()->getKeyModifier(), 0);
  }
  // These attributes are a shared instance, so the tool is put back for whatever runs next.
  a->drawTool = 0;
  // "z" holds the slice widget still while pressed.
  key("z", true);
  EXPECT_TRUE(v->isSliceInteractionSuspended());
  EXPECT_FALSE(v->getSliceRenderer()->getSliceWidget()->GetInteraction());
  key("z", false);
  EXPECT_TRUE(v->getSliceRenderer()->getSliceWidget()->GetInteraction());
  // Interaction start makes this the active viewer and plane.
  Open(2);
  // Opening viewer 2 takes the active role away from viewer 1, so the interaction event has
  // something to win back.
  EXPECT_EQ(mc()->getActiveDispWin(), 2);
  iren->InvokeEvent(vtkCommand::StartInteractionEvent);
  EXPECT_EQ(mc()->getActiveDispWin(), 1);
  EXPECT_EQ(mc()->getActiveRendPlane(), 0);
}

// The change is the current value divided by the window size, times the distance moved: 400 / 500
// * 100 = 80 wider to the left, 80 narrower to the right, and 100 / 400 * 40 = 10 more level. A
// size of 0 returns the value unchanged instead of dividing by it.
TEST_F(TMPRViewerTest, WindowDragRule) {
  EXPECT_DOUBLE_EQ(MPRWindowDrag::Window(400, 500, 300, 200), 480);
  EXPECT_DOUBLE_EQ(MPRWindowDrag::Window(400, 500, 200, 300), 320);
  EXPECT_DOUBLE_EQ(MPRWindowDrag::Level(100, 400, 100, 60), 110);
  EXPECT_DOUBLE_EQ(MPRWindowDrag::Window(400, 0, 300, 200), 400);
}

TEST_F(TMPRViewerTest, OtherViewersFollowTheCursorUnlessViewerFourIsActive) {
  Session(20, 16, 12);
  const auto v = OpenThree();
  TMPRViewer *fourth = Open(4);
  mc()->setActiveDispWin(1, false);
  double pos[3] = {4, 7, 9};
  // Each following viewer takes the coordinate along its own plane axis: viewer 2 shows slice 7
  // and viewer 3 slice 9.
  mc()->UpdatePlaneCursorPosition(pos, true);
  EXPECT_EQ(v[1]->getCurrentSlice(), 7);
  // With 16 rows the slider ends at 15, and it runs against the slice number: 15 - 7 = 8.
  EXPECT_EQ(v[1]->SliceSelector1TrackBar->value(), 15 - 7);
  EXPECT_EQ(v[2]->getCurrentSlice(), 9);
  EXPECT_EQ(v[2]->getSliceRenderer()->getSliceIndex(), 9);
  // The active viewer keeps its slice.
  EXPECT_EQ(v[0]->getCurrentSlice(), 10);
  // The cross-hair sits one voxel toward the camera (axial plane 2: camera at +z).
  EXPECT_DOUBLE_EQ(v[2]->getCursorActor()->GetPosition()[2], 10);
  EXPECT_DOUBLE_EQ(v[2]->getCursorActor()->GetPosition()[0], 4);
  // Viewer 2 looks along y, so there the shift of one voxel takes 7 to 8.
  EXPECT_DOUBLE_EQ(v[1]->getCursorActor()->GetPosition()[1], 8);

  mc()->setActiveDispWin(4, false);
  const double other[3] = {1, 2, 3};
  std::copy(other, other + 3, pos);
  // With viewer 4 active the same call must move nobody, so all positions are noted before it.
  const int before[3] = {v[0]->getCurrentSlice(), v[1]->getCurrentSlice(), v[2]->getCurrentSlice()};
  const int fourthBefore = fourth->getCurrentSlice();
  mc()->UpdatePlaneCursorPosition(pos, true);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(v[i]->getCurrentSlice(), before[i]) << i;
  EXPECT_EQ(fourth->getCurrentSlice(), fourthBefore);
}

// The session records the zoom factor in both passes; only with linking on is it also copied to
// the other cameras.
TEST_F(TMPRViewerTest, LinkedZoomCopiesTheParallelScale) {
  Session(20, 16, 12);
  const auto v = OpenThree();
  for (bool linked : {true, false}) {
    mc()->setLinkZoom(linked);
    // In the unlinked pass these are the scales left by the linked one, and they must survive.
    const double scales[3] = {v[0]->getRenderWindow()->GetRenderer()->GetActiveCamera()->GetParallelScale(),
                              v[1]->getRenderWindow()->GetRenderer()->GetActiveCamera()->GetParallelScale(),
                              v[2]->getRenderWindow()->GetRenderer()->GetActiveCamera()->GetParallelScale()};
    // The second zoom differs from the first, so a value left from the linked pass cannot be taken
    // for a copy.
    const double zoom = linked ? 3.5 : 7.25;
    vtkRenderWindowInteractor *iren = v[0]->getRenderWindow()->GetInteractor();
    // The scale is changed between the start and end events, the way a zoom with the mouse would
    // arrive.
    iren->InvokeEvent(vtkCommand::StartInteractionEvent);
    v[0]->getRenderWindow()->GetRenderer()->GetActiveCamera()->SetParallelScale(zoom);
    iren->InvokeEvent(vtkCommand::EndInteractionEvent);
    EXPECT_FLOAT_EQ(mc()->getZoomFactor(), static_cast<float>(zoom));
    for (int i = 1; i < 3; ++i)
      EXPECT_DOUBLE_EQ(v[i]->getRenderWindow()->GetRenderer()->GetActiveCamera()->GetParallelScale(),
                       linked ? zoom : scales[i])
          << linked << i;
  }
}

TEST_F(TMPRViewerTest, WindowChangesRebuildTheDynamicControls) {
  const float echoes2[2] = {20, 60};
  Session(8, 8, 4, 40, [&](ImagePar &p, int, int v) { p.echoTime = echoes2[v % 2]; });
  TMPRViewer *v = Open(4);
  // Both controls are moved off their first entry so that the reset can be seen.
  v->DynSelectorTrackBar->setValue(7);
  v->TESelectComboBox->setCurrentIndex(1);
  // Aspect 2 (a window change) shares its bit with 66.
  mc()->setWinLevelWidth(50, 20, false, true);
  // 66 is 64 + 2, so a window change also matches the test for 66. The controls return to the
  // first scan and echo.
  EXPECT_EQ(v->DynSelectorTrackBar->value(), 0);
  EXPECT_EQ(v->TESelectComboBox->currentIndex(), 0);
  // The list is cleared before it is filled again; otherwise it would hold four entries.
  EXPECT_EQ(v->TESelectComboBox->count(), 2);
}

TEST_F(TMPRViewerTest, DropsAndTheFunctionalSeriesAsStructural) {
  uitest::MessageRecorder messages;
  Session(20, 16, 12);
  const auto v = OpenThree();
  TMPRViewer *fourth = Open(4);
  TMCThumbnailForm thumbnail(nullptr, functional.get());
  for (TMPRViewer *viewer : {v[0], v[1], v[2]}) {
    // Viewers 1 to 3 accept the image part of a thumbnail but not its text; viewer 4 accepts
    // neither the image nor, with it, a new series.
    EXPECT_TRUE(viewer->FrameDragOver(thumbnail.fThumbImg));
    EXPECT_FALSE(viewer->FrameDragOver(thumbnail.fThumbText));
  }
  EXPECT_FALSE(fourth->FrameDragOver(thumbnail.fThumbImg));
  // Cleared so that aspect 43 can only come from the drop.
  log.seen.clear();
  v[1]->FrameDragDrop();
  EXPECT_TRUE(log.has(43));
  // The drop by itself only notifies the session; the shown series stays the same.
  EXPECT_EQ(v[1]->getShownDomain(), structural.get());

  // The functional series chosen as the structural one: only viewer 1 says so.
  ImageVolumeHandler *before = v[0]->getVolumeHandler();
  for (TMPRViewer *viewer : {v[0], v[1], v[2]})
    viewer->updateMPRDomain(functional.get());
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_EQ(messages.texts[0], "Sorry, cannot use same data for structural and functional series");
  // The same handler pointer shows that the refused series did not cause a rebuild.
  EXPECT_EQ(v[0]->getVolumeHandler(), before);
  EXPECT_EQ(v[0]->getShownDomain(), structural.get());

  // Another structural series through aspect 41.
  extra = MakeSeries(10, 14, 8, 1, Ramp);
  WinDomain *other2 = extra.get();
  other2->imageSeries.geometry.ImOrient = ioAxial;
  mc()->setMPRDomain(other2, true);
  // The new series has a different size on each axis (10, 14, 8), so a viewer bound to the wrong
  // axis would show a wrong maximum.
  const int maxima[3] = {9, 13, 7};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v[i]->getShownDomain(), other2) << i;
    EXPECT_EQ(v[i]->SliceSelector1TrackBar->maximum(), maxima[i]) << i;
  }
  EXPECT_EQ(fourth->getShownDomain(), functional.get());
  // The cookie holds one observer, and the viewer that switched last is the one named.
  EXPECT_EQ(other2->getCookie("MCDomainObserver"), static_cast<Observer *>(v[2]));
  // The series the viewers left no longer names one of them.
  EXPECT_EQ(structural->getCookie("MCDomainObserver"), nullptr);
  for (TMPRViewer *viewer : {v[0], v[1], v[2], fourth})
    delete viewer;
  // Deleting the viewers also removes their entries from the series. Their guarded pointers are
  // null by now, so TearDown skips them.
  EXPECT_EQ(other2->getCookie("MCDomainObserver"), nullptr);
  EXPECT_EQ(functional->getCookie("MCDomainObserver"), nullptr);
}

TEST_F(TMPRViewerTest, PlaneProjectionFollowsTheTable) {
  struct Case {
    int orient, plane;
    double up[3];
    int side;
  };
  const Case cases[] = {
      {1, 0, {0, 0, -1}, 1},  {0, 0, {0, 1, 0}, -1}, {2, 0, {0, 1, 0}, 1}, {1, 1, {0, 0, -1}, 1},
      {0, 1, {-1, 0, 0}, -1}, {2, 1, {0, 0, 1}, -1}, {1, 2, {0, 1, 0}, 1}, {0, 2, {0, 1, 0}, 1},
  };
  Session(20, 16, 12);
  TMPRViewer *v = Open(1);
  vtkCamera *camera = v->getRenderWindow()->GetRenderer()->GetActiveCamera();
  for (const Case &c : cases) {
    // The orientation is changed under an open viewer, so SetPlaneProjection must read it anew on
    // each call.
    structural->imageSeries.geometry.ImOrient = static_cast<ImageOrient>(c.orient);
    v->SetPlaneProjection(c.plane);
    double up[3], fp[3], eye[3];
    camera->GetViewUp(up);
    camera->GetFocalPoint(fp);
    camera->GetPosition(eye);
    // ResetCamera may recentre, but the view stays along the plane's axis on the table's side.
    double direction[3];
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(up[a], c.up[a], 1e-9) << c.orient << " " << c.plane << " " << a;
      direction[a] = eye[a] - fp[a];
      // The line of sight must run along the plane's axis, so its other two components have to
      // vanish.
      if (a != c.plane) {
        EXPECT_NEAR(direction[a], 0, 1e-9) << c.orient << " " << c.plane << " " << a;
      }
    }
    const double offset = direction[c.plane];
    EXPECT_EQ(offset > 0 ? 1 : -1, c.side) << c.orient << " " << c.plane;
    EXPECT_TRUE(camera->GetParallelProjection());
    // Every slice lies inside the clipping range.
    double range[2];
    camera->GetClippingRange(range);
    // 12 is more than half of the longest axis, 19 / 2 = 9.5, so the slices on both sides of a
    // centred focal point lie between these distances.
    const double nearest = std::abs(offset) - 12, farthest = std::abs(offset) + 12;
    EXPECT_LE(range[0], nearest) << c.orient << " " << c.plane;
    EXPECT_GE(range[1], farthest) << c.orient << " " << c.plane;
  }
  const double *b = v->getVolumeBounds();
  // The bounds run between voxel centres, so 20 columns end at 19.
  EXPECT_DOUBLE_EQ(b[1], 19);
  EXPECT_DOUBLE_EQ(b[3], 15);
  EXPECT_DOUBLE_EQ(b[5], 11);
}

TEST_F(TMPRViewerTest, RoiToolsFollowTheSessionAndTheMenu) {
  Session(20, 16, 12);
  const auto v = OpenThree();
  // Viewer 2 becomes the drawing one; the checks on v[0] show that an inactive viewer enables none
  // of its tools.
  mc()->setActiveDispWin(2, false);
  struct Case {
    TMCDomainInterface::eRoiType type;
    bool spline, trace, rect;
  };
  // Each type enables exactly one tool, so changing the type must also switch the previous one
  // off.
  const Case cases[] = {{TMCDomainInterface::rtSpline, true, false, false},
                        {TMCDomainInterface::rtFreehand, false, true, false},
                        {TMCDomainInterface::rtRectangle, false, false, true}};
  for (const Case &c : cases) {
    mc()->setRoiType(c.type);
    mc()->setRoiState(true, true);
    EXPECT_EQ(v[1]->getSplineRoi()->Enabled(), c.spline) << c.type;
    EXPECT_EQ(v[1]->getTraceRoi()->Enabled(), c.trace) << c.type;
    EXPECT_EQ(v[1]->getRectRoi()->Enabled(), c.rect) << c.type;
    // Only the active viewer draws.
    EXPECT_FALSE(v[0]->getSplineRoi()->Enabled() || v[0]->getTraceRoi()->Enabled() ||
                 v[0]->getRectRoi()->Enabled());
  }
  mc()->setRoiState(false, true);
  EXPECT_FALSE(v[1]->getRectRoi()->Enabled());
  // The menu records the type.
  v[1]->TraceROI1->trigger();
  // The viewer's own number for the trace tool is 1, and the session has to learn the matching
  // type.
  EXPECT_EQ(v[1]->getRoiType(), 1);
  EXPECT_EQ(mc()->getRoiType(), TMCDomainInterface::rtFreehand);
  v[1]->SplineROI1->trigger();
  EXPECT_EQ(mc()->getRoiType(), TMCDomainInterface::rtSpline);
  // The target box follows its switch.
  if (!mc()->targetVoiOn())
    mc()->toggleTargetVoi();
  // The switch is only toggled when it is off, because a toggle on an active box would hide it.
  EXPECT_TRUE(v[0]->getTargetVOI()->Enabled());
}

TEST_F(TMPRViewerTest, DCEProcessingTakesTheFunctionalBoxUnlessTheWholeVolumeIsAnalysed) {
  struct Case {
    TMCDomainInterface::eVOIScope scope;
    bool boxTaken;
  };
  for (const Case c :
       {Case{TMCDomainInterface::vsTargetVoi, true}, Case{TMCDomainInterface::vsWholeVolume, false}}) {
    Session(16, 12, 6, 5);
    // One map of each kind is requested, which accounts for the two contained domains expected in
    // both scopes.
    MCAttrib::GetInstance()->numR2Maps = 1;
    MCAttrib::GetInstance()->numDCEMaps = 1;
    Open(1);
    Open(4);
    // -1 marks a box that nobody has filled in; a changed first entry is enough to show that it
    // was taken.
    int unset[6] = {-1, -1, -1, -1, -1, -1};
    mc()->setFuncTargetVOI(unset);
    mc()->setVOIAnalysisScope(c.scope);
    mc()->DCEProcess();
    const int *box = mc()->getFuncTargetVOI();
    EXPECT_EQ(box[0] != -1, c.boxTaken) << c.scope;
    // The maps appear as domains of the functional series.
    EXPECT_EQ(functional->getNumberOfContainedDomains(), 2) << c.scope;
    // The counts live in the shared attributes and would otherwise add maps in later tests.
    MCAttrib::GetInstance()->numR2Maps = 0;
    MCAttrib::GetInstance()->numDCEMaps = 0;
    TearDown();
    SetUp();
  }
}

TEST_F(TMPRViewerTest, LesionStatisticsAreComputedInEveryScope) {
  Session(16, 12, 6, 1);
  Open(1);
  // The functional series serves as parameter map 0, the index passed to updateLesionStats below.
  mc()->addParDomain(functional.get());
  MCAttrib::GetInstance()->exclZeroValPx = false;
  struct Case {
    TMCDomainInterface::eVOIScope scope;
    bool counted; // the whole map; a mask scope without its mask counts nothing
  } cases[] = {{TMCDomainInterface::vsWholeVolume, true},
               {TMCDomainInterface::vsLesionMask, false},
               {TMCDomainInterface::vsTargetVoi, false}};
  for (const Case &c : cases) {
    ROIstruct marker;
    marker.sd = 0;
    // Starting at -1 tells a computed count of 0 from one that was never written.
    marker.count = -1;
    mc()->setLesionStats(&marker, false);
    mc()->setVOIStatsScope(c.scope);
    mc()->updateLesionStats(0);
    // The whole map has 16 * 12 * 6 = 1152 voxels; the other two scopes must report 0.
    EXPECT_EQ(mc()->getLesionStats()->count, c.counted ? 16 * 12 * 6 : 0) << c.scope;
  }
  // Switched back on because the attributes are shared between tests.
  MCAttrib::GetInstance()->exclZeroValPx = true;
}

} // namespace
