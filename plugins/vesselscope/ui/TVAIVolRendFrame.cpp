/*
 * Builds the VAI analysis panel's tabbed form and couples its controls to a VAIVolRendPanel, which
 * holds the state and runs the handlers. Construction follows a fixed order: create the controls,
 * give them glyphs, install the panel's hooks, show the panel's state, then connect the signals
 * and start the idle timer. From then on a user action goes through Run to a panel handler; Gather
 * copies the controls into the panel's controls struct and Scatter writes that struct back to the
 * widgets. The fWriting flag keeps Gather out while Scatter is halfway through.
 */
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"

#include "plugins/vesselscope/ui/TVAIVolRendCharts.h"

#include "parameters/MCAttrib.h"
#include "plugins/mcshared/ui/TwinFrameDialogs.h"

#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

// Set by getInstance and cleared by the destructor, so it is null whenever no widget exists.
TVAIVolRendFrame *TVAIVolRendFrame::sInstance = nullptr;

namespace {

// The order is part of the contract: a tab's position here is its index in the form, BuildForm
// picks pages by the VAIPanelControls::pg constants, and controls.page stores the same number.
// Moving or inserting a caption means changing those constants too.
const char *const kPages[] = {"Display options",
                              "Overlay",
                              "ROI stats",
                              "Lesion segmentation",
                              "Dynamic ROI analysis",
                              "Perfusion Analysis",
                              "Lesion stats",
                              "Image format",
                              "Help"};
constexpr int kPageCount = sizeof kPages / sizeof kPages[0];

// A float edit with no effective limits.
QDoubleSpinBox *FloatEdit(QWidget *parent, const char *name, double value) {
  // The range must be set before the value: a new QDoubleSpinBox stops at 99.99, so TE2's 100 or
  // the 1500 of TDSpinEdit would be clipped. The value is held to one decimal, so 30.26 becomes
  // 30.3, and that is what Gather reads.
  auto *e = new QDoubleSpinBox(parent);
  e->setObjectName(name);
  e->setRange(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
  e->setDecimals(1);
  e->setValue(value);
  return e;
}

// The box goes to the end of the layout, so the order of the calls is the order on the page, and
// Columns keeps that order.
QCheckBox *Check(QWidget *parent, QLayout *layout, const char *name, const char *caption, bool on) {
  auto *b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  b->setChecked(on);
  layout->addWidget(b);
  return b;
}

// Radio buttons exclude each other when they share a parent. Passing the group box as parent is
// what makes each group a separate choice; no QButtonGroup is involved.
QRadioButton *Radio(QWidget *parent, QLayout *layout, const char *name, const char *caption, bool on,
                    const char *hint = nullptr) {
  auto *b = new QRadioButton(caption, parent);
  b->setObjectName(name);
  b->setChecked(on);
  if (hint)
    b->setToolTip(hint);
  layout->addWidget(b);
  return b;
}

// The group's boxes in two columns, so that the page fits the form.
void Columns(QGroupBox *group) {
  // Only direct widgets of the old layout are collected; a nested layout or a spacer has no widget
  // and would be left out of the grid.
  QList<QWidget *> boxes;
  QLayout *old = group->layout();
  for (int i = 0; i < old->count(); ++i)
    if (QWidget *w = old->itemAt(i)->widget())
      boxes << w;
  // A widget accepts no second layout while it has one, so the old one goes first. The boxes
  // survive this, because they are children of the group and not of the layout.
  delete old;
  auto *grid = new QGridLayout(group);
  // Rounded up, and filled column by column. Seven boxes give 4 rows: 0 to 3 stand on the left, 4
  // to 6 on the right, so box 5 lands in row 1, column 1. With no boxes rows is 0, but the loop
  // that divides by it does not run.
  const int rows = (boxes.size() + 1) / 2;
  for (int i = 0; i < boxes.size(); ++i)
    grid->addWidget(boxes[i], i % rows, i / rows);
}

QSpinBox *IntEdit(QWidget *parent, const char *name, int min, int max, int value) {
  // As in FloatEdit, the range comes first: the default of 0 to 99 would cut a larger starting
  // value, and a value outside min to max is clamped.
  auto *e = new QSpinBox(parent);
  e->setObjectName(name);
  e->setRange(min, max);
  e->setValue(value);
  return e;
}

} // namespace

// Creates the widget on first use, without a parent. After the widget has been destroyed the next
// call makes a new one with fresh state, so callers should not keep the pointer across a deletion.
// There is no lock: like other widget code it belongs to the GUI thread.
TVAIVolRendFrame *TVAIVolRendFrame::getInstance() {
  if (!sInstance)
    sInstance = new TVAIVolRendFrame();
  return sInstance;
}

// The destructor resets sInstance, and deleting null does nothing, so a call without an instance
// has no effect.
void TVAIVolRendFrame::deleteInstance() { delete sInstance; }

// The panel is created before any control, since the hooks and Scatter need it. The control
// pointers have no initial values and are valid only once BuildForm has run.
TVAIVolRendFrame::TVAIVolRendFrame() : QScrollArea(nullptr), fPanel(std::make_unique<VAIVolRendPanel>()) {
  setObjectName("VAIVolRendFrame");
  BuildForm();
  CreateBitmaps();
  VAIVolRendPanel &p = *fPanel;
  p.decimalPoint = QLocale().decimalPoint().toLatin1();
  // The hooks capture this and look up members when called. The panel is owned by this widget, so
  // it does not outlive what the hooks refer to.
  p.histOptionsDialog = [this] { TwinHistOptionsDialog(this, fHistoChart, *VAIAttrib::GetInstance()); };
  p.fileDialog = [this](const PanelFileDialog &request, std::string &path) {
    return TwinFileDialog(this, request, path);
  };
  // These two hooks give the panel the same exchange around a notification: the current control
  // values go in first, and the changed state is shown afterwards.
  p.beforeNotification = [this] { Gather(); };
  p.afterNotification = [this] { Scatter(); };
  p.progressBarChanged = [this] { ShowProgressBar(); };
  p.progressStepped = [this] {
    // At once: the task runs on this thread and the event loop waits for it.
    setFocus();
    repaint();
  };
  // Shown before Connect, so that writing the first values cannot start a handler.
  Scatter();
  Connect();
  // The action list's idle update.
  fIdle = new QTimer(this);
  // Five updates a second, each on the GUI thread.
  fIdle->setInterval(200);
  connect(fIdle, &QTimer::timeout, this, &TVAIVolRendFrame::IdleUpdate);
  fIdle->start();
}

// Each entry pairs an icon number with the buttons that carry it, so all these buttons must
// already exist. The order matters as well: icons 5 and 2 come first because bitmaps() promises
// the show and hide pair as entries 0 and 1.
void TVAIVolRendFrame::CreateBitmaps() {
  TwinCreateGlyphs({{5, {ShowRoiIntensityBitBtn}},
                    {2, {ShowHistBitBtn}},
                    {11, {CopyCurvesBitBtn, CopyDataBitBtn}},
                    {47, {ProcessBitBtn}},
                    {12, {CheckCoregBitBtn}},
                    {61, {MPRWinLevelResetBitBtn, OvlWinLevelResetBitBtn, CoregResetBitBtn}},
                    {8, {ExitSegmBitBtn}}},
                   fBitmaps);
  // A starting caption only: the constructor's Scatter replaces it with the one in the panel's
  // state.
  ShowRoiIntensityBitBtn->setText("Hide ROI Intensity curve");
  ShowHistBitBtn->setText("Show histogram");
}

void TVAIVolRendFrame::IdleUpdate() {
  // The actions are not updated until the panel has a domain, so an idle form costs no more than
  // this test.
  if (fPanel->fMCDomain)
    Run([this] { fPanel->ActionsUpdate(); });
}

TVAIVolRendFrame::~TVAIVolRendFrame() {
  // Qualified, so that QWidget's own setParent runs and not the TwinFrameLife one this class
  // exposes. The widget leaves its parent while its members are still intact.
  QWidget::setParent(nullptr);
  // Clearing the pointer here and not in deleteInstance also covers deletion by a parent widget;
  // otherwise getInstance would hand out a dead object.
  if (sInstance == this)
    sInstance = nullptr;
}

void TVAIVolRendFrame::BuildForm() {
  // Resizable lets the form grow with a larger area, while its minimum size below makes the scroll
  // bars appear in a smaller one.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  Form = new QWidget;
  Form->setObjectName("VAIVolRendForm");
  Form->setMinimumSize(kFormWidth, kFormHeight);
  auto *outer = new QVBoxLayout(Form);
  TabControl = new QTabWidget(Form);
  TabControl->setObjectName("TabControl");
  // Stretch 1 gives spare height to the tabs. Panel10 stands outside them, so the Process button
  // stays in view whichever page is open.
  outer->addWidget(TabControl, 1);
  QWidget *pages[kPageCount];
  for (int i = 0; i < kPageCount; ++i) {
    pages[i] = new QWidget(TabControl);
    // The layout installs itself on the page. The page builders fetch it again with an unchecked
    // cast to QVBoxLayout, so a page needing another kind of layout must nest it inside this one.
    new QVBoxLayout(pages[i]);
    TabControl->addTab(pages[i], kPages[i]);
  }
  Panel10 = new QFrame(Form);
  Panel10->setObjectName("Panel10");
  auto *bottom = new QHBoxLayout(Panel10);
  ProcessBitBtn = new QPushButton("Process", Panel10);
  ProcessBitBtn->setObjectName("ProcessBitBtn");
  ProcessBitBtn->setToolTip("Generate selected perfusion/VAI maps ");
  bottom->addStretch();
  bottom->addWidget(ProcessBitBtn);
  outer->addWidget(Panel10);

  // Display options: the co-registration check and the running task's progress.
  auto *view = static_cast<QVBoxLayout *>(pages[VAIPanelControls::pgDisplayOptions]->layout());
  CoregPanel = new QFrame(pages[0]);
  CoregPanel->setObjectName("CoregPanel");
  auto *coreg = new QVBoxLayout(CoregPanel);
  CheckCoregBitBtn = new QPushButton("Show struct <-> func coreg", CoregPanel);
  CheckCoregBitBtn->setObjectName("CheckCoregBitBtn");
  ProgressBar = new QProgressBar(CoregPanel);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setOrientation(Qt::Horizontal);
  ProgressBar->setFormat("%p%");
  ProgressBar->setTextVisible(true);
  ProgressBar->setStyleSheet("QProgressBar::chunk { background: red; }");
  ProgressBar->setVisible(false);
  coreg->addWidget(CheckCoregBitBtn);
  coreg->addWidget(ProgressBar);
  view->addWidget(CoregPanel);
  view->addStretch();

  // Dynamic ROI analysis: the chart stays hidden until asked for; the
  // region size below it follows with the charts (BuildChartPages).
  QWidget *dyn = pages[VAIPanelControls::pgDynamicRoiAnalysis];
  auto *dynLayout = static_cast<QVBoxLayout *>(dyn->layout());
  ShowRoiIntensityBitBtn = new QPushButton(dyn);
  ShowRoiIntensityBitBtn->setObjectName("ShowRoiIntensityBitBtn");
  ChartPanel = new QFrame(dyn);
  ChartPanel->setObjectName("ChartPanel");
  dynLayout->addWidget(ShowRoiIntensityBitBtn);
  dynLayout->addWidget(ChartPanel, 1);

  // The builders fill in the control members that CreateBitmaps, Scatter and Connect use later.
  // ChartPanel has to exist before this point, as the chart pages follow on it.
  BuildDisplayPages(pages[VAIPanelControls::pgDisplayOptions], pages[VAIPanelControls::pgOverlay],
                    pages[VAIPanelControls::pgRoiStats]);
  BuildChartPages(pages[VAIPanelControls::pgLesionStats]);
  BuildSegmentationPage(pages[VAIPanelControls::pgLesionSegmentation]);
  BuildPerfusionPage(pages[VAIPanelControls::pgPerfusionAnalysis]);
  BuildActions();

  // Image format: the perfusion series parameters.
  QWidget *format = pages[VAIPanelControls::pgImageFormat];
  auto *group = new QGroupBox("Perfusion series parameters:", format);
  auto *form = new QFormLayout(group);
  UseDcmSeqParCheckBox = new QCheckBox("Use Dicom attributes, if available", group);
  UseDcmSeqParCheckBox->setObjectName("UseDcmSeqParCheckBox");
  isSingleEchoSeriesCheckBox = new QCheckBox("Perfusion data is single  echo", group);
  isSingleEchoSeriesCheckBox->setObjectName("isSingleEchoSeriesCheckBox");
  TE1SpinEdit = FloatEdit(group, "TE1SpinEdit", 30);
  TE1SpinEdit->setToolTip("TE for gradient echo series");
  TE2SpinEdit = FloatEdit(group, "TE2SpinEdit", 100);
  TE2SpinEdit->setToolTip("TE for spin echo series");
  TDSpinEdit = FloatEdit(group, "TDSpinEdit", 1500);
  SeqParUpdateBitBtn = new QPushButton("Update", group);
  SeqParUpdateBitBtn->setObjectName("SeqParUpdateBitBtn");
  SeqParUpdateBitBtn->setToolTip("Update sequence parameters");
  TESortComboBox = new QComboBox(group);
  TESortComboBox->setObjectName("TESortComboBox");
  TESortComboBox->addItems({"All  echoes per dynamic ", "All dynamics per echo"});
  form->addRow(UseDcmSeqParCheckBox);
  form->addRow(isSingleEchoSeriesCheckBox);
  form->addRow("TE1 (ms):", TE1SpinEdit);
  form->addRow("TE2 (ms):", TE2SpinEdit);
  form->addRow("Temp res (ms):", TDSpinEdit);
  form->addRow(SeqParUpdateBitBtn);
  form->addRow("Image sorting:", TESortComboBox);
  static_cast<QVBoxLayout *>(format->layout())->addWidget(group);
  static_cast<QVBoxLayout *>(format->layout())->addStretch();

  // Done last, when the form has its layout and contents. The scroll area takes ownership of Form
  // here; until then it has no parent.
  setWidget(Form);
}

void TVAIVolRendFrame::BuildSegmentationPage(QWidget *page) {
  auto *layout = static_cast<QVBoxLayout *>(page->layout());
  // Seed growing needs a target VOI; its button stands beside the mode.
  setTargetVoiSpeedButton = new QPushButton("Set target VOI", page);
  setTargetVoiSpeedButton->setObjectName("setTargetVoiSpeedButton");
  setTargetVoiSpeedButton->setToolTip("Set target volume of interest");
  setTargetVoiSpeedButton->setCheckable(true);
  TwinLesionPageTexts texts;
  texts.seedGrowing = "Seed growing =>>";
  texts.seedGrowingHint =
      "Apply seed growing from current cursor position|Seed growing mode:Left click mouse "
      "in seed point in any of the MPR views";
  texts.sg2DHint = "Limit seed grow to current slice (input image orientation only)";
  texts.registerGroup = "Register lesion mask to perfusion series ";
  texts.registerGroupHint = "Register lesion mask to functional series";
  texts.save = "Save mask to file ...";
  texts.clear = "Clear mask";
  texts.clearHint = "Delete overlay pixels";
  texts.loadHint = "Load mask from file in Nifti format";
  // The target button is handed over for placing beside the mode, so it has to be created before
  // this call. The call also creates ExitSegmBitBtn, which the code below moves.
  BuildLesionPage(page, layout, texts, setTargetVoiSpeedButton);
  // The database save stands beside "EXIT segmentation".
  SaveMaskToDBBitBtn = new QPushButton("Save mask to DB ...", page);
  SaveMaskToDBBitBtn->setObjectName("SaveMaskToDBBitBtn");
  SaveMaskToDBBitBtn->setToolTip("Save current mask to dicom database");
  auto *bottom = new QHBoxLayout;
  // Insert before removing: the row takes the button's index and pushes it down by one. With the
  // button at 6, the row becomes 6 and the button 7, then the button is taken out. Removed first,
  // indexOf would give -1 and the row would go to the end of the page.
  layout->insertLayout(layout->indexOf(ExitSegmBitBtn), bottom);
  layout->removeWidget(ExitSegmBitBtn);
  bottom->addWidget(SaveMaskToDBBitBtn);
  bottom->addWidget(ExitSegmBitBtn);
}

void TVAIVolRendFrame::BuildActions() {
  // The actions are children of the widget and are destroyed with it.
  auto action = [this](const char *name, const char *caption, const char *hint) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    return a;
  };
  RegisterLesionMaskAction = action("RegisterLesionMaskAction", "Register >>",
                                    "Register current mask for use in perfusion analysis and VOI statistics");
  // Ctrl+M is the window's: the panel's action has no key of its own.
  ToggleLesionMaskAction =
      action("ToggleLesionMaskAction", "Show lesion mask", "Show/hide lesion mask <Ctrl+M>");
  LoadLesionMaskAction =
      action("LoadLesionMaskAction", "Load mask from file...", "Load mask from file in Nifti format");
  // Two names for one action: a connection or state change made through either pointer applies to
  // both.
  SetOvlAsMaskAction = LoadLesionMaskAction;
  // Ctrl+V is the window's "Define VOI", which places the same target VOI:
  // a second binding of the key in the window would leave both unanswered.
  SetTargetVOIAction = action("SetTargetVOIAction", "Set target VOI", "Set target volume of interest");
  // Triggering a checkable action flips its check mark before the handler runs; Scatter then sets
  // the mark from the panel's state.
  SetTargetVOIAction->setCheckable(true);
}

