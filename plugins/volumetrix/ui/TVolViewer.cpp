/*
 * Shows one volume as three planes, as a volume rendering or as a maximum intensity projection,
 * with a panel of controls beside the render window. init puts the viewer into its own dock, looks
 * up the multi-channel domain, builds the handler and renderers once (setupRenderer) and fills the
 * controls. Control handlers test for the renderers, since the widgets exist and can send signals
 * before these do. Cut-plane drags store the active plane and its positions in mcDomain, from
 * where UpdateVolumeView carries them to the volume renderer.
 */
#include "plugins/volumetrix/ui/TVolViewer.h"

#include "pixstore/WinDomainInterface.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/BoxVoi.h"
#include "plugins/volumetrix/ui/FillParent.h"
#include "plugins/volumetrix/ui/OrientationBoxRenderer.h"
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/TViewerDock.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/VolumeOutline.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkRenderer.h>

#include <stdexcept>

namespace {

// Set by getInstance and cleared by the destructor too, so deleting the viewer directly leaves no
// stale pointer.
TVolViewer *gViewer = nullptr;

constexpr int kResetIcon = 45;
constexpr int kFormHeight = 589;
constexpr int kCutterPanelWidth = 209, kCutterPanelHeight = 25;
constexpr int kCutterLeft = 64, kCutterWidth = 89, kCutterHeight = 23;

// The axis labels per series orientation: plane scroller, then cut planes.
struct AxisNames {
  const char *plane[3];
  const char *vol[3];
};
// An orientation other than 0 to 2 gets plain axis letters for the plane scroller but keeps
// anatomical names for the cut planes.
AxisNames NamesFor(int orientation) {
  switch (orientation) {
  case 0:
    return {{"Coronal", "Axial", "Sagittal"}, {"Coronal", "Axial", "Sagittal"}};
  case 1:
    return {{"Sagittal", "Coronal", "Axial"}, {"Sagittal", "Coronal", "Axial"}};
  case 2:
    return {{"Sagittal", "Axial", "Coronal"}, {"Coronal", "Axial", "Sagittal"}};
  default:
    return {{"X", "Y", "Z"}, {"Coronal", "Axial", "Sagittal"}};
  }
}

// Without the block, setRange and setValue could each send valueChanged and so reach
// SliceSelectorChange. The earlier blocking state is restored instead of simply unblocking, so a
// caller that had already blocked the slider keeps it so.
void SetQuietly(QSlider *s, int minimum, int maximum, int value) {
  const bool was = s->blockSignals(true);
  s->setRange(minimum, maximum);
  s->setValue(value);
  s->blockSignals(was);
}

} // namespace

// ---- Cutter shapes

bool CutterDrag::Move(int part, int x, int &pressX, int &left, int &width, int panelWidth) {
  // Both x values are relative to the shape, and d is positive for a move to the left. A refused
  // step changes nothing, so the next move is still measured from the same press point.
  const int d = pressX - x;
  switch (part) {
  case Minimum:
    // Moves the left edge while the right edge stays: from left 64 and width 89, d = 2 gives 62
    // and 91, with the right edge still at 153. pressX is kept, because the shape's origin moves
    // with the cursor and the cursor's x within the shape returns to it.
    if (left - d < 1 || width + d < 3)
      return false;
    left -= d;
    width += d;
    return true;
  case Maximum:
    // Moves the right edge only, and not past the panel. The origin stays put here, so pressX must
    // follow the cursor or the same distance would be applied again on the next move.
    if (left + width - d > panelWidth || width - d <= 2)
      return false;
    width -= d;
    pressX = x;
    return true;
  default:
    // Shifts the whole shape with its width unchanged; the origin moves along, so pressX stays
    // valid as for the left edge.
    if (left - d <= 0 || left - d + width > panelWidth)
      return false;
    left -= d;
    return true;
  }
}

CutterShape::CutterShape(TVolViewer *v, int a, QWidget *panel) : QWidget(panel), viewer(v), axis(a) {
  setObjectName(QString("VolumeCutterSlider%1").arg(a + 1));
  setGeometry(kCutterLeft, 1, kCutterWidth, kCutterHeight);
  // Moves are needed without a button held too, so that the cursor can change near an edge.
  setMouseTracking(true);
}

