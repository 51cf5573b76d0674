/*
 * Builds the Qt panel that steers a TDiffusionDomain: slice planes, volume clipping, camera
 * animation, and the selection and grouping of tracked fibers. Control runs in a loop: a widget's
 * signal calls a handler, the handler calls the domain, and the domain reports back through
 * obsUpdate, which refreshes the widgets. The scrollEnabled flag and blocked signals keep such
 * refreshes from being taken for user input. The frame owns the domain and also observes the
 * PipeLineController, so that tracking controls are locked while a DiffusionProcessing task is
 * pending. A parent widget must be set before Init, Show or ResizeToParent runs.
 */
#include "plugins/anisoplug/ui/TDiffusionFrame.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/ui/TConfigDescriptionForm.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

// Shared frame handed out by GetInstance. The destructor also resets it, so when a Qt parent
// deletes the frame, the next GetInstance builds a new one instead of returning a dangling
// pointer.
TDiffusionFrame *TDiffusionFrame::instance = nullptr;

namespace {

// Forwards a clipping slider's mouse events to the frame.
class SliderFilter : public QObject {
public:
  // The frame is passed as QObject parent and therefore deletes the filter; fFrame stays valid for
  // as long as the filter exists.
  SliderFilter(TDiffusionFrame *frame, int axis) : QObject(frame), fFrame(frame), fAxis(axis) {}

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // Events other than mouse events give a null cast and go on to the slider untouched, so
    // painting and resizing still work. Returning true below consumes the press, move and release.
    auto *m = dynamic_cast<QMouseEvent *>(event);
    if (!m)
      return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      // The x coordinate is relative to the slider, not to its panel. Since a drag moves the
      // slider itself, VolumeCutterMouseMove has to allow for this shifting origin.
      fFrame->VolumeCutterMouseDown(fAxis, m->pos().x());
      return true;
    case QEvent::MouseMove:
      fFrame->VolumeCutterMouseMove(fAxis, m->pos().x());
      return true;
    case QEvent::MouseButtonRelease:
      fFrame->VolumeCutterMouseUp(fAxis);
      return true;
    default:
      return false;
    }
  }

private:
  TDiffusionFrame *fFrame;
  int fAxis;
};

// Picks the starting swatch colour from the row number: row 0 is red, 1 green, 2 blue, and from
// row 3 on the default case gives red again.
QColor GroupColour(int index) {
  switch (index) {
  case 1:
    return Qt::green;
  case 2:
    return Qt::blue;
  default:
    return Qt::red;
  }
}

// A failure raised by the view (a file that cannot be read or written) ends
// the handler and is shown.
template <class F> auto Guarded(F f) {
  // The callable is copied into the returned lambda, because the lambda is stored in a signal
  // connection and outlives this call. Catching here matters since Qt does not support exceptions
  // that leave a slot. Only types derived from std::exception are caught.
  return [f] {
    try {
      f();
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "Error", e.what());
    }
  };
}

void SetSwatch(QPushButton *b, const QColor &c) {
  // The colour is kept as a property as well as in the style sheet, so that the click handler in
  // MarkStructureButtonClick can read it back as the colour dialog's starting value.
  b->setProperty("colour", c);
  b->setStyleSheet(QString("background-color: %1").arg(c.name()));
}

} // namespace

TDiffusionFrame *TDiffusionFrame::GetInstance() {
  if (!instance)
    instance = new TDiffusionFrame();
  return instance;
}

void TDiffusionFrame::DeleteInstance() {
  // Deleting a null pointer does nothing, so this may be called when no frame was ever created, or
  // twice in a row.
  delete instance;
  instance = nullptr;
}

// The domain is created before any widget, and the widgets are built before the frame is attached
// as observer, because obsUpdate writes to the controls and would otherwise meet uninitialised
// pointers.
TDiffusionFrame::TDiffusionFrame(QObject *parent) : domain(std::make_unique<TDiffusionDomain>()) {
  setObjectName("DiffusionFrame");
  auto *layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->addTab(BuildPlanarPage(), "Planar view");
  PageControl->addTab(BuildVolumePage(), "Volume view");
  // Index 1 is the page added just above, so the order of the addTab calls matters. The hidden
  // page must still be built: UpdateViewingControls sets the text of its labels on each refresh.
  PageControl->setTabVisible(1, false);
  PageControl->addTab(BuildAnimationPage(), "Animations");
  layout->addWidget(PageControl);
  BuildTrackingGroup();
  layout->addWidget(FiberTrackingGroup);

  // Lets the domain ask the user for a text without knowing about forms. The form writes into the
  // caller's string, and the result is true only if the dialog was accepted. Capturing this is
  // sound because the frame owns the domain.
  domain->descriptionPrompt = [this](const std::string &prompt, std::string &text) {
    TConfigDescriptionForm form(this, &text, QString::fromStdString(prompt));
    return form.exec() == QDialog::Accepted;
  };
  domain->attach(this);
  PipeLineController::getInstance()->attach(this);
  attachedPipeline = true;
  if (parent)
    SetTheParent(parent);
  if (!HasStudybase())
    ExportGroup->hide();
}

TDiffusionFrame::~TDiffusionFrame() {
  // Must come first, while the domain still exists. The property labels are children of the
  // viewing window rather than of this frame, so Qt would not delete them together with the frame.
  ClearControls();
  domain->detach(this);
  // peekInstance may return null, in which case there is nothing to detach from. The flag records
  // that the constructor got as far as attaching.
  if (attachedPipeline)
    if (PipeLineController *p = PipeLineController::peekInstance())
      p->detach(this);
  domain.reset();
  if (instance == this)
    instance = nullptr;
}

bool TDiffusionFrame::HasStudybase() const {
  // Without a host the answer is simply false. The result decides whether the export group is
  // shown and whether the database entry appears in the save list.
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  return host && host->getPlugin("Studybase");
}

// ---- Building

