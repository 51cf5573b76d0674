/*
 * Shows one plane of a volume in one of four panels and keeps the panels in step through a shared
 * TMCDomainInterface. Panels 1 to 3 cut the structural volume along x, y and z; panel 4 shows
 * plane index 2 of the functional one. User input goes from Qt or the VTK interactor to a handler
 * that updates the slice renderer and often publishes to the shared domain, and obsUpdate brings
 * in what was published there. init has to run before the viewer can draw. Work that concerns
 * several panels is mostly left to panel 1 or 4.
 */
#include "plugins/volumetrix/ui/TMPRViewer.h"

#include "parameters/MCAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"
#include "plugins/volumetrix/multichannel/ObserverCookie.h"
#include "plugins/volumetrix/ui/SliceRenderer.h"
#include "plugins/volumetrix/ui/SliceRoiTools.h"
#include "plugins/volumetrix/ui/TargetVOI.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCursor2D.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkInteractorStyleImage.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>

// The interactor's events, handed to the viewer (mouse in display pixels).
class vtkSliceViewCallback : public vtkCommand {
public:
  // The command starts with one reference, which CleanUp gives back; the interactor takes its own
  // for the events it is registered for.
  static vtkSliceViewCallback *New() { return new vtkSliceViewCallback; }
  void Execute(vtkObject *caller, unsigned long event, void *) override {
    auto *iren = vtkRenderWindowInteractor::SafeDownCast(caller);
    if (!viewer || !iren)
      return;
    const int *p = iren->GetEventPosition();
    switch (event) {
    case vtkCommand::LeftButtonPressEvent:
      viewer->LeftButtonPress(p[0], p[1]);
      break;
    case vtkCommand::LeftButtonReleaseEvent:
      viewer->LeftButtonRelease();
      break;
    case vtkCommand::MouseMoveEvent:
      viewer->SetMouseMove(p[0], p[1]);
      break;
    case vtkCommand::KeyPressEvent: {
      const char *sym = iren->GetKeySym();
      // A key without a symbol is passed on by its character code. With Control and Shift both
      // held, Control wins and the modifier is 2.
      std::string key = sym ? sym : "";
      if (key.empty() && iren->GetKeyCode())
        key = std::string(1, iren->GetKeyCode());
      viewer->KeyPress(key, iren->GetControlKey() ? 2 : iren->GetShiftKey() ? 1 : 0);
      break;
    }
    case vtkCommand::KeyReleaseEvent:
      viewer->KeyRelease();
      break;
    case vtkCommand::StartInteractionEvent:
      viewer->StartInteraction();
      break;
    case vtkCommand::EndInteractionEvent:
      viewer->EndInteraction();
      break;
    default: // InteractionEvent: the slice renderer does the work
      break;
    }
  }
  TMPRViewer *viewer = nullptr;
};

namespace {

// The aspects this viewer listens to. obsUpdate drops a notification that has none of these bits,
// so a number tested there has to be listed here too.
constexpr int kAspects[] = {6, 7, 13, 15, 16, 25, 26, 27, 32, 38, 41, 44, 45, 48, 54, 66, 67};
constexpr unsigned long kEvents[8] = {vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent,
                                      vtkCommand::MouseMoveEvent,       vtkCommand::KeyPressEvent,
                                      vtkCommand::KeyReleaseEvent,      vtkCommand::StartInteractionEvent,
                                      vtkCommand::InteractionEvent,     vtkCommand::EndInteractionEvent};

// Plane label per acquisition orientation (0 sagittal, 1 axial, 2 coronal) and plane index.
const char *const kPlaneNames[4][3] = {{" Coronal   ", " Axial   ", " Sagittal   "},
                                       {" Sagittal   ", " Coronal   ", " Axial   "},
                                       {" Sagittal   ", " Axial   ", " Coronal   "},
                                       {"X   ", "Y   ", "Z   "}};
// The orientation each plane index shows, in the same 0 sagittal, 1 axial, 2 coronal numbering.
// For an axial acquisition, row 1, the planes are 0, 2, 1: sagittal, coronal, axial, in agreement
// with kPlaneNames.
const int kOrientCodes[3][3] = {{2, 1, 0}, {0, 2, 1}, {0, 1, 2}};
// The letter drawn near the right edge of the view, by orientation and plane index.
const char *const kLetters[3][3] = {{"L", "L", "P"}, {"P", "L", "L"}, {"P", "L", "L"}};

// View-up and camera side of a plane, per acquisition orientation.
struct Projection {
  double up[3];
  int side;         // +1: camera at F + d
  int rotationAxis; // -1 none, 0 x, 1 y
};
// Plane 0 is viewed along x, plane 1 along y and plane 2 along z. For an axial acquisition plane 0
// gets the camera on the +x side with -z up, and the cross-hair, built in the xy plane, is turned
// about y to lie in the slice. Orientations other than 0 and 1 share the last return of each
// plane, so an unknown one is treated like coronal.
Projection ProjectionFor(int plane, int orient) {
  if (plane == 0) {
    if (orient == 1)
      return {{0, 0, -1}, 1, 1};
    if (orient == 0)
      return {{0, 1, 0}, -1, 1};
    return {{0, 1, 0}, 1, 1};
  }
  if (plane == 1) {
    if (orient == 1)
      return {{0, 0, -1}, 1, 0};
    if (orient == 0)
      return {{-1, 0, 0}, -1, 0};
    return {{0, 0, 1}, -1, 0};
  }
  return {{0, 1, 0}, 1, -1};
}

// Changes range and value without running the valueChanged handler; setRange alone can already
// move the value. Callers do the follow-up work themselves. The earlier blocked state is put back,
// not simply false, so a caller that had already blocked the slider keeps it blocked.
void SetQuietly(QSlider *s, int minimum, int maximum, int value) {
  const bool blocked = s->blockSignals(true);
  s->setRange(minimum, maximum);
  s->setValue(value);
  s->blockSignals(blocked);
}

QFont LabelFont(int size) {
  QFont f;
  f.setPointSize(size);
  return f;
}

} // namespace