void CutterShape::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QColor shadow = palette().color(QPalette::Shadow);
  p.setPen(QPen(shadow, 2));
  p.setBrush(QBrush(shadow, Qt::DiagCrossPattern));
  // Drawn one pixel inside, so that the two-pixel pen is not cut off at the widget's border.
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// Passes positions on in the shape's own pixels, the scale that CutterDrag::Move expects.
void CutterShape::mousePressEvent(QMouseEvent *e) { viewer->VolumeCutterSliderMouseDown(axis, e->pos().x()); }
void CutterShape::mouseMoveEvent(QMouseEvent *e) { viewer->VolumeCutterSliderMouseMove(axis, e->pos().x()); }
void CutterShape::mouseReleaseEvent(QMouseEvent *) { viewer->VolumeCutterSliderMouseUp(axis); }
void CutterShape::leaveEvent(QEvent *) { viewer->VolumeCutterSliderMouseLeave(axis); }

// ---- The viewer

TVolViewer *TVolViewer::getInstance() {
  if (!gViewer)
    gViewer = new TVolViewer(nullptr);
  return gViewer;
}

void TVolViewer::deleteInstance() {
  delete gViewer;
  gViewer = nullptr;
}

// Unlike getInstance this makes nothing, so a caller can ask whether a viewer exists.
TVolViewer *TVolViewer::peekInstance() { return gViewer; }