QWidget *TDiffusionFrame::BuildPlanarPage() {
  auto *page = new QWidget();
  auto *grid = new QGridLayout(page);
  // Pointers to the member pointers let one loop create the three named labels and check boxes.
  // The loop index is also the axis number passed to the domain.
  QLabel **labels[3] = {&XLabel, &YLabel, &ZLabel};
  QCheckBox **boxes[3] = {&XCheckBox, &YCheckBox, &ZCheckBox};
  for (int i = 0; i < 3; ++i) {
    *labels[i] = new QLabel(page);
    *boxes[i] = new QCheckBox("Enable", page);
    SliceScrollBar[i] = new QScrollBar(Qt::Horizontal, page);
    SetViewButton[i] = new QPushButton(page);
    grid->addWidget(*labels[i], i, 0);
    grid->addWidget(*boxes[i], i, 1);
    grid->addWidget(SliceScrollBar[i], i, 2);
    grid->addWidget(SetViewButton[i], i, 3);
    connect(SliceScrollBar[i], &QScrollBar::valueChanged, this, [this, i] { SliceScrollBarChange(i); });
    // Check boxes are wired to clicked, which fires for user clicks but not for setChecked. The
    // update methods can therefore set the boxes from the domain's state without calling the
    // handlers again.
    connect(*boxes[i], &QCheckBox::clicked, this, [this, i] { PlaneCheckBoxClick(i); });
    connect(SetViewButton[i], &QPushButton::clicked, this, [this, i] { domain->ProjectView(i); });
  }
  grid->addWidget(new QLabel("Plane transparency:", page), 3, 0, 1, 2);
  OpacityTrackBar = new QSlider(Qt::Horizontal, page);
  OpacityTrackBar->setRange(0, 100);
  OpacityTrackBar->setValue(100);
  grid->addWidget(OpacityTrackBar, 3, 2, 1, 2);
  HideOverlayCheckBox = new QCheckBox("Hide activations", page);
  grid->addWidget(HideOverlayCheckBox, 4, 0, 1, 2);
  cDTILabel = new QLabel("cDTI:", page);
  DTIOpacityCheckBox = new QCheckBox("Enable", page);
  grid->addWidget(cDTILabel, 5, 0);
  grid->addWidget(DTIOpacityCheckBox, 5, 1);
  // Connected after the initial value of 100 has been set, so building the page does not send an
  // opacity to the domain.
  connect(OpacityTrackBar, &QSlider::valueChanged, this, &TDiffusionFrame::OpacityTrackBarChange);
  connect(HideOverlayCheckBox, &QCheckBox::clicked, this,
          [this] { domain->SetHideOverlays(HideOverlayCheckBox->isChecked()); });
  connect(DTIOpacityCheckBox, &QCheckBox::clicked, this,
          [this] { domain->SetDTIOpacityControl(DTIOpacityCheckBox->isChecked()); });
  return page;
}

QWidget *TDiffusionFrame::BuildVolumePage() {
  auto *page = new QWidget();
  auto *grid = new QGridLayout(page);
  VolumeViewCheckBox = new QCheckBox("Enable", page);
  grid->addWidget(VolumeViewCheckBox, 0, 0, 1, 2);
  const char *names[] = {"Sagittal:", "Coronal:", "Axial:"};
  for (int i = 0; i < 3; ++i) {
    VolumeCutterLabel[i] = new QLabel(names[i], page);
    VolumeCutterPanel[i] = new QWidget(page);
    VolumeCutterPanel[i]->setFixedSize(200, 16);
    VolumeCutterPanel[i]->setMouseTracking(true);
    // The coloured bar is placed by hand inside the panel and belongs to no layout, because its
    // position and width stand for the clipping interval. A layout would overwrite that geometry.
    VolumeCutterSlider[i] = new QWidget(VolumeCutterPanel[i]);
    VolumeCutterSlider[i]->setAutoFillBackground(true);
    VolumeCutterSlider[i]->setStyleSheet("background-color: #5080c0");
    VolumeCutterSlider[i]->setGeometry(1, 0, 197, 16);
    // Without tracking, Qt sends move events only while a button is held; the hover part of
    // VolumeCutterMouseMove needs them at other times too, to switch the cursor at the edges.
    VolumeCutterSlider[i]->setMouseTracking(true);
    VolumeCutterSlider[i]->installEventFilter(new SliderFilter(this, i));
    grid->addWidget(VolumeCutterLabel[i], i + 1, 0);
    grid->addWidget(VolumeCutterPanel[i], i + 1, 1);
  }
  VolumeOpacityFunctionButton = new QPushButton("Modify opacity function", page);
  grid->addWidget(VolumeOpacityFunctionButton, 4, 0, 1, 2);
  connect(VolumeViewCheckBox, &QCheckBox::clicked, this, &TDiffusionFrame::VolumeViewClick);
  connect(VolumeOpacityFunctionButton, &QPushButton::clicked, this,
          [this] { domain->ShowVolumeOpacityFunction(); });
  return page;
}

QWidget *TDiffusionFrame::BuildAnimationPage() {
  auto *page = new QWidget();
  auto *grid = new QGridLayout(page);
  QSpinBox **spins[3] = {&AzimuthSpinEdit, &ElevationSpinEdit, &RollSpinEdit};
  const char *captions[] = {"Horizontal:", "Vertical:", "Rolling:"};
  // Order is azimuth, elevation, roll, and RotationChanged picks the rotation by this index. The
  // first two are limited to -90..90, roll to -360..360.
  for (int i = 0; i < 3; ++i) {
    *spins[i] = new QSpinBox(page);
    (*spins[i])->setRange(i == 2 ? -360 : -90, i == 2 ? 360 : 90);
    grid->addWidget(new QLabel(captions[i], page), i, 0);
    grid->addWidget(*spins[i], i, 1);
    connect(*spins[i], &QSpinBox::textChanged, this, [this, i](const QString &t) { RotationChanged(i, t); });
  }
  grid->addWidget(new QLabel("Zoom:", page), 3, 0);
  ZoomLabel = new QLineEdit("1", page);
  ZoomLabel->setReadOnly(true);
  grid->addWidget(ZoomLabel, 3, 1);
  ZoomInButton = new QToolButton(page);
  ZoomInButton->setArrowType(Qt::DownArrow);
  ZoomOutButton = new QToolButton(page);
  ZoomOutButton->setArrowType(Qt::UpArrow);
  grid->addWidget(ZoomOutButton, 3, 2);
  grid->addWidget(ZoomInButton, 3, 3);
  grid->addWidget(new QLabel("Number of steps:", page), 4, 0);
  AnimationStepsSpinEdit = new QSpinBox(page);
  AnimationStepsSpinEdit->setRange(1, 10000);
  AnimationStepsSpinEdit->setValue(1);
  grid->addWidget(AnimationStepsSpinEdit, 4, 1);
  AnimateSaveComboBox = new QComboBox(page);
  AnimateButton = new QPushButton("Save", page);
  grid->addWidget(AnimateSaveComboBox, 5, 0, 1, 2);
  grid->addWidget(AnimateButton, 5, 2);
  AnimationInitButton = new QPushButton("Set current view as initial frame", page);
  AnimateResetButton = new QPushButton("Reset", page);
  grid->addWidget(AnimationInitButton, 6, 0, 1, 2);
  grid->addWidget(AnimateResetButton, 6, 2);
  connect(ZoomInButton, &QToolButton::clicked, this, [this] { ZoomStep(true); });
  connect(ZoomOutButton, &QToolButton::clicked, this, [this] { ZoomStep(false); });
  connect(AnimationInitButton, &QPushButton::clicked, this, &TDiffusionFrame::AnimationInitButtonClick);
  connect(AnimateResetButton, &QPushButton::clicked, this, &TDiffusionFrame::AnimateResetButtonClick);
  connect(AnimateButton, &QPushButton::clicked, this, Guarded([this] { AnimateButtonClick(); }));
  return page;
}