// Builds only widgets and connections; the domain comes with init. Slider and combo box handlers
// can therefore run while the renderer or domain is still null, and they test for that.
TMPRViewer::TMPRViewer(QWidget *parent) : QFrame(parent) {
  setObjectName("MPRViewer");
  resize(639, 483);
  // The controls keep the program's own colours on the host's black panel.
  setPalette(QApplication::palette());
  setAutoFillBackground(true);
  setAcceptDrops(true);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  DynSlider1Panel = new QWidget(this);
  DynSlider1Panel->setFixedHeight(33);
  auto *top = new QHBoxLayout(DynSlider1Panel);
  top->setContentsMargins(4, 0, 4, 0);
  DynScanNoLabel = new QLabel("0", DynSlider1Panel);
  DynScanNoLabel->setFont(LabelFont(12));
  DynSelectorTrackBar = new QSlider(Qt::Horizontal, DynSlider1Panel);
  DynSelectorTrackBar->setTickPosition(QSlider::NoTicks);
  DynSelectorTrackBar->hide();
  planeXlabel = new QLabel("Sagittal", DynSlider1Panel);
  planeXlabel->setFont(LabelFont(12));
  planeXlabel->setAlignment(Qt::AlignCenter);
  TEPanel = new QWidget(DynSlider1Panel);
  auto *te = new QHBoxLayout(TEPanel);
  te->setContentsMargins(0, 0, 0, 0);
  TELabel = new QLabel("TE:", TEPanel);
  TELabel->setFont(LabelFont(12));
  TESelectComboBox = new QComboBox(TEPanel);
  TESelectComboBox->setEditable(false);
  te->addWidget(TELabel);
  te->addWidget(TESelectComboBox);
  TEPanel->hide();
  top->addWidget(DynScanNoLabel);
  top->addWidget(DynSelectorTrackBar, 1);
  top->addWidget(planeXlabel, 1);
  top->addWidget(TEPanel);
  outer->addWidget(DynSlider1Panel);

  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  SlicePanel1Panel = new QWidget(this);
  SlicePanel1Panel->setFixedWidth(41);
  auto *side = new QVBoxLayout(SlicePanel1Panel);
  side->setContentsMargins(2, 2, 2, 2);
  CurrentSliceLabel = new QLabel("100", SlicePanel1Panel);
  CurrentSliceLabel->setFont(LabelFont(12));
  CurrentSliceLabel->setAlignment(Qt::AlignCenter);
  SliceSelector1TrackBar = new QSlider(Qt::Vertical, SlicePanel1Panel);
  SliceSelector1TrackBar->setPageStep(1);
  SliceSelector1TrackBar->setTickPosition(QSlider::NoTicks);
  side->addWidget(CurrentSliceLabel);
  side->addWidget(SliceSelector1TrackBar, 1, Qt::AlignHCenter);
  body->addWidget(SlicePanel1Panel);

  ImagePanel = new QFrame(this);
  ImagePanel->setFrameShape(QFrame::Panel);
  ImagePanel->setFrameShadow(QFrame::Sunken);
  ImagePanel->setLineWidth(2);
  ImagePanel->setAutoFillBackground(true);
  QPalette pal = ImagePanel->palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  ImagePanel->setPalette(pal);
  ImagePanel->setFont(LabelFont(16));
  // Delivers the Leave event that ends the held-key modes in ImagePanelMouseLeave.
  ImagePanel->installEventFilter(this);
  auto *image = new QVBoxLayout(ImagePanel);
  image->setContentsMargins(2, 2, 2, 2);
  renderWindow = new TvtkBorlandRenderWindow(ImagePanel);
  renderWindow->SetAdvancedInteractionModeOn(false);
  renderWindow->DisableLMInteractions(false);
  image->addWidget(renderWindow);
  body->addWidget(ImagePanel, 1);
  outer->addLayout(body, 1);

  ROIPopupMenu = new QMenu(this);
  SplineROI1 = ROIPopupMenu->addAction("Spline ROI");
  TraceROI1 = ROIPopupMenu->addAction("Freehand / polyline");
  ROIAction = new QAction("ROI", this);
  ROIAction->setToolTip("Deine region of interest (ROI)");
  Action1 = new QAction(this);

  connect(SliceSelector1TrackBar, &QSlider::valueChanged, this, [this] { SliceSelector1TrackBarChange(); });
  connect(DynSelectorTrackBar, &QSlider::valueChanged, this, [this] { DynSelectorTrackBarChange(); });
  connect(TESelectComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { TESelectComboBoxChange(); });
  connect(SplineROI1, &QAction::triggered, this, [this] { SplineROI1Click(); });
  connect(TraceROI1, &QAction::triggered, this, [this] { TraceROI1Click(); });
  defineMyAspects();
}

// CleanUp needs the render window alive to take its actors and observers out. Detaching from the
// domain keeps a later notification from calling a deleted object.
TMPRViewer::~TMPRViewer() {
  CleanUp();
  ClearMCDomainObserverCookie(mcDomain, static_cast<Observer *>(this));
  if (mcDomain)
    mcDomain->detach(this);
  // The render control's VTK objects go with it, after everything that drew there.
  delete renderWindow;
  renderWindow = nullptr;
  DynamicAnalyzer::deleteInstance();
}

void TMPRViewer::defineMyAspects() {
  aspectSet = 0;
  for (int a : kAspects)
    aspectSet |= Domain::makeAspectSet(a);
}

// ---- Setting up

void TMPRViewer::init(ThreeDPluginInstance *instance, WinDomainInterface *domain, int panelNumber) {
  // The flag is set only at the end of setupImagePlane, so an init that threw can be told from one
  // that finished.
  if (initialised)
    return;
  shownDomain = domain;
  pluginInstance = instance;
  setupImagePlane(panelNumber);
}