// The base gets no parent, because this class's setParent needs the render window; the parent is
// applied as the last step.
TVolViewer::TVolViewer(QWidget *parent) : QFrame(nullptr) {
  setObjectName("VolViewer");
  resize(982, kFormHeight);
  setFocusPolicy(Qt::TabFocus);
  auto *frameLayout = new QHBoxLayout(this);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(0);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(315);
  frameLayout->addWidget(Panel1);
  auto *panelLayout = new QVBoxLayout(Panel1);
  SliceViewControl = new QTabWidget(Panel1);
  SliceViewControl->setObjectName("SliceViewControl");
  panelLayout->addWidget(SliceViewControl);

  // "Volume render": the opacity editor and the cut planes.
  VolRendTabSheet = new QWidget;
  VolRendTabSheet->setObjectName("VolRendTabSheet");
  auto *volLayout = new QVBoxLayout(VolRendTabSheet);
  ShowOpacityButton = new QPushButton("Set Opacity Function...", VolRendTabSheet);
  ShowOpacityButton->setObjectName("ShowOpacityButton");
  volLayout->addWidget(ShowOpacityButton);
  CutPlaneBox = new QGroupBox("Cut planes", VolRendTabSheet);
  CutPlaneBox->setObjectName("CutPlaneBox");
  auto *cutLayout = new QGridLayout(CutPlaneBox);
  const char *volNames[3] = {"volXlabel", "volYlabel", "volZlabel"};
  for (int i = 0; i < 3; ++i) {
    // Provisional names, replaced in UpdateViewingControls once the series orientation is known.
    volLabels[i] = new QLabel(NamesFor(1).plane[(i + 2) % 3], CutPlaneBox);
    volLabels[i]->setObjectName(volNames[i]);
    VolumeCutterPanel[i] = new QWidget(CutPlaneBox);
    VolumeCutterPanel[i]->setObjectName(QString("VolumeCutterPanel%1").arg(i + 1));
    VolumeCutterPanel[i]->setFixedSize(kCutterPanelWidth, kCutterPanelHeight);
    VolumeCutterSlider[i] = new CutterShape(this, i, VolumeCutterPanel[i]);
    cutLayout->addWidget(volLabels[i], i, 0);
    cutLayout->addWidget(VolumeCutterPanel[i], i, 1);
  }
  volLayout->addWidget(CutPlaneBox);
  volLayout->addStretch();
  SliceViewControl->addTab(VolRendTabSheet, "Volume render");

  // "Plane viewer": slices, visibility, resets, opacity and window.
  PlaneViewTab = new QWidget;
  PlaneViewTab->setObjectName("PlaneViewTab");
  auto *planeLayout = new QVBoxLayout(PlaneViewTab);
  PlaneScrollerBox = new QGroupBox("Plane scroller", PlaneViewTab);
  PlaneScrollerBox->setObjectName("PlaneScrollerBox");
  auto *scrollLayout = new QGridLayout(PlaneScrollerBox);
  const char *axisLetters = "XYZ";
  for (int i = 0; i < 3; ++i) {
    const QString a(axisLetters[i]);
    planeLabels[i] = new QLabel(PlaneScrollerBox);
    planeLabels[i]->setObjectName("plane" + a + "label");
    SliceSelector[i] = new QSlider(Qt::Horizontal, PlaneScrollerBox);
    SliceSelector[i]->setObjectName("plane" + a + "SliceSelector");
    SliceSelector[i]->setTickPosition(QSlider::NoTicks);
    EnabledCheckBox[i] = new QCheckBox("Show", PlaneScrollerBox);
    EnabledCheckBox[i]->setObjectName("plane" + a + "EnabledCheckBox");
    EnabledCheckBox[i]->setChecked(true);
    RstBitBtn[i] = new QToolButton(PlaneScrollerBox);
    RstBitBtn[i]->setObjectName("plane" + a + "RstBitBtn");
    scrollLayout->addWidget(planeLabels[i], 2 * i, 0, 1, 3);
    scrollLayout->addWidget(SliceSelector[i], 2 * i + 1, 0);
    scrollLayout->addWidget(EnabledCheckBox[i], 2 * i + 1, 1);
    scrollLayout->addWidget(RstBitBtn[i], 2 * i + 1, 2);
    // The slider reports changes made by code as well, hence SetQuietly. The check box uses
    // clicked, which only a click sends, not setChecked. i is captured by value, since the loop
    // variable is gone when the signal comes.
    connect(SliceSelector[i], &QSlider::valueChanged, this, [this, i] { SliceSelectorChange(i); });
    connect(EnabledCheckBox[i], &QCheckBox::clicked, this, [this, i] { EnabledCheckBoxClick(i); });
    connect(RstBitBtn[i], &QToolButton::clicked, this, [this, i] { SetPlaneProjection(i); });
  }
  planeLayout->addWidget(PlaneScrollerBox);
  auto *opacityRow = new QHBoxLayout;
  auto *label7 = new QLabel("Opacity", PlaneViewTab);
  label7->setObjectName("Label7");
  OpacityTrackBar = new QSlider(Qt::Horizontal, PlaneViewTab);
  OpacityTrackBar->setObjectName("OpacityTrackBar");
  OpacityTrackBar->setRange(0, 100);
  OpacityTrackBar->setValue(100);
  opacityRow->addWidget(label7);
  opacityRow->addWidget(OpacityTrackBar);
  planeLayout->addLayout(opacityRow);
  WinWidthSpinEdit = new QGroupBox("Window level/width", PlaneViewTab);
  WinWidthSpinEdit->setObjectName("WinWidthSpinEdit");
  auto *winLayout = new QGridLayout(WinWidthSpinEdit);
  WinMaxSpinEdit = new QSpinBox(WinWidthSpinEdit);
  WinMaxSpinEdit->setObjectName("WinMaxSpinEdit");
  WinMinSpinEdit = new QSpinBox(WinWidthSpinEdit);
  WinMinSpinEdit->setObjectName("WinMinSpinEdit");
  // The start value is set before the connection, so it does not call WinMaxSpinEditChange.
  for (QSpinBox *s : {WinMaxSpinEdit, WinMinSpinEdit}) {
    s->setRange(-1000000, 1000000);
    s->setValue(5);
    connect(s, qOverload<int>(&QSpinBox::valueChanged), this, [this] { WinMaxSpinEditChange(); });
  }
  winLayout->addWidget(new QLabel("Win Max:", WinWidthSpinEdit), 0, 0);
  winLayout->addWidget(WinMaxSpinEdit, 0, 1);
  winLayout->addWidget(new QLabel("Win Min:", WinWidthSpinEdit), 1, 0);
  winLayout->addWidget(WinMinSpinEdit, 1, 1);
  planeLayout->addWidget(WinWidthSpinEdit);
  planeLayout->addStretch();
  SliceViewControl->addTab(PlaneViewTab, "Plane viewer");

  auto *panel2 = new QWidget(Panel1);
  panel2->setObjectName("Panel2");
  auto *modeRow = new QHBoxLayout(panel2);
  auto *label8 = new QLabel("Interaction mode:", panel2);
  label8->setObjectName("Label8");
  InteractionModeCombo = new QComboBox(panel2);
  InteractionModeCombo->setObjectName("InteractionModeCombo");
  InteractionModeCombo->addItems({"Plane render", "Volume render", "MIP render"});
  InteractionModeCombo->setCurrentIndex(0);
  modeRow->addWidget(label8);
  modeRow->addWidget(InteractionModeCombo);
  panelLayout->addWidget(panel2);

  ImagePanel = new QWidget(this);
  ImagePanel->setObjectName("ImagePanel");
  frameLayout->addWidget(ImagePanel, 1);
  renderWindow = new TvtkBorlandRenderWindow;
  FillParent(renderWindow, ImagePanel);

  fPopupMenu = new QMenu(this);
  fPopupMenu->addAction(new QAction("Save &As...", this));
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  fPopupMenu->addAction(help);
  fPopupMenu->addSeparator();
  QAction *nearest = fPopupMenu->addAction("Nearest neighbor interpolation");
  QAction *linear = fPopupMenu->addAction("Linear interpolation");
  nearest->setCheckable(true);
  linear->setCheckable(true);
  linear->setChecked(true);

  connect(OpacityTrackBar, &QSlider::valueChanged, this, [this] { OpacityTrackBarChange(); });
  connect(ShowOpacityButton, &QPushButton::clicked, this, [this] { ShowOpacityButtonClick(); });
  connect(InteractionModeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { InteractionModeComboChange(); });

  SliceViewControl->setCurrentWidget(PlaneViewTab);
  CutPlaneBox->setEnabled(false);
  PlaneScrollerBox->setEnabled(true);
  if (parent)
    setParent(parent);
}

