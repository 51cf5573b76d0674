// The volume viewer of the multi-channel reading: its set-up from the
// session, the plane controls, the cut-plane shapes and their drag rules,
// the modes, the camera resets and the axis labels.

#include "plugins/volumetrix/ui/TVolViewer.h"

#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "plugins/volumetrix/ui/tests/SliceFrameSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <vtkCamera.h>
#include <vtkImagePlaneWidget.h>
#include <vtkMath.h>
#include <vtkRenderer.h>

#include <array>

namespace {

// A mouse button event on a cutter shape, as the window system sends it.
void Mouse(QWidget *w, QEvent::Type type, int x) {
  // On a release the left button is the one that changed, but it is no longer among those held
  // down, so the two button arguments differ. The position is given both in the shape's own
  // coordinates and on the screen, and sendEvent returns only after the handler has run.
  QMouseEvent e(type, QPointF(x, 10), w->mapToGlobal(QPoint(x, 10)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A different step along each axis, 1, 2 and 3, so the three directions can be told apart; the
// last argument is ignored.
int Ramp(int c, int r, int s, int) { return c + 2 * r + 3 * s; }

// Gives each test a fresh viewer. The viewer is a singleton, so without the teardown here its
// state and its pointer to the old series would carry over to the next test.
class TVolViewerTest : public SliceFrameTest {
protected:
  // The viewer goes first, since it was set up on the series and session that the fixture holds.
  void TearDown() override {
    TVolViewer::deleteInstance();
    SliceFrameTest::TearDown();
  }
  // The viewer on a series of its own, in a session unless told otherwise.
  TVolViewer *Open(int nx, int ny, int nz, int orientation = ioAxial, bool session = true) {
    // The order matters: the orientation is set and the session is created before init, which
    // looks for the session and throws when there is none. In that case the instance already
    // exists, but Open doesn't return it.
    structural = MakeSeries(nx, ny, nz, 1, Ramp);
    structural->imageSeries.geometry.ImOrient = static_cast<ImageOrient>(orientation);
    if (session) {
      host = std::make_unique<HostPlugin>(structural.get(), nullptr);
      host->mc->attach(&log);
    }
    TVolViewer *viewer = TVolViewer::getInstance();
    viewer->init(nullptr, structural.get());
    Settle();
    return viewer;
  }
};

TEST_F(TVolViewerTest, WithoutASessionNothingIsBuilt) {
  TVolViewer *viewer = nullptr;
  // The exception leaves Open before the assignment, so viewer is still null afterwards;
  // peekInstance fetches the half set-up instance that getInstance had created.
  EXPECT_EQ(Thrown([&] { viewer = Open(8, 6, 4, ioAxial, false); }),
            "TVolViewer::init():\tTMCDomain interface not found.");
  viewer = TVolViewer::peekInstance();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->GetVolumeHandler(), nullptr);
  EXPECT_EQ(viewer->GetPlaneRenderer(), nullptr);
  EXPECT_EQ(viewer->GetVolumeRenderer(), nullptr);
  EXPECT_EQ(viewer->GetOrientationBox(), nullptr);
  // The dock exists even after the failed set-up, but it must stay hidden.
  EXPECT_FALSE(viewer->GetDock()->isVisible());
}

TEST_F(TVolViewerTest, SlidersStartInTheMiddleAndTheSpinsSetTheWindow) {
  TVolViewer *viewer = Open(256, 256, 30);
  EXPECT_EQ(viewer->GetMCDomain(), mc());
  EXPECT_EQ(viewer->GetDock()->windowTitle(), "Volume Viewer");
  EXPECT_TRUE(viewer->GetDock()->isVisible());
  // A square view beside the panel.
  EXPECT_EQ(viewer->GetDock()->size(), QSize(315 + 589, 589));
  EXPECT_EQ(viewer->Panel1->height(), 589);
  // A slider ends at the number of slices less one and starts at half of that, rounded down: 255 /
  // 2 = 127 and 29 / 2 = 14.
  const int maxima[3] = {255, 255, 29}, positions[3] = {127, 127, 14};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(viewer->SliceSelector[i]->minimum(), 0) << i;
    EXPECT_EQ(viewer->SliceSelector[i]->maximum(), maxima[i]) << i;
    EXPECT_EQ(viewer->SliceSelector[i]->value(), positions[i]) << i;
  }
  // Plane mode is the initial one, so the plane sliders can be used and the cut-plane controls
  // can't.
  EXPECT_EQ(viewer->SliceViewControl->currentWidget(), viewer->PlaneViewTab);
  EXPECT_FALSE(viewer->CutPlaneBox->isEnabled());
  EXPECT_TRUE(viewer->PlaneScrollerBox->isEnabled());

  // The spins hold the ends of the window, while the renderer takes width and centre: 1000 - 200 =
  // 800 and (1000 + 200) / 2 = 600.
  viewer->WinMaxSpinEdit->setValue(1000);
  viewer->WinMinSpinEdit->setValue(200);
  double window = 0, level = 0;
  viewer->GetPlaneRenderer()->getWindowLevel(window, level);
  EXPECT_DOUBLE_EQ(window, 800);
  EXPECT_DOUBLE_EQ(level, 600);

  // The slider moves its plane; "Show" hides it.
  viewer->SliceSelector[2]->setValue(3);
  EXPECT_EQ(viewer->GetPlaneRenderer()->getSliceIndex(2), 3);
  // click() acts as a user's click and emits clicked(), which setChecked() would not.
  viewer->EnabledCheckBox[1]->click();
  EXPECT_FALSE(viewer->GetPlaneRenderer()->getImagePlane(1)->GetEnabled());
}

TEST(CutterDragRules, EdgesWholeRangeAndRefusals) {
  // The edges take hold within 3 pixels: up to x 3 on the left, and from 89 - 3 = 86 on the right.
  // Both sides of each limit are checked.
  EXPECT_EQ(CutterDrag::PartAt(2, 89), CutterDrag::Minimum);
  EXPECT_EQ(CutterDrag::PartAt(3, 89), CutterDrag::Minimum);
  EXPECT_EQ(CutterDrag::PartAt(4, 89), CutterDrag::Whole);
  EXPECT_EQ(CutterDrag::PartAt(85, 89), CutterDrag::Whole);
  EXPECT_EQ(CutterDrag::PartAt(86, 89), CutterDrag::Maximum);
  EXPECT_TRUE(CutterDrag::NearEdge(3, 89) && CutterDrag::NearEdge(86, 89));
  EXPECT_FALSE(CutterDrag::NearEdge(4, 89) || CutterDrag::NearEdge(85, 89));

  // One mouse move on a shape. The press and x are relative to the shape, left and width place it
  // in the panel, and the fields ending in 2 are the values expected afterwards. On a refusal they
  // repeat the input, since a refused move must change nothing.
  struct Case {
    int part, press, x, left, width;
    bool applied;
    int left2, width2, press2;
  };
  // A drag of the minimum edge keeps the right end: from press 2 to x 5 is 3 pixels, so left goes
  // from 64 to 67, width from 89 to 86, and the end stays at 153. The press isn't updated there or
  // for the whole range, because the shape moves along under the mouse. With the maximum edge the
  // shape's origin stays put, so the press must advance to 90 or the next move would count the
  // same 3 pixels twice.
  const Case cases[] = {
      {CutterDrag::Minimum, 2, 5, 64, 89, true, 67, 86, 2},       // the minimum edge follows the mouse
      {CutterDrag::Minimum, 2, 0, 2, 10, false, 2, 10, 2},        // left would pass 1
      {CutterDrag::Minimum, 2, 4, 64, 4, false, 64, 4, 2},        // narrower than 3
      {CutterDrag::Minimum, 2, 3, 64, 4, true, 65, 3, 2},         // 3 wide is allowed
      {CutterDrag::Maximum, 87, 90, 64, 89, true, 64, 92, 90},    // the maximum edge takes hold again
      {CutterDrag::Maximum, 57, 60, 150, 58, false, 150, 58, 57}, // past the panel's right end
      {CutterDrag::Maximum, 3, 1, 64, 4, false, 64, 4, 3},        // 2 wide is refused
      {CutterDrag::Whole, 40, 50, 64, 89, true, 74, 89, 40},
      {CutterDrag::Whole, 40, 35, 5, 89, false, 5, 89, 40},    // left would reach 0
      {CutterDrag::Whole, 40, 100, 64, 89, false, 64, 89, 40}, // right end past the panel
  };
  for (const Case &c : cases) {
    // Copies, because Move changes them in place. The last argument, 209, is the panel's width:
    // 150 + 61 = 211 is past it, and so is 124 + 89 = 213.
    int press = c.press, left = c.left, width = c.width;
    EXPECT_EQ(CutterDrag::Move(c.part, c.x, press, left, width, 209), c.applied) << c.part << " " << c.x;
    EXPECT_EQ(left, c.left2) << c.part << " " << c.x;
    EXPECT_EQ(width, c.width2) << c.part << " " << c.x;
    EXPECT_EQ(press, c.press2) << c.part << " " << c.x;
  }
}

TEST_F(TVolViewerTest, CutterShapesMoveTheSessionsClippingPlanes) {
  TVolViewer *viewer = Open(40, 32, 12);
  viewer->InteractionModeCombo->setCurrentIndex(1);
  Settle();
  EXPECT_EQ(viewer->SliceViewControl->currentWidget(), viewer->VolRendTabSheet);
  EXPECT_TRUE(viewer->CutPlaneBox->isEnabled());
  EXPECT_FALSE(viewer->PlaneScrollerBox->isEnabled());
  VolumeRenderer *renderer = viewer->GetVolumeRenderer();
  for (int i = 0; i < 3; ++i) {
    // The session and the renderer each keep a range per axis; positions are exchanged between
    // them, so the two must agree.
    EXPECT_DOUBLE_EQ(mc()->GetVolumeClippingRange(i), renderer->GetClippingPlanesRange(i)) << i;
    // The shape covers the whole range at first.
    EXPECT_EQ(viewer->VolumeCutterSlider[i]->x(), 0) << i;
    EXPECT_EQ(viewer->VolumeCutterSlider[i]->width(), viewer->VolumeCutterPanel[i]->width() - 1) << i;
  }

  CutterShape *shape = viewer->VolumeCutterSlider[1];
  // x 2 lies within the minimum edge. For axis 1 that edge is plane 3 and the whole range is plane
  // 5; -1 means that no plane is held.
  Mouse(shape, QEvent::MouseButtonPress, 2);
  EXPECT_EQ(mc()->GetActiveVolumeClippingPlane(), 3);
  EXPECT_EQ(renderer->GetActiveClippingPlane(), 3);
  Mouse(shape, QEvent::MouseButtonRelease, 2);
  EXPECT_EQ(mc()->GetActiveVolumeClippingPlane(), -1);

  // The minimum edge dragged 50 pixels right: the planes follow (panel pixel
  // x range / 209 mm).
  viewer->VolumeCutterSliderMouseDown(1, 2);
  viewer->VolumeCutterSliderMouseMove(1, 52);
  EXPECT_EQ(shape->x(), 50);
  EXPECT_EQ(shape->width(), 208 - 50);
  // Range per panel pixel. Positions are cut to whole numbers: if the range were 32, the planes
  // would be at 50 * 32 / 209 = 7.65, so 7, and 208 * 32 / 209 = 31.8, so 31.
  const double scale = mc()->GetVolumeClippingRange(1) / 209.0;
  double pos[2];
  mc()->GetVolumeClippingPlanesPos(1, pos);
  EXPECT_EQ(pos[0], static_cast<int>(50 * scale));
  // The right end hasn't moved, 50 + 158 = 208, but its plane is derived from the shape again.
  EXPECT_EQ(pos[1], static_cast<int>(208 * scale));
  double planes[2];
  renderer->GetClippingPlanePos(1, planes);
  EXPECT_DOUBLE_EQ(planes[0], pos[0]);
  EXPECT_DOUBLE_EQ(planes[1], pos[1]);
  // A drag that would leave it narrower than 3 pixels changes nothing.
  viewer->VolumeCutterSliderMouseMove(1, 2 + 157);
  EXPECT_EQ(shape->x(), 50);
  EXPECT_EQ(shape->width(), 158);
  viewer->VolumeCutterSliderMouseUp(1);

  // Pressed in its middle, the whole range moves.
  Mouse(shape, QEvent::MouseButtonPress, shape->width() / 2);
  EXPECT_EQ(mc()->GetActiveVolumeClippingPlane(), 5);
  // 20 pixels to the left of the press: x goes from 50 to 30 and the width is kept.
  viewer->VolumeCutterSliderMouseMove(1, shape->width() / 2 - 20);
  EXPECT_EQ(shape->x(), 30);
  EXPECT_EQ(shape->width(), 158);
  Mouse(shape, QEvent::MouseButtonRelease, 2);

  // The third mode is the MIP. It shares the volume tab but turns off both control boxes, as
  // neither cut planes nor slice planes apply.
  viewer->InteractionModeCombo->setCurrentIndex(2);
  EXPECT_EQ(viewer->SliceViewControl->currentWidget(), viewer->VolRendTabSheet);
  EXPECT_FALSE(viewer->CutPlaneBox->isEnabled());
  EXPECT_FALSE(viewer->PlaneScrollerBox->isEnabled());
  EXPECT_NE(renderer->GetMIPVolume(), nullptr);
  // Going back to the planes must also remove the MIP volume from the renderer, and the plane
  // renderer must be on again.
  viewer->InteractionModeCombo->setCurrentIndex(0);
  EXPECT_EQ(viewer->SliceViewControl->currentWidget(), viewer->PlaneViewTab);
  EXPECT_TRUE(viewer->PlaneScrollerBox->isEnabled());
  EXPECT_EQ(renderer->GetMIPVolume(), nullptr);
  EXPECT_TRUE(viewer->GetPlaneRenderer()->IsEnabled());
}

TEST_F(TVolViewerTest, ResetsAndLabelsFollowTheOrientation) {
  TVolViewer *viewer = Open(40, 32, 12);
  // The expected camera for an orientation of the series and a viewed axis: up is the view-up
  // vector, and along is the unit direction from the focal point to the camera. Orientation 0 with
  // axis 0, for example, looks from the negative x side with y up. For axis 2 all three
  // orientations give the same view.
  struct Reset {
    int orientation, axis;
    std::array<double, 3> up, along;
  };
  const Reset resets[] = {
      {1, 0, {0, 0, -1}, {1, 0, 0}}, {0, 0, {0, 1, 0}, {-1, 0, 0}},  {2, 0, {0, 1, 0}, {1, 0, 0}},
      {1, 1, {0, 0, -1}, {0, 1, 0}}, {0, 1, {-1, 0, 0}, {0, -1, 0}}, {2, 1, {0, 0, 1}, {0, -1, 0}},
      {0, 2, {0, 1, 0}, {0, 0, 1}},  {1, 2, {0, 1, 0}, {0, 0, 1}},   {2, 2, {0, 1, 0}, {0, 0, 1}},
  };
  vtkCamera *camera = viewer->GetRenderWindowControl()->GetRenderer()->GetActiveCamera();
  for (const Reset &r : resets) {
    // The orientation is changed on the series after init, so SetPlaneProjection must read it at
    // each call and not rely on a value kept from the set-up.
    structural->imageSeries.geometry.ImOrient = static_cast<ImageOrient>(r.orientation);
    viewer->SetPlaneProjection(r.axis);
    double from[3], focal[3], up[3];
    camera->GetPosition(from);
    camera->GetFocalPoint(focal);
    camera->GetViewUp(up);
    double d[3] = {from[0] - focal[0], from[1] - focal[1], from[2] - focal[2]};
    // Only the direction is compared; the distance depends on how the scene is fitted to the view.
    vtkMath::Normalize(d);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(d[i], r.along[i], 1e-9) << r.orientation << " " << r.axis << " " << i;
      EXPECT_NEAR(up[i], r.up[i], 1e-9) << r.orientation << " " << r.axis << " " << i;
    }
  }

  struct Labels {
    int orientation;
    std::array<const char *, 3> plane, vol;
  };
  // The plane and volume labels are looked up separately: orientation 2 gives them in different
  // orders. For 7, which matches none of the other rows, the planes fall back to X, Y, Z, while
  // the volume labels are those of orientation 0.
  const Labels labels[] = {
      {0, {"Coronal", "Axial", "Sagittal"}, {"Coronal", "Axial", "Sagittal"}},
      {1, {"Sagittal", "Coronal", "Axial"}, {"Sagittal", "Coronal", "Axial"}},
      {2, {"Sagittal", "Axial", "Coronal"}, {"Coronal", "Axial", "Sagittal"}},
      {7, {"X", "Y", "Z"}, {"Coronal", "Axial", "Sagittal"}},
  };
  for (const Labels &l : labels) {
    structural->imageSeries.geometry.ImOrient = static_cast<ImageOrient>(l.orientation);
    // The labels change only through this call; setting the orientation on the series doesn't
    // notify the viewer.
    viewer->UpdateViewingControls();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(viewer->planeLabels[i]->text(), l.plane[i]) << l.orientation << " " << i;
      EXPECT_EQ(viewer->volLabels[i]->text(), l.vol[i]) << l.orientation << " " << i;
    }
  }
}

} // namespace
