/*
 * Shows fibre tracts, image planes, an optional volume rendering, overlays and selection regions
 * in one VTK window. The diffusion and BOLD domains send aspect numbers to obsUpdate, which reads
 * the new values back from the domain and passes them to the renderers; menu handlers and mouse
 * observers act on the same renderers. The renderers share one volume handler that holds the
 * image, and the region in use is reached through the VoiContainer singleton. The maker at the end
 * shows the call order: parent and domains, Init, settings, images, planes, Show, fibres. Many
 * methods return early until Init has run or while image or domain is absent.
 */
#include "plugins/volumetrix/ui/TFiberTractsViewer.h"

#include "io/TExportUtils.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileReplace.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "plugins/volumetrix/fibres/FiberRenderer.h"
#include "plugins/volumetrix/fibres/VoiContainer.h"
#include "plugins/volumetrix/fibres/VoiStream.h"
#include "plugins/volumetrix/ui/BoxVoi.h"
#include "plugins/volumetrix/ui/FiberActors.h"
#include "plugins/volumetrix/ui/FillParent.h"
#include "plugins/volumetrix/ui/OrientationBoxRenderer.h"
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/PlaneRoi.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/VolumeOutline.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "plugins/volumetrix/ui/VtkImageIO.h"
#include "stagechain/TBOLDDomainInterface.h"
#include "stagechain/TDiffusionDomainInterface.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/RunFeedback.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// The one viewer made by GetInstance, null while none exists. The destructor clears it too, so a
// viewer deleted by its Qt parent does not leave a stale pointer behind for PeekInstance or
// DeleteInstance.
TFiberTractsViewer *gViewer = nullptr;

void ShowError(const std::string &text) { showGeneralMessage(itError, dtOK, "Error", text); }
void ShowInformation(const std::string &text) {
  showGeneralMessage(itInformation, dtOK, "Information", text);
}

bool Has(unsigned long long aspects, int aspect) { return Domain::containsAspect(aspects, aspect); }

// "Text (*.a)|*.a|..." as Qt's filter list.
QString QtFilter(const std::string &filter) {
  // The parts alternate between label and pattern, and only the labels are kept, since Qt reads
  // the patterns from the parentheses in the label. "A (*.a)|*.a|B (*.b)|*.b" becomes "A (*.a);;B
  // (*.b)". A last label without a pattern is dropped.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i];
  return out.join(";;");
}

TFiberTractsViewer::FileAnswer DefaultFileChooser(QWidget *parent,
                                                  const TFiberTractsViewer::FileQuestion &q) {
  const QString filter = QtFilter(q.filter);
  const QStringList names = filter.split(";;");
  // Filter indexes count from 1, so index 2 preselects names[1]. An index out of range leaves the
  // string empty and the choice to Qt.
  QString selected =
      q.filterIndex >= 1 && q.filterIndex <= names.size() ? names[q.filterIndex - 1] : QString();
  const QString folder = QString::fromStdString(q.folder);
  const QString name = q.save ? QFileDialog::getSaveFileName(parent, QString(), folder, filter, &selected)
                              : QFileDialog::getOpenFileName(parent, QString(), folder, filter, &selected);
  // Qt writes the chosen filter back into selected, which is turned into a 1-based index again. If
  // it is not found, indexOf gives -1 and max lifts the resulting 0 to 1. A cancelled dialog gives
  // an empty name, which the callers take as "do nothing".
  return {name.toStdString(), std::max(1, int(names.indexOf(selected)) + 1)};
}

bool DefaultColorChooser(QWidget *parent, unsigned char rgb[3]) {
  const QColor c = QColorDialog::getColor(Qt::red, parent);
  // A cancelled dialog returns an invalid colour; rgb is then left untouched and the caller
  // changes nothing.
  if (!c.isValid())
    return false;
  rgb[0] = static_cast<unsigned char>(c.red());
  rgb[1] = static_cast<unsigned char>(c.green());
  rgb[2] = static_cast<unsigned char>(c.blue());
  return true;
}

// Decides whether a typed name still needs an ending. "scan" has none, "scan.voi" has one, and so
// has "scan.b"; a name that is just ".voi" counts as having none, because a leading dot does not
// start an extension.
bool HasExtension(const std::string &name) { return std::filesystem::path(name).has_extension(); }

} // namespace

// ---- Interactor observers

class TFiberTractsViewer::MouseDownCallback : public vtkCommand {
public:
  static MouseDownCallback *New() { return new MouseDownCallback; }
  void Execute(vtkObject *caller, unsigned long, void *) override {
    if (auto *i = vtkRenderWindowInteractor::SafeDownCast(caller))
      viewer->SetMouseDown(i->GetEventPosition()[0], i->GetEventPosition()[1]);
  }
  // Plain back pointer, set in Init right after creation. The interactor keeps the observer alive
  // by itself, so the viewer's destructor must remove it before this pointer goes stale.
  TFiberTractsViewer *viewer = nullptr;
};

// Reports where the right button was released. The viewer compares this with the press position to
// tell a click, which opens the menu, from a drag, which belongs to the camera style.
class TFiberTractsViewer::MouseUpCallback : public vtkCommand {
public:
  static MouseUpCallback *New() { return new MouseUpCallback; }
  void Execute(vtkObject *caller, unsigned long, void *) override {
    if (auto *i = vtkRenderWindowInteractor::SafeDownCast(caller))
      viewer->SetMouseUp(i->GetEventPosition()[0], i->GetEventPosition()[1]);
  }
  TFiberTractsViewer *viewer = nullptr;
};

// Calls EndInteract whenever the interactor reports a render event, which closes the interactive
// phase that the update methods open with BeginInteract.
class TFiberTractsViewer::RenderCallback : public vtkCommand {
public:
  static RenderCallback *New() { return new RenderCallback; }
  void Execute(vtkObject *, unsigned long, void *) override { viewer->EndInteract(); }
  TFiberTractsViewer *viewer = nullptr;
};

// ---- Seams

std::function<TFiberTractsViewer::FileAnswer(QWidget *, const TFiberTractsViewer::FileQuestion &)> &
TFiberTractsViewer::FileChooser() {
  // Created on first use and returned by reference, so assigning to the result replaces the dialog
  // for every later question. The same holds for the two functions below.
  static std::function<FileAnswer(QWidget *, const FileQuestion &)> chooser = DefaultFileChooser;
  return chooser;
}

std::function<bool(QWidget *, unsigned char[3])> &TFiberTractsViewer::ColorChooser() {
  static std::function<bool(QWidget *, unsigned char[3])> chooser = DefaultColorChooser;
  return chooser;
}

std::function<void(QMenu *, const QPoint &)> &TFiberTractsViewer::PopupOpener() {
  static std::function<void(QMenu *, const QPoint &)> opener = [](QMenu *menu, const QPoint &at) {
    // popup returns at once instead of waiting for a choice as exec would, so the mouse release
    // handler that opens the menu can finish first.
    menu->popup(at);
  };
  return opener;
}

// ---- Life cycle

TFiberTractsViewer *TFiberTractsViewer::GetInstance() {
  // Created without a parent; SetFrameParent puts it into its panel afterwards, and Show throws if
  // that has not happened.
  if (!gViewer)
    gViewer = new TFiberTractsViewer(nullptr);
  return gViewer;
}

TFiberTractsViewer *TFiberTractsViewer::PeekInstance() { return gViewer; }

void TFiberTractsViewer::DeleteInstance() {
  // Deleting null does nothing, so this may be called when no viewer was ever made or when it is
  // already gone.
  delete gViewer;
  gViewer = nullptr;
}

TFiberTractsViewer::TFiberTractsViewer(QWidget *parent) : QWidget(parent) {
  BuildControls();
  renderWindow = new TvtkBorlandRenderWindow(f3DPanel);
  f3DPanel->layout()->addWidget(renderWindow);
  renderWindow->setAcceptDrops(true);
  // The filter is set on the wrapper and, if it already exists, on the inner VTK widget, because
  // Qt delivers drags and double clicks to the widget under the mouse.
  renderWindow->installEventFilter(this);
  if (renderWindow->GetRenderWindow() && renderWindow->VtkWidget()) {
    renderWindow->VtkWidget()->installEventFilter(this);
    renderWindow->VtkWidget()->setAcceptDrops(true);
  }
}

// Takes things down in dependency order: first whatever can still call into this object (domains
// and interactor observers), then the region container, then the renderers, then the volume
// handler and finally the window they draw in.
TFiberTractsViewer::~TFiberTractsViewer() {
  busyCursor.reset();
  if (diffusionDomain)
    diffusionDomain->detach(this);
  if (boldDomain)
    boldDomain->detach(this);
  if (renderWindow && renderWindow->HasRenderWindow()) {
    vtkRenderWindowInteractor *interactor = renderWindow->GetInteractor();
    // The observers hold a plain pointer to this viewer, so they are removed while the interactor
    // is still there. A tag of 0 stands for an observer that was not added.
    for (unsigned long tag : {mouseDownTag, mouseUpTag, renderTag})
      if (tag && interactor)
        interactor->RemoveObserver(tag);
  }
  // The region tools were built with pointers to the render window, the volume handler and, for a
  // plane region, the plane renderer, so they go before all of these.
  VoiContainer::deleteInstance();
  if (savedCamera)
    savedCamera->Delete();
  // Built on top of fiberRenderer in Init, hence released before it.
  fiberActors.reset();
  delete fiberRenderer;
  delete orientationBox;
  delete volumeRenderer;
  delete planeRenderer;
  // Each of the four renderers above was constructed with this handler, so it has to outlive them.
  delete volumeHandler;
  DTILookupTable::clearInstance();
  delete renderWindow;
  if (gViewer == this)
    gViewer = nullptr;
}