// The renderers go before the volume handler and the render window, as they were built on both.
// VoiContainer is reset only if it still points to this viewer's box, so a box set by someone else
// stays. The parent is then dropped through QWidget::setParent, because this class's own version
// would call updateRenderWindowHandles after the render window is gone.
TVolViewer::~TVolViewer() {
  delete volumeRenderer;
  volumeRenderer = nullptr;
  delete planeRenderer;
  planeRenderer = nullptr;
  delete orientationBox;
  orientationBox = nullptr;
  delete volumeHandler;
  volumeHandler = nullptr;
  if (voiBox && VoiContainer::getInstance() == voiBox)
    VoiContainer::setInstance(nullptr);
  delete voiBox;
  voiBox = nullptr;
  delete renderWindow;
  renderWindow = nullptr;
  // The dock is this viewer's own; it lets go of the viewer first.
  QWidget::setParent(nullptr);
  delete dock;
  if (gViewer == this)
    gViewer = nullptr;
}

// Hides QWidget::setParent, which is not virtual: a call through a QWidget pointer, as in
// TViewerDock::FormDockDrop, gets the base version and does not refresh the handles. init
// therefore refreshes them itself.
void TVolViewer::setParent(QWidget *parent) {
  updateRenderWindowHandles();
  FillParent(this, parent);
}

void TVolViewer::SetIcons() {
  for (QToolButton *b : RstBitBtn)
    TIconManager::SetGlyph(b, kResetIcon);
}