void TVAIVolRendFrame::BuildPerfusionPage(QWidget *page) {
  auto *layout = static_cast<QVBoxLayout *>(page->layout());
  // Group boxes appear on the page in the order of these calls, each with a vertical layout of its
  // own.
  auto group = [&](const char *title) {
    auto *g = new QGroupBox(title, page);
    new QVBoxLayout(g);
    layout->addWidget(g);
    return g;
  };
  QGroupBox *standard = group("Standard perfusion metrics");
  QLayout *l = standard->layout();
  rBFCheckBox = Check(standard, l, "rBFCheckBox", "rCBF", false);
  rBVCheckBox = Check(standard, l, "rBVCheckBox", "rCBV", true);
  MTTCheckBox = Check(standard, l, "MTTCheckBox", "MTT", false);
  TTPCheckBox = Check(standard, l, "TTPCheckBox", "Delay (Tmax)", false);
  LeakageCheckBox = Check(standard, l, "LeakageCheckBox", "Leakage", true);
  ExtractionCheckBox = Check(standard, l, "ExtractionCheckBox", "Extraction", false);
  // Starts disabled. Gather passes on both the check mark and the enabled state.
  ExtractionCheckBox->setEnabled(false);
  // Columns deletes the layout that l points to, so l must be assigned again before its next use,
  // as happens for the next group.
  Columns(standard);

  VAMapsGroupBox = group("VAI metrics");
  VAMapsGroupBox->setObjectName("VAMapsGroupBox");
  l = VAMapsGroupBox->layout();
  VAI_VFCheckBox = Check(VAMapsGroupBox, l, "VAI_VFCheckBox", "Volume fraction", true);
  VAI_VSICheckBox = Check(VAMapsGroupBox, l, "VAI_VSICheckBox", "Vessel size index", true);
  VAI_VACheckBox = Check(VAMapsGroupBox, l, "VAI_VACheckBox", "Vessel vortex area", true);
  VAI_VDCheckBox = Check(VAMapsGroupBox, l, "VAI_VDCheckBox", "Vortex direction", true);
  VAI_PeakShiftCheckBox = Check(VAMapsGroupBox, l, "VAI_PeakShiftCheckBox", "Peak SE-GE shift", true);
  VAI_VesselCalCheckBox = Check(VAMapsGroupBox, l, "VAI_VesselCalCheckBox", "Vessel caliber", true);
  CBVfromSECheckBox = Check(VAMapsGroupBox, l, "CBVfromSECheckBox", "rCBV from SE", true);
  Columns(VAMapsGroupBox);

  QGroupBox *scope = group("Analysis scope");
  l = scope->layout();
  ScopeAllRadioButton =
      Radio(scope, l, "ScopeAllRadioButton", "Whole image", true, "Do analysis on whole image volume");
  MaskScopeRadioButton = Radio(scope, l, "MaskScopeRadioButton", "Current Lesion mask", false,
                               "Limit analysis to current lesion mask");
  VoiScopeRadioButton = Radio(scope, l, "VoiScopeRadioButton", "Current VOI", false);
  // Hidden, but still part of the exclusive set: were it checked, the other two would go off and
  // Gather would store false for both ScopeAll and MaskScope.
  VoiScopeRadioButton->setVisible(false);

  QGroupBox *aif = group("AIF source");
  l = aif->layout();
  // Scatter itself does not write the AIF choice, so the button checked here is the starting
  // choice that the first Gather carries into the panel's state.
  NoDeconvRadioButton = Radio(aif, l, "NoDeconvRadioButton", "No AIF deconv", true);
  PopAIFRadioButton = Radio(aif, l, "PopAIFRadioButton", "Population AIF", false);
  UserDefAIFRadioButton = Radio(aif, l, "UserDefAIFRadioButton", "User defined AIF", false);
  AutoAIFRadioButton = Radio(aif, l, "AutoAIFRadioButton", "Auto-detected AIF", false);

  QGroupBox *pre = group("Pre-process options");
  l = pre->layout();
  RemoveOutlCheckBox = Check(pre, l, "RemoveOutlCheckBox", "Remove outliers", false);
  SpatSmoothCheckBox = Check(pre, l, "SpatSmoothCheckBox", "Apply gaussian smoothing", false);
  auto *noiseRow = new QHBoxLayout;
  ShowNoiseLevelCheckBox = new QCheckBox("Show noise level:", pre);
  ShowNoiseLevelCheckBox->setObjectName("ShowNoiseLevelCheckBox");
  ShowNoiseLevelCheckBox->setToolTip("Show current noise level threshold applied to perfusion series");
  SetNoiseLevelTrackBar = new QSlider(Qt::Horizontal, pre);
  SetNoiseLevelTrackBar->setObjectName("SetNoiseLevelTrackBar");
  // A provisional range; Scatter replaces the upper end with the panel's NoiseLevelMax.
  SetNoiseLevelTrackBar->setRange(0, 500);
  NoiseLevelLabel = new QLabel(pre);
  NoiseLevelLabel->setObjectName("NoiseLevelLabel");
  noiseRow->addWidget(ShowNoiseLevelCheckBox);
  noiseRow->addWidget(SetNoiseLevelTrackBar, 1);
  noiseRow->addWidget(NoiseLevelLabel);
  static_cast<QVBoxLayout *>(l)->addLayout(noiseRow);

  QGroupBox *options = group("VAI options");
  auto *form = new QFormLayout;
  static_cast<QVBoxLayout *>(options->layout())->addLayout(form);
  NormVtxAreaCheckBox = new QCheckBox("Normalize vortex area to vol fraction", options);
  NormVtxAreaCheckBox->setObjectName("NormVtxAreaCheckBox");
  SignedVtxAreasCheckBox = new QCheckBox("Neg vortex areas for ccw trajectories", options);
  SignedVtxAreasCheckBox->setObjectName("SignedVtxAreasCheckBox");
  NormVtxAreaCheckBox->setChecked(true);
  SignedVtxAreasCheckBox->setChecked(true);
  GaussKernelSpinEdit = IntEdit(options, "GaussKernelSpinEdit", 0, 10, 1);
  ADCSpinEdit = IntEdit(options, "ADCSpinEdit", 10, 500, 70);
  form->addRow(NormVtxAreaCheckBox);
  form->addRow(SignedVtxAreasCheckBox);
  form->addRow("Gauss smoothing kernel size (FWHH pixels):", GaussKernelSpinEdit);
  form->addRow("Default ADC value (10^-3 mm^2/s):", ADCSpinEdit);

  QGroupBox *fit = group("VAI curve fit");
  l = fit->layout();
  doGammaFitRadioButton = Radio(fit, l, "doGammaFitRadioButton", "Gamma variate", true);
  doGaussFitRadioButton = Radio(fit, l, "doGaussFitRadioButton", "Gaussian", false);
  layout->addStretch();
}