// Throws when the panel, the shared domain or, for panel 4, the functional domain is absent. The
// order of the steps counts: setupRenderer makes the volume handler that the cross-hair and
// sliders are measured from, UpdateViewingControls fixes currentSlice before set4DProps passes it
// to the analyzer, and SetPlaneProjection follows setMPRCursor because it centres the cross-hair.
void TMPRViewer::setupImagePlane(int n) {
  viewerNumber = n;
  planeIndex = n - 1;
  QWidget *panel = nullptr;
  if (n >= 1 && n <= 4 && shownDomain)
    panel = static_cast<QWidget *>(shownDomain->getCookie("MPRImgPanel" + std::to_string(n)));
  if (!panel)
    throw std::runtime_error("TMPRViewer::init():\tImage Panel interface not found.");
  setParent(panel);
  if (!panel->layout()) {
    auto *fill = new QVBoxLayout(panel);
    fill->setContentsMargins(0, 0, 0, 0);
  }
  panel->layout()->addWidget(this);
  auto *mc = static_cast<TMCDomainInterface *>(shownDomain->getCookie("MCDomainInterface"));
  if (!mc)
    throw std::runtime_error("TMPRViewer::init():\tTMCDomain interface not found.");
  // Panel 4 repeats plane index 2, which also keeps planeIndex inside the three-column tables. The
  // cookies were read from the structural domain above, before shownDomain is switched.
  if (n == 4) {
    planeIndex = 2;
    WinDomainInterface *functional = mc->getFuncDomain();
    if (!functional)
      throw std::runtime_error("TMPRViewer::init():\tFunctional Domain interface not found.");
    structuralDomain = shownDomain;
    shownDomain = functional;
  }
  // Stored only after the last check above, so a setup refused there leaves nothing for the
  // destructor to detach.
  mcDomain = mc;
  mcDomain->setActiveDispWin(n, true);
  mcDomain->setActiveRendPlane(planeIndex, true);
  // The cast matters: the cookie is untyped, and the address of the Observer base can differ from
  // that of the viewer, so the pointer has to go in as the type it is read back as.
  shownDomain->setCookie(kMCDomainObserverCookie, static_cast<Observer *>(this));
  mcDomain->attach(this);
  if (nImage *current = shownDomain->getCurrentImage())
    mcDomain->setNumberOfDecimals(current->decimals);

  setupRenderer();
  setMPRCursor();
  auto style = vtkSmartPointer<vtkInteractorStyleImage>::New();
  style->SetInteractionMode(4); // image slicing
  renderWindow->GetInteractor()->SetInteractorStyle(style);

  UpdateViewingControls();
  set4DProps();
  updateMarker();
  show();
  panel->show();

  SetPlaneProjection(planeIndex);
  setObservers();
  roiType = 0;
  mcDomain->setRoiType(TMCDomainInterface::rtSpline);
  mcDomain->setInteractionMode(TMCDomainInterface::imSliceWidget, true);
  // From here on obsUpdate lets notifications through; those raised by the setup itself were
  // ignored.
  initialised = true;
}

// The slice renderer is given a pointer to the handler, so the handler is made and filled first.
// The window level and the region tools need both and follow.
void TMPRViewer::setupRenderer() {
  if (volumeHandler)
    return;
  vtkRenderer *renderer = renderWindow->GetRenderer();
  renderer->SetBackground(0, 0, 0);
  volumeHandler = std::make_unique<ImageVolumeHandler>(renderWindow);
  volumeHandler->setPluginInstance(pluginInstance);
  volumeHandler->init(shownDomain);
  sliceRenderer = std::make_unique<SliceRenderer>(renderWindow, volumeHandler.get(), shownDomain);
  sliceRenderer->setDomainIF(mcDomain);
  sliceRenderer->setInterpolation(mcDomain->getInterpolationOn(true));
  sliceRenderer->renderPlane(viewerNumber);
  if (vtkImagePlaneWidget *w = sliceRenderer->getSliceWidget())
    w->SetLeftButtonAction(vtkImagePlaneWidget::VTK_CURSOR_ACTION);
  setDefaultWinLevel(false);
  setPlaneOrient();
  makeRegionTools();
}

// The tools are given raw pointers to the slice renderer and the handler, so they have to be
// rebuilt whenever the handler is replaced. Panel 4 gets no target box, which is why users of
// targetVoi test it.
void TMPRViewer::makeRegionTools() {
  const int orient = shownDomain->getImageGeometryImOrient();
  SliceRenderer *r = sliceRenderer.get();
  ImageVolumeHandler *h = volumeHandler.get();
  splineRoi = std::make_unique<SplineRoi>(renderWindow, r, h, viewerNumber, orient, mcDomain);
  traceRoi = std::make_unique<TraceRoi>(renderWindow, r, h, viewerNumber, orient, mcDomain);
  rectRoi = std::make_unique<RectRoi>(renderWindow, r, h, viewerNumber, orient, mcDomain);
  if (viewerNumber < 4)
    targetVoi = std::make_unique<TargetVOI>(renderWindow, r, h, viewerNumber, orient, mcDomain);
}

void TMPRViewer::setPlaneOrient() {
  const int orient = shownDomain->getImageGeometryImOrient();
  const char *letter = "";
  // An orientation outside 0 to 2 leaves planeOrients as it was and the letter blank.
  if (orient >= 0 && orient <= 2) {
    for (int i = 0; i < 3; ++i)
      planeOrients[i] = kOrientCodes[orient][i];
    letter = kLetters[orient][planeIndex];
  }
  vtkRenderer *renderer = renderWindow->GetRenderer();
  if (!planeLabel) {
    planeLabel = vtkTextActor::New();
    planeLabel->GetTextProperty()->SetFontSize(22);
    planeLabel->GetTextProperty()->SetColor(1, 1, 1);
    planeLabel->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  }
  planeLabel->SetInput(letter);
  // A renderer ignores a prop it already holds, so this can run again; after updateMPRDomain has
  // removed the props it brings the label back.
  renderer->AddActor2D(planeLabel);
  if (!marker) {
    marker = vtkTextActor::New();
    marker->SetInput("+");
    marker->GetTextProperty()->SetFontSize(20);
    marker->GetTextProperty()->SetColor(1, 1, 1);
    marker->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    marker->SetVisibility(planeIndex == 0);
  }
  renderer->AddActor2D(marker);
  placeLabels();
  if (planeIndex == 0)
    mcDomain->setPlaneOrients(planeOrients);
  // The default target box: the middle 0.3 to 0.7 of each axis (mm).
  double bounds[6];
  for (int a = 0; a < 3; ++a) {
    // For 256 voxels of 0.5 mm the extent is 128 mm and the box runs from 38.4 to 89.6.
    const double extent = volumeHandler->getDimension(a) * volumeHandler->getVoxelSize(a);
    bounds[2 * a] = 0.3 * extent;
    bounds[2 * a + 1] = 0.7 * extent;
  }
  mcDomain->setTargetVOI(bounds, false);
}

// Positions are fractions of the viewport: the letter sits at the right, half way up, and the plus
// at the upper left. resizeEvent can call this before either actor exists.
void TMPRViewer::placeLabels() {
  if (planeLabel)
    planeLabel->SetPosition(0.9, 0.5);
  if (marker)
    marker->SetPosition(0.05, 0.9);
}