void TFiberTractsViewer::BuildControls() {
  setObjectName("TFiberTractsViewer");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  fButtonPanel = new QWidget(this);
  fButtonPanel->setObjectName("fButtonPanel");
  fButtonPanel->setFixedHeight(25);
  fButtonPanel->setAutoFillBackground(true);
  QPalette black = fButtonPanel->palette();
  black.setColor(QPalette::Window, Qt::black);
  fButtonPanel->setPalette(black);
  auto *bar = new QHBoxLayout(fButtonPanel);
  bar->setContentsMargins(1, 1, 1, 2);
  fMenuButton = new QToolButton(fButtonPanel);
  fMenuButton->setObjectName("fMenuButton");
  fMenuButton->setText("Menu");
  fMenuButton->setFixedSize(49, 22);
  // Flat on the black bar, so that the white caption reads.
  fMenuButton->setAutoRaise(true);
  fMenuButton->setStyleSheet(
      "QToolButton { color: white; font-family: Calibri; font-size: 11px; border: 1px solid "
      "#505050; background: #202020; } QToolButton::menu-indicator { image: none; }");
  fMenuButton->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(fMenuButton);
  bar->addStretch(1);
  fDrawROIButton = new QPushButton("Draw ROI", fButtonPanel);
  fDrawROIButton->setObjectName("fDrawROIButton");
  fDrawROIButton->setFixedSize(57, 22);
  fDrawROIButton->hide();
  bar->addWidget(fDrawROIButton);
  connect(fDrawROIButton, &QPushButton::clicked, this, [this] { DrawRoiButtonClick(); });
  layout->addWidget(fButtonPanel);

  f3DPanel = new QWidget(this);
  f3DPanel->setObjectName("f3DPanel");
  f3DPanel->setAutoFillBackground(true);
  f3DPanel->setPalette(black);
  auto *panelLayout = new QVBoxLayout(f3DPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(f3DPanel, 1);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  MaxWindowItem = PopupMenu->addAction("Toggle window size", this, [this] { MaxWindowItemClick(); });
  PopupMenu->addSeparator();
  SaveSnapshotItem = PopupMenu->addMenu("Save snapshot to...");
  SaveSnapshotToFileItem =
      SaveSnapshotItem->addAction("File", this, [this] { SaveSnapshotToFileItemClick(); });
  SaveSnapshotToDBItem =
      SaveSnapshotItem->addAction("Database", this, [this] { SaveSnapshotToDBItemClick(true); });
  SaveVoisItem = PopupMenu->addAction("Save VOIs as...", this, [this] { SaveVoisItemClick(); });
  PopupMenu->addSeparator();
  InteractionModeItem = PopupMenu->addMenu("Interaction mode");
  // An action group is exclusive by default, so checking one mode unchecks the others. The same is
  // used for the interpolation pair below, where code reads just the "On" item to know the state.
  auto *modes = new QActionGroup(this);
  JoystickModeItem = InteractionModeItem->addAction("Joystick");
  TrackballModeItem = InteractionModeItem->addAction("Trackball");
  FlightModeItem = InteractionModeItem->addAction("Flight");
  for (QAction *a : {JoystickModeItem, TrackballModeItem, FlightModeItem}) {
    a->setCheckable(true);
    modes->addAction(a);
    // triggered fires on a user's click but not on setChecked. The initial setChecked calls in
    // this method therefore do not reach the handlers, which matters because the renderers do not
    // exist before Init.
    connect(a, &QAction::triggered, this, [this, a] { InteractionModeItemClick(a); });
  }
  TrackballModeItem->setChecked(true);
  PlaneInterpolationItem = PopupMenu->addMenu("Plane interpolation");
  auto *interpolation = new QActionGroup(this);
  PlaneInterpolationOnItem = PlaneInterpolationItem->addAction("On");
  PlaneInterpolationOffItem = PlaneInterpolationItem->addAction("Off");
  for (QAction *a : {PlaneInterpolationOnItem, PlaneInterpolationOffItem}) {
    a->setCheckable(true);
    interpolation->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { PlaneInterpolationItemClick(a); });
  }
  PlaneInterpolationOnItem->setChecked(true);
  WinLevelItem = PopupMenu->addMenu("Intensity / Contrast");
  WinLevelItem->addAction("Edit Win/Level");
  WinLevelItem->addAction("Reset Win/Level");
  WinLevelItem->menuAction()->setVisible(false);
  ApplyDTIColorsItem = PopupMenu->addAction("Overlay cDTI map", this, [this] { ApplyDTIColorsItemClick(); });
  ApplyDTIColorsItem->setCheckable(true);
  PopupMenu->addSeparator();
  FiberDirectionColorItem =
      PopupMenu->addAction("Color fibers by direction", this, [this] { FiberDirectionColorItemClick(); });
  FiberDirectionColorItem->setCheckable(true);
  SetFiberColorItem = PopupMenu->addAction("Set fiber color...", this, [this] { SetFiberColorItemClick(); });
  PopupMenu->addSeparator();
  HideVoiAction = PopupMenu->addAction("Hide VOI Box", this, [this] { HideVoiActionExecute(); });
  HideVoiAction->setCheckable(true);
  HideOrientationBoxItem =
      PopupMenu->addAction("Hide Orientation Box", this, [this] { HideOrientationBoxItemClick(); });
  HideOrientationBoxItem->setCheckable(true);
  // Enabled states and captions depend on the loaded domains and on the region mode, so they are
  // worked out each time the menu opens instead of being kept up to date in between.
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
    PopupMenuPopup();
    HideVoiActionUpdate();
  });
  fMenuButton->setMenu(PopupMenu);
}

void TFiberTractsViewer::SetFrameParent(QWidget *parent) {
  // Once Init has run, the parent and the double-click target stay as they are, so this must be
  // called before Init.
  if (initialised)
    return;
  FillParent(this, parent);
  if (parent) {
    // Double-clicking the 3D view does what double-clicking the panel does.
    QPointer<QWidget> panel(parent);
    // The lambda can outlive the panel, so it holds a guarded pointer and does nothing once the
    // panel is gone.
    doubleClick = [panel] {
      if (!panel)
        return;
      QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
      // The event goes to the panel, which this viewer does not filter, so eventFilter does not
      // catch its own synthetic double click again.
      QApplication::sendEvent(panel, &e);
    };
  }
}

// Attaching comes before Init in the maker. Notifications that arrive in between are dropped by
// obsUpdate, and the maker then pulls the full state itself.
void TFiberTractsViewer::SetDiffusionDomainInterface(TDiffusionDomainInterface *d) {
  diffusionDomain = d;
  if (d)
    d->attach(this);
}

void TFiberTractsViewer::SetBOLDDomainInterface(TBOLDDomainInterface *d) {
  // Setting the same domain again changes nothing, so the viewer is not attached twice. Passing
  // null just lets go of the old one, which is what happens when the BOLD page closes.
  if (boldDomain == d)
    return;
  if (boldDomain)
    boldDomain->detach(this);
  boldDomain = d;
  if (d)
    d->attach(this);
}

void TFiberTractsViewer::Init(ThreeDPluginInstance *instance) {
  // The helpers are built once and kept for the life of the viewer; CleanUp empties them but does
  // not delete them. A second call when the view is reopened is therefore a no-op, and the plug-in
  // instance of the first call stays.
  if (initialised)
    return;
  inputDomain = nullptr;
  pluginInstance = instance;
  // Comes first, because the plane, fibre, volume and orientation box renderers all take the
  // handler in their constructors.
  volumeHandler = new ImageVolumeHandler(renderWindow);
  volumeHandler->setPluginInstance(instance);
  planeRenderer = new PlaneRenderer(renderWindow, volumeHandler);
  fiberRenderer = new FiberRenderer(renderWindow, volumeHandler);
  fiberActors = std::make_unique<FiberActors>(fiberRenderer, renderWindow);
  volumeRenderer = new VolumeRenderer(renderWindow, volumeHandler);
  orientationBox = new OrientationBoxRenderer(renderWindow, volumeHandler);
  vtkRenderWindowInteractor *interactor = renderWindow->GetInteractor();
  // Passive: the camera style grabs the mouse while the right button drags,
  // and the release must still be seen.
  auto down = vtkSmartPointer<MouseDownCallback>::New();
  down->viewer = this;
  down->PassiveObserverOn();
  mouseDownTag = interactor->AddObserver(vtkCommand::RightButtonPressEvent, down);
  auto up = vtkSmartPointer<MouseUpCallback>::New();
  up->viewer = this;
  up->PassiveObserverOn();
  mouseUpTag = interactor->AddObserver(vtkCommand::RightButtonReleaseEvent, up);
  auto render = vtkSmartPointer<RenderCallback>::New();
  render->viewer = this;
  renderTag = interactor->AddObserver(vtkCommand::RenderEvent, render);
  // The VTK widget may not have existed in the constructor, so the filter is installed here as
  // well. Qt moves a filter that is already installed instead of adding it twice, so events are
  // not handled double.
  if (renderWindow->VtkWidget()) {
    renderWindow->VtkWidget()->installEventFilter(this);
    renderWindow->VtkWidget()->setAcceptDrops(true);
  }
  TIconManager::GetInstance();
  // Set last: it opens obsUpdate, EndInteract and the render methods, which use the helpers
  // created above without checking them for null.
  initialised = true;
}