void TVAIVolRendFrame::Connect() {
  // Turns a panel member function into a slot. The member pointer is copied into the slot, and the
  // call goes through Run, so no control calls the panel directly.
  auto run = [this](void (VAIVolRendPanel::*handler)()) {
    return [this, handler] { Run([this, handler] { (fPanel.get()->*handler)(); }); };
  };
  // The clicked signal comes from the user or from click(), not from setChecked. That is why
  // Scatter can set check boxes and radio buttons without blocking their signals.
  auto click = [this, run](QAbstractButton *b, void (VAIVolRendPanel::*handler)()) {
    connect(b, &QAbstractButton::clicked, this, run(handler));
  };
  click(ProcessBitBtn, &VAIVolRendPanel::ProcessBitBtnClick);
  // The page's shared controls to the panel's handlers, the VAI ones where they differ.
  ConnectLesionPage<VAIVolRendPanel>(this, run, [this](void (VAIVolRendPanel::*handler)(bool)) {
    return [this, handler](bool end) { Run([this, handler, end] { (fPanel.get()->*handler)(end); }); };
  });
  connect(SetTargetVOIAction, &QAction::triggered, this, run(&VAIVolRendPanel::SetTargetVOIActionExecute));
  // The button only triggers the action, and the action alone is connected to the handler, so a
  // click runs it once and the two stay equivalent.
  connect(setTargetVoiSpeedButton, &QPushButton::clicked, SetTargetVOIAction, &QAction::trigger);
  click(SaveMaskToDBBitBtn, &VAIVolRendPanel::SaveMaskToDBBitBtnClick);
  click(CheckCoregBitBtn, &VAIVolRendPanel::ToggleCoregActionExecute);
  click(ShowRoiIntensityBitBtn, &VAIVolRendPanel::ShowRoiIntensityBitBtnClick);
  click(ScopeAllRadioButton, &VAIVolRendPanel::ScopeAllRadioButtonClick);
  click(MaskScopeRadioButton, &VAIVolRendPanel::MaskScopeRadioButtonClick);
  click(VoiScopeRadioButton, &VAIVolRendPanel::VoiScopeRadioButtonClick);
  click(ShowNoiseLevelCheckBox, &VAIVolRendPanel::ShowNoiseLevelCheckBoxClick);
  // Unlike clicked, valueChanged also fires when code moves the slider, so Scatter has to block
  // it.
  connect(SetNoiseLevelTrackBar, &QSlider::valueChanged, this,
          [this] { Run([this] { fPanel->SetNoiseLevelTrackBarChange(); }); });
  connect(SeqParUpdateBitBtn, &QPushButton::clicked, this,
          [this] { Run([this] { fPanel->SeqParUpdateBitBtnClick(); }); });
  connect(TESortComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { Run([this] { fPanel->TESortComboBoxChange(); }); });
  for (QCheckBox *box : {UseDcmSeqParCheckBox, isSingleEchoSeriesCheckBox})
    connect(box, &QCheckBox::clicked, this, [this] { Run([this] { fPanel->UseDcmParCheckBoxClick(); }); });
  ConnectPages();
}