void TVolViewer::init(ThreeDPluginInstance *plugin, WinDomainInterface *d) {
  // A dock lets go of its viewer before it dies, so calling init again does not destroy this
  // object.
  delete dock;
  dock = new TViewerDock;
  domain = d;
  pluginInstance = plugin;
  if (vtkRendererReady)
    updateRenderWindowHandles();
  // FormDockDrop sets the caption "Vol Viewer" and shows the dock, so the title is replaced and
  // the dock hidden again until the contents are ready. If init throws below, the dock stays
  // hidden.
  dock->FormDockDrop(this);
  dock->setWindowTitle("Volume Viewer");
  dock->hide();
  SetIcons();
  mcDomain = d ? static_cast<TMCDomainInterface *>(d->getCookie("MCDomainInterface")) : nullptr;
  if (!mcDomain)
    throw std::runtime_error("TVolViewer::init():\tTMCDomain interface not found.");
  // A square view beside the panel, which spans the frame's design height
  // (the frame is not laid out in its dock yet).
  dock->resize(Panel1->width() + kFormHeight, kFormHeight);
  // Must come before UpdateViewingControls, which takes the slider ranges from the volume handler
  // made here and does nothing without it.
  setupRenderer();
  UpdateViewingControls();
  TUiGlobals::PlaceInWorkArea(dock);
  dock->show();
}

// Builds everything only once per viewer; later calls just refresh the window handles and ignore a
// changed domain. Showing another domain therefore takes a new viewer, as installVolViewerMaker
// arranges.
void TVolViewer::setupRenderer() {
  if (vtkRendererReady) {
    updateRenderWindowHandles();
    return;
  }
  vtkRenderer *renderer = renderWindow->GetRenderer();
  renderer->SetBackground(0, 0, 0);
  volumeHandler = new ImageVolumeHandler(renderWindow);
  volumeHandler->init(domain);
  volumeHandler->setPluginInstance(pluginInstance);
  volumeHandler->initOverlays();
  // Display windows below 4 take the window of the structural series, the others that of the
  // functional one.
  const bool structural = mcDomain->getActiveDispWin() < 4;
  double level = 0, width = 0;
  mcDomain->getWinLevelWidth(level, width, structural);
  WinMaxSpinEdit->blockSignals(true);
  WinMinSpinEdit->blockSignals(true);
  WinMaxSpinEdit->setValue(static_cast<int>(mcDomain->getWinMax(structural)));
  WinMinSpinEdit->setValue(static_cast<int>(mcDomain->getWinMin(structural)));
  WinMaxSpinEdit->blockSignals(false);
  WinMinSpinEdit->blockSignals(false);
  planeRenderer = new PlaneRenderer(renderWindow, volumeHandler);
  planeRenderer->renderPlanes();
  planeRenderer->setWindowLevel(width, level);
  orientationBox = new OrientationBoxRenderer(renderWindow, volumeHandler);
  orientationBox->renderBox();
  orientationBox->update();
  // Called once the planes and the box are in the scene, so that the camera is fitted to them.
  renderer->ResetCamera();
  volumeRenderer = new VolumeRenderer(renderWindow, volumeHandler);
  // Set last, as it also serves as the sign that the handler and all renderers exist;
  // InteractionModeComboChange and SetPlaneProjection use them on the strength of it.
  vtkRendererReady = renderer;
  renderWindow->Invalidate();
}

void TVolViewer::UpdateViewingControls() {
  if (!volumeHandler)
    return;
  for (int i = 0; i < 3; ++i) {
    // The last valid index, with the slider starting in the middle: 256 slices give 0 to 255 and a
    // start at 127. An empty dimension gives 0 to 0.
    const int maximum = std::max(volumeHandler->getDimension(i) - 1, 0);
    SetQuietly(SliceSelector[i], 0, maximum, maximum / 2);
  }
  const AxisNames names = NamesFor(domain->getImageGeometryImOrient());
  for (int i = 0; i < 3; ++i) {
    planeLabels[i]->setText(names.plane[i]);
    volLabels[i]->setText(names.vol[i]);
  }
}

void TVolViewer::SetModePage(QWidget *page, bool cutPlanes, bool planeScroller) {
  SliceViewControl->setCurrentWidget(page);
  CutPlaneBox->setEnabled(cutPlanes);
  PlaneScrollerBox->setEnabled(planeScroller);
}

