/*
 * Turns a domain's image list into a VTK volume and shows its maximum intensity projection above a
 * row of four buttons. init copies the pixels once and builds the volume with its transfer
 * functions and mapper; vtkRendererReady then marks the scene as built and lets the camera reset
 * work. Button clicks are dispatched on the button's text, and the Undock and Dock texts also
 * carry the docking state, together with hostParent. The VTK objects kept in members hold a
 * reference of their own, which clear or the destructor gives back while the render window still
 * exists.
 */
#include "plugins/volumetrix/ui/TMIPViewer.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/ui/FillParent.h"
#include "plugins/volumetrix/ui/TViewerDock.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <cstdint>
#include <cstdlib>

namespace {

TMIPViewer *gViewer = nullptr;
int gMade = 0;

const char *const kSectionTexts[4] = {"Reset", "Interpolation", "Undock", "Help"};
const int kSectionImages[4] = {61, 65, 70, 32};
const int kDockImage = 22;

} // namespace

TMIPViewer *TMIPViewer::getInstance() {
  if (!gViewer)
    gViewer = new TMIPViewer(nullptr);
  return gViewer;
}

void TMIPViewer::deleteInstance() {
  delete gViewer;
  gViewer = nullptr;
}

TMIPViewer *TMIPViewer::peekInstance() { return gViewer; }

int TMIPViewer::InstancesMade() { return gMade; }

TMIPViewer::TMIPViewer(QWidget *parent) : QFrame(nullptr) {
  ++gMade;
  setObjectName("MIPViewer");
  resize(627, 531);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  renderWindow = new TvtkBorlandRenderWindow(this);
  layout->addWidget(renderWindow);

  fHeaderControl = new QWidget(this);
  fHeaderControl->setFixedHeight(22);
  // Its own background: the viewing window behind it is black.
  fHeaderControl->setAutoFillBackground(true);
  fHeaderControl->setBackgroundRole(QPalette::Button);
  auto *bar = new QHBoxLayout(fHeaderControl);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);
  for (int i = 0; i < 4; ++i) {
    auto *b = new QToolButton(fHeaderControl);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The header never widens the viewing window: its sections share the width there is.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setMinimumWidth(1);
    b->setAutoRaise(true);
    sections[static_cast<size_t>(i)] = b;
    bar->addWidget(b);
    // The lambda carries only the index; which command runs depends on the text the button shows
    // when it is clicked.
    connect(b, &QToolButton::clicked, this, [this, i] { fHeaderControlSectionClick(i); });
    SetSection(i, kSectionTexts[i], kSectionImages[i]);
  }
  layout->addWidget(fHeaderControl);

  fNNIntrplAction = new QAction("Nearest neighbor interpolation", this);
  fNNIntrplAction->setCheckable(true);
  connect(fNNIntrplAction, &QAction::triggered, this, &TMIPViewer::fNNIntrplActionExecute);
  fLinIntrplAction = new QAction("Linear interpolation", this);
  fLinIntrplAction->setCheckable(true);
  fLinIntrplAction->setChecked(true);
  connect(fLinIntrplAction, &QAction::triggered, this, &TMIPViewer::fLinIntrplActionExecute);
  fRstCamAction = new QAction("Reset camera", this);
  connect(fRstCamAction, &QAction::triggered, this, &TMIPViewer::fRstCamActionExecute);
  fFileSaveAsAction = new QAction("Save &As...", this);
  fHelpAction = new QAction("Help", this);
  fHelpAction->setShortcut(QKeySequence(Qt::Key_F1));
  // F1 acts only while the focus is in the viewer or a child of it, and only because addActions
  // registers the action with this widget.
  fHelpAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(fHelpAction, &QAction::triggered, this, &TMIPViewer::fHelpActionExecute);
  addActions({fNNIntrplAction, fLinIntrplAction, fRstCamAction, fFileSaveAsAction, fHelpAction});
  fPopupMenu = new QMenu(this);
  fPopupMenu->addAction(fNNIntrplAction);
  fPopupMenu->addAction(fLinIntrplAction);

  // This is the class's own setParent, which also fills the parent, so the base was constructed
  // without one.
  if (parent)
    setParent(parent);
}

// The order matters: the volume goes first, then the remaining props free their graphics resources
// in the live render window, and only after that is the window deleted.
TMIPViewer::~TMIPViewer() {
  clear();
  if (volumeProperty)
    volumeProperty->Delete();
  volumeProperty = nullptr;
  if (vtkRendererReady) {
    QWidget::setParent(nullptr);
    vtkPropCollection *props = vtkRendererReady->GetViewProps();
    props->InitTraversal();
    while (vtkProp *p = props->GetNextProp())
      p->ReleaseGraphicsResources(renderWindow->GetRenderWindow());
  }
  if (imageData)
    imageData->Delete();
  imageData = nullptr;
  delete renderWindow;
  renderWindow = nullptr;
  // A Qt parent can delete the viewer without deleteInstance; clearing the pointer here keeps
  // getInstance from handing out a dead object.
  if (gViewer == this)
    gViewer = nullptr;
}