// Copies the control values into the panel's state. While Scatter is writing, the widgets hold a
// mix of old and new values, and reading them back would overwrite state not yet shown; hence the
// early return.
void TVAIVolRendFrame::Gather() {
  if (fWriting)
    return;
  VAIPanelControls &c = fPanel->controls;
  c.page = TabControl->currentIndex();
  // Its own flag: the panel counts as open while another page is shown.
  c.ChartPanelVisible = !ChartPanel->isHidden();
  c.UseDcmSeqPar = UseDcmSeqParCheckBox->isChecked();
  c.isSingleEchoSeries = isSingleEchoSeriesCheckBox->isChecked();
  c.TE1 = TE1SpinEdit->value();
  c.TE2 = TE2SpinEdit->value();
  c.TD = TDSpinEdit->value();
  c.TESortIndex = TESortComboBox->currentIndex();
  c.rBF = rBFCheckBox->isChecked();
  c.rBV = rBVCheckBox->isChecked();
  c.MTT = MTTCheckBox->isChecked();
  c.TTP = TTPCheckBox->isChecked();
  c.Leakage = LeakageCheckBox->isChecked();
  // A disabled box keeps its check mark, so the panel needs this flag to tell a checked box that
  // is available from one that is not.
  c.LeakageEnabled = LeakageCheckBox->isEnabled();
  c.Extraction = ExtractionCheckBox->isChecked();
  c.ExtractionEnabled = ExtractionCheckBox->isEnabled();
  c.VAI_VF = VAI_VFCheckBox->isChecked();
  c.VAI_VSI = VAI_VSICheckBox->isChecked();
  c.VAI_VA = VAI_VACheckBox->isChecked();
  c.VAI_VD = VAI_VDCheckBox->isChecked();
  c.VAI_PeakShift = VAI_PeakShiftCheckBox->isChecked();
  c.VAI_VesselCal = VAI_VesselCalCheckBox->isChecked();
  c.CBVfromSE = CBVfromSECheckBox->isChecked();
  c.ScopeAll = ScopeAllRadioButton->isChecked();
  c.MaskScope = MaskScopeRadioButton->isChecked();
  c.NoDeconv = NoDeconvRadioButton->isChecked();
  c.PopAIF = PopAIFRadioButton->isChecked();
  c.UserDefAIF = UserDefAIFRadioButton->isChecked();
  c.AutoAIF = AutoAIFRadioButton->isChecked();
  c.RemoveOutl = RemoveOutlCheckBox->isChecked();
  c.SpatSmooth = SpatSmoothCheckBox->isChecked();
  c.ShowNoiseLevel = ShowNoiseLevelCheckBox->isChecked();
  c.NoiseLevelPos = SetNoiseLevelTrackBar->value();
  c.NormVtxArea = NormVtxAreaCheckBox->isChecked();
  c.SignedVtxAreas = SignedVtxAreasCheckBox->isChecked();
  c.GaussKernel = GaussKernelSpinEdit->value();
  c.ADC = ADCSpinEdit->value();
  // One flag stands for the pair: false means the gamma variate fit, as Scatter reads it back.
  c.doGaussFit = doGaussFitRadioButton->isChecked();
  GatherLesionPage(c);
  GatherPages();
}