// Converts the clipping positions of one axis into the shape's place in its panel. With a panel of
// 209 pixels, a range of 100 and positions 25 and 75, left is 52 and the width 103. The 1 taken
// off keeps a cutter over the full range inside the panel. A range of 0 or less leaves the shape
// where it is, which also avoids the division.
void TVolViewer::PlaceCutter(int axis) {
  QWidget *panel = VolumeCutterPanel[axis];
  const double range = mcDomain->GetVolumeClippingRange(axis);
  if (range <= 0)
    return;
  double pos[2] = {0, 0};
  mcDomain->GetVolumeClippingPlanesPos(axis, pos);
  const int left = static_cast<int>(panel->width() * pos[0] / range);
  const int width = static_cast<int>(panel->width() * (pos[1] - pos[0]) / range) - 1;
  VolumeCutterSlider[axis]->setGeometry(left, VolumeCutterSlider[axis]->y(), width,
                                        VolumeCutterSlider[axis]->height());
}

// Both renderers are cleared first, so that only the chosen mode's objects are in the scene.
// Before setupRenderer has finished the choice has no effect on the picture.
void TVolViewer::InteractionModeComboChange() {
  if (!vtkRendererReady)
    return;
  BusyCursorScope busy;
  volumeRenderer->Clear();
  planeRenderer->Clear();
  switch (InteractionModeCombo->currentIndex()) {
  case 0:
    planeRenderer->renderPlanes();
    for (int i = 0; i < 3; ++i) {
      // The planes have just been made anew, so the slider positions are applied to them again.
      planeRenderer->setSliceIndex(i, SliceSelector[i]->value());
      if (i == 0)
        volumeRenderer->BeginInteract();
    }
    vtkRendererReady->ResetCamera();
    SetModePage(PlaneViewTab, false, true);
    break;
  case 1:
    volumeRenderer->renderVolume();
    volumeRenderer->renderOverlay();
    for (int i = 0; i < 3; ++i) {
      // The ranges and positions come from the volume renderer and must be in mcDomain before
      // PlaceCutter, which reads them from there.
      mcDomain->SetVolumeClippingRange(i, volumeRenderer->GetClippingPlanesRange(i));
      double pos[2] = {0, 0};
      volumeRenderer->GetClippingPlanePos(i, pos);
      mcDomain->SetVolumeClippingPlanesPos(i, pos);
      PlaceCutter(i);
    }
    SetModePage(VolRendTabSheet, true, false);
    break;
  default:
    volumeRenderer->renderMIP();
    // Shares the volume page, but with the cut planes disabled in this mode.
    SetModePage(VolRendTabSheet, false, false);
    break;
  }
  renderWindow->Invalidate();
}

void TVolViewer::SliceSelectorChange(int axis) {
  if (!planeRenderer)
    return;
  planeRenderer->setSliceIndex(axis, SliceSelector[axis]->value());
  if (axis == 0)
    volumeRenderer->BeginInteract();
  renderWindow->Invalidate();
}

void TVolViewer::EnabledCheckBoxClick(int axis) {
  if (!planeRenderer)
    return;
  planeRenderer->setPlaneVisibility(axis, EnabledCheckBox[axis]->isChecked());
  renderWindow->Invalidate();
}

void TVolViewer::OpacityTrackBarChange() {
  // The slider's per cent become a fraction: 40 gives 0.4.
  if (planeRenderer)
    planeRenderer->setOpacity(static_cast<float>(OpacityTrackBar->value() * 0.01));
}

void TVolViewer::WinMaxSpinEditChange() {
  if (!planeRenderer)
    return;
  // Both boxes are read whichever one changed. A maximum of 300 and a minimum of 100 give width
  // 200 and level 200; the halving is in whole numbers, so 5 and 0 give level 2.
  const int maximum = WinMaxSpinEdit->value(), minimum = WinMinSpinEdit->value();
  planeRenderer->setWindowLevel(maximum - minimum, minimum + (maximum - minimum) / 2);
}

void TVolViewer::ShowOpacityButtonClick() {
  if (volumeRenderer)
    volumeRenderer->ShowOpacityFunction();
}

void TVolViewer::ShowVoiButtonClick() {
  if (!volumeHandler)
    return;
  RenderOutline(*volumeHandler);
  // The container must not keep pointing to the old box once that is deleted, but a box from
  // elsewhere is left alone.
  if (voiBox && VoiContainer::getInstance() == voiBox)
    VoiContainer::setInstance(nullptr);
  delete voiBox;
  voiBox = new BoxVoi(renderWindow, volumeHandler);
  voiBox->Enable();
}