void TMIPViewer::SetSection(int section, const QString &text, int image) {
  QToolButton *b = sections[static_cast<size_t>(section)];
  b->setText(text);
  sectionImages[static_cast<size_t>(section)] = image;
  TIconManager::SetGlyph(b, image);
}

QString TMIPViewer::SectionText(int section) const { return sections[static_cast<size_t>(section)]->text(); }

void TMIPViewer::setParent(QWidget *parent) {
  updateRenderWindowHandles();
  FillParent(this, parent);
}

void TMIPViewer::init(WinDomainInterface *d) {
  // A built scene is kept, even when another domain is passed in.
  if (vtkRendererReady) {
    updateRenderWindowHandles();
    return;
  }
  // Without images nothing is built or marked, so a later call can try again.
  ImageList *images = d ? d->getActiveImageArray() : nullptr;
  if (!images || images->Count() == 0)
    return;
  vtkRenderer *renderer = renderWindow->GetRenderer();
  renderer->SetBackground(0, 0, 0);
  domain = d;
  // The first image sets the grid and spacing of the whole volume; without parameters the spacing
  // stays as it was.
  const nImage *first = images->First();
  columns = first->width;
  rows = first->height;
  slices = images->Count();
  if (const ImagePar *p = first->parameters.get()) {
    spacing[0] = p->pixelSpacingRow;
    spacing[1] = p->pixelSpacingColumn;
    spacing[2] = p->sliceSpacing;
  }

  imageData = vtkImageData::New();
  imageData->SetDimensions(columns, rows, slices);
  imageData->SetSpacing(spacing[0], spacing[1], spacing[2]);
  imageData->SetOrigin(0, 0, 0);
  imageData->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  auto *out = static_cast<uint16_t *>(imageData->GetScalarPointer());
  const size_t plane = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  for (int k = 0; k < slices; ++k) {
    const nImage *im = images->getItem(k);
    for (int j = 0; j < rows; ++j) {
      uint16_t *dst = out + k * plane + static_cast<size_t>(j) * columns;
      // An absent image or one of another size becomes a black slice, so the slices after it keep
      // their positions.
      if (!im || !im->pixels || im->width != columns || im->height != rows) {
        std::fill(dst, dst + columns, 0);
        continue;
      }
      // With 256 rows, volume row 0 is image row 255. The camera has +y up, so the image's first
      // row ends up at the top of the view.
      const int16_t *src = im->pixels.get() + static_cast<size_t>(rows - 1 - j) * columns;
      // Widening to int before abs matters for -32768: its absolute value 32768 does not fit
      // int16_t but does fit uint16_t.
      for (int i = 0; i < columns; ++i)
        dst[i] = static_cast<uint16_t>(std::abs(static_cast<int>(src[i])));
    }
  }
  imageData->Modified();
  const double max = imageData->GetScalarRange()[1];

  // Both curves scale with the largest value. With max 1200 the opacity is 0.2 at 400 and 0.5 from
  // 600 up, as the function holds its last value; the grey ramp below passes 1.0 at that same 600.
  vtkPiecewiseFunction *opacity = vtkPiecewiseFunction::New();
  opacity->AddPoint(0, 0);
  opacity->AddPoint(max / 3, 0.2);
  opacity->AddPoint(max / 2, 0.5);
  volumeProperty = vtkVolumeProperty::New();
  volumeProperty->SetInterpolationTypeToLinear();
  volumeProperty->SetScalarOpacity(opacity);
  // The grey ramp as three equal channels: the ray caster renders a
  // one-channel grey function far too bright.
  vtkColorTransferFunction *grey = vtkColorTransferFunction::New();
  grey->AddRGBPoint(0, 0, 0, 0);
  grey->AddRGBPoint(max, 2.0, 2.0, 2.0);
  volumeProperty->SetColor(grey);

  vtkGPUVolumeRayCastMapper *mapper = vtkGPUVolumeRayCastMapper::New();
  mapper->SetBlendModeToMaximumIntensity();
  mapper->SetInputData(imageData);
  mipVolume = vtkVolume::New();
  mipVolume->SetMapper(mapper);
  mipVolume->SetProperty(volumeProperty);
  renderer->AddVolume(mipVolume);
  // Has to come before the camera reset below, which returns early until this is set.
  vtkRendererReady = renderer;

  // The property and the volume hold references of their own by now, so the local ones can go.
  opacity->Delete();
  grey->Delete();
  mapper->Delete();
  fRstCamActionExecute();
}