void TDiffusionFrame::BuildTrackingGroup() {
  FiberTrackingGroup = new QGroupBox("Fiber Tracking: ", this);
  auto *v = new QVBoxLayout(FiberTrackingGroup);
  auto *top = new QHBoxLayout();
  ShowSettingsButton = new QPushButton("Analysis settings...", FiberTrackingGroup);
  HelpButton = new QPushButton("Help", FiberTrackingGroup);
  top->addWidget(ShowSettingsButton);
  top->addWidget(HelpButton);
  v->addLayout(top);
  auto *sel = new QHBoxLayout();
  EnableFiberSelectionCheckBox = new QCheckBox("Enable", FiberTrackingGroup);
  SelectShapeCombo = new QComboBox(FiberTrackingGroup);
  // The order is relied on elsewhere: index 1 selects the ROI calls and the "Region #" prefix,
  // index 0 the VOI calls and "Volume #".
  SelectShapeCombo->addItems({"Volume of Interest (VOI)", "Region of Interest (ROI)"});
  SelectShapeCombo->setCurrentIndex(0);
  sel->addWidget(EnableFiberSelectionCheckBox);
  sel->addWidget(SelectShapeCombo);
  v->addLayout(sel);
  MarkedFibersListBox = new QListWidget(FiberTrackingGroup);
  MarkedFibersListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  v->addWidget(MarkedFibersListBox);
  RightClickLabel = new QLabel("Right-click to change type", FiberTrackingGroup);
  v->addWidget(RightClickLabel);
  auto *voi = new QHBoxLayout();
  MarkFibersButton = new QPushButton("Add ROI", FiberTrackingGroup);
  ResetFibersButton = new QPushButton("Clear ROIs", FiberTrackingGroup);
  SaveVoisButton = new QPushButton("Save", FiberTrackingGroup);
  LoadVoisButton = new QPushButton("Load", FiberTrackingGroup);
  for (QPushButton *b : {MarkFibersButton, ResetFibersButton, SaveVoisButton, LoadVoisButton})
    voi->addWidget(b);
  v->addLayout(voi);
  ProcessFibersButton = new QPushButton("Reconstruct fibers", FiberTrackingGroup);
  v->addWidget(ProcessFibersButton);
  auto *groups = new QHBoxLayout();
  MarkStructureButton = new QPushButton("Group fibers", FiberTrackingGroup);
  ClearStructuresButton = new QPushButton("Clear", FiberTrackingGroup);
  groups->addWidget(MarkStructureButton);
  groups->addWidget(ClearStructuresButton);
  v->addLayout(groups);
  auto *scroll = new QScrollArea(FiberTrackingGroup);
  // The group rows are placed in this widget by absolute coordinates, so it reports its size
  // through its minimum height. MarkStructureButtonClick raises that height with each new row,
  // which makes the scroll area scroll.
  MarkedFibersScrollBox = new QWidget();
  MarkedFibersScrollBox->setMinimumSize(130, 60);
  scroll->setWidget(MarkedFibersScrollBox);
  scroll->setWidgetResizable(true);
  v->addWidget(scroll);
  v->addWidget(new QLabel("Fiber transparency:", FiberTrackingGroup));
  FiberOpacityTrackBar = new QSlider(Qt::Horizontal, FiberTrackingGroup);
  FiberOpacityTrackBar->setRange(0, 100);
  FiberOpacityTrackBar->setValue(100);
  v->addWidget(FiberOpacityTrackBar);
  ExportGroup = new QGroupBox(FiberTrackingGroup);
  auto *ex = new QVBoxLayout(ExportGroup);
  ExportGroupsButton = new QPushButton("Export groups as...", ExportGroup);
  ExportToBrainlabRadioButton = new QRadioButton("White pixels on greyscale", ExportGroup);
  ExportToStealthRadioButton = new QRadioButton("Colored", ExportGroup);
  ex->addWidget(ExportGroupsButton);
  ex->addWidget(ExportToBrainlabRadioButton);
  ex->addWidget(ExportToStealthRadioButton);
  v->addWidget(ExportGroup);

  MarkedFibersPopupMenu = new QMenu(this);
  // The position in this array is the type value itself: it is cast to VoiType in SetVoiTypeOfLine
  // and compared with the domain's type in VoiRightClick. Reordering the entries means changing
  // kTypes and the enum as well.
  const char *types[] = {"AND", "OR", "NOT"};
  for (int t = 0; t < 3; ++t) {
    QAction *a = MarkedFibersPopupMenu->addAction(types[t]);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this,
            [this, t] { SetVoiTypeOfLine(MarkedFibersListBox->currentRow(), t); });
  }

  connect(ShowSettingsButton, &QPushButton::clicked, this, Guarded([this] { ShowSettingsButtonClick(); }));
  connect(HelpButton, &QPushButton::clicked, this, &TDiffusionFrame::HelpButtonClick);
  connect(EnableFiberSelectionCheckBox, &QCheckBox::clicked, this,
          &TDiffusionFrame::EnableFiberSelectionClick);
  // The row is -1 when no line is current, as after the list has been emptied, and must not reach
  // the domain as an index.
  connect(MarkedFibersListBox, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0)
      domain->ShowVoi(row);
  });
  connect(MarkedFibersListBox, &QListWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    VoiRightClick(MarkedFibersListBox->currentRow(), MarkedFibersListBox->viewport()->mapToGlobal(p));
  });
  connect(MarkFibersButton, &QPushButton::clicked, this, &TDiffusionFrame::MarkFibersButtonClick);
  connect(ResetFibersButton, &QPushButton::clicked, this, &TDiffusionFrame::ResetFibersButtonClick);
  connect(SaveVoisButton, &QPushButton::clicked, this, Guarded([this] { domain->SaveVois(); }));
  connect(LoadVoisButton, &QPushButton::clicked, this, Guarded([this] { domain->LoadVois(); }));
  connect(ProcessFibersButton, &QPushButton::clicked, this, Guarded([this] { domain->InitiateTracking(); }));
  connect(MarkStructureButton, &QPushButton::clicked, this, &TDiffusionFrame::MarkStructureButtonClick);
  connect(ClearStructuresButton, &QPushButton::clicked, this, &TDiffusionFrame::ClearStructuresButtonClick);
  connect(FiberOpacityTrackBar, &QSlider::valueChanged, this, &TDiffusionFrame::FiberOpacityTrackBarChange);
  connect(ExportGroupsButton, &QPushButton::clicked, this, Guarded([this] { domain->ExportFibers(); }));
  // Format 0 is the coloured export and 1 the white on greyscale one; UpdateProcessingControls
  // maps the same numbers back to the buttons.
  connect(ExportToStealthRadioButton, &QRadioButton::clicked, this, [this] { domain->SetExportFormat(0); });
  connect(ExportToBrainlabRadioButton, &QRadioButton::clicked, this, [this] { domain->SetExportFormat(1); });
}