// Creates the cross-hair on first use, then fits and turns it for the current volume on each call.
// The volume handler has to exist.
void TMPRViewer::setMPRCursor() {
  vtkRenderer *renderer = renderWindow->GetRenderer();
  if (!cursorActor) {
    cursorSource = vtkCursor2D::New();
    cursorSource->AllOn();
    cursorSource->OutlineOff();
    cursorSource->SetFocalPoint(0, 0, 0);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(cursorSource->GetOutputPort());
    cursorActor = vtkActor::New();
    cursorActor->SetMapper(mapper);
    cursorActor->GetProperty()->SetColor(1, 0, 0);
    cursorActor->VisibilityOff();
    // Picks pass through the lines to the slice beneath.
    cursorActor->PickableOff();
  }
  // Each arm is as long as the longest axis, so the lines still cross the whole slice when their
  // centre is in a corner: for a longest axis of 256 mm they run from -256 to 256.
  double extent = 1;
  for (int a = 0; a < 3; ++a)
    extent = std::max(extent, volumeHandler->getDimension(a) * double(volumeHandler->getVoxelSize(a)));
  cursorSource->SetModelBounds(-extent, extent, -extent, extent, 0, 0);
  // RotateX and RotateY add to the present orientation. Without this reset a second call would
  // turn the cross-hair to 180 degrees, out of the slice.
  cursorActor->SetOrientation(0, 0, 0);
  const Projection proj = ProjectionFor(planeIndex, shownDomain->getImageGeometryImOrient());
  if (proj.rotationAxis == 1)
    cursorActor->RotateY(90);
  else if (proj.rotationAxis == 0)
    cursorActor->RotateX(90);
  renderer->AddActor(cursorActor);
}

// The slider runs against the slice index, so its top end is slice 0. With 100 slices the maximum
// is 99, the slider starts at 49, currentSlice becomes 50 and the label reads 51. The slider is
// set quietly, so the renderer is given the index directly.
void TMPRViewer::UpdateViewingControls() {
  const int maximum = std::max(volumeHandler->getDimension(planeIndex) - 1, 0);
  SetQuietly(SliceSelector1TrackBar, 0, maximum, maximum / 2);
  currentSlice = maximum - SliceSelector1TrackBar->value();
  CurrentSliceLabel->setText(QString::asprintf("%i", currentSlice + 1));
  if (sliceRenderer)
    sliceRenderer->setSliceIndex(currentSlice);
  int orient = shownDomain->getImageGeometryImOrient();
  // Unknown orientations use the fourth row of names, X, Y and Z.
  if (orient < 0 || orient > 2)
    orient = 3;
  planeXlabel->setText(kPlaneNames[orient][planeIndex]);
}

// Falls back to the axial case while there is no domain. getPlaneCursorPos needs the sign to lift
// the cross-hair toward the camera.
int TMPRViewer::cameraSide() const {
  return ProjectionFor(planeIndex, shownDomain ? shownDomain->getImageGeometryImOrient() : 1).side;
}

// Aims the camera at the volume's centre, square to plane p. With extent 0 to 255, spacing 1 and
// origin 0 the centre is 127.5 and d is 255, so side +1 puts the camera at 382.5 on that axis.
// Under parallel projection the distance does not affect the picture's size; ResetCamera sets the
// scale.
void TMPRViewer::SetPlaneProjection(int p) {
  if (!volumeHandler || !volumeHandler->getImageData() || p < 0 || p > 2)
    return;
  vtkImageData *data = volumeHandler->getImageData();
  double origin[3], spacing[3];
  int extent[6];
  data->GetOrigin(origin);
  data->GetSpacing(spacing);
  data->GetExtent(extent);
  double focal[3], position[3];
  for (int a = 0; a < 3; ++a) {
    focal[a] = origin[a] + 0.5 * (extent[2 * a + 1] - extent[2 * a]) * spacing[a];
    position[a] = focal[a];
  }
  const Projection proj = ProjectionFor(p, shownDomain->getImageGeometryImOrient());
  const double d = spacing[p] * extent[2 * p + 1] + origin[p];
  position[p] += proj.side * d;
  vtkRenderer *renderer = renderWindow->GetRenderer();
  vtkCamera *camera = renderer->GetActiveCamera();
  camera->SetFocalPoint(focal);
  camera->SetPosition(position);
  camera->SetViewUp(proj.up);
  camera->OrthogonalizeViewUp();
  if (cursorActor)
    cursorActor->SetPosition(focal);
  camera->ParallelProjectionOn();
  renderer->ResetCamera();
  // Kept for resetClippingRange, which runs again after cursor moves and interactions.
  for (int a = 0; a < 3; ++a) {
    volumeBounds[2 * a] = extent[2 * a] * spacing[a];
    volumeBounds[2 * a + 1] = extent[2 * a + 1] * spacing[a];
  }
  resetClippingRange();
}

void TMPRViewer::resetClippingRange() {
  if (!renderWindow)
    return;
  // One voxel more on each side: the cross-hair sits a voxel off the slice,
  // toward the camera, and every slice must stay inside the range.
  double b[6];
  for (int a = 0; a < 3; ++a) {
    const double s = volumeHandler ? volumeHandler->getVoxelSize(a) : 1.0;
    b[2 * a] = volumeBounds[2 * a] - s;
    b[2 * a + 1] = volumeBounds[2 * a + 1] + s;
  }
  renderWindow->GetRenderer()->ResetCameraClippingRange(b);
}

// Uses the middle image's own window if it is wider than 4, otherwise the whole scalar range: -100
// to 900 gives width 1000 and level 400. The result is also kept as the base from which
// SetMouseMove works out a drag.
void TMPRViewer::setDefaultWinLevel(bool notify) {
  if (!volumeHandler || !volumeHandler->getImageData())
    return;
  vtkImageData *data = volumeHandler->getImageData();
  double range[2];
  data->GetScalarRange(range);
  ImageList *images = shownDomain->getActiveImageArray();
  nImage *middle = nullptr;
  // The index is held to the last entry in case the slice count is larger than the list.
  if (images && images->Count() > 0)
    middle = images->getItem(std::min(shownDomain->getSliceCount() / 2, images->Count() - 1));
  int width = 0, level = 0;
  if (middle && middle->windowWidth > 4) {
    width = middle->windowWidth;
    level = middle->windowLevel;
  } else {
    width = static_cast<int>(range[1] - range[0]);
    level = static_cast<int>(range[0] + 0.5 * width);
  }
  defaultWidth = width;
  defaultLevel = level;
  // Panels 1 to 3 show the same volume, so panel 1 publishes for them and panel 4 for the
  // functional one. Only aspect 27 in obsUpdate passes notify as true.
  if (viewerNumber == 1 || viewerNumber == 4) {
    mcDomain->setPixValRange(range, structural());
    mcDomain->setWinLevelWidth(level, width, structural(), notify);
  }
  sliceRenderer->setWindowLevel(width, level);
}