void TFiberTractsViewer::InitSettings() {
  if (!initialised)
    return;
  (ThreeDAttrib::DTIViewerTextureInterpolation ? PlaneInterpolationOnItem : PlaneInterpolationOffItem)
      ->setChecked(true);
  // setChecked above does not emit triggered, so the renderer has to be told directly. The fibre
  // colour and orientation box items need no such call here, as RenderFibers and RenderPlanes read
  // them later.
  planeRenderer->setInterpolation(ThreeDAttrib::DTIViewerTextureInterpolation);
  VLMHostInterface *host = pluginInstance ? pluginInstance->getHost() : nullptr;
  // The item is shown only when the host has the plug-in that stores snapshots; without it there
  // is nowhere to send them.
  SaveSnapshotToDBItem->setVisible(host && host->getPlugin(std::string("Studybase")));
  FiberDirectionColorItem->setChecked(ThreeDAttrib::DTIViewerFiberColorDir);
  HideOrientationBoxItem->setChecked(!ThreeDAttrib::DTIViewerOrientationBox);
}

// Counterpart of InitSettings. The orientation box setting is stored as "shown" while the menu
// item says "hide", hence the negation in both methods.
void TFiberTractsViewer::StoreSettings() {
  ThreeDAttrib::DTIViewerTextureInterpolation = PlaneInterpolationOnItem->isChecked();
  ThreeDAttrib::DTIViewerFiberColorDir = FiberDirectionColorItem->isChecked();
  ThreeDAttrib::DTIViewerOrientationBox = !HideOrientationBoxItem->isChecked();
}

void TFiberTractsViewer::Show() {
  if (!parentWidget())
    throw std::runtime_error("TDiffusionFrame::Show(): Missing parent.");
  show();
  // Shows the view along x first. It needs the image for its centre, so without loaded image data
  // the camera stays as it is.
  SetPlaneProjection(0);
}

// Empties the view but keeps the window and the renderers, so initialised stays true and the
// viewer can be filled again after new domains have been set. Both domain pointers are null
// afterwards, so methods that read them directly must not run until then.
void TFiberTractsViewer::CleanUp() {
  StoreSettings();
  if (initialised) {
    fiberRenderer->ClearFibers();
    fiberRenderer->ClearMarkedFibers();
    orientationBox->clear();
    planeRenderer->Clear();
    volumeRenderer->Clear();
    volumeHandler->clear();
  }
  voiMode = false;
  roiMode = false;
  fDrawROIButton->hide();
  VoiContainer::deleteInstance();
  if (savedCamera) {
    savedCamera->Delete();
    savedCamera = nullptr;
  }
  if (diffusionDomain) {
    // The flags are reset while the pointer is still held; after the two lines below the viewer
    // can no longer reach the domain.
    diffusionDomain->SetHasFibers(false);
    diffusionDomain->SetHasOverlay(false);
    diffusionDomain->detach(this);
    diffusionDomain = nullptr;
  }
  if (boldDomain) {
    boldDomain->detach(this);
    boldDomain = nullptr;
  }
}

// ---- Display

void TFiberTractsViewer::Invalidate() { renderWindow->Invalidate(); }

void TFiberTractsViewer::SetScreenCursor(bool busy) {
  // At most one busy scope exists and the calls are not counted: a second "true" does nothing and
  // the first "false" ends it. A method that calls another one using the cursor must expect it to
  // be back to normal afterwards.
  if (busy && !busyCursor)
    busyCursor = std::make_unique<BusyCursorScope>();
  else if (!busy)
    busyCursor.reset();
}

void TFiberTractsViewer::DisplayAllFibers() {
  fiberRenderer->DisplayFibers();
  fiberRenderer->DisplayMarkedFibers();
}

void TFiberTractsViewer::RenderOutline() {
  if (volumeHandler && volumeHandler->getImageData())
    ::RenderOutline(*volumeHandler);
}

// Loads the domain's reference data set and its overlays into the volume handler. It draws no
// planes, so RenderPlanes has to follow.
void TFiberTractsViewer::SetInputImages() {
  if (!initialised || !diffusionDomain)
    return;
  // Remembered separately because the domain may switch its reference later; ChangeInputDomain
  // then needs the data set that was shown before.
  inputDomain = diffusionDomain->GetRefDomain();
  SetScreenCursor(true);
  volumeHandler->init(inputDomain);
  const int overlays = volumeHandler->initOverlays();
  SetScreenCursor(false);
  if (overlays > 0)
    diffusionDomain->SetHasOverlay(true);
  RenderOutline();
}

// Rebuilds the planes from the loaded image and then applies the domain's state: slice indexes,
// visibility and opacity. The window and level go the other way, from the new planes to the
// domain, because they come from the image.
void TFiberTractsViewer::RenderPlanes() {
  if (!initialised || !volumeHandler->getImageData() || !diffusionDomain)
    return;
  planeRenderer->Clear();
  planeRenderer->renderPlanes();
  for (int axis = 0; axis < 3; ++axis) {
    planeRenderer->setSliceIndex(axis, diffusionDomain->GetSliceIndex(axis));
    volumeRenderer->BeginInteract();
    Invalidate();
  }
  for (int axis = 0; axis < 3; ++axis)
    planeRenderer->setPlaneVisibility(axis, diffusionDomain->GetPlaneVisibility(axis));
  orientationBox->renderBox();
  UpdatePlaneOpacity();
  double window = 0, level = 0;
  planeRenderer->getWindowLevel(window, level);
  diffusionDomain->SetWindowLevel(window, level);
  // Applies the present state of the menu item to the outline and box just made. Without it, a
  // hidden box would come back each time the planes are rebuilt.
  HideOrientationBoxItemClick();
}

void TFiberTractsViewer::UpdateSlicePosition(int axis) {
  planeRenderer->setSliceIndex(axis, diffusionDomain->GetSliceIndex(axis));
  volumeRenderer->BeginInteract();
}

void TFiberTractsViewer::SetPlaneVisibility(int axis, bool visible) {
  planeRenderer->setPlaneVisibility(axis, visible);
  if (visible)
    DisplayAllFibers();
  volumeRenderer->BeginInteract();
  Invalidate();
}

void TFiberTractsViewer::UpdatePlaneOpacity() {
  // The domain has one plane opacity value with two possible targets. It drives the cDTI planes
  // when the domain asks for that and the overlay is checked; in all other cases it drives the
  // image planes.
  if (diffusionDomain->GetDTIOpacityControl() && ApplyDTIColorsItem->isChecked())
    planeRenderer->setExtDomainOpacity(diffusionDomain->GetPlaneOpacity());
  else
    planeRenderer->setOpacity(diffusionDomain->GetPlaneOpacity());
  volumeRenderer->BeginInteract();
  Invalidate();
}

void TFiberTractsViewer::RenderVolume() {
  if (!initialised || !volumeHandler->getImageData() || !diffusionDomain)
    return;
  if (!VolumeRenderer::hasSupport()) {
    ShowError(
        "Your graphics card does not support this feature. Please contact the maker of your graphics card "
        "for support.");
    return;
  }
  if (diffusionDomain->GetVolumeView()) {
    SetScreenCursor(true);
    volumeRenderer->renderVolume();
    SetScreenCursor(false);
    double window = 0, level = 0;
    // Unlike RenderPlanes, the volume takes window and level from the domain, so it matches the
    // planes. The clipping ranges and positions below are known only after the volume is built and
    // are handed to the domain.
    diffusionDomain->GetWindowLevel(window, level);
    volumeRenderer->SetWindowLevel(window, level);
    for (int axis = 0; axis < 3; ++axis) {
      diffusionDomain->SetVolumeClippingRange(axis, volumeRenderer->GetClippingPlanesRange(axis));
      double pos[2];
      volumeRenderer->GetClippingPlanePos(axis, pos);
      diffusionDomain->SetVolumeClippingPlanesPos(axis, pos);
    }
    DisplayAllFibers();
  } else {
    volumeRenderer->ClearVolume();
  }
  Invalidate();
}