// ---- Placement

void TDiffusionFrame::SetTheParent(QObject *parent) {
  // The cast yields null for a null pointer as well as for a QObject that is not a widget, so both
  // end in the exception.
  auto *widget = qobject_cast<QWidget *>(parent);
  if (!widget)
    throw plat::Exception("TDiffusionFrame::setParent(): Improper parent.");
  // For a scroll area, Qt puts the frame under the area's viewport, so parentWidget would not
  // return the widget given here. Keeping it separately lets ResizeToParent measure the scroll
  // area itself. Either branch hands ownership of the frame to Qt.
  parentControl = widget;
  if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
    scroll->setWidget(this);
  } else {
    setParent(widget);
  }
}

void TDiffusionFrame::SetParentMargins(short left, short right, short top, short bottom) {
  // Only stores the values. They take effect the next time ResizeToParent runs, so set them before
  // Init.
  marginLeft = left;
  marginRight = right;
  marginTop = top;
  marginBottom = bottom;
}

void TDiffusionFrame::Show() {
  if (!parentControl)
    throw plat::Exception("TDiffusionFrame::Show(): Missing parent.");
  show();
}

void TDiffusionFrame::ResizeToParent() {
  if (!parentControl)
    throw plat::Exception("TDiffusionFrame::resizeToParent(): Missing parent.");
  move(marginLeft, marginTop);
  resize(parentControl->width() - marginRight, height());
}

void TDiffusionFrame::UpdateFrameSize() {
  PageControl->move(0, 2);
  PageControl->resize(width(), PageControl->height());
  // Stacks the tracking group below the tabs with a gap of 6 pixels. With tabs 200 high at y = 2,
  // the group starts at 208. Both widths come from the frame, so ResizeToParent has to run first.
  FiberTrackingGroup->move(0, PageControl->y() + PageControl->height() + 6);
  FiberTrackingGroup->resize(width(), FiberTrackingGroup->height());
}

void TDiffusionFrame::Init() {
  // Throws if no parent has been set. As obsUpdate calls Init on aspect 0, the frame needs its
  // parent before the domain announces that aspect.
  ResizeToParent();
  UpdateFrameSize();
  InitControls();
}

void TDiffusionFrame::SetIcons() {
  TIconManager::SetGlyph(AnimateResetButton, 61);
  TIconManager::SetGlyph(ResetFibersButton, 7);
  TIconManager::SetGlyph(ClearStructuresButton, 7);
  TIconManager::SetGlyph(VolumeOpacityFunctionButton, 13);
  TIconManager::SetGlyph(AnimateButton, 62);
  TIconManager::SetGlyph(MarkFibersButton, 68);
  TIconManager::SetGlyph(MarkStructureButton, 2);
  TIconManager::SetGlyph(ExportGroupsButton, 27);
  for (QPushButton *b : SetViewButton)
    TIconManager::SetGlyph(b, 45);
  TIconManager::SetGlyph(ProcessFibersButton, 47);
  TIconManager::SetGlyph(ShowSettingsButton, 53);
  TIconManager::SetGlyph(HelpButton, 32);
}

void TDiffusionFrame::InitControls() {
  SetIcons();
  UpdateViewingControls();
  UpdateProcessingControls();
  SetEnabled();
  animationSet = false;
  groupNames.clear();
  groupColours.clear();
  propertyLabels.clear();
  AnimateSaveComboBox->clear();
  // The entry order must match EAnimationOutput, since AnimateButtonClick casts the index to it.
  // The optional database entry comes last so that its absence does not shift the others.
  AnimateSaveComboBox->addItems({"Save as Image Stack", "Save as AVI Movie"});
  if (HasStudybase())
    AnimateSaveComboBox->addItem("Save to Database");
  AnimateSaveComboBox->setCurrentIndex(0);
  cDTILabel->setVisible(domain->GetHasDTIOverlay());
  DTIOpacityCheckBox->setVisible(domain->GetHasDTIOverlay());
  // animationSet is false at this point, so the camera controls start out disabled. They become
  // usable once AnimationInitButtonClick has set an initial frame.
  for (QWidget *w : {static_cast<QWidget *>(AzimuthSpinEdit), static_cast<QWidget *>(ElevationSpinEdit),
                     static_cast<QWidget *>(RollSpinEdit), static_cast<QWidget *>(ZoomInButton),
                     static_cast<QWidget *>(ZoomOutButton), static_cast<QWidget *>(AnimationStepsSpinEdit),
                     static_cast<QWidget *>(AnimateButton), static_cast<QWidget *>(AnimateSaveComboBox)})
    w->setEnabled(animationSet);
  // Runs last because it reads the enabled state of the slice bars, which UpdateViewingControls
  // has just set, to decide on the opacity slider.
  UpdateSelectionControls();
}