// Sets up the time step and echo controls, or hides them for a series that is not
// multi-dimensional. Panels 1 and 4 prepare the analyzer; panels 3 and 4, the two on plane index
// 2, tell it the slice.
void TMPRViewer::set4DProps() {
  if (!shownDomain || !mcDomain || !volumeHandler)
    return;
  DynamicAnalyzer *analyzer = DynamicAnalyzer::getInstance();
  const bool reordered = volumeHandler->getFlipSlices();
  if (viewerNumber == 1 || viewerNumber == 4)
    analyzer->setInterface(shownDomain, reordered, structural());
  if (!shownDomain->isMultiDim()) {
    DynSelectorTrackBar->hide();
    DynScanNoLabel->hide();
    TEPanel->hide();
    return;
  }
  dynScanCount = shownDomain->getDynScanCount();
  if (viewerNumber == 1 || viewerNumber == 4)
    analyzer->setupSortedImageArray(structural());
  TEPanel->hide();
  {
    // Clearing and refilling change the current index; with signals on, that would run
    // TESelectComboBoxChange in the middle of the setup.
    const bool blocked = TESelectComboBox->blockSignals(true);
    TESelectComboBox->clear();
    TESelectComboBox->blockSignals(blocked);
  }
  std::list<float> *te = mcDomain->getTEValues(structural());
  if (te && te->size() > 1) {
    TEPanel->show();
    const bool blocked = TESelectComboBox->blockSignals(true);
    for (float v : *te)
      TESelectComboBox->addItem(QString::number(v, 'f', 1));
    TESelectComboBox->setCurrentIndex(0);
    TESelectComboBox->blockSignals(blocked);
    // The scan count covers every echo: 120 scans with 2 echo times are 60 time steps, and the
    // slider runs from 0 to 59.
    dynScanCount /= static_cast<int>(te->size());
    if (te->size() >= 3 && viewerNumber == 4 &&
        mcDomain->getActiveModule() != TMCDomainInterface::amMultiChannel)
      TMessageBoxes::ShowMessage(
          "The selected perfusion series seems to conain more than two echoes.\nThis will result in "
          "unpredictable program behaviour.\nPlease exit the VAI module and select a perfusion series with "
          "only one or two echoes");
  }
  SetQuietly(DynSelectorTrackBar, 0, std::max(dynScanCount - 1, 0), 0);
  DynSelectorTrackBar->show();
  DynScanNoLabel->show();
  if (viewerNumber == 3 || viewerNumber == 4) {
    analyzer->updateSliceIdx(currentSlice, structural(), reordered);
    analyzer->updateTempRes(structural());
  }
}

// Swaps another structural series into a running viewer. The new handler is loaded in full before
// the old one goes, and then the window level, labels, cross-hair, tools, sliders and camera are
// set again from the new volume.
void TMPRViewer::updateMPRDomain(WinDomainInterface *d) {
  if (!d || !mcDomain)
    return;
  // The series already used as the functional one is refused. Panels 1 to 3 get here for the same
  // notification, so panel 1 alone shows the message.
  if (mcDomain->getFuncDomain() && d == mcDomain->getFuncDomain()) {
    if (viewerNumber == 1)
      TMessageBoxes::ShowMessage("Sorry, cannot use same data for structural and functional series");
    return;
  }
  shownDomain = d;
  d->setCookie(kMCDomainObserverCookie, static_cast<Observer *>(this));
  vtkRenderer *renderer = renderWindow->GetRenderer();
  renderer->ResetCameraClippingRange();
  renderer->RemoveAllViewProps();
  auto handler = std::make_unique<ImageVolumeHandler>(renderWindow);
  handler->setPluginInstance(pluginInstance);
  handler->init(d);
  handler->addOverlay(-1);
  handler->addOverlay(-1);
  // The tools hold the old handler: they go before it does.
  splineRoi.reset();
  traceRoi.reset();
  rectRoi.reset();
  targetVoi.reset();
  // The renderer is switched before the assignment below destroys the old handler, so it is not
  // left holding a pointer to it.
  sliceRenderer->updateImageVolume(handler.get());
  volumeHandler = std::move(handler);
  setDefaultWinLevel(false);
  mcDomain->updateImageDimSettings(true);
  // Dropped so that setPlaneOrient makes a new one; the marker and the cross-hair are reused and
  // only added again.
  if (planeLabel) {
    planeLabel->Delete();
    planeLabel = nullptr;
  }
  setPlaneOrient();
  setMPRCursor();
  makeRegionTools();
  UpdateViewingControls();
  // The analyzer and the echo times are shared, so one panel resets them. This has to come before
  // set4DProps, which reads the echo times again.
  if (viewerNumber == 1) {
    DynamicAnalyzer::getInstance()->cleanUp();
    mcDomain->setTEValues(nullptr, true);
    if (nImage *current = d->getCurrentImage())
      mcDomain->setNumberOfDecimals(current->decimals);
  }
  set4DProps();
  SetPlaneProjection(planeIndex);
}

void TMPRViewer::toggleInterpolation() {
  if (sliceRenderer)
    sliceRenderer->toggleInterpolation();
}

bool TMPRViewer::checkSupport() {
  // The volume renderer asks the render window with a small test volume.
  VolumeRenderer probe(renderWindow, volumeHandler.get());
  probe.checkSupport();
  return VolumeRenderer::hasSupport();
}

// ---- Observers and clean-up

void TMPRViewer::setObservers() {
  vtkRenderWindowInteractor *iren = renderWindow->GetInteractor();
  if (!callback) {
    callback = vtkSliceViewCallback::New();
    callback->viewer = this;
  }
  // The tags are kept because CleanUp needs them to remove these observers.
  for (int e = 0; e < 8; ++e)
    observerTags[e] = iren->AddObserver(kEvents[e], callback);
  // The filter lets this viewer take wheel events before the VTK widget sees them.
  if (QVTKOpenGLNativeWidget *w = renderWindow->VtkWidget())
    w->installEventFilter(this);
}

// Also runs for a viewer whose setup failed or never began. Pointers are tested and then nulled,
// so a second run finds nothing to do.
void TMPRViewer::CleanUp() {
  sliceRenderer.reset();
  // The tools hold the handler: they go before it.
  rectRoi.reset();
  splineRoi.reset();
  traceRoi.reset();
  targetVoi.reset();
  volumeHandler.reset();
  // A viewer that never drew has no VTK window to make now.
  const bool drawn = renderWindow && renderWindow->HasRenderWindow();
  vtkRenderer *renderer = drawn ? renderWindow->GetRenderer() : nullptr;
  // The list holds the members' addresses, so that the members themselves can be nulled.
  for (vtkTextActor **a : {&planeLabel, &marker})
    if (*a) {
      if (renderer)
        renderer->RemoveActor2D(*a);
      (*a)->Delete();
      *a = nullptr;
    }
  // Actor and source are made together, so one test covers both.
  if (cursorActor) {
    if (renderer)
      renderer->RemoveActor(cursorActor);
    cursorActor->Delete();
    cursorActor = nullptr;
    cursorSource->Delete();
    cursorSource = nullptr;
  }
  if (callback) {
    if (drawn)
      for (unsigned long tag : observerTags)
        renderWindow->GetInteractor()->RemoveObserver(tag);
    // If something else still holds the command, its Execute returns at once without a viewer.
    callback->viewer = nullptr;
    callback->Delete();
    callback = nullptr;
  }
}