void TFiberTractsViewer::UpdateVolumeView() {
  const int p = diffusionDomain->GetActiveVolumeClippingPlane();
  if (volumeRenderer->GetActiveClippingPlane() < 0 && p > 0)
    BeginInteract();
  volumeRenderer->SetActiveClippingPlane(p);
  if (p < 0) {
    renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::EndInteractionEvent);
    volumeRenderer->EndInteract();
  } else {
    // Three plane codes belong to each axis: 0 to 2 are x, 3 to 5 are y, 6 and above are z. Code
    // 4, for example, reads and sets the pair of positions for axis 1.
    const int axis = p >= 6 ? 2 : p >= 3 ? 1 : 0;
    double pos[2];
    diffusionDomain->GetVolumeClippingPlanesPos(axis, pos);
    volumeRenderer->SetActiveClippingPlanePos(pos);
    renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::InteractionEvent);
    volumeRenderer->DoInteract();
  }
  Invalidate();
}

// Asks a running render to stop, then announces the interaction to observers of the render window
// and to the volume renderer. RenderCallback leads to EndInteract after the next render event.
void TFiberTractsViewer::BeginInteract() {
  renderWindow->GetRenderWindow()->SetAbortRender(1);
  renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::StartInteractionEvent);
  volumeRenderer->BeginInteract();
}

void TFiberTractsViewer::DoInteract() {
  renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::InteractionEvent);
  volumeRenderer->DoInteract();
  Invalidate();
}

void TFiberTractsViewer::EndInteract() {
  // Render events can arrive while Init is still building the viewer, since the observer is added
  // before initialised is set.
  if (!initialised)
    return;
  renderWindow->GetRenderWindow()->InvokeEvent(vtkCommand::EndInteractionEvent);
  volumeRenderer->EndInteract();
}

void TFiberTractsViewer::ShowVolumeOpacityFunction() { volumeRenderer->ShowOpacityFunction(); }

// Replaces the shown fibres by the output of the last tracking run, which the host keeps under a
// named cookie.
void TFiberTractsViewer::RenderFibers() {
  if (!initialised || !volumeHandler->getImageData() || !diffusionDomain)
    return;
  fiberRenderer->ClearFibers();
  VLMHostInterface *host = pluginInstance ? pluginInstance->getHost() : nullptr;
  // The cookie is an untyped pointer, so whoever sets "FiberTracking_Output" must store a
  // std::vector<uint8_t>; the cast cannot check it. Without a host or cookie the stream is null,
  // and it is passed on as such.
  const auto *stream =
      host ? static_cast<const std::vector<uint8_t> *>(host->getCookie("FiberTracking_Output")) : nullptr;
  SetScreenCursor(true);
  const int n = fiberRenderer->setInputFibers(stream);
  diffusionDomain->SetHasFibers(n > 0);
  fiberRenderer->SetOpacity(diffusionDomain->GetFiberOpacity());
  volumeRenderer->BeginInteract();
  Invalidate();
  fiberRenderer->setColorByDirection(0, FiberDirectionColorItem->isChecked());
  Invalidate();
  // With a region active, the container is told that its regions changed, so that it selects among
  // the new fibres. Without one, the fibres are displayed directly.
  if (voiMode || roiMode)
    VoiContainer::getInstance()->Notify(VoiContainer::AllVoisRetagged);
  else
    fiberRenderer->DisplayFibers();
  SetScreenCursor(false);
}

void TFiberTractsViewer::UpdateFiberOpacity() {
  fiberRenderer->SetOpacity(diffusionDomain->GetFiberOpacity());
  volumeRenderer->BeginInteract();
  Invalidate();
}

// Moves the view to the domain's new reference data set. Fibres that are present are kept and,
// where the grid changes, carried over to the new volume.
void TFiberTractsViewer::ChangeInputDomain() {
  WinDomainInterface *r = diffusionDomain->GetRefDomain();
  const bool fibres = fiberRenderer->HasFibers();
  // The question is asked only when there are fibres to misplace and both data sets are known but
  // not co-registered. Any answer other than 6 leaves the shown images unchanged.
  if (r && inputDomain && !r->isCoregisteredToIF(inputDomain) && fibres &&
      showGeneralMessage(
          itWarning, dtYesNo, "Warning",
          "The reconstructed fibers are not co-registered with the current dataset. The fibers may "
          "therefore not be correctly visualized. Do you want want to proceed?") != 6)
    return;
  // Has to be worked out before SetInputImages, because it compares the new data set with the
  // volume still held by the handler.
  const bool follow = volumeHandler->getImageData() && fibres && volumeHandler->NeedsResampling(r);
  if (follow)
    fiberRenderer->ClearOccupiedPoints();
  // SetInputImages overwrites inputDomain, and coregisterFibers needs the data set that the fibres
  // belonged to until now.
  WinDomainInterface *old = inputDomain;
  planeRenderer->Clear();
  volumeRenderer->Clear();
  SetInputImages();
  RenderPlanes();
  if (follow) {
    SetScreenCursor(true);
    fiberRenderer->coregisterFibers(old);
    SetScreenCursor(false);
    SetPlaneProjection(0);
  }
  DisplayAllFibers();
  // The overlays were loaded again for the new volume by SetInputImages, so their actors, cleared
  // above, are built anew.
  RenderOverlays(-1);
}

void TFiberTractsViewer::RenderOverlays(int index) {
  if (volumeHandler->getNumberOfOverlays() <= 0)
    return;
  if (diffusionDomain && diffusionDomain->GetHideOverlays()) {
    volumeRenderer->ClearOverlayActors();
  } else {
    SetScreenCursor(true);
    // An index below 1, which includes 0 as well as -1, rebuilds all overlay actors. New actors do
    // not carry the BOLD domain's visibility and colours, so these are applied again. An index of
    // 1 or more updates just that overlay.
    if (index < 1) {
      volumeRenderer->renderOverlay();
      if (boldDomain)
        UpdateOverlayVisibility(true), UpdateOverlayColor(true);
    } else {
      volumeRenderer->updateOverlay(index);
    }
    DisplayAllFibers();
    SetScreenCursor(false);
  }
  Invalidate();
}

void TFiberTractsViewer::UpdateOverlayThresholds() {
  if (!boldDomain)
    return;
  // -1 stands for all overlays, both for the threshold and for RenderOverlays, which then rebuilds
  // every actor.
  const int index = boldDomain->GetThresholdAll() ? -1 : boldDomain->GetCurrentOverlay();
  volumeHandler->updateOverlayThreshold(index);
  RenderOverlays(index);
}

void TFiberTractsViewer::UpdateOverlayVisibility(bool all) {
  if (!boldDomain)
    return;
  if (all)
    for (int i = 0; i < volumeRenderer->GetOverlayActorCount(); ++i)
      volumeRenderer->SetOverlayVisibility(i, boldDomain->GetOverlayVisibility(i));
  else
    volumeRenderer->SetOverlayVisibility(boldDomain->GetCurrentOverlay(),
                                         boldDomain->GetCurrentOverlayVisibility());
  Invalidate();
}

void TFiberTractsViewer::UpdateOverlayColor(bool all) {
  if (!boldDomain)
    return;
  double rgb[3] = {-1, 0, 0};
  if (all) {
    for (int j = 0; j < volumeRenderer->GetOverlayActorCount(); ++j) {
      boldDomain->GetOverlayColor(j, rgb);
      // A negative red component marks "no colour", and the actor keeps the one it has.
      if (rgb[0] >= 0)
        volumeRenderer->SetOverlayColor(j, rgb);
    }
  } else {
    boldDomain->GetCurrentOverlayColor(rgb);
    volumeRenderer->SetOverlayColor(boldDomain->GetCurrentOverlay(), rgb);
  }
  Invalidate();
}

// Looks along x, y or z (p 0, 1, 2) at the volume's centre, with side and up direction chosen by
// the orientation of the series. Other values of p, or a missing image, are ignored.
void TFiberTractsViewer::SetPlaneProjection(int p) {
  vtkImageData *image = volumeHandler ? volumeHandler->getImageData() : nullptr;
  if (!image || p < 0 || p > 2)
    return;
  double o[3], s[3], c[3], f[3];
  int e[6];
  image->GetOrigin(o);
  image->GetSpacing(s);
  image->GetExtent(e);
  for (int a = 0; a < 3; ++a) {
    // c is the volume's centre and f its far corner. With origin 0, spacing 1 and extent 0 to 255,
    // c is 127.5 and f is 255, so the camera is first put 2550 away from the centre along the
    // chosen axis, well outside the volume.
    c[a] = o[a] + s[a] * (e[2 * a + 1] - e[2 * a]) * 0.5;
    f[a] = o[a] + s[a] * e[2 * a + 1];
  }
  const int orient = inputDomain ? inputDomain->getImageGeometryImOrient() : -1;
  double position[3] = {c[0], c[1], c[2]}, up[3] = {0, 1, 0};
  auto setUp = [&](double x, double y, double z) { up[0] = x, up[1] = y, up[2] = z; };
  if (p == 0) {
    position[0] = orient == 0 ? c[0] - 10 * f[0] : c[0] + 10 * f[0];
    if (orient == 1)
      setUp(0, 0, -1);
  } else if (p == 1) {
    // The view runs along y here, so the default up vector (0, 1, 0) would be parallel to it and
    // leave the roll undefined. Each branch below therefore sets an up vector along x or z.
    position[1] = orient == 1 ? c[1] + 10 * f[1] : c[1] - 10 * f[1];
    if (orient == 1)
      setUp(0, 0, -1);
    else if (orient == 0)
      setUp(-1, 0, 0);
    else
      setUp(0, 0, 1);
  } else {
    position[2] = c[2] + 10 * f[2];
  }
  vtkRenderer *renderer = renderWindow->GetRenderer();
  vtkCamera *camera = renderer->GetActiveCamera();
  camera->SetFocalPoint(c);
  camera->SetPosition(position);
  camera->SetViewUp(up);
  camera->OrthogonalizeViewUp();
  renderer->ResetCameraClippingRange();
  orientationBox->update();
  // Keeps the viewing direction but moves the camera so that the visible scene fills the window.
  // The distance of ten times f thus decides the side, not the final size.
  renderer->ResetCamera();
  Invalidate();
}