void TDiffusionFrame::UpdateViewingControls() {
  // Changing the range or value of a bar emits valueChanged. With the flag down,
  // SliceScrollBarChange ignores it; otherwise a half-updated bar would overwrite the domain's
  // slice index.
  scrollEnabled = false;
  for (int i = 0; i < 3; ++i)
    SliceScrollBar[i]->setRange(0, domain->GetVolumeDimension(i));
  SliceScrollBar[0]->setValue(domain->GetSliceIndex(0));
  SliceScrollBar[1]->setValue(domain->GetSliceIndex(1));
  // The third axis runs against its bar. With a maximum of 60, slice 10 is shown at 60 - 1 - 10 =
  // 49, and reading the bar back gives 60 - 49 - 1 = 10.
  SliceScrollBar[2]->setValue(SliceScrollBar[2]->maximum() - 1 - domain->GetSliceIndex(2));
  scrollEnabled = true;
  WinDomainInterface *ref = domain->GetRefDomain();
  // Codes 0 to 2 choose a row of plane names. With no reference domain the code is -1, and that or
  // any other value falls to the last row, the neutral X, Y and Z.
  const int code = ref ? ref->getImageGeometryImOrient() : -1;
  static const char *const kNames[4][3] = {{"Coronal", "Axial", "Sagittal"},
                                           {"Sagittal", "Coronal", "Axial"},
                                           {"Sagittal", "Axial", "Coronal"},
                                           {"X", "Y", "Z"}};
  const int row = code >= 0 && code <= 2 ? code : 3;
  QLabel *labels[3] = {XLabel, YLabel, ZLabel};
  for (int i = 0; i < 3; ++i) {
    labels[i]->setText(kNames[row][i]);
    VolumeCutterLabel[i]->setText(kNames[row][i]);
  }
  // setValue clamps to the bar's range, so the shown position can differ from the index requested.
  // Writing it back makes the domain use the slice that the bar displays.
  domain->SetSliceIndex(0, SliceScrollBar[0]->value());
  domain->SetSliceIndex(1, SliceScrollBar[1]->value());
  domain->SetSliceIndex(2, SliceScrollBar[2]->maximum() - SliceScrollBar[2]->value() - 1);
  QCheckBox *boxes[3] = {XCheckBox, YCheckBox, ZCheckBox};
  for (int i = 0; i < 3; ++i) {
    boxes[i]->setChecked(domain->GetPlaneVisibility(i));
    SliceScrollBar[i]->setEnabled(boxes[i]->isChecked());
    SetViewButton[i]->setEnabled(boxes[i]->isChecked());
  }
  // The slider shows transparency in whole percent, the domain keeps opacity as a fraction: 0.75
  // becomes 100 - 75 = 25. Signals are blocked because the floored value would otherwise be sent
  // back, so that 0.333, shown as 66, would turn into 0.34.
  OpacityTrackBar->blockSignals(true);
  OpacityTrackBar->setValue(static_cast<int>(std::floor(100 - 100 * domain->GetPlaneOpacity())));
  OpacityTrackBar->blockSignals(false);
  FiberOpacityTrackBar->blockSignals(true);
  FiberOpacityTrackBar->setValue(static_cast<int>(std::floor(100 - 100 * domain->GetFiberOpacity())));
  FiberOpacityTrackBar->blockSignals(false);
  HideOverlayCheckBox->setChecked(domain->GetHideOverlays());
}

void TDiffusionFrame::UpdateProcessingControls() {
  ExportToStealthRadioButton->setChecked(domain->GetExportFormat() == 0);
  ExportToBrainlabRadioButton->setChecked(domain->GetExportFormat() == 1);
}

void TDiffusionFrame::SetEnabled() {
  // Disabling the group box disables all its children at once, so tracking inputs cannot be
  // changed while the task is pending. obsUpdate calls this again when the pipeline reports on
  // that task.
  FiberTrackingGroup->setEnabled(!PipeLineController::getInstance()->HasPendingTask("DiffusionProcessing"));
}

void TDiffusionFrame::UpdateSelectionControls() {
  HideOverlayCheckBox->setEnabled(domain->HasOverlay());
  // The shape may only change while selection is off. EnableFiberSelectionClick reads the combo
  // again when switching off, and a changed entry would then call RoiOff after VoiOn, or the
  // reverse.
  SelectShapeCombo->setEnabled(EnableFiberSelectionCheckBox->isEnabled() &&
                               !EnableFiberSelectionCheckBox->isChecked());
  MarkFibersButton->setEnabled(EnableFiberSelectionCheckBox->isChecked());
  const bool lines = MarkedFibersListBox->count() > 0;
  ResetFibersButton->setEnabled(lines);
  MarkStructureButton->setEnabled(lines);
  SaveVoisButton->setEnabled(lines);
  RightClickLabel->setVisible(lines);
  const bool groups = domain->GetNumberOfGroups() > 0;
  ExportGroupsButton->setEnabled(groups);
  ClearStructuresButton->setEnabled(groups);
  // A bar is enabled exactly when its plane's box is checked, so the opacity slider is usable only
  // if at least one plane is shown.
  bool anyBar = false;
  for (QScrollBar *bar : SliceScrollBar)
    anyBar = anyBar || bar->isEnabled();
  OpacityTrackBar->setEnabled(anyBar);
}

void TDiffusionFrame::ClearControls() {
  MarkedFibersListBox->clear();
  ClearStructuresButtonClick();
}

// ---- Planes and slices

void TDiffusionFrame::SliceScrollBarChange(int axis) {
  if (!scrollEnabled)
    return;
  const int position = SliceScrollBar[axis]->value();
  domain->SetSliceIndex(axis, axis == 2 ? SliceScrollBar[2]->maximum() - position - 1 : position);
}

void TDiffusionFrame::PlaneCheckBoxClick(int axis) {
  QCheckBox *boxes[3] = {XCheckBox, YCheckBox, ZCheckBox};
  const bool on = boxes[axis]->isChecked();
  domain->SetPlaneVisibility(axis, on);
  SliceScrollBar[axis]->setEnabled(on);
  SetViewButton[axis]->setEnabled(on);
  // Has to follow the change to the bar, since the opacity slider's state is derived from the
  // bars. Hiding the last visible plane disables that slider.
  UpdateSelectionControls();
}

void TDiffusionFrame::OpacityTrackBarChange() {
  // Converts percent of transparency to opacity: 0 gives 1.0, 25 gives 0.75 and 100 gives 0.
  domain->SetPlaneOpacity(1.0f - static_cast<float>(OpacityTrackBar->value()) / 100.0f);
}

void TDiffusionFrame::FiberOpacityTrackBarChange() {
  domain->SetFiberOpacity(1.0f - static_cast<float>(FiberOpacityTrackBar->value()) / 100.0f);
}

// ---- Volumes of interest

QString TDiffusionFrame::VoiPrefix() const {
  return SelectShapeCombo->currentIndex() == 1 ? "Region #" : "Volume #";
}