void TMPRViewer::repaint() {
  if (renderWindow)
    renderWindow->Render();
}

// ---- The multi-channel domain's aspects

void TMPRViewer::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!mcDomain || source != mcDomain || !(aspects & aspectSet) || !initialised)
    return;
  // One notification can carry several aspects, so the tests below are independent and more than
  // one may run, in this order.
  auto has = [aspects](int a) { return Domain::containsAspect(aspects, a); };
  const int active = mcDomain->getActiveDispWin();
  if (has(44) && viewerNumber < 4)
    setDefaultWinLevel(false);
  if (has(45) && viewerNumber == 4)
    setDefaultWinLevel(false);
  if (has(6))
    followPlaneCursor();
  if (has(7))
    updateCursorVisibility();
  if (has(15))
    toggleRoi();
  if (has(16) && viewerNumber < 4) {
    // While pixels are being edited the time step cannot be changed from the slider.
    pixEditOn = mcDomain->getPixEditOn();
    sliceRenderer->setPixEditState(pixEditOn);
    DynSelectorTrackBar->setEnabled(!pixEditOn);
  }
  if (has(25) || has(26)) {
    updateMarker();
    repaint();
  }
  if (has(27)) {
    renderWindow->GetRenderer()->ResetCamera();
    setDefaultWinLevel(true);
    repaint();
  }
  // The active panel is left out because its own camera is where the zoom came from, in
  // EndInteraction.
  if (has(67) && viewerNumber < 4 && viewerNumber != active) {
    renderWindow->GetRenderer()->GetActiveCamera()->SetParallelScale(mcDomain->getZoomFactor());
    repaint();
  }
  if (has(32) && viewerNumber < 4 && targetVoi) {
    targetVoiOn = mcDomain->targetVoiOn();
    if (targetVoiOn)
      targetVoi->Enable();
    else
      targetVoi->Disable();
  }
  if (has(41) && viewerNumber < 4 && mcDomain->getMPRDomain())
    updateMPRDomain(mcDomain->getMPRDomain());
  if (has(54)) {
    // In the multi-channel module the active panel, if it is 1 or 4, recomputes for its own
    // volume. In the other modules panel 4 does it, whichever panel is active.
    DynamicAnalyzer *analyzer = DynamicAnalyzer::getInstance();
    if (mcDomain->getActiveModule() == TMCDomainInterface::amMultiChannel) {
      if ((viewerNumber == 1 || viewerNumber == 4) && viewerNumber == active)
        analyzer->updateRoiIntensityValuesFromLesionMask(structural());
    } else if (viewerNumber == 4) {
      analyzer->updateRoiIntensityValuesFromLesionMask(false);
    }
  }
  if (has(66))
    set4DProps();
  // Panel 1 alone does this, so the work runs once and not once per panel. The functional box is
  // fetched first unless the scope is the whole volume.
  if (has(38) && viewerNumber == 1) {
    DynamicAnalyzer *analyzer = DynamicAnalyzer::getInstance();
    if (mcDomain->getVOIAnalysisScope() != TMCDomainInterface::vsWholeVolume)
      analyzer->getFuncVoi();
    analyzer->makeDCEInputDomainData();
  }
  // The statistics of every scope; only the VOI's needs the functional box first.
  if (has(48) && viewerNumber == 1) {
    DynamicAnalyzer *analyzer = DynamicAnalyzer::getInstance();
    if (mcDomain->getVOIStatsScope() == TMCDomainInterface::vsTargetVoi)
      analyzer->getFuncVoi();
    analyzer->updateLesionStats();
  }
}

// Switches the tools off before enabling one, so at most one is on, and only in the active panel.
// The casts give the list a single element type.
void TMPRViewer::toggleRoi() {
  roiOn = mcDomain->getRoiOn();
  roiType = mcDomain->getRoiType();
  for (SliceRoiTool *tool :
       {static_cast<SliceRoiTool *>(splineRoi.get()), static_cast<SliceRoiTool *>(traceRoi.get()),
        static_cast<SliceRoiTool *>(rectRoi.get())})
    if (tool)
      tool->Disable();
  if (!roiOn || mcDomain->getActiveDispWin() != viewerNumber)
    return;
  if (roiType == TMCDomainInterface::rtSpline && splineRoi)
    splineRoi->Enable();
  else if (roiType == TMCDomainInterface::rtFreehand && traceRoi)
    traceRoi->Enable();
  else if (roiType == TMCDomainInterface::rtRectangle && rectRoi)
    rectRoi->Enable();
}

void TMPRViewer::updateMarker() {
  if (marker)
    marker->SetVisibility(mcDomain && mcDomain->getActiveDispWin() == viewerNumber);
}

// The shared position is in voxels; panel 4 converts it to its own volume first. Along the plane's
// axis it is rounded to a whole slice and moved one voxel toward the camera, so the image does not
// cover the lines: 12.6 with 2 mm voxels and side +1 gives slice 13 and 13 * 2 + 2 = 28 mm.
void TMPRViewer::getPlaneCursorPos(double *world, int &slice) {
  double pos[3];
  mcDomain->GetPlaneCursorPosition(pos);
  if (viewerNumber == 4)
    sliceRenderer->convertToFuncCoords(pos, false);
  for (int a = 0; a < 3; ++a)
    world[a] = pos[a] * volumeHandler->getVoxelSize(a);
  slice = static_cast<int>(std::floor(pos[planeIndex] + 0.5));
  world[planeIndex] = slice * volumeHandler->getVoxelSize(planeIndex) +
                      cameraSide() * volumeHandler->getVoxelSize(planeIndex);
}