void TVAIVolRendFrame::Scatter() {
  // Values shown are not edits: no handler runs while they are written.
  fWriting = true;
  // The combo box reports index changes made by code as well, which would call
  // TESortComboBoxChange during the update. The block lasts to the end of the function.
  const QSignalBlocker blockSort(TESortComboBox);
  const VAIPanelControls &c = fPanel->controls;
  // An index without a tab is ignored by the tab widget, which then keeps the current page.
  TabControl->setCurrentIndex(c.page);
  ChartPanel->setVisible(c.ChartPanelVisible);
  ShowRoiIntensityBitBtn->setText(QString::fromStdString(c.ShowRoiIntensityCaption));
  ShowRoiIntensityBitBtn->setEnabled(c.ShowRoiIntensityEnabled);
  // Entry 0 (icon 5) or entry 1 (icon 2) of the glyph list.
  if (c.ShowRoiIntensityGlyph >= 0 && c.ShowRoiIntensityGlyph != fShownGlyph) {
    // The icon is set only when the entry changes, which spares the frequent calls from the idle
    // update. A negative entry leaves the button as it is.
    TIconManager::SetGlyph(ShowRoiIntensityBitBtn, c.ShowRoiIntensityGlyph == 0 ? 5 : 2);
    fShownGlyph = c.ShowRoiIntensityGlyph;
  }
  if (c.ShowHistGlyph >= 0 && c.ShowHistGlyph != fShownHistGlyph) {
    TIconManager::SetGlyph(ShowHistBitBtn, c.ShowHistGlyph == 0 ? 5 : 2);
    fShownHistGlyph = c.ShowHistGlyph;
  }
  UseDcmSeqParCheckBox->setChecked(c.UseDcmSeqPar);
  isSingleEchoSeriesCheckBox->setChecked(c.isSingleEchoSeries);
  TE1SpinEdit->setValue(c.TE1);
  TE2SpinEdit->setValue(c.TE2);
  TDSpinEdit->setValue(c.TD);
  TESortComboBox->setCurrentIndex(c.TESortIndex);
  CoregPanel->setVisible(true); // the check button lives in it
  CheckCoregBitBtn->setText(QString::fromStdString(c.checkCoregCaption));
  CheckCoregBitBtn->setEnabled(c.CheckCoregEnabled);
  ProcessBitBtn->setEnabled(c.ProcessEnabled);
  ShowNoiseLevelCheckBox->setEnabled(c.ShowNoiseLevelEnabled);
  MaskScopeRadioButton->setEnabled(c.MaskScopeEnabled);
  VAMapsGroupBox->setEnabled(c.VAMapsEnabled);
  UserDefAIFRadioButton->setEnabled(c.UserDefAIFEnabled);
  {
    const QSignalBlocker blockNoise(SetNoiseLevelTrackBar);
    // The maximum goes first, or a position above the old one would be cut: with the old maximum
    // at 300 and a new one of 800, position 500 would end at 300. Lowering the maximum can itself
    // move the slider and emit valueChanged, so the blocker stands before both calls.
    SetNoiseLevelTrackBar->setMaximum(c.NoiseLevelMax);
    SetNoiseLevelTrackBar->setValue(c.NoiseLevelPos);
  }
  NoiseLevelLabel->setText(QString::fromStdString(c.NoiseLevelText));
  ScopeAllRadioButton->setChecked(c.ScopeAll);
  // The checked button of an exclusive set cannot be unchecked directly, so with ScopeAll false
  // the line above may change nothing; checking this button is what switches the other off. If
  // both flags are set, the whole image wins.
  MaskScopeRadioButton->setChecked(c.MaskScope && !c.ScopeAll);
  doGaussFitRadioButton->setChecked(c.doGaussFit);
  // The same rule applies here: going from Gaussian to gamma, the setChecked(false) above is
  // ignored, and checking this button makes the change.
  doGammaFitRadioButton->setChecked(!c.doGaussFit);
  ScatterLesionPage(c);
  SetTargetVOIAction->setChecked(c.TargetVOIChecked);
  setTargetVoiSpeedButton->setChecked(c.setTargetVoiDown);
  SaveMaskToDBBitBtn->setEnabled(c.SaveMaskToDBEnabled);
  ToggleLesionMaskAction->setText(QString::fromStdString(c.ToggleLesionMaskCaption));
  ToggleMaskBtn->setText(QString::fromStdString(c.ToggleLesionMaskCaption));
  ScatterPages();
  // Cleared only after ScatterPages, so the flag covers the other pages' controls too.
  fWriting = false;
}

void TVAIVolRendFrame::ShowProgressBar() {
  const VAIPanelControls::Bar &bar = fPanel->controls.ProgressBar;
  // The range goes before the value because a progress bar ignores a value outside its range: with
  // 0 to 100 still set, 250 of 300 would be dropped. A range of 0 to 0 shows a busy indicator.
  ProgressBar->setRange(bar.minimum, bar.maximum);
  ProgressBar->setValue(bar.value);
  ProgressBar->setVisible(bar.visible);
  // Painted at once and not queued, as a task running on this thread keeps the event loop from
  // delivering paint events.
  ProgressBar->repaint();
}