void TDiffusionFrame::EnableFiberSelectionClick() {
  const bool on = EnableFiberSelectionCheckBox->isChecked();
  if (SelectShapeCombo->currentIndex() == 1) {
    if (on)
      domain->RoiOn();
    else
      domain->RoiOff();
  } else if (on) {
    domain->VoiOn();
    // Makes the planes slightly transparent, at opacity 0.8, while volumes are being placed. The
    // slider's own valueChanged signal carries this to the domain. Switching off returns to 0,
    // which is fully opaque, not to the value the user had before. ROI mode leaves the slider
    // alone.
    OpacityTrackBar->setValue(20);
  } else {
    domain->VoiOff();
    OpacityTrackBar->setValue(0);
  }
  // Existing selections are dropped on each switch, on or off, so volumes and regions are never
  // mixed in one list.
  ResetFibersButtonClick();
}

// Adds no line to the list. That happens in obsUpdate when the domain reports aspect 22, and the
// line is labelled AND to match the type passed here.
void TDiffusionFrame::MarkFibersButtonClick() { domain->SetPendingVoi(TDiffusionDomainInterface::AND); }

void TDiffusionFrame::ResetFibersButtonClick() {
  // Domain and list are cleared together because a line's row number is used directly as the VOI
  // index in ShowVoi, GetVoiType and SetVoiType.
  domain->ClearVois();
  MarkedFibersListBox->clear();
  UpdateSelectionControls();
}

void TDiffusionFrame::VoiRightClick(int line, const QPoint &global) {
  if (line < 0 || line >= MarkedFibersListBox->count())
    return;
  const int type = domain->GetVoiType(line);
  // The check marks are set anew at each opening, as the one menu serves all lines and Qt toggles
  // a checkable action when it is triggered. Each action's position equals its type number.
  const QList<QAction *> actions = MarkedFibersPopupMenu->actions();
  for (int t = 0; t < actions.size(); ++t)
    actions[t]->setChecked(t == type);
  MarkedFibersPopupMenu->popup(global);
}

void TDiffusionFrame::SetVoiTypeOfLine(int line, int type) {
  if (line < 0 || line >= MarkedFibersListBox->count())
    return;
  static const char *const kTypes[] = {": AND", ": OR", ": NOT"};
  domain->SetVoiType(line, static_cast<TDiffusionDomainInterface::VoiType>(type));
  MarkedFibersListBox->item(line)->setText(VoiPrefix() + QString::number(line + 1) + kTypes[type]);
}

// ---- Fibre groups

void TDiffusionFrame::MarkStructureButtonClick() {
  std::string name;
  TConfigDescriptionForm prompt(this, &name, "Enter a description for this group:");
  if (prompt.exec() != QDialog::Accepted)
    return;
  if (name.empty())
    name = "Unnamed";
  // Must run before ResetFibersButtonClick at the end, which clears the very VOIs that define the
  // group. Cancelling the prompt returns earlier and leaves them as they are.
  domain->GroupFibersInVois(name);
  // The new row's number doubles as the domain's group index and is captured by the handlers
  // below. It stays valid because rows are appended one at a time and removed only all together.
  const int index = static_cast<int>(groupNames.size());
  // bottom() is the last pixel row inside the widget, so a 21 pixel field at 0 ends at 20 and the
  // next one starts at 21.
  const int top = groupNames.empty() ? 0 : groupNames.back()->geometry().bottom() + 1;
  auto *edit = new QLineEdit(QString::fromStdString(name), MarkedFibersScrollBox);
  edit->setGeometry(0, top, 85, 21);
  auto *colour = new QPushButton(MarkedFibersScrollBox);
  colour->setGeometry(85, top, 40, 21);
  SetSwatch(colour, GroupColour(index));
  // Widgets added to a parent that is already visible stay hidden until they are shown explicitly.
  edit->show();
  colour->show();
  MarkedFibersScrollBox->setMinimumHeight(top + 22);
  connect(edit, &QLineEdit::textEdited, this, [this, index] { GroupNameChange(index); });
  connect(colour, &QPushButton::clicked, this, [this, index, colour] {
    // Cancelling the dialog returns an invalid colour, and the group then keeps its present one.
    const QColor c = QColorDialog::getColor(colour->property("colour").value<QColor>(), this);
    if (c.isValid())
      GroupColourChange(index, c);
  });
  groupNames.push_back(edit);
  groupColours.push_back(colour);
  UpdateMarkedFiberProps();
  ResetFibersButtonClick();
}

void TDiffusionFrame::GroupNameChange(int index) {
  // Both limits are checked, as the rows here and the groups in the domain are separate lists and
  // the index has to exist in each of them.
  if (index < 0 || index >= static_cast<int>(groupNames.size()) || index >= domain->GetNumberOfGroups())
    return;
  std::string name = groupNames[static_cast<size_t>(index)]->text().toStdString();
  if (name.empty())
    name = "Unnamed";
  domain->SetGroupedFiberName(index, name);
  UpdateMarkedFiberProps();
}

void TDiffusionFrame::GroupColourChange(int index, const QColor &colour) {
  if (index < 0 || index >= static_cast<int>(groupColours.size()) || index >= domain->GetNumberOfGroups())
    return;
  SetSwatch(groupColours[static_cast<size_t>(index)], colour);
  // Qt gives channels as 0..255 while the domain takes fractions, so 51 becomes 0.2 and 255
  // becomes 1.
  const float rgb[3] = {static_cast<float>(colour.red()) / 255.0f,
                        static_cast<float>(colour.green()) / 255.0f,
                        static_cast<float>(colour.blue()) / 255.0f};
  domain->SetGroupedFiberColor(index, rgb);
  UpdateMarkedFiberProps();
}

void TDiffusionFrame::ClearStructuresButtonClick() {
  // The domain is tested because this also runs during destruction, through ClearControls. The
  // widgets are deleted before the vectors are emptied, since the vectors hold the only pointers
  // to them kept here.
  if (domain)
    domain->ClearGroupedFibers();
  for (QLineEdit *e : groupNames)
    delete e;
  for (QPushButton *b : groupColours)
    delete b;
  for (QLabel *l : propertyLabels)
    delete l;
  groupNames.clear();
  groupColours.clear();
  propertyLabels.clear();
  if (domain)
    UpdateSelectionControls();
}