// Turns the camera to look straight along one axis at the middle of the volume. The series
// orientation decides which side it looks from and which way is up. An axis outside 0 to 2, or a
// volume without an image, leaves the camera alone.
void TVolViewer::SetPlaneProjection(int axis) {
  if (!vtkRendererReady || !volumeHandler->getImageData() || axis < 0 || axis > 2)
    return;
  vtkImageData *image = volumeHandler->getImageData();
  double origin[3], spacing[3];
  image->GetOrigin(origin);
  image->GetSpacing(spacing);
  int extent[6];
  image->GetExtent(extent);
  double focal[3];
  // With origin 0, spacing 2 and a last index of 99, the focal point lies at 99 on that axis.
  for (int i = 0; i < 3; ++i)
    focal[i] = origin[i] + spacing[i] * extent[2 * i + 1] / 2.0;
  // Far outside the volume: 1980 in the same example. ResetCamera below fits the distance anew and
  // keeps the direction.
  const double distance = 10 * (spacing[axis] * extent[2 * axis + 1] + origin[axis]);
  const int orientation = domain->getImageGeometryImOrient();
  double up[3] = {0, 1, 0}, position[3] = {focal[0], focal[1], focal[2]};
  double sign = 1;
  if (axis == 0) {
    if (orientation == 1)
      up[1] = 0, up[2] = -1;
    sign = orientation == 0 ? -1 : 1;
  } else if (axis == 1) {
    // Looking along y, the default up vector (0, 1, 0) would be parallel to the view direction, so
    // each orientation replaces it: with -z for 1, -x for 0 and +z for the rest.
    if (orientation == 1)
      up[1] = 0, up[2] = -1;
    else if (orientation == 0)
      up[0] = -1, up[1] = 0;
    else
      up[1] = 0, up[2] = 1;
    sign = orientation == 1 ? 1 : -1;
  }
  position[axis] += sign * distance;
  vtkCamera *camera = vtkRendererReady->GetActiveCamera();
  camera->SetFocalPoint(focal);
  camera->SetViewUp(up);
  camera->SetPosition(position);
  camera->OrthogonalizeViewUp();
  vtkRendererReady->ResetCameraClippingRange();
  orientationBox->update();
  // Keeps the direction set above and moves the camera so that the whole scene fits the view.
  vtkRendererReady->ResetCamera();
  renderWindow->Invalidate();
}

// ---- Cut planes

void TVolViewer::VolumeCutterSliderMouseDown(int axis, int x) {
  if (!mcDomain)
    return;
  // The press point from which CutterDrag::Move measures the following moves.
  cutterX = x;
  // Packs axis and part into one number: axis 2 with part 1 gives 7, and 7 / 3 and 7 % 3 give them
  // back. The other cutter methods rely on this coding.
  mcDomain->SetActiveVolumeClippingPlane(3 * axis + CutterDrag::PartAt(x, VolumeCutterSlider[axis]->width()));
  UpdateVolumeView();
  VolumeCutterSlider[axis]->setCursor(Qt::SizeHorCursor);
}