void TMPRViewer::followPlaneCursor() {
  const int active = mcDomain->getActiveDispWin();
  // The active panel is the source of the move and already shows its slice. Moves made in panel 4
  // are not followed by the others.
  if (active == 4 || active == viewerNumber)
    return;
  double world[3];
  int slice = 0;
  getPlaneCursorPos(world, slice);
  const int maximum = SliceSelector1TrackBar->maximum();
  // A position outside this volume is held to the first or last slice: with maximum 19, slice 25
  // gives -6, clamped to 0, and slider position 0 is slice 19.
  const int position = std::clamp(maximum - slice, 0, maximum);
  // Set quietly and then handled by a direct call: setValue signals only on a change, while this
  // runs the handler exactly once in either case.
  SetQuietly(SliceSelector1TrackBar, 0, maximum, position);
  SliceSelector1TrackBarChange();
  if (cursorActor)
    cursorActor->SetPosition(world);
  resetClippingRange();
}

void TMPRViewer::updateCursorVisibility() {
  if (!cursorActor)
    return;
  // During pixel editing the cross-hair shows only in the active panel, otherwise only in the
  // others. getCursorVisible can hide it in both cases.
  const bool editing = mcDomain->getPixEditOn();
  const bool active = mcDomain->getActiveDispWin() == viewerNumber;
  const bool shown = (active ? editing : !editing) && mcDomain->getCursorVisible();
  cursorActor->SetVisibility(shown);
  repaint();
}

// ---- Form handlers

void TMPRViewer::SliceSelector1TrackBarChange() {
  // Slider moves, wheel steps and followPlaneCursor all come through here. Before setup there is
  // no renderer and nothing to show.
  if (!sliceRenderer)
    return;
  currentSlice = SliceSelector1TrackBar->maximum() - SliceSelector1TrackBar->value();
  sliceRenderer->setSliceIndex(currentSlice);
  repaint();
  CurrentSliceLabel->setText(QString::asprintf("%i", currentSlice + 1));
  if (roiOn)
    for (SliceRoiTool *tool :
         {static_cast<SliceRoiTool *>(splineRoi.get()), static_cast<SliceRoiTool *>(traceRoi.get()),
          static_cast<SliceRoiTool *>(rectRoi.get())})
      if (tool && tool->Enabled())
        tool->UpdateSlice();
  if (targetVoiOn && targetVoi)
    targetVoi->UpdateSlice();
  // The analyzer is told the slice only for a series with time steps, and only by the panels on
  // plane index 2.
  if ((viewerNumber == 3 && mcDomain->hasDynScans(true)) ||
      (viewerNumber == 4 && mcDomain->hasDynScans(false)))
    DynamicAnalyzer::getInstance()->updateSliceIdx(currentSlice, structural(),
                                                   volumeHandler->getFlipSlices());
}

// The analyzer turns the slider position into an index in the scan list, which is not the position
// itself when there are several echoes. An index outside the list or an empty entry keeps the
// present images.
void TMPRViewer::DynSelectorTrackBarChange() {
  if (!mcDomain || !volumeHandler)
    return;
  mcDomain->setActiveDispWin(viewerNumber, true);
  const int position = DynSelectorTrackBar->value();
  DynScanNoLabel->setText(QString::number(position + 1));
  const int index = DynamicAnalyzer::getInstance()->updateDynScanIdx(position, structural());
  MCVolumeList *volumes = mcDomain->get4DScanList(structural());
  if (volumes && index >= 0 && index < static_cast<int>(volumes->size()) && (*volumes)[index])
    volumeHandler->updateImages((*volumes)[static_cast<size_t>(index)]);
  repaint();
}

void TMPRViewer::TESelectComboBoxChange() {
  if (!mcDomain)
    return;
  // The echo is stored first; running the slider handler again then reloads the current time step
  // with it.
  mcDomain->setTEidx(TESelectComboBox->currentIndex(), structural());
  DynSelectorTrackBarChange();
}

// While regions are on the tools are swapped at once; otherwise only the choice is stored, and
// toggleRoi acts on it when regions are switched on.
void TMPRViewer::SplineROI1Click() {
  if (roiOn) {
    if (traceRoi)
      traceRoi->Disable();
    if (splineRoi)
      splineRoi->Enable();
  }
  roiType = 0;
  if (mcDomain)
    mcDomain->setRoiType(TMCDomainInterface::rtSpline);
}

void TMPRViewer::TraceROI1Click() {
  if (roiOn) {
    if (traceRoi)
      traceRoi->Enable();
    if (splineRoi)
      splineRoi->Disable();
  }
  roiType = 1;
  if (mcDomain)
    mcDomain->setRoiType(TMCDomainInterface::rtFreehand);
}

// Moves one slice per event, however large delta is. A positive delta raises the slider and so
// lowers the slice number. setValue stays in range and signals only on a change, so nothing is
// redrawn at the ends.
void TMPRViewer::FrameMouseWheel(int delta) {
  if (delta == 0)
    return;
  SliceSelector1TrackBar->setValue(SliceSelector1TrackBar->value() + (delta > 0 ? 1 : -1));
}

// Panel 4 refuses drops; panels 1 to 3 take them only from a source that TThumbnailFrame
// recognises.
bool TMPRViewer::FrameDragOver(const QObject *source) const {
  return viewerNumber >= 1 && viewerNumber <= 3 && TThumbnailFrame::fThumbImgDragOver(source);
}

void TMPRViewer::FrameDragDrop() {
  if (mcDomain)
    mcDomain->UpdateDraggedDomain();
}

// A key released outside the panel may not be reported, so leaving ends the w and z modes as
// KeyRelease does. A window changed by the drag stays in this panel's renderer but is not
// published.
void TMPRViewer::ImagePanelMouseLeave() {
  winLevelKey = false;
  dragStart[0] = dragStart[1] = -1;
  if (sliceInteractionSuspended) {
    if (sliceRenderer && sliceRenderer->getSliceWidget())
      sliceRenderer->getSliceWidget()->InteractionOn();
    sliceInteractionSuspended = false;
  }
  leftButtonDown = false;
}

// ---- Interactor events

void TMPRViewer::LeftButtonPress(int x, int y) {
  lastPos[0] = x;
  lastPos[1] = y;
  leftButtonDown = true;
}

void TMPRViewer::LeftButtonRelease() { leftButtonDown = false; }

void TMPRViewer::SetMouseMove(int x, int y) {
  lastPos[0] = x;
  lastPos[1] = y;
  if (!winLevelKey || !sliceRenderer)
    return;
  // -1 means there is no anchor yet. The first move after w only sets it, so the drag is measured
  // from where the mouse is and not from an old position.
  if (dragStart[0] < 0) {
    dragStart[0] = x;
    dragStart[1] = y;
    return;
  }
  QWidget *panel = parentWidget() ? parentWidget() : this;
  // Each result is worked out from the default window and the anchor, not from the previous
  // result, so rounding does not add up over a drag.
  const double window = MPRWindowDrag::Window(defaultWidth, panel->width(), dragStart[0], x);
  const double level = MPRWindowDrag::Level(defaultLevel, panel->height(), dragStart[1], y);
  sliceRenderer->setWindowLevel(window, level);
}