// Rebuilds all labels drawn over the viewing window instead of updating single ones, so any change
// of name, colour or number of groups is covered by the same call. With no viewing window the old
// labels are gone and no new ones are made.
void TDiffusionFrame::UpdateMarkedFiberProps() {
  for (QLabel *l : propertyLabels)
    delete l;
  propertyLabels.clear();
  QWidget *view = TInteractionFrames::GetInstance()->GetViewingWindow();
  if (!view)
    return;
  int top = 10;
  // Captures top by reference, so each call places its label directly below the previous one,
  // beginning at y = 10. Every label is recorded in propertyLabels, which is how the next rebuild
  // finds it.
  auto add = [&](const QString &text, const float *rgb) {
    auto *label = new QLabel(text, view);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    const QColor c = QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
    label->setStyleSheet(QString("color: %1; background-color: black").arg(c.name()));
    label->setAutoFillBackground(true);
    label->adjustSize();
    label->move(10, top);
    label->show();
    top += label->fontMetrics().height();
    propertyLabels.push_back(label);
  };
  for (int g = 0; g < domain->GetNumberOfGroups(); ++g) {
    TDiffusionDomainInterface::FiberGroup *group = domain->GetFiberGroup(g);
    add(QString::fromStdString(group->name) + ":", group->color);
    // A group may have no properties; then only its name is listed.
    if (group->properties)
      for (const std::string &line : group->properties->Lines())
        add(QString::fromStdString(line), group->color);
  }
}

// ---- Volume view

void TDiffusionFrame::VolumeViewClick() {
  const bool on = VolumeViewCheckBox->isChecked();
  domain->SetVolumeView(on);
  // Asks the domain again rather than trusting the check box, so the sliders are placed only if
  // the volume view is really on.
  if (domain->GetVolumeView())
    PlaceSliders();
  for (int i = 0; i < 3; ++i) {
    VolumeCutterSlider[i]->setVisible(on);
    VolumeCutterPanel[i]->setEnabled(on);
  }
  VolumeOpacityFunctionButton->setEnabled(on);
}

void TDiffusionFrame::PlaceSliders() {
  for (int i = 0; i < 3; ++i) {
    double pair[2] = {0, 0};
    domain->GetVolumeClippingPlanesPos(i, pair);
    const double r = domain->GetVolumeClippingRange(i);
    // Skips axes without a usable range, which would otherwise lead to a division by zero; their
    // slider keeps its geometry.
    if (r <= 0)
      continue;
    const int w = VolumeCutterPanel[i]->width();
    // Scales domain positions to panel pixels. With a range of 400 and a panel of 200, the pair
    // 100 and 300 gives left 50 and width 200 / 400 * 200 - 1 = 99.
    const int left = static_cast<int>(pair[0] / r * w);
    const int width = static_cast<int>((pair[1] - pair[0]) / r * w - 1);
    VolumeCutterSlider[i]->setGeometry(left, 0, width, VolumeCutterPanel[i]->height());
  }
}

void TDiffusionFrame::VolumeCutterMouseDown(int axis, int x) {
  const int w = VolumeCutterSlider[axis]->width();
  // Splits the slider into left edge (0), right edge (1) and middle (2). At a width of 197, x up
  // to 3 is the left edge and x from 194 the right one. The number 3 * axis + part holds both
  // facts: 8 is the middle of axis 2.
  const int part = x <= 3 ? 0 : x > w - 4 ? 1 : 2;
  domain->SetActiveVolumeClippingPlane(3 * axis + part);
  VolumeCutterSlider[axis]->setCursor(Qt::SizeHorCursor);
  pressX = x;
}