// ---- Camera

void TFiberTractsViewer::SaveActiveCamera() {
  // The copy is made once and then overwritten by later saves. It also serves Zoom and
  // SaveAnimation as the reference position.
  if (!savedCamera)
    savedCamera = vtkCamera::New();
  vtkCamera *active = renderWindow->GetRenderer()->GetActiveCamera();
  savedCamera->SetClippingRange(active->GetClippingRange());
  savedCamera->SetFocalPoint(active->GetFocalPoint());
  savedCamera->SetPosition(active->GetPosition());
  savedCamera->SetViewUp(active->GetViewUp());
  savedCamera->ComputeViewPlaneNormal();
}

void TFiberTractsViewer::RestoreSavedCamera() {
  if (!savedCamera)
    return;
  // The renderer takes its own reference to the camera, so deleting ours below releases only the
  // viewer's share. Restoring uses up the saved view: until the next save, a second restore does
  // nothing and Zoom returns early.
  renderWindow->GetRenderer()->SetActiveCamera(savedCamera);
  savedCamera->Delete();
  savedCamera = nullptr;
  orientationBox->update();
  Invalidate();
}

void TFiberTractsViewer::Rotate() {
  vtkCamera *camera = renderWindow->GetRenderer()->GetActiveCamera();
  if (diffusionDomain->GetAzimuthRot() != 0)
    camera->Azimuth(diffusionDomain->GetAzimuthRot());
  if (diffusionDomain->GetElevationRot() != 0)
    camera->Elevation(diffusionDomain->GetElevationRot());
  if (diffusionDomain->GetRollRot() != 0)
    camera->Roll(diffusionDomain->GetRollRot());
  orientationBox->update();
  Invalidate();
}

void TFiberTractsViewer::Zoom() {
  // Without a saved camera there is no reference distance for the zoom factor.
  if (!savedCamera)
    return;
  vtkRenderer *renderer = renderWindow->GetRenderer();
  vtkCamera *camera = renderer->GetActiveCamera();
  camera->Dolly(diffusionDomain->GetZoomIn() ? 0.9 : 1.1);
  renderer->ResetCameraClippingRange();
  // The factor is the present distance from the focal point relative to the saved one: 300 against
  // a saved 400 gives 0.75. SaveAnimation reads it back as the target of its zoom.
  diffusionDomain->SetZoomFactor(static_cast<float>(camera->GetDistance() / savedCamera->GetDistance()));
  Invalidate();
}

// ---- Mouse and drag and drop

void TFiberTractsViewer::SetMouseDown(int x, int y) {
  mouseDownX = x;
  mouseDownY = y;
}

void TFiberTractsViewer::SetMouseUp(int x, int y) {
  // Only a right click without movement opens the menu. As soon as the release differs by one
  // pixel it counts as a camera drag.
  if (x == mouseDownX && y == mouseDownY) {
    // The interactor counts y from the bottom of the window.
    const QPoint at = renderWindow->mapToGlobal(QPoint(x, renderWindow->height() - y));
    PopupOpener()(PopupMenu, at);
  }
  // No press is pending any more; the invalid position keeps a release without a new press from
  // matching the old one.
  mouseDownX = -1;
  mouseDownY = -1;
}

bool TFiberTractsViewer::fRenderWindowDragOver(const QObject *source) const {
  return diffusionDomain && TThumbnailFrame::fThumbImgDragOver(source);
}

void TFiberTractsViewer::fRenderWindowDragDrop() {
  TThumbnailForm *thumbnail = TThumbnailForm::GetActiveThumbnail();
  if (!thumbnail || !diffusionDomain)
    return;
  // The fibres are of one patient: another patient's series is shown under them only when asked for.
  if (WinDomainInterface *d = NamedDomain(thumbnail->GetName().toStdString()))
    if (AcceptPatientOf(d, {diffusionDomain->GetRefDomain()}))
      diffusionDomain->ChangeRefDomain(d);
}

WinDomainInterface *TFiberTractsViewer::NamedDomain(const std::string &name) const {
  VLMHostInterface *host = pluginInstance ? pluginInstance->getHost() : nullptr;
  return host ? host->getNamedDomainIF(name) : nullptr;
}

// Sees the events of the render window and its VTK widget. Drags and drops end here, so the
// widgets do not handle them themselves; a double click is passed to the panel, and the rest goes
// on as usual.
bool TFiberTractsViewer::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::DragEnter: {
    auto *e = static_cast<QDragEnterEvent *>(event);
    if (fRenderWindowDragOver(e->source()))
      e->acceptProposedAction();
    else
      e->ignore();
    return true;
  }
  case QEvent::Drop:
    fRenderWindowDragDrop();
    static_cast<QDropEvent *>(event)->acceptProposedAction();
    return true;
  case QEvent::MouseButtonDblClick:
    // Double clicks are consumed only when SetFrameParent has supplied a target; otherwise the
    // watched widget receives them normally.
    if (doubleClick && watched != this) {
      doubleClick();
      return true;
    }
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Menu handlers

void TFiberTractsViewer::MaxWindowItemClick() {
  if (doubleClick)
    doubleClick();
}

void TFiberTractsViewer::InteractionModeItemClick(QAction *item) {
  if (item == JoystickModeItem)
    renderWindow->SetInteractorMode(IM_JoystickCamera);
  else if (item == TrackballModeItem)
    renderWindow->SetInteractorMode(IM_TrackballCamera);
  else if (item == FlightModeItem)
    renderWindow->SetInteractorMode(IM_Flight);
  item->setChecked(true);
}

void TFiberTractsViewer::PlaneInterpolationItemClick(QAction *item) {
  item->setChecked(true);
  if (planeRenderer)
    planeRenderer->setInterpolation(item == PlaneInterpolationOnItem);
  RenderPlanes();
}

void TFiberTractsViewer::FiberDirectionColorItemClick() {
  if (!fiberRenderer)
    return;
  fiberRenderer->setColorByDirection(0, FiberDirectionColorItem->isChecked());
  Invalidate();
}

void TFiberTractsViewer::SetFiberColorItemClick() {
  unsigned char rgb[3] = {255, 0, 0};
  if (!fiberRenderer || !ColorChooser()(this, rgb))
    return;
  fiberRenderer->setColor(0, float(rgb[0] / 255.0), float(rgb[1] / 255.0), float(rgb[2] / 255.0));
  Invalidate();
}

void TFiberTractsViewer::HideOrientationBoxItemClick() {
  // Without an outline no volume is loaded for display, so there is nothing to show or hide; the
  // checked state is kept and applied by RenderPlanes later.
  if (!volumeHandler || !volumeHandler->HasOutline())
    return;
  if (HideOrientationBoxItem->isChecked()) {
    SetOutlineVisibility(*volumeHandler, false);
    orientationBox->clear();
  } else {
    SetOutlineVisibility(*volumeHandler, true);
    orientationBox->renderBox();
    orientationBox->update();
  }
  Invalidate();
}

void TFiberTractsViewer::ApplyDTIColorsItemClick() {
  WinDomainInterface *cdti = NamedDomain("cDTI");
  if (!cdti || !planeRenderer)
    return;
  // Done for both states: old coloured planes are removed before new ones are made, and unchecking
  // needs nothing more than this removal.
  planeRenderer->ClearExtDomainPlanes();
  if (ApplyDTIColorsItem->isChecked()) {
    volumeHandler->ApplyExternalDomainColors(cdti);
    planeRenderer->renderExtDomainPlanes();
    DisplayAllFibers();
    if (diffusionDomain)
      diffusionDomain->SetHasDTIOverlay(true);
  } else if (diffusionDomain) {
    diffusionDomain->SetHasDTIOverlay(false);
  }
  Invalidate();
}

void TFiberTractsViewer::PopupMenuPopup() {
  WinDomainInterface *cdti = NamedDomain("cDTI");
  // The map cannot be laid over itself, so the item is disabled when the cDTI data set is the one
  // on display, and also when there is none.
  ApplyDTIColorsItem->setEnabled(cdti && (!volumeHandler || cdti != volumeHandler->getDomain()));
}

// ---- Observer