// z pauses the slice widget and w turns mouse moves into window changes, both until KeyRelease; m
// and p change the brush size at once, and m stops at 1. Keys are ignored while the slice renderer
// is interacting.
void TMPRViewer::KeyPress(const std::string &key, int modifier) {
  if (!sliceRenderer || sliceRenderer->isInteracting())
    return;
  vtkImagePlaneWidget *slice = sliceRenderer->getSliceWidget();
  MCAttrib *settings = MCAttrib::GetInstance();
  // Paused only if it was on, so KeyRelease does not switch on an interaction that was off before.
  if ((key == "z" || key == "Z") && slice && slice->GetInteraction()) {
    slice->InteractionOff();
    sliceInteractionSuspended = true;
  } else if (key == "w") {
    winLevelKey = true;
  } else if (key == "m") {
    if (settings->brushSize >= 2)
      --settings->brushSize;
  } else if (key == "p") {
    ++settings->brushSize;
  }
  if (modifier == 1 || modifier == 2) {
    sliceRenderer->setKeyModifier(modifier);
    modifierHeld = true;
    // Tool 2 is left as it is. Otherwise the modifier selects tool 1 while it is held, and the
    // flag tells KeyRelease to undo that.
    if (settings->drawTool != 2) {
      settings->drawTool = 1;
      toolSetByModifier = true;
    }
  }
}

// The released key is not passed in, so the release of any key ends all held modes.
void TMPRViewer::KeyRelease() {
  // Read before the flag is cleared, because only a release that ends the w mode publishes the
  // window.
  const bool wasWinLevel = winLevelKey;
  winLevelKey = false;
  dragStart[0] = dragStart[1] = -1;
  if (wasWinLevel && sliceRenderer && mcDomain) {
    double window = 0, level = 0;
    // The drag changed only this panel's renderer; now the result goes to the shared domain. Mind
    // the order: the getter fills window then level, the setter takes level then window.
    sliceRenderer->getWindowLevel(window, level);
    mcDomain->setWinLevelWidth(level, window, structural(), true);
  }
  if (sliceInteractionSuspended) {
    if (sliceRenderer && sliceRenderer->getSliceWidget())
      sliceRenderer->getSliceWidget()->InteractionOn();
    sliceInteractionSuspended = false;
  }
  if (modifierHeld && sliceRenderer)
    sliceRenderer->setKeyModifier(0);
  modifierHeld = false;
  if (toolSetByModifier) {
    MCAttrib *settings = MCAttrib::GetInstance();
    // A tool picked while the modifier was held is kept; only the temporary 1 goes back to 0.
    if (settings->drawTool == 1)
      settings->drawTool = 0;
    toolSetByModifier = false;
  }
}

// Marks this panel as the active one, which is how followPlaneCursor and the zoom branch of
// obsUpdate tell the source from the followers.
void TMPRViewer::StartInteraction() {
  if (!mcDomain)
    return;
  mcDomain->setActiveRendPlane(planeIndex, true);
  mcDomain->setActiveDispWin(viewerNumber, true);
}

void TMPRViewer::EndInteraction() {
  if (!mcDomain)
    return;
  // Passes the event on to listeners of the render window. This viewer's callback is registered
  // with the interactor instead, so the event does not come back here.
  renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::EndInteractionEvent);
  vtkCamera *camera = renderWindow->GetRenderer()->GetActiveCamera();
  // Every orientation stores the component along the plane's own axis.
  mcDomain->setCameraOrthPos(camera->GetPosition()[planeIndex]);
  resetClippingRange();
  repaint();
  // The parallel scale serves as the zoom that the other structural panels copy under aspect 67;
  // panel 4 keeps its own.
  if (viewerNumber < 4)
    mcDomain->setZoomFactor(static_cast<float>(camera->GetParallelScale()), mcDomain->getLinkZoom());
}

// ---- Qt events

void TMPRViewer::resizeEvent(QResizeEvent *e) {
  QFrame::resizeEvent(e);
  placeLabels();
}

// Takes the wheel over the controls and the frame, while eventFilter takes it over the VTK widget.
// Accepting keeps the event from going on to the parent.
void TMPRViewer::wheelEvent(QWheelEvent *e) {
  FrameMouseWheel(e->angleDelta().y());
  e->accept();
}

void TMPRViewer::dragEnterEvent(QDragEnterEvent *e) { dragMoveEvent(e); }

void TMPRViewer::dragMoveEvent(QDragMoveEvent *e) {
  if (FrameDragOver(e->source()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TMPRViewer::dropEvent(QDropEvent *e) {
  // The source is tested again here, so the drop does not rely on the earlier drag events.
  if (!FrameDragOver(e->source())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  FrameDragDrop();
}

bool TMPRViewer::eventFilter(QObject *watched, QEvent *event) {
  // A wheel event on ImagePanel itself is left alone, because it travels up to wheelEvent and
  // would otherwise step twice.
  if (watched == ImagePanel && event->type() == QEvent::Leave)
    ImagePanelMouseLeave();
  else if (event->type() == QEvent::Wheel && watched != ImagePanel) {
    // The wheel steps the slice instead of zooming.
    FrameMouseWheel(static_cast<QWheelEvent *>(event)->angleDelta().y());
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

// ---- The plug-in's actions 4 and 5

namespace {

// The plug-in owns each viewer until action 6; the viewer's panel may go
// first (the hosting module's window closing), so it is held weakly.
class MPRViewerComponent : public ThreeDComponent {
public:
  explicit MPRViewerComponent(TMPRViewer *v) : viewer(v) {}
  // The pointer is null once a panel has deleted the viewer, and deleting null does nothing.
  ~MPRViewerComponent() override { delete viewer.data(); }

private:
  QPointer<TMPRViewer> viewer;
};

} // namespace

void installMPRViewerMaker() {
  ThreeDPluginInstance::Makers().mprViewer = [](ThreeDPluginInstance *instance, WinDomainInterface *domain,
                                                int panel) -> std::unique_ptr<ThreeDComponent> {
    // Made without a parent, because init moves it into its panel.
    auto *viewer = new TMPRViewer(nullptr);
    // init can throw after the viewer was put into its panel, so the viewer is deleted before the
    // exception goes on; otherwise a half-built one would stay there.
    try {
      viewer->init(instance, domain, panel);
    } catch (...) {
      delete viewer;
      throw;
    }
    return std::make_unique<MPRViewerComponent>(viewer);
  };
}