void TDiffusionFrame::VolumeCutterMouseMove(int axis, int x) {
  QWidget *slider = VolumeCutterSlider[axis];
  const int active = domain->GetActiveVolumeClippingPlane();
  // No drag is active on this axis, since VolumeCutterMouseUp sets the number to -1. The move then
  // only changes the cursor, to show where an edge can be gripped.
  if (active < 0 || active / 3 != axis) {
    const bool edge = x <= 4 || x >= slider->width() - 4;
    slider->setCursor(edge ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return;
  }
  const int panel = VolumeCutterPanel[axis]->width();
  const int d = pressX - x;
  int left = slider->x(), width = slider->width();
  bool applied = false;
  switch (active % 3) {
  case 0:
    // Moving the left edge shifts the slider's origin, so the pointer is back at pressX afterwards
    // and pressX must stay unchanged. With left 50, width 100 and pressX 2, a move to x = -3 gives
    // d = 5, left 45 and width 105. The right edge stays put.
    if (left - d > 0 && width + d > 2) {
      left -= d;
      width += d;
      applied = true;
    }
    break;
  case 1:
    if (left + width - d < panel && width - d > 2) {
      width -= d;
      // Here the origin does not move, so the next step has to be measured from the current x.
      // Without this the same distance would be added again with every move event.
      pressX = x;
      applied = true;
    }
    break;
  default:
    // The width is constant and both ends must stay inside the panel. A step that would cross a
    // border is dropped whole, not shortened.
    if (left - d > 0 && left - d + width < panel) {
      left -= d;
      applied = true;
    }
    break;
  }
  if (!applied)
    return;
  slider->setGeometry(left, slider->y(), width, slider->height());
  // The inverse of the scaling in PlaceSliders, from pixels back to domain units. Both ends are
  // sent even if just one of them moved.
  const double s = domain->GetVolumeClippingRange(axis) / panel;
  double pair[2] = {left * s, (left + width) * s};
  domain->SetActiveVolumeClippingPlanePos(pair);
}

void TDiffusionFrame::VolumeCutterMouseUp(int axis) {
  VolumeCutterSlider[axis]->setCursor(Qt::ArrowCursor);
  domain->SetActiveVolumeClippingPlane(-1);
}

// ---- Animation

void TDiffusionFrame::AnimationInitButtonClick() {
  for (QSpinBox *s : {AzimuthSpinEdit, ElevationSpinEdit, RollSpinEdit}) {
    // Keeps the reset to 0 from emitting textChanged, which would call RotationChanged while the
    // controls are only being set back.
    s->blockSignals(true);
    s->setValue(0);
    s->blockSignals(false);
  }
  ZoomLabel->setText("1");
  AnimationStepsSpinEdit->setValue(1);
  animationSet = true;
  domain->StartAnimation();
  for (QWidget *w : {static_cast<QWidget *>(AzimuthSpinEdit), static_cast<QWidget *>(ElevationSpinEdit),
                     static_cast<QWidget *>(RollSpinEdit), static_cast<QWidget *>(ZoomInButton),
                     static_cast<QWidget *>(ZoomOutButton), static_cast<QWidget *>(AnimationStepsSpinEdit),
                     static_cast<QWidget *>(AnimateButton), static_cast<QWidget *>(AnimateSaveComboBox)})
    w->setEnabled(true);
}

void TDiffusionFrame::RotationChanged(int axis, const QString &text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // Empty text, text that is no integer, and zero all cause no rotation. Otherwise the full number
  // in the field is passed on as the angle, not its difference from the previous value.
  if (text.isEmpty() || !ok || value == 0)
    return;
  const float angle = static_cast<float>(value);
  if (axis == 0)
    domain->RotateAzimuth(angle);
  else if (axis == 1)
    domain->RotateElevation(angle);
  else
    domain->RotateRoll(angle);
}

void TDiffusionFrame::ZoomStep(bool in) {
  domain->Zoom(in);
  // The factor is read back from the domain instead of being computed here, so the field shows
  // what the domain actually holds after the step.
  ZoomLabel->setText(QString::number(static_cast<double>(domain->GetZoomFactor())));
}

void TDiffusionFrame::AnimateResetButtonClick() {
  animationSet = false;
  // Counterpart to AnimationInitButtonClick: the domain leaves the animation, the fields return to
  // their defaults without triggering rotations, and the controls are locked until a new initial
  // frame is set.
  domain->ResetAnimation();
  for (QSpinBox *s : {AzimuthSpinEdit, ElevationSpinEdit, RollSpinEdit}) {
    s->blockSignals(true);
    s->setValue(0);
    s->blockSignals(false);
  }
  AnimationStepsSpinEdit->setValue(1);
  ZoomLabel->setText("1");
  for (QWidget *w : {static_cast<QWidget *>(AzimuthSpinEdit), static_cast<QWidget *>(ElevationSpinEdit),
                     static_cast<QWidget *>(RollSpinEdit), static_cast<QWidget *>(ZoomInButton),
                     static_cast<QWidget *>(ZoomOutButton), static_cast<QWidget *>(AnimationStepsSpinEdit),
                     static_cast<QWidget *>(AnimateButton), static_cast<QWidget *>(AnimateSaveComboBox)})
    w->setEnabled(false);
}

void TDiffusionFrame::AnimateButtonClick() {
  // currentIndex is -1 if nothing is selected; that is raised to 0, the first entry, before the
  // cast to the enum.
  const int output = std::max(AnimateSaveComboBox->currentIndex(), 0);
  domain->SaveAnimation(static_cast<TDiffusionDomainInterface::EAnimationOutput>(output),
                        AnimationStepsSpinEdit->value());
}

// ---- Other buttons

void TDiffusionFrame::ShowSettingsButtonClick() {
  if (!plugin)
    return;
  VLMHostInterface *host = plugin->getHost();
  auto *series = host ? static_cast<WinDomainInterface *>(host->getCookie("FiberTracking_Domain")) : nullptr;
  // Also covers a missing host, as series is null then too. Past this check host is known to be
  // valid.
  if (!series) {
    showGeneralMessage(itError, dtOK, "Error", "Current dataset is not a DTI dataset.");
    return;
  }
  // The series is made current before the action is started, and the domain fetches the tracking
  // attributes only after performAction has returned.
  host->setCurrentDomainIF(series);
  plugin->performAction(6);
  domain->UpdateTrackingAttributes();
}

void TDiffusionFrame::HelpButtonClick() { HelpSeriesdesk::getInstance()->displaySection(11, 14); }

// ---- Observer

void TDiffusionFrame::obsUpdate(Observable *source, unsigned long long aspects) {
  // peekInstance may return null, so the pointer is tested before it is compared with the source.
  // Aspect numbers belong to their source: 4 from the pipeline is handled here, while 4 from the
  // domain means the slice of axis 1 below.
  PipeLineController *pipeline = PipeLineController::peekInstance();
  if (pipeline && source == pipeline) {
    Task *task = pipeline->GetCurrentTask();
    if (Domain::containsAspect(aspects, 4) && task && task->GetTaskDescr() == "DiffusionProcessing") {
      SetEnabled();
      domain->NotifyTrackingComplete();
    }
    return;
  }
  if (source != domain.get())
    return;
  // One notification can carry several aspects, so each is tested on its own instead of in an else
  // chain.
  if (Domain::containsAspect(aspects, 0))
    Init();
  for (int a = 3; a <= 5; ++a)
    if (Domain::containsAspect(aspects, a)) {
      // Aspects 3, 4 and 5 stand for axes 0, 1 and 2. The flag is lowered around setValue so the
      // bar follows the domain without sending the index back.
      const int axis = a - 3;
      scrollEnabled = false;
      SliceScrollBar[axis]->setValue(axis == 2 ? SliceScrollBar[2]->maximum() - 1 - domain->GetSliceIndex(2)
                                               : domain->GetSliceIndex(axis));
      scrollEnabled = true;
    }
  if (Domain::containsAspect(aspects, 22)) {
    // New lines are numbered by their position: with two lines present, the next is "Volume #3:
    // AND" or "Region #3: AND".
    MarkedFibersListBox->addItem(VoiPrefix() + QString::number(MarkedFibersListBox->count() + 1) + ": AND");
    UpdateSelectionControls();
  }
  if (Domain::containsAspect(aspects, 19) || Domain::containsAspect(aspects, 17)) {
    // The domain reports that selection was switched on, with 19 for volumes and 17 for regions.
    // Combo and box are brought into line; setChecked emits no clicked signal, so VoiOn or RoiOn
    // is not called a second time.
    SelectShapeCombo->setCurrentIndex(Domain::containsAspect(aspects, 19) ? 0 : 1);
    EnableFiberSelectionCheckBox->setChecked(true);
    UpdateSelectionControls();
  }
  if (Domain::containsAspect(aspects, 20) || Domain::containsAspect(aspects, 18)) {
    EnableFiberSelectionCheckBox->setChecked(false);
    UpdateSelectionControls();
  }
  if (Domain::containsAspect(aspects, 2)) {
    if (EnableFiberSelectionCheckBox->isChecked()) {
      EnableFiberSelectionCheckBox->setChecked(false);
      // Called directly because setChecked does not emit clicked. With the box now unchecked it
      // takes the switching-off branch and clears the VOIs. UpdateViewingControls follows, so the
      // sliders show the opacity that results.
      EnableFiberSelectionClick();
    }
    UpdateViewingControls();
  }
  if (Domain::containsAspect(aspects, 45)) {
    cDTILabel->setVisible(domain->GetHasDTIOverlay());
    DTIOpacityCheckBox->setVisible(domain->GetHasDTIOverlay());
  }
}