void TFiberTractsViewer::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!initialised)
    return;
  // Aspect numbers are per source, so the same number means different things for the two domains.
  // The chain handles one aspect per call, the first that matches in the order written here.
  // Branches that redraw themselves, or have nothing to redraw, return; the others fall through to
  // Invalidate at the end.
  if (diffusionDomain && source == diffusionDomain) {
    TDiffusionDomainInterface *d = diffusionDomain;
    bool invalidate = true;
    if (Has(aspects, 3) || Has(aspects, 4) || Has(aspects, 5)) {
      // Aspects 3, 4 and 5 stand for the slice of axis 0, 1 and 2. The next groups follow the same
      // pattern: 6 to 8 projection, 12 to 14 hide a plane, 9 to 11 show one.
      UpdateSlicePosition(Has(aspects, 3) ? 0 : Has(aspects, 4) ? 1 : 2);
    } else if (Has(aspects, 6) || Has(aspects, 7) || Has(aspects, 8)) {
      SetPlaneProjection(Has(aspects, 6) ? 0 : Has(aspects, 7) ? 1 : 2);
      return;
    } else if (Has(aspects, 12) || Has(aspects, 13) || Has(aspects, 14)) {
      planeRenderer->setPlaneVisibility(Has(aspects, 12) ? 0 : Has(aspects, 13) ? 1 : 2, false);
      volumeRenderer->BeginInteract();
    } else if (Has(aspects, 9) || Has(aspects, 10) || Has(aspects, 11)) {
      planeRenderer->setPlaneVisibility(Has(aspects, 9) ? 0 : Has(aspects, 10) ? 1 : 2, true);
      DisplayAllFibers();
      volumeRenderer->BeginInteract();
    } else if (Has(aspects, 15)) {
      UpdatePlaneOpacity();
      return;
    } else if (Has(aspects, 16)) {
      fiberRenderer->SetOpacity(d->GetFiberOpacity());
      volumeRenderer->BeginInteract();
    } else if (Has(aspects, 19)) {
      ToggleVoi(true);
      return;
    } else if (Has(aspects, 20)) {
      // Leaving a mode that is not on must not touch the container, which may belong to the other
      // kind of region.
      if (!voiMode)
        return;
      VoiModeOff();
    } else if (Has(aspects, 17)) {
      ToggleRoi(true);
      return;
    } else if (Has(aspects, 18)) {
      if (roiMode)
        RoiModeOff();
      return;
    } else if (Has(aspects, 21)) {
      AddPendingVoi();
      return;
    } else if (Has(aspects, 23)) {
      ClearVois();
      return;
    } else if (Has(aspects, 24)) {
      const int i = d->GetCurrentVoiIndex();
      if (i < 0)
        return;
      VoiContainer::getInstance()->PlaceVoi(i);
    } else if (Has(aspects, 25)) {
      SetCurrentVoiType();
      return;
    } else if (Has(aspects, 26)) {
      GroupCurrentFibers();
      return;
    } else if (Has(aspects, 27)) {
      fiberRenderer->ClearMarkedFibers();
    } else if (Has(aspects, 28)) {
      UpdateGroupedFiberColor();
      // UpdateGroupedFiberColor has already asked for a redraw.
      invalidate = false;
    } else if (Has(aspects, 30)) {
      SaveAddedVois("");
      return;
    } else if (Has(aspects, 31)) {
      LoadAddedVois();
      return;
    } else if (Has(aspects, 32)) {
      RenderFibers();
      return;
    } else if (Has(aspects, 2)) {
      ChangeInputDomain();
      return;
    } else if (Has(aspects, 33)) {
      ExportFibers();
      return;
    } else if (Has(aspects, 34)) {
      RenderOverlays(-1);
      return;
    } else if (Has(aspects, 35)) {
      RenderVolume();
      return;
    } else if (Has(aspects, 36)) {
      UpdateVolumeView();
      return;
    } else if (Has(aspects, 37)) {
      ShowVolumeOpacityFunction();
      return;
    } else if (Has(aspects, 38)) {
      double w = 0, l = 0;
      d->GetWindowLevel(w, l);
      planeRenderer->setWindowLevel(w, l);
      volumeRenderer->SetWindowLevel(w, l);
    } else if (Has(aspects, 39)) {
      SaveActiveCamera();
      return;
    } else if (Has(aspects, 40)) {
      if (!savedCamera)
        return;
      RestoreSavedCamera();
    } else if (Has(aspects, 41)) {
      Rotate();
      return;
    } else if (Has(aspects, 42)) {
      Zoom();
      return;
    } else if (Has(aspects, 43)) {
      SaveAnimation();
      return;
    } else if (Has(aspects, 44)) {
      MaskFAThreshold();
      return;
    } else if (Has(aspects, 1)) {
      // CleanUp sets diffusionDomain to null, so nothing after it may use the member; the branch
      // returns straight away.
      CleanUp();
      return;
    } else {
      return;
    }
    if (invalidate)
      Invalidate();
    return;
  }
  if (boldDomain && source == boldDomain) {
    if (Has(aspects, 3)) {
      UpdateOverlayThresholds();
    } else if (Has(aspects, 1)) {
      // New overlay data: it is read into the volume first, and then all actors are rebuilt from
      // it.
      if (volumeHandler->initOverlays() > 0 && diffusionDomain)
        diffusionDomain->SetHasOverlay(true);
      RenderOverlays(-1);
    } else if (Has(aspects, 2)) {
      volumeHandler->clearOverlayData();
      volumeRenderer->ClearOverlayActors();
      Invalidate();
      if (diffusionDomain)
        diffusionDomain->SetHasOverlay(false);
    } else if (Has(aspects, 5)) {
      volumeRenderer->SetOverlayVisibility(boldDomain->GetCurrentOverlay(),
                                           boldDomain->GetCurrentOverlayVisibility());
      Invalidate();
    } else if (Has(aspects, 6)) {
      double rgb[3];
      boldDomain->GetCurrentOverlayColor(rgb);
      volumeRenderer->SetOverlayColor(boldDomain->GetCurrentOverlay(), rgb);
      Invalidate();
    } else if (Has(aspects, 0)) {
      volumeHandler->clearOverlayData();
      volumeRenderer->ClearOverlayActors();
      if (diffusionDomain)
        diffusionDomain->SetHasOverlay(false);
      // The BOLD domain is let go here, and later overlay calls see the null pointer and return.
      boldDomain->detach(this);
      boldDomain = nullptr;
    }
  }
}

// ---- Regions

void TFiberTractsViewer::ToggleVoi(bool on) {
  // The early return keeps a repeated notification from replacing a region in use with an empty
  // new one.
  if (voiMode == on)
    return;
  if (!on) {
    VoiModeOff();
    Invalidate();
    return;
  }
  voiMode = true;
  auto *box = new BoxVoi(renderWindow, volumeHandler);
  VoiContainer::deleteInstance();
  // From here on the container is reached and deleted through VoiContainer, so box must not be
  // deleted in this class.
  VoiContainer::setInstance(box);
  box->SetDiffusionDomainIF(diffusionDomain);
  box->Enable();
  // Selection is connected before TriggerSelect, so that the first selection already acts on the
  // fibres.
  box->EnableFiberSelection(fiberRenderer);
  box->TriggerSelect();
  Invalidate();
}

// The selection is disconnected from the fibres before the container is deleted. The hide item is
// unchecked because the next region starts out visible.
void TFiberTractsViewer::VoiModeOff() {
  voiMode = false;
  VoiContainer::getInstance()->DisableFiberSelection();
  VoiContainer::deleteInstance();
  HideVoiAction->setChecked(false);
}

void TFiberTractsViewer::ToggleRoi(bool on) {
  if (roiMode == on)
    return;
  if (!on) {
    RoiModeOff();
    return;
  }
  roiMode = true;
  fDrawROIButton->show();
  auto *roi = new PlaneRoi(renderWindow, planeRenderer, volumeHandler);
  VoiContainer::deleteInstance();
  // As with the box, ownership goes to VoiContainer. Unlike the box, the shape is not enabled
  // here; that waits for the Draw ROI button shown above.
  VoiContainer::setInstance(roi);
  roi->SetDiffusionDomainIF(diffusionDomain);
  roi->EnableFiberSelection(fiberRenderer);
  roi->TriggerSelect();
}

void TFiberTractsViewer::RoiModeOff() {
  roiMode = false;
  fDrawROIButton->hide();
  VoiContainer::getInstance()->DisableFiberSelection();
  VoiContainer::deleteInstance();
  HideVoiAction->setChecked(false);
}

// Starts a new drawing: the shape is switched on, voxels of the last drawing are dropped, and the
// selection is run again so that it matches the now empty region.
void TFiberTractsViewer::DrawRoiButtonClick() {
  VoiContainer *c = VoiContainer::getInstance();
  c->Enable();
  c->ClearCurrentVoiVoxels();
  c->TriggerSelect();
  if (fiberRenderer)
    fiberRenderer->setVisibility(false, 0);
}