void TVolViewer::VolumeCutterSliderMouseMove(int axis, int x) {
  if (!mcDomain)
    return;
  CutterShape *shape = VolumeCutterSlider[axis];
  const int active = mcDomain->GetActiveVolumeClippingPlane();
  // A negative number means that no plane is being dragged, so the move only updates the cursor as
  // a hint that an edge can be taken.
  if (active < 0) {
    shape->setCursor(CutterDrag::NearEdge(x, shape->width()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return;
  }
  // Only the shape whose axis was pressed may move; the others ignore the drag.
  if (active / 3 == axis) {
    int left = shape->x(), width = shape->width();
    if (CutterDrag::Move(active % 3, x, cutterX, left, width, VolumeCutterPanel[axis]->width())) {
      shape->setGeometry(left, shape->y(), width, shape->height());
      // Turns pixels into clipping units: a range of 418 over 209 pixels is 2 per pixel, so left
      // 10 and width 50 give positions 20 and 120. The three panels have the same fixed width, so
      // the first one serves every axis.
      const double scale = mcDomain->GetVolumeClippingRange(axis) / VolumeCutterPanel[0]->width();
      double pos[2] = {left * scale, (left + width) * scale};
      mcDomain->SetActiveVolumeClippingPlanePos(pos);
    }
  }
  UpdateVolumeView();
}

void TVolViewer::VolumeCutterSliderMouseUp(int axis) {
  VolumeCutterSlider[axis]->setCursor(Qt::ArrowCursor);
  // Ends the drag: with -1 stored, later moves over the shapes only change the cursor.
  if (mcDomain)
    mcDomain->SetActiveVolumeClippingPlane(-1);
}

void TVolViewer::VolumeCutterSliderMouseLeave(int axis) {
  VolumeCutterSlider[axis]->setCursor(Qt::ArrowCursor);
}

// Brings the volume renderer up to date with the active plane and positions in mcDomain, so
// callers must store their change there first. Does nothing until both exist.
void TVolViewer::UpdateVolumeView() {
  if (!volumeRenderer || !mcDomain)
    return;
  const int active = mcDomain->GetActiveVolumeClippingPlane();
  vtkGenericOpenGLRenderWindow *window = renderWindow->GetRenderWindow();
  if (volumeRenderer->GetActiveClippingPlane() < 0 && active > 0) {
    window->SetAbortRender(1);
    window->InvokeEvent(vtkCommand::StartInteractionEvent);
    volumeRenderer->BeginInteract();
  }
  volumeRenderer->SetActiveClippingPlane(active);
  if (active < 0) {
    window->InvokeEvent(vtkCommand::EndInteractionEvent);
    volumeRenderer->EndInteract();
  } else {
    double pos[2] = {0, 0};
    // The position is a pair, both ends of the axis, even when only one edge is dragged; active /
    // 3 is the axis.
    mcDomain->GetVolumeClippingPlanesPos(active / 3, pos);
    volumeRenderer->SetActiveClippingPlanePos(pos);
    window->InvokeEvent(vtkCommand::InteractionEvent);
    volumeRenderer->DoInteract();
  }
  renderWindow->Invalidate();
}

// Starts an interaction: a render in progress is asked to stop so that the view can respond, then
// observers of the window and the volume renderer are told. DoInteract follows for each step and
// EndInteract closes it; those two also ask for a repaint.
void TVolViewer::BeginInteract() {
  vtkGenericOpenGLRenderWindow *window = renderWindow->GetRenderWindow();
  window->SetAbortRender(1);
  window->InvokeEvent(vtkCommand::StartInteractionEvent);
  if (volumeRenderer)
    volumeRenderer->BeginInteract();
}

void TVolViewer::DoInteract() {
  renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::InteractionEvent);
  if (volumeRenderer)
    volumeRenderer->DoInteract();
  renderWindow->Invalidate();
}

void TVolViewer::EndInteract() {
  renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::EndInteractionEvent);
  if (volumeRenderer)
    volumeRenderer->EndInteract();
  renderWindow->Invalidate();
}

// ---- The plug-in's actions 3 and 6

void installVolViewerMaker() {
  ThreeDViewerMakers &m = ThreeDPluginInstance::Makers();
  m.volViewer = [](ThreeDPluginInstance *instance, WinDomainInterface *domain) {
    // An existing viewer keeps the domain it was set up with, so it is deleted and a fresh one
    // made for each call.
    TVolViewer::deleteInstance();
    TVolViewer *viewer = TVolViewer::getInstance();
    viewer->init(instance, domain);
    viewer->show();
  };
  m.deleteVolViewer = [] {
    // Peeking avoids building a whole viewer just to delete it.
    TVolViewer *viewer = TVolViewer::peekInstance();
    if (!viewer)
      return;
    // The dock is closed while the viewer is still in it; the viewer's destructor then deletes the
    // dock.
    if (TViewerDock *dock = viewer->GetDock())
      dock->close();
    TVolViewer::deleteInstance();
  };
}