// Takes only the volume out; image data and property stay until the destructor. The graphics
// resources are freed before the last reference goes.
void TMIPViewer::clear() {
  if (mipVolume && vtkRendererReady) {
    vtkRendererReady->RemoveVolume(mipVolume);
    mipVolume->ReleaseGraphicsResources(renderWindow->GetRenderWindow());
  }
  if (mipVolume)
    mipVolume->Delete();
  mipVolume = nullptr;
}

// Looks at the volume's centre along z with +y up. For 100 slices of 2 mm the last slice lies at
// 198 and the centre at 99, so the camera starts at 198 * 5 + 99 = 1089. ResetCamera keeps that
// direction and picks the distance that fits the volume.
void TMIPViewer::fRstCamActionExecute() {
  if (!vtkRendererReady || !imageData)
    return;
  double o[3], s[3];
  int e[6];
  imageData->GetOrigin(o);
  imageData->GetSpacing(s);
  imageData->GetExtent(e);
  double f[3];
  for (int a = 0; a < 3; ++a)
    f[a] = s[a] * (e[2 * a + 1] - e[2 * a]) * 0.5 + o[a];
  vtkCamera *camera = vtkRendererReady->GetActiveCamera();
  camera->SetFocalPoint(f);
  camera->SetViewUp(0, 1, 0);
  camera->SetPosition(f[0], f[1], (s[2] * e[5] + o[2]) * 5.0 + f[2]);
  camera->OrthogonalizeViewUp();
  vtkRendererReady->ResetCameraClippingRange();
  vtkRendererReady->ResetCamera();
  renderWindow->Invalidate();
}

void TMIPViewer::fHeaderControlSectionClick(int section) {
  if (section < 0 || section > 3)
    return;
  // The match is case-sensitive, so Undock does not match Dock. Changing or translating a section
  // text changes which branch runs.
  const QString text = SectionText(section);
  if (text.contains("Reset")) {
    fRstCamActionExecute();
  } else if (text.contains("Interpolation")) {
    QToolButton *b = sections[static_cast<size_t>(section)];
    fPopupMenu->popup(fHeaderControl->mapToGlobal(QPoint(b->x(), 0)));
  } else if (text.contains("Undock")) {
    // The old parent is hidden and remembered in hostParent while the viewer moves into a new
    // floating dock. hostParent is then no TViewerDock, so FrameEndDock relabels the button Dock.
    QWidget *former = parentWidget();
    if (former)
      former->hide();
    auto *dock = new TViewerDock(former);
    dock->setWindowTitle("MIP Viewer");
    hostParent = former;
    FillParent(this, dock);
    show();
    if (former) {
      dock->move(former->mapToGlobal(QPoint(0, 0)) + QPoint(10, 10));
      dock->resize(former->size());
    }
    dock->show();
    if (vtkRendererReady)
      vtkRendererReady->SetBackground(0, 0, 0);
    FrameEndDock();
  } else if (text.contains("Dock")) {
    // The way back swaps the roles: the viewer returns to hostParent, which then names the emptied
    // dock.
    QWidget *dock = parentWidget();
    QWidget *first = hostParent;
    FillParent(this, first);
    hostParent = dock;
    if (first)
      first->show();
    show();
    FrameEndDock();
  } else if (text.contains("Help")) {
    fHelpActionExecute();
  }
}

void TMIPViewer::FrameEndDock() {
  updateRenderWindowHandles();
  // hostParent names the window the viewer has just left. If that is a dock it is deleted, and the
  // viewer must be out of it by then, since a Qt parent deletes its children.
  if (auto *dock = qobject_cast<TViewerDock *>(hostParent)) {
    hostParent = nullptr;
    delete dock;
    SetSection(2, "Undock", kSectionImages[2]);
  } else {
    SetSection(2, "Dock", kDockImage);
  }
  renderWindow->Invalidate();
}

void TMIPViewer::FrameStartDock() { hostParent = parentWidget(); }

void TMIPViewer::fNNIntrplActionExecute() { SetInterpolation(0); }

void TMIPViewer::fLinIntrplActionExecute() { SetInterpolation(1); }

// The two actions are in no exclusive group, so both checks are set here. setChecked does not emit
// triggered, so the handlers are not called again.
void TMIPViewer::SetInterpolation(int type) {
  if (volumeProperty)
    volumeProperty->SetInterpolationType(type);
  fNNIntrplAction->setChecked(type == 0);
  fLinIntrplAction->setChecked(type == 1);
  renderWindow->Invalidate();
}

void TMIPViewer::fHelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 33); }