void TFiberTractsViewer::AddPendingVoi() {
  VoiContainer *c = VoiContainer::getInstance();
  if (!c->IsDefined()) {
    ShowError("No ROI has been drawn!");
    return;
  }
  // The container may refuse the region with a negative index, and the domain then hears nothing
  // of it. Later the domain's current index is used directly in the container (PlaceVoi,
  // SetVoiType), so both lists have to keep the same order.
  const int index = c->AddCurrentVoi(diffusionDomain->GetPendingVoiType());
  if (index >= 0)
    diffusionDomain->AddCurrentVoi(c->GetVoi(index));
}

void TFiberTractsViewer::ClearVois() { VoiContainer::getInstance()->ClearVois(); }

void TFiberTractsViewer::ShowCurrentVoi() {
  const int i = diffusionDomain->GetCurrentVoiIndex();
  if (i < 0)
    return;
  VoiContainer::getInstance()->PlaceVoi(i);
  Invalidate();
}

void TFiberTractsViewer::SetCurrentVoiType() {
  const int i = diffusionDomain->GetCurrentVoiIndex();
  if (i >= 0)
    VoiContainer::getInstance()->SetVoiType(i, diffusionDomain->GetVoiType(i));
}

void TFiberTractsViewer::HideVoiActionUpdate() {
  HideVoiAction->setText(voiMode ? "Hide VOI Box" : "Hide ROI Shape");
  const bool mode = voiMode || roiMode;
  HideVoiAction->setEnabled(mode);
  // The mode is tested first, so the container is asked only while a region tool is active.
  SaveVoisItem->setEnabled(mode && VoiContainer::getInstance()->GetNumberOfVois() > 0);
}

void TFiberTractsViewer::HideVoiActionExecute() {
  if (voiMode || roiMode)
    VoiContainer::getInstance()->SetVisibility(!HideVoiAction->isChecked());
  Invalidate();
}

// ---- Fibre groups

void TFiberTractsViewer::GroupCurrentFibers() {
  // Turns the current selection into a marked group before its properties are read. The domain's
  // group index g is used unchanged in the fibre renderer, so groups must have the same order on
  // both sides.
  fiberRenderer->MarkSelectedFibers();
  renderWindow->Render();
  const int g = diffusionDomain->GetCurrentGroupIndex();
  if (g < 0)
    return;
  TDiffusionDomainInterface::FiberGroup *group = diffusionDomain->GetFiberGroup(g);
  if (group)
    fiberRenderer->getMarkedFiberProperties(g, group->properties.get());
}

void TFiberTractsViewer::ClearGroupedFibers() {
  fiberRenderer->ClearMarkedFibers();
  Invalidate();
}

void TFiberTractsViewer::UpdateGroupedFiberColor() {
  const int g = diffusionDomain->GetCurrentGroupIndex();
  if (g >= 0)
    if (TDiffusionDomainInterface::FiberGroup *group = diffusionDomain->GetFiberGroup(g))
      fiberRenderer->SetMarkedFiberColor(g, group->color[0], group->color[1], group->color[2]);
  Invalidate();
}

// ---- Files

std::string TFiberTractsViewer::VoiFolder() {
  const std::string folder = filesFolders::getCommonVelmoraneFolder() + "DTI_SavedVOIs/";
  // With an error code, create_directories does not throw. An existing folder is no error, and a
  // failure shows up later, when the file itself is written or opened.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// An empty name means that the name is formed from the domain's description: "left/arcuate"
// becomes "left_arcuate.voi" in the VOI folder. Any other name is used as given, and errors are
// shown here, not passed on.
void TFiberTractsViewer::SaveAddedVois(const std::string &fileName) {
  std::string name = fileName;
  if (name.empty()) {
    std::string description = diffusionDomain ? diffusionDomain->GetVoiDescription() : std::string();
    // A "/" would name a subfolder.
    std::replace(description.begin(), description.end(), '/', '_');
    name = VoiFolder() + description + ".voi";
  }
  try {
    // The regions are first written to memory, so an exception in Save leaves the disk untouched.
    std::ostringstream memory;
    VoiContainer::getInstance()->Save(memory);
    // An old file stays as it was when the new one cannot be written whole.
    bool opened = false;
    if (plat::ReplaceFileContents(name, memory.str(), &opened) != 0)
      throw std::runtime_error((opened ? "Cannot write file \"" : "Cannot create file \"") + name + "\"");
  } catch (const std::exception &e) {
    ShowError(std::string("An exception occured (") + e.what() + ") while writing to output file.");
  }
}

void TFiberTractsViewer::SaveVoisItemClick() {
  FileQuestion q;
  q.filter = "Voi files (*.voi)|*.voi";
  const FileAnswer a = FileChooser()(this, q);
  if (a.name.empty())
    return;
  SaveAddedVois(HasExtension(a.name) ? a.name : a.name + ".voi");
}

void TFiberTractsViewer::LoadAddedVois() {
  FileQuestion q;
  q.save = false;
  q.filter = "Voi files (*.voi)|*.voi";
  q.folder = VoiFolder();
  const FileAnswer a = FileChooser()(this, q);
  if (a.name.empty())
    return;
  try {
    std::ifstream in(a.name, std::ios::binary);
    if (!in)
      throw std::runtime_error("Cannot open file \"" + a.name + "\"");
    char magic[voistream::MagicLength] = {};
    in.read(magic, voistream::MagicLength);
    // gcount gives the bytes really read. A file shorter than the magic yields a shorter string
    // that matches neither kind and ends in the "not recognized" message.
    const std::string read(magic, size_t(in.gcount()));
    if (read == voistream::RoiMagic) {
      // The mode is switched on before loading, and getInstance is asked only after that, so the
      // container that reads the rest of the stream is the one for this kind of region. The stream
      // already stands behind the magic.
      diffusionDomain->RoiOn();
      VoiContainer::getInstance()->Load(in);
    } else if (read == voistream::BoxMagic) {
      diffusionDomain->VoiOn();
      VoiContainer::getInstance()->Load(in);
    } else {
      ShowError("File content not recognized to contain any Velmorane VOI data.");
    }
  } catch (const std::exception &e) {
    ShowError(std::string("An exception occured (") + e.what() + ") while reading from file.");
  }
  Invalidate();
}

// ---- Outputs

void TFiberTractsViewer::ExportFibers() {
  // Sends each marked fibre group to the database as its own series, based on the data set shown.
  // The checks below let through only a greyscale, non-derived data set with a single volume.
  VLMHostInterface *host = pluginInstance ? pluginInstance->getHost() : nullptr;
  VLMPluginInstanceInterface *db = host ? host->getPlugin(std::string("Studybase")) : nullptr;
  if (!db) {
    ShowError("Database not loaded!");
    return;
  }
  WinDomainInterface *d = volumeHandler->getDomain();
  if (!d)
    return;
  const std::string advice = "Right-click on a structural dataset from the 'Source' data-panel and select "
                             "'View in 3D window'.";
  if (d->isMultiDim()) {
    ShowInformation("You can only export fibers on a structural dataset. " + advice);
    return;
  }
  if (d->isDerivedWin()) {
    ShowInformation("You can only export fibers on a source structural dataset. " + advice);
    return;
  }
  if (d->hasRGBimages()) {
    ShowInformation("You can only export fibers on a greyscale image dataset. " + advice);
    return;
  }
  const int dims[3] = {volumeHandler->getDimension(0), volumeHandler->getDimension(1),
                       volumeHandler->getDimension(2)};
  // Negative dimensions count as 0, since converting them directly to size_t would ask for an
  // enormous buffer.
  const size_t plane = size_t(std::max(dims[0], 0)) * size_t(std::max(dims[1], 0));
  std::vector<std::vector<short>> buffers(size_t(std::max(dims[2], 0)), std::vector<short>(plane));
  // Raw pointers into the buffers, one per slice, as the renderer and the exporter expect them.
  // They stay valid because the buffers are refilled but not resized afterwards.
  std::vector<short *> slices;
  for (auto &b : buffers)
    slices.push_back(b.data());
  try {
    TExportUtils exporter(d);
    exporter.SetOutputType(diffusionDomain->GetExportFormat() == 0 ? TExportUtils::otMarksOnly
                                                                   : TExportUtils::otBurnedIn);
    SetScreenCursor(true);
    for (int i = 0; i < fiberRenderer->GetNumberOfMarkedGroups(); ++i) {
      // The same buffers serve all groups, so they are zeroed first; otherwise the marks of
      // earlier groups would appear in this one.
      for (auto &b : buffers)
        std::fill(b.begin(), b.end(), short(0));
      fiberRenderer->ExportMarkedFibersToPixelData(i, slices.data());
      double rgb[3];
      // Just the hue is stored per group, so it is taken at full saturation and value: hue 0 gives
      // pure red (1, 0, 0).
      vtkMath::HSVToRGB(fiberRenderer->GetMarkedHue(i), 1.0, 1.0, &rgb[0], &rgb[1], &rgb[2]);
      exporter.SetOutputColor(rgb);
      TDiffusionDomainInterface::FiberGroup *group = diffusionDomain->GetFiberGroup(i);
      exporter.ExportData(slices.data(), dims, group ? group->name : std::string());
      // The plug-in gets its input through these two host cookies, so they are set before
      // performAction and cleared after it, so that no later action picks them up.
      host->setCookie("DicomImageList", exporter.GetOutput());
      host->setCookie("RefDomain", d);
      db->performAction(4);
      host->setCookie("DicomImageList", nullptr);
      host->setCookie("RefDomain", nullptr);
    }
  } catch (const std::exception &e) {
    // An exception can leave the loop between setting and clearing, so the cookies are cleared
    // here too.
    host->setCookie("DicomImageList", nullptr);
    host->setCookie("RefDomain", nullptr);
    ShowError(std::string("An error occured (") + e.what() + ") during data export.");
  }
  SetScreenCursor(false);
}

const char *TFiberTractsViewer::SnapshotFilter() {
  return "Windows Bitmap files (*.bmp)|*.bmp|JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Portable Network "
         "Graphics "
         "files (*.png)|*.png|PostScript files (*.ps)|*.ps|Tagged Image File Format files "
         "(*.tif;*.tiff)|*.tif;*.tiff|DICOM files (*.dcm)|*.dcm";
}

std::string TFiberTractsViewer::SnapshotExtension(int index) {
  static const char *const extensions[] = {".bmp", ".jpg", ".png", ".ps", ".tif", ".dcm"};
  // Follows the order of SnapshotFilter, counted from 1: index 3 gives ".png". An index outside 1
  // to 6 falls back to ".jpg". A new format has to be added at the same place in both.
  return index >= 1 && index <= 6 ? extensions[index - 1] : ".jpg";
}

std::string TFiberTractsViewer::AskSnapshotName(int filterIndex, const std::string &filter) {
  FileQuestion q;
  q.filter = filter;
  q.filterIndex = filterIndex;
  const FileAnswer a = FileChooser()(this, q);
  // A typed extension wins over the chosen filter, and an empty name means cancelled.
  if (a.name.empty() || HasExtension(a.name))
    return a.name;
  // Compares the text of the filters; any filter other than the snapshot list is taken to be the
  // movie one. "scan" with filter 6 of the snapshot list becomes "scan.dcm".
  return a.name + (filter == SnapshotFilter() ? SnapshotExtension(a.filterIndex) : std::string(".avi"));
}

void TFiberTractsViewer::SaveSnapshotToFileItemClick() {
  const std::string name = AskSnapshotName(2, SnapshotFilter());
  if (name.empty())
    return;
  // Repaints at once, after the file dialog has closed and before the window is captured.
  repaint();
  VtkImageIO io(renderWindow->GetRenderWindow(), inputDomain, nullptr);
  if (io.setOutputFile(name, nullptr))
    io.takeSnapshot(-1);
}

void TFiberTractsViewer::SaveSnapshotToDBItemClick(bool fromItem) {
  VtkImageIO io(renderWindow->GetRenderWindow(), inputDomain, pluginInstance);
  // The name "DICOMDB" selects the database as target. The plug-in instance is handed over here,
  // while the file variant above passes null.
  if (io.setOutputFile(fromItem ? "DICOMDB" : "", nullptr))
    io.takeSnapshot(-1);
}

// Records a camera path from the saved view, in equal turning steps, to an image stack, a movie or
// the database. Cancelling the name dialog ends it before cursor or camera are touched.
void TFiberTractsViewer::SaveAnimation() {
  const int output = diffusionDomain->GetAnimationOutput();
  auto io = std::make_unique<VtkImageIO>(renderWindow->GetRenderWindow(), inputDomain, pluginInstance);
  std::string name;
  if (output == TDiffusionDomainInterface::ImageStack || output == TDiffusionDomainInterface::AVIMovie) {
    name = output == TDiffusionDomainInterface::AVIMovie
               ? AskSnapshotName(1, "AVI video stream (*.avi)|*.avi")
               : AskSnapshotName(6, SnapshotFilter());
    if (name.empty())
      return;
  } else if (output == TDiffusionDomainInterface::Database) {
    name = "DICOMDB";
  }
  if (!io->setOutputFile(name, this))
    return;
  SetScreenCursor(true);
  // Starts from the saved view if there is one and saves it again at once, because restoring uses
  // it up. Running the animation twice thus begins at the same view both times.
  if (savedCamera)
    RestoreSavedCamera();
  SaveActiveCamera();
  const int steps = std::max(diffusionDomain->GetAnimationSteps(), 1);
  vtkRenderer *renderer = renderWindow->GetRenderer();
  vtkCamera *camera = renderer->GetActiveCamera();
  const double m = camera->GetDistance();
  const double z = diffusionDomain->GetZoomFactor();
  // m cancels out, leaving 1 + (1 - z) / steps. With m = 400, z = 0.5 and 10 steps this is (200 /
  // 10 + 400) / 400 = 1.05. Dolly divides the distance by it, so values above 1 move closer, and z
  // = 1 gives 1 and no movement.
  const double dolly = ((m - z * m) / steps + m) / m;
  for (int i = 0; i < steps; ++i) {
    // Taken before the camera moves: frame 0 shows the starting view, and the position after the
    // last move is not recorded.
    io->takeSnapshot(i);
    camera->Azimuth(diffusionDomain->GetCameraAngle(0) / steps);
    camera->Elevation(diffusionDomain->GetCameraAngle(1) / steps);
    camera->Roll(diffusionDomain->GetCameraAngle(2) / steps);
    camera->Dolly(dolly);
    renderer->ResetCameraClippingRange();
    orientationBox->update();
  }
  io.reset();
  Invalidate();
  SetScreenCursor(false);
}

// Turns the displayed image into a two-level mask: voxels whose FA lies above the tracking
// threshold get the image's highest value, the others its lowest. The intensities are overwritten
// in place, so the picture returns only when the images are loaded again.
void TFiberTractsViewer::MaskFAThreshold() {
  vtkImageData *image = volumeHandler->getImageData();
  vtkDataArray *v = image ? image->GetPointData()->GetScalars() : nullptr;
  if (!v)
    return;
  double range[2];
  // Read before the loop, which overwrites the very values that the range comes from.
  v->GetRange(range, 0);
  int dims[3];
  image->GetDimensions(dims);
  const float threshold = diffusionDomain->GetTrackingFAThreshold();
  const bool flip = volumeHandler->getFlipSlices();
  for (int i = 0; i < dims[0]; ++i)
    for (int j = 0; j < dims[1]; ++j)
      for (int k = 0; k < dims[2]; ++k) {
        // The display image has its rows mirrored against the FA data, and its slices too if the
        // handler flipped them. With 128 rows, display row 0 asks for FA row 127.
        short voxel[3] = {short(i), short(dims[1] - 1 - j), short(flip ? dims[2] - 1 - k : k)};
        const bool above = diffusionDomain->GetVoxelFAValue(voxel) > threshold;
        // x runs fastest, then y, then z. For 128 x 128 slices, point (1, 2, 3) has id 1 + 128 *
        // (2 + 128 * 3) = 49409. The cast to vtkIdType comes before the products, so large volumes
        // do not overflow an int.
        const vtkIdType id = i + vtkIdType(dims[0]) * (j + vtkIdType(dims[1]) * k);
        v->SetComponent(id, 0, double(int(above ? range[1] : range[0])));
      }
  // SetComponent does not mark the image as changed; without this call the VTK pipeline would go
  // on showing the old pixels.
  image->Modified();
  Invalidate();
}

// ---- The plug-in's action 2

void installFiberTractsViewerMaker() {
  // Registers how the plug-in instance opens and deletes this viewer. The lambdas capture nothing
  // and look the viewer up through the singleton, so none of them holds a pointer to it.
  ThreeDViewerMakers &m = ThreeDPluginInstance::Makers();
  m.fiberTractsViewer = [](ThreeDPluginInstance *instance, QWidget *parent,
                           TDiffusionDomainInterface *diffusion, TBOLDDomainInterface *bold) {
    TFiberTractsViewer *viewer = TFiberTractsViewer::GetInstance();
    viewer->SetFrameParent(parent);
    viewer->SetDiffusionDomainInterface(diffusion);
    viewer->SetBOLDDomainInterface(bold);
    // The BOLD page closed and opened again while the view is open.
    TInteractionFrames::GetInstance()->SetBOLDDomainFollower([](TBOLDDomainInterface *d) {
      // PeekInstance does not create a viewer, so a BOLD page that opens while no view exists has
      // no side effect here.
      if (TFiberTractsViewer *open = TFiberTractsViewer::PeekInstance())
        open->SetBOLDDomainInterface(d);
    });
    viewer->Init(instance);
    viewer->InitSettings();
    // The order matters from here on: RenderPlanes and RenderFibers return without image data, and
    // Show needs the image to place the camera.
    viewer->SetInputImages();
    viewer->RenderPlanes();
    viewer->Show();
    viewer->RenderFibers();
  };
  m.deleteFiberTractsViewer = [] {
    // The follower is removed before the viewer, so no BOLD change is forwarded while it is being
    // destroyed.
    TInteractionFrames::GetInstance()->SetBOLDDomainFollower(nullptr);
    TFiberTractsViewer::DeleteInstance();
  };
}
