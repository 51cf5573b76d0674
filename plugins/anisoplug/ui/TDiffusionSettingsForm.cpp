/*
 * Builds and runs the two-page dialog in which the user sets up diffusion weighted (DWI) or
 * diffusion tensor (DTI) analysis and starts the map calculation. The constructor builds both
 * pages, fills them from the DWIAttrib and DTIAttrib singletons and starts a timer that keeps the
 * controls' enabled state in step with the choices. Pressing Process copies the current page back
 * into its singleton, checks it and hands the domain to the plugin; in settings mode the same
 * button only stores and closes. Both pages share one noise level, which is mirrored between their
 * controls and pushed into the domain and the thumbnail. However the dialog ends, FormClose takes
 * the noise marking off again and detaches from the domain.
 */
#include "plugins/anisoplug/ui/TDiffusionSettingsForm.h"

#include "modloader/VLMHostInterface.h"
#include "parameters/DWIAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/DiffusionSettingsRules.h"
#include "plugins/anisoplug/ui/TDTIGradConfigForm.h"
#include "stagechain/PipeLineController.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

using Rules = DiffusionSettingsRules;

// The order of the setters matters. QDoubleSpinBox rounds its limits and value to the current
// number of decimals, so a lower limit of 1e-8 set under the default two decimals would become 0.
// It also clamps the value to the current range, so 500 would be cut to the default maximum of
// 99.99 if the value came before the range.
QDoubleSpinBox *FloatEdit(QWidget *parent, double lo, double hi, double step, double value,
                          int decimals = 1) {
  auto *e = new QDoubleSpinBox(parent);
  e->setDecimals(decimals);
  e->setRange(lo, hi);
  e->setSingleStep(step);
  e->setValue(value);
  return e;
}

// The range comes before the value because a fresh QSlider spans 0 to 99 and would clamp anything
// larger.
QSlider *TrackBar(QWidget *parent, int lo, int hi, int value) {
  auto *s = new QSlider(Qt::Horizontal, parent);
  s->setRange(lo, hi);
  s->setValue(value);
  return s;
}

// Takes the text of caught exceptions as well as validation messages. The slots catch at their own
// level because an exception must not travel through Qt's event loop.
void ErrorBox(const std::string &text) { showGeneralMessage(itError, dtOK, "Error", text); }

} // namespace

namespace {

// Both layouts go back to the page builder: group boxes are added to the scrolled one, and the
// button row is appended to the outer one once the boxes are done.
struct PageLayouts {
  QVBoxLayout *boxes; // the group boxes, scrolled
  QVBoxLayout *outer; // the scroll area, then the buttons
};

// A page's group boxes scroll where the screen is lower than they are tall;
// the buttons below them stay in view.
PageLayouts ScrolledPage(QWidget *page) {
  auto *outer = new QVBoxLayout(page);
  auto *scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content widget gets its layout before setWidget, as QScrollArea requires for the content
  // to be shown and sized properly. Group boxes created with the page as parent are reparented to
  // this widget when they are added to the layout.
  auto *content = new QWidget(scroll);
  auto *boxes = new QVBoxLayout(content);
  boxes->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return {boxes, outer};
}

} // namespace

// Works in two passes. First every scroll area asks for the full height of its content and the
// dialog takes its natural size; then, if that is too tall for the screen, the areas are cut by
// the excess. With a screen height of 800 the limit is 760, so a dialog of 1000 has an excess of
// 240. If the tallest page is 900, pages are capped at 660, while one of 500 keeps its height.
void TDiffusionSettingsForm::FitScreen(const QRect &screen) {
  // Each page as tall as its boxes, as far as the dialog's frame stays on the
  // screen (a title bar of about 40 pixels above it).
  const QList<QScrollArea *> scrolls = findChildren<QScrollArea *>();
  for (QScrollArea *scroll : scrolls) {
    const QSize content = scroll->widget()->sizeHint();
    // The width of the vertical scroll bar is added because the horizontal bar is switched off:
    // without the extra room, the bar would cover the right edge of the boxes with no way to
    // scroll to it.
    scroll->setMinimumSize(content.width() + scroll->verticalScrollBar()->sizeHint().width(),
                           content.height());
  }
  adjustSize();
  const int excess = height() - (screen.height() - 40);
  if (excess <= 0 || scrolls.isEmpty())
    return;
  // The cap is measured from the tallest page, since the tab widget is sized by its largest page;
  // cutting a shorter one by the full excess would gain nothing. The floor of 80 keeps a strip of
  // every page usable on a very low screen.
  int tallest = 0;
  for (QScrollArea *scroll : scrolls)
    tallest = std::max(tallest, scroll->minimumHeight());
  for (QScrollArea *scroll : scrolls)
    scroll->setMinimumHeight(std::max(80, std::min(scroll->minimumHeight(), tallest - excess)));
  // The pages' and the dialog's least sizes follow only once their layouts
  // are worked out anew.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  PageControl->updateGeometry();
  layout()->activate();
  adjustSize();
}

// The steps depend on each other: the counts are needed for the b-value list, the pages must exist
// before glyphs and values are put into them, and the size must be settled before the stored
// position can be checked against the screen.
TDiffusionSettingsForm::TDiffusionSettingsForm(QWidget *owner, WinDomainInterface *d,
                                               DiffusionPluginInstance *p, VLMPluginInstanceInterface *a,
                                               TThumbnailForm *t)
    : QDialog(owner), domain(d), plugin(p), aligner(a), thumbnail(t) {
  setObjectName("DiffusionSettingsForm");
  setWindowTitle("Diffusion Analysis");
  if (domain) {
    // For multidimensional data the image count is the number of dynamic scans, because there the
    // b-values run along the scans. Otherwise it is the domain's image count. It fixes the length
    // of the generated b-value list and limits how many headers are read.
    dynScanCount = domain->getDynScanCount();
    sliceCount = domain->getSliceCount();
    imageCount = domain->isMultiDim() ? dynScanCount : domain->getImageCount();
  }
  auto *layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  layout->addWidget(PageControl);
  BuildDWIPage();
  BuildDTIPage();

  TIconManager::SetGlyph(HelpButton, 32);
  TIconManager::SetGlyph(HelpButton2, 32);
  TIconManager::SetGlyph(CloseButton, 8);
  TIconManager::SetGlyph(CloseButton2, 8);
  TIconManager::SetGlyph(ProcessButton, 47);
  TIconManager::SetGlyph(ProcessButton2, 47);
  TIconManager::SetGlyph(ShowCoregButton, 33);

  // A failure to set up the gradient table is reported but does not stop the dialog from opening,
  // so the DWI page and the gradient editor can still be reached.
  try {
    DTIGradientsHandler::GetInstance()->Init(domain);
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  const ImagePar *par = current ? current->GetImageParameters() : nullptr;
  // ExtractDWIbvalues reads b-values from image headers only for these two file types. Any other
  // series, or a domain without a current image, gets the evenly spaced list made from the two
  // edit fields.
  dicomSeries = par && (par->fileType == FT_DICOM || par->fileType == FT_ACRNEMA);
  InitiateControls();
  // The assignment inside the condition is intended: observable stays set only when there is
  // something to detach from later, and FormClose and obsUpdate both rely on it.
  if (domain && (observable = domain->getObservable()))
    observable->attach(this);

  const DTIAttrib &s = *DTIAttrib::GetInstance();
  const QRect screen =
      QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect();
  FitScreen(screen);
  // The stored position may come from a larger screen, so it is pulled back into view. With a
  // screen 1920 wide and a dialog 600 wide, a stored left of 1500 becomes 1320, and a negative one
  // becomes 0.
  int left = s.DialogPosition[0], top = s.DialogPosition[1];
  if (left + width() > screen.width())
    left = screen.width() - width();
  else if (left < 0)
    left = 0;
  if (top + height() > screen.height())
    top = screen.height() - height();
  else if (top < 0)
    top = 0;
  move(left, top);

  // Polling replaces change handlers on the many boxes that affect each other, and it also picks
  // up changes made by code, which send no clicked signal. Enabled states may therefore lag a
  // choice by up to about 150 ms.
  idle = new QTimer(this);
  idle->setInterval(150);
  connect(idle, &QTimer::timeout, this, [this] {
    DiffusionSettingsUpdateActionUpdate();
    GradientConfigActionUpdate();
  });
  idle->start();
  initialised = true;
}

// FormClose does nothing here if the dialog was already closed; it matters when the form is
// destroyed without a close. The position is written to the settings singleton, from which the
// next dialog's constructor reads it.
TDiffusionSettingsForm::~TDiffusionSettingsForm() {
  FormClose();
  DTIAttrib &s = *DTIAttrib::GetInstance();
  s.DialogPosition[0] = x();
  s.DialogPosition[1] = y();
}

// Creates the page without a parent; addTab later hands it to the tab widget, which then owns it
// together with its controls. Start values given here are mostly placeholders that
// InitiateControls overwrites.
void TDiffusionSettingsForm::BuildDWIPage() {
  DWIPage = new QWidget();
  auto [page, outer] = ScrolledPage(DWIPage);
  auto *acq = new QGroupBox("Acquisition specifications: ", DWIPage);
  auto *al = new QFormLayout(acq);
  minBEdit = FloatEdit(acq, 0, 1000, 0.1, 0);
  al->addRow("Low b-value (bo):", minBEdit);
  delBLabel = new QLabel("Constant b-value increment:", acq);
  delBEdit = FloatEdit(acq, 1, 10000, 1, 500);
  al->addRow(delBLabel, delBEdit);
  EditBvalsBitBtn = new QPushButton("Edit b-values", acq);
  al->addRow(EditBvalsBitBtn);
  NoOfDWICombo = new QComboBox(acq);
  // These texts serve as values: NoOfDWIComboChange, the enabling update and SetDWIAttributes
  // compare the current text with "1" or "3", so rewording an entry means changing those tests
  // too.
  NoOfDWICombo->addItems({"1", "3"});
  al->addRow("Number of diffusion directions:", NoOfDWICombo);
  DWIIgnoreDicomCheckBox = new QCheckBox("Ignore Dicom values", acq);
  boIsLastCheckBox = new QCheckBox("bo is last image", acq);
  al->addRow(DWIIgnoreDicomCheckBox);
  al->addRow(boIsLastCheckBox);
  page->addWidget(acq);

  auto *fit = new QGroupBox("ADC Curve fit: ", DWIPage);
  auto *fl = new QFormLayout(fit);
  fl->addRow(new QLabel("Exponential model:", fit));
  MonoExpRadioButton = new QRadioButton("Mono-exponential", fit);
  MonoExpRadioButton->setToolTip("Apply mono-exponential curve-fit to DWI data");
  BiExpRadioButton = new QRadioButton("Bi-exponential", fit);
  BiExpRadioButton->setToolTip("Apply bi-exponential curve-fit to DWI data");
  MixedModelButton = new QRadioButton("Mixed model (F-test)", fit);
  MixedModelButton->setToolTip("Apply mixed model analysis to DWI data");
  MonoExpRadioButton->setChecked(true);
  fl->addRow(MonoExpRadioButton);
  fl->addRow(BiExpRadioButton);
  fl->addRow(MixedModelButton);
  bValLabel = new QLabel("b-value fast comp. cutoff :", fit);
  bValCutoffEdit = FloatEdit(fit, 10, 2000, 10, 200, 0);
  bValCutoffEdit->setToolTip("Lower b-value limit for initial fitting of slow diffusion component");
  fl->addRow(bValLabel, bValCutoffEdit);
  PValLabel = new QLabel("P-value (F-test) :", fit);
  // Eight decimals are needed to show the lower limit of 1e-8; the helper's default of one decimal
  // would round even the usual 0.001 to 0.
  PValSpinEdit = FloatEdit(fit, 1e-8, 0.2, 0.001, 0.001, 8);
  fl->addRow(PValLabel, PValSpinEdit);
  DWILSQWgtComboBox = new QComboBox(fit);
  // The position of an entry is what SetDWIAttributes stores as LSQWeighting, so reordering the
  // list would change the meaning of stored settings.
  DWILSQWgtComboBox->addItems({"Equal weighting for all datapoints",
                               "Increasing weighting on higher amplitudes",
                               "Increasing weighting on lower amplitues"});
  fl->addRow("Least-squares weighting:", DWILSQWgtComboBox);
  BaselineCorrectCheckBox = new QCheckBox("Apply baseline correction ", fit);
  BaselineCorrectCheckBox->setToolTip("Add baseline constant to exp fit");
  RemoveSpikesCheckBox = new QCheckBox("Remove outliers", fit);
  RemoveSpikesCheckBox->setToolTip("Remove outliers in the parametric maps");
  doLogLinFit = new QCheckBox("Log-linear fit", fit);
  doLogLinFit->setToolTip("Covnert data to linear form prior to analysis");
  fl->addRow(BaselineCorrectCheckBox);
  fl->addRow(RemoveSpikesCheckBox);
  fl->addRow(doLogLinFit);
  page->addWidget(fit);

  auto *pre = new QGroupBox("Preprocessing : ", DWIPage);
  auto *pl = new QFormLayout(pre);
  DWISmoothCheckBox = new QCheckBox("Spatial Smoothing", pre);
  DWISmoothCheckBox->setToolTip("Smooth images prior to the analysis.");
  DWITempSmoothCheckBox = new QCheckBox("Temporal Smoothing:", pre);
  DWITempSmoothCheckBox->setToolTip("Apply spatial smoothing (low-pass filter) ");
  LowPassLMDTrackBar = TrackBar(pre, 5, 95, 5);
  pl->addRow(DWISmoothCheckBox);
  pl->addRow(DWITempSmoothCheckBox, LowPassLMDTrackBar);
  DWIShowNoiseLevelCheckBox = new QCheckBox("Apply noise threshold", pre);
  DWIShowNoiseLevelCheckBox->setToolTip("Apply noise level cutoff to input data");
  SetDWNoiseLevelTrackBar = TrackBar(pre, 0, 500, 0);
  pl->addRow(DWIShowNoiseLevelCheckBox);
  pl->addRow("Noise level :", SetDWNoiseLevelTrackBar);
  page->addWidget(pre);

  auto *out = new QGroupBox("Output", DWIPage);
  auto *ol = new QFormLayout(out);
  DWI_ADC_CheckBox = new QCheckBox("ADC (T)", out);
  DWI_ADC_CheckBox->setChecked(true);
  DWI_bMax_CheckBox = new QCheckBox("Mean (trace)  bMax", out);
  DWI_Anisotropy_CheckBox = new QCheckBox("'Anisotropy'", out);
  Chi2CheckBox = new QCheckBox("Chi-square", out);
  DWI_T2Corr_CheckBox = new QCheckBox("Estimated DWI for b-value:", out);
  bValSynSpinEdit = FloatEdit(out, 0, 10000, 1, 1000, 0);
  bValSynSpinEdit->setToolTip("Lower b-value limit for initial fitting of slow diffusion component");
  fADCCheckBox = new QCheckBox("ADC (fast)", out);
  sADCCheckBox = new QCheckBox("ADC (slow)", out);
  FastFractCheckBox = new QCheckBox("Vol fraction (fast)", out);
  SlowFractCheckBox = new QCheckBox("Vol fraction (slow)", out);
  for (QCheckBox *b : {DWI_ADC_CheckBox, DWI_bMax_CheckBox, DWI_Anisotropy_CheckBox, Chi2CheckBox})
    ol->addRow(b);
  ol->addRow(DWI_T2Corr_CheckBox, bValSynSpinEdit);
  for (QCheckBox *b : {fADCCheckBox, sADCCheckBox, FastFractCheckBox, SlowFractCheckBox})
    ol->addRow(b);
  page->addWidget(out);

  auto *buttons = new QHBoxLayout();
  ProcessButton = new QPushButton("Process", DWIPage);
  ProcessButton->setDefault(true);
  CloseButton = new QPushButton("&Close", DWIPage);
  HelpButton = new QPushButton("Help", DWIPage);
  buttons->addWidget(ProcessButton);
  buttons->addWidget(CloseButton);
  buttons->addWidget(HelpButton);
  outer->addLayout(buttons);
  PageControl->addTab(DWIPage, "Diffusion Weighted Imaging");

  connect(ProcessButton, &QPushButton::clicked, this, &TDiffusionSettingsForm::OKBtnClick);
  connect(CloseButton, &QPushButton::clicked, this, &TDiffusionSettingsForm::CancelBtnClick);
  connect(HelpButton, &QPushButton::clicked, this, &TDiffusionSettingsForm::HelpActionExecute);
  connect(EditBvalsBitBtn, &QPushButton::clicked, this, &TDiffusionSettingsForm::EditBvalsBitBtnClick);
  // The combo and check boxes are connected through activated and clicked, which fire for user
  // actions only. Code can therefore set these controls without starting their handlers, and where
  // the effect is wanted it calls the handler itself.
  connect(NoOfDWICombo, QOverload<int>::of(&QComboBox::activated), this,
          &TDiffusionSettingsForm::NoOfDWIComboChange);
  connect(DWIIgnoreDicomCheckBox, &QCheckBox::clicked, this,
          &TDiffusionSettingsForm::DWIIgnoreDicomCheckBoxClick);
  connect(minBEdit, &QDoubleSpinBox::editingFinished, this, &TDiffusionSettingsForm::minBEditAfterExit);
  connect(delBEdit, &QDoubleSpinBox::editingFinished, this, &TDiffusionSettingsForm::delBEditAfterExit);
  connect(DWIShowNoiseLevelCheckBox, &QCheckBox::clicked, this,
          [this] { ShowNoiseLevelCheckBoxClick(DWIShowNoiseLevelCheckBox); });
  // Unlike clicked, valueChanged also fires when code moves the slider. The updatingNoise flag
  // exists to tell the two cases apart.
  connect(SetDWNoiseLevelTrackBar, &QSlider::valueChanged, this,
          [this] { SetNoiseLevelTrackBarChange(SetDWNoiseLevelTrackBar); });
}

// Laid out like the DWI page, with its own set of buttons. Process, Close and Help lead to the
// same slots as on the other page, and those slots look at the current tab where the two pages
// need different treatment.
void TDiffusionSettingsForm::BuildDTIPage() {
  DTIPage = new QWidget();
  auto [page, outer] = ScrolledPage(DTIPage);
  auto *acq = new QGroupBox("Acquisition specifications: ", DTIPage);
  auto *al = new QFormLayout(acq);
  DTIndirLabel = new QLabel("Not specified", acq);
  Nob0Label = new QLabel("Not specified", acq);
  bZeroLabel = new QLabel("Not specified", acq);
  CurrentConfigLabel = new QLabel("Not specified", acq);
  al->addRow("Number of gradient directions: ", DTIndirLabel);
  al->addRow("Number of b0 images per slice:", Nob0Label);
  al->addRow("b-Value:", bZeroLabel);
  al->addRow("Current configuration:", CurrentConfigLabel);
  GradConfigButton = new QPushButton("Edit configuration...", acq);
  GradConfigButton->setToolTip("Set the gradient configuation");
  al->addRow(GradConfigButton);
  page->addWidget(acq);

  auto *maps = new QGroupBox("Output maps: ", DTIPage);
  auto *ml = new QFormLayout(maps);
  DTICheckbox = new QCheckBox("Eigenvector colormap (cDTI)", maps);
  DTI_FA_Checkbox = new QCheckBox("Fractional anisotropy index (FA)", maps);
  DTI_TraceW_Checkbox = new QCheckBox("Trace weighted (TraceW)", maps);
  DTI_meandiff_Checkbox = new QCheckBox("Mean diffusivity (ADC)", maps);
  DTI_eigenvalues_CheckBox = new QCheckBox("Tensor eigenvalues", maps);
  DTICheckbox->setChecked(true);
  ml->addRow(DTICheckbox);
  // A plain line edit accepts any text, so this field and the three tracking thresholds below are
  // only checked when SetDTIAttributes reads them.
  MaxFAIntensityScaleEdit = new QLineEdit(maps);
  ml->addRow("Max FA-scale:", MaxFAIntensityScaleEdit);
  ml->addRow(DTI_FA_Checkbox);
  ml->addRow(DTI_TraceW_Checkbox);
  ml->addRow(DTI_meandiff_Checkbox);
  ml->addRow(DTI_eigenvalues_CheckBox, new QLabel("(l_1, l_2, l_3)", maps));
  page->addWidget(maps);

  auto *pre = new QGroupBox("Preprocessing: ", DTIPage);
  auto *pl = new QFormLayout(pre);
  DTIAutoDetectNoiseCheckBox = new QCheckBox("Auto detect noise threshold", pre);
  DTIAutoDetectNoiseCheckBox->setToolTip("Show all pixels below the current threshold as red color.");
  DTIShowNoiseLevelCheckBox = new QCheckBox("Apply noise level cutoff", pre);
  DTIShowNoiseLevelCheckBox->setToolTip("Apply noise level cutoff to input data");
  SetNoiseLevelTrackBar = TrackBar(pre, 0, 500, 0);
  AverageCheckBox = new QCheckBox("Average images", pre);
  AverageCheckBox->setToolTip("Average repeated images prior to the DTI analysis.");
  DTISmoothCheckBox = new QCheckBox("Smooth images", pre);
  DTISmoothCheckBox->setToolTip("Smooth images prior to the analysis.");
  MotionCorrectionCheckBox = new QCheckBox("Motion correction", pre);
  EddyCorrectionCheckBox = new QCheckBox("Eddy current correction", pre);
  ShowCoregButton = new QPushButton("Show graphs", pre);
  ShowCoregButton->setToolTip("Inspect results from motion/eddy current corrections");
  pl->addRow(DTIAutoDetectNoiseCheckBox);
  pl->addRow(DTIShowNoiseLevelCheckBox);
  pl->addRow("Noise level :", SetNoiseLevelTrackBar);
  // The element type is spelled out because the list mixes check boxes with a push button, and a
  // plain braced list would not deduce one common pointer type.
  for (QWidget *w :
       std::initializer_list<QWidget *>{AverageCheckBox, DTISmoothCheckBox, MotionCorrectionCheckBox,
                                        EddyCorrectionCheckBox, ShowCoregButton})
    pl->addRow(w);
  page->addWidget(pre);

  auto *fib = new QGroupBox("Fiber Tracking:", DTIPage);
  auto *fl = new QFormLayout(fib);
  // The box reads "Disable", so its state is the opposite of DoFiberTracking. Loading, storing and
  // the enabling update each invert it.
  FiberTrackingCheckBox = new QCheckBox("Disable", fib);
  FiberTrackingCheckBox->setToolTip("Reconstruct white matter fiber structures using exhaustive search");
  fl->addRow(FiberTrackingCheckBox);
  fl->addRow(new QLabel("Tracking method:", fib));
  SeedRadioButton = new QRadioButton("Search from seed", fib);
  SeedRadioButton->setToolTip("Perform seed-based tracking (ROI-based seed-definition required).");
  RoiRadioButton = new QRadioButton("Exhaustive search", fib);
  RoiRadioButton->setToolTip("Perform tracking of complete volume (tracking is initiated from all voxels).");
  fl->addRow(SeedRadioButton);
  fl->addRow(RoiRadioButton);
  NumberOfSeedPointsSpinEdit = new QSpinBox(fib);
  NumberOfSeedPointsSpinEdit->setRange(1, 20);
  NumberOfSeedPointsSpinEdit->setToolTip("Number of randomly distributed seedpoints to use per voxel.");
  fl->addRow("Seeds per voxel:", NumberOfSeedPointsSpinEdit);
  fl->addRow(new QLabel("Termination criteria:", fib));
  FAThresholdEdit = new QLineEdit(fib);
  AngleThresholdEdit = new QLineEdit(fib);
  MinFiberLengthEdit = new QLineEdit(fib);
  fl->addRow("Fractional Anisotropy         < ", FAThresholdEdit);
  fl->addRow("Tract turning angle (deg)   >", AngleThresholdEdit);
  fl->addRow("Minimum fiber length (mm): ", MinFiberLengthEdit);
  page->addWidget(fib);

  auto *buttons = new QHBoxLayout();
  LaunchMPRButton = new QPushButton("Launch 3D viewer", DTIPage);
  ProcessButton2 = new QPushButton("Process", DTIPage);
  ProcessButton2->setDefault(true);
  CloseButton2 = new QPushButton("&Close", DTIPage);
  HelpButton2 = new QPushButton("Help", DTIPage);
  for (QPushButton *b : {LaunchMPRButton, ProcessButton2, CloseButton2, HelpButton2})
    buttons->addWidget(b);
  outer->addLayout(buttons);
  PageControl->addTab(DTIPage, "Diffusion Tensor Imaging");

  connect(ProcessButton2, &QPushButton::clicked, this, &TDiffusionSettingsForm::OKBtnClick);
  connect(CloseButton2, &QPushButton::clicked, this, &TDiffusionSettingsForm::CancelBtnClick);
  connect(HelpButton2, &QPushButton::clicked, this, &TDiffusionSettingsForm::HelpActionExecute);
  connect(GradConfigButton, &QPushButton::clicked, this,
          &TDiffusionSettingsForm::GradientConfigActionExecute);
  connect(ShowCoregButton, &QPushButton::clicked, this, &TDiffusionSettingsForm::ShowCoregButtonClick);
  connect(LaunchMPRButton, &QPushButton::clicked, this, &TDiffusionSettingsForm::LaunchMPRButtonClick);
  connect(DTIAutoDetectNoiseCheckBox, &QCheckBox::clicked, this,
          &TDiffusionSettingsForm::DTIAutoDetectNoiseCheckBoxClick);
  connect(DTIShowNoiseLevelCheckBox, &QCheckBox::clicked, this,
          [this] { ShowNoiseLevelCheckBoxClick(DTIShowNoiseLevelCheckBox); });
  connect(SetNoiseLevelTrackBar, &QSlider::valueChanged, this,
          [this] { SetNoiseLevelTrackBarChange(SetNoiseLevelTrackBar); });
  // The shortcut belongs to the dialog and not to this page, so F1 works on both tabs and
  // HelpActionExecute picks the section by the current one.
  auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &TDiffusionSettingsForm::HelpActionExecute);
}

// Returns the singleton's own list by reference; the form holds no copy. A new list takes effect
// as soon as it is assigned, before Process is pressed and even if the dialog is then closed.
std::vector<float> &TDiffusionSettingsForm::BValues() { return DWIAttrib::GetInstance()->bValues; }

// Copies both settings singletons into the controls. It must run after both pages are built, and
// before SetMode, which may replace the b-value fields with values read from the headers.
void TDiffusionSettingsForm::InitiateControls() {
  const DWIAttrib &w = *DWIAttrib::GetInstance();
  BaselineCorrectCheckBox->setChecked(w.BaselineCorrect);
  DWIShowNoiseLevelCheckBox->setChecked(w.ShowNoiseLevel);
  (w.ExpModel == 1   ? BiExpRadioButton
   : w.ExpModel == 2 ? MixedModelButton
                     : MonoExpRadioButton)
      ->setChecked(true);
  PValSpinEdit->setValue(w.FTestPValue);
  // The setting stores whether to fit the exponential form, while the box offers the log-linear
  // one, hence the inversion here and again when storing.
  doLogLinFit->setChecked(!w.fDoExpFit);
  DWISmoothCheckBox->setChecked(w.doSmooth);
  // The output boxes fall into two groups that exclude each other. A stored ADC map, for example,
  // shows as ticked only under the mono-exponential model (0), and the fast and slow component
  // maps only under models 1 and 2.
  const bool mono = w.ExpModel == 0;
  DWI_ADC_CheckBox->setChecked(w.fDo_DWI_ADC_map && mono);
  DWI_T2Corr_CheckBox->setChecked(w.fDo_DWI_T2Corr_map && mono);
  DWI_bMax_CheckBox->setChecked(w.fDo_DWI_bMax_map && mono);
  DWI_Anisotropy_CheckBox->setChecked(w.fDo_DWI_Anisotropy_map && mono);
  bValSynSpinEdit->setValue(w.bValSyn);
  RemoveSpikesCheckBox->setChecked(w.fEliminateSpikes);
  DWITempSmoothCheckBox->setChecked(w.fDoTempSmooth);
  LowPassLMDTrackBar->setValue(w.fLowPassFilterFact);
  fADCCheckBox->setChecked(w.fDo_DWI_fADC_map && !mono);
  sADCCheckBox->setChecked(w.fDo_DWI_sADC_map && !mono);
  FastFractCheckBox->setChecked(w.fDo_DWI_FastFract_map && !mono);
  SlowFractCheckBox->setChecked(w.fDo_DWI_SlowFract_map && !mono);
  Chi2CheckBox->setChecked(w.fDo_DWI_Chi2_map);
  delBLabel->setText("Constant b-value increment:");
  delBEdit->setEnabled(true);
  minBEdit->setValue(w.fDWIMinB);
  delBEdit->setValue(w.fDWIDelB);
  boIsLastCheckBox->setChecked(false);
  bValCutoffEdit->setValue(w.bValCutoff);

  const DTIAttrib &s = *DTIAttrib::GetInstance();
  DTIShowNoiseLevelCheckBox->setChecked(s.ShowNoiseLevel);
  // Runs even when automatic detection is off, because the upper end of the noise sliders comes
  // from the measured range.
  FindNoiseRange();
  autoDetectNoise = s.AutoDetectNoiseLevel;
  DTIAutoDetectNoiseCheckBox->setChecked(s.AutoDetectNoiseLevel);
  // Called by hand because setChecked does not send clicked. This call is what gives both sliders
  // their maximum and value.
  DTIAutoDetectNoiseCheckBoxClick();
  DTISmoothCheckBox->setChecked(s.doSmooth);
  AverageCheckBox->setChecked(s.DoAveraging);
  DTICheckbox->setChecked(s.fDoDTImap);
  DTI_FA_Checkbox->setChecked(s.fDoDTI_FA_map);
  DTI_TraceW_Checkbox->setChecked(s.fDoDTI_TraceW_map);
  DTI_meandiff_Checkbox->setChecked(s.fDoDTI_meandiff_map);
  DTI_eigenvalues_CheckBox->setChecked(s.fDoDTI_eigenvalues_map);
  MotionCorrectionCheckBox->setChecked(s.fDoDTIMotionCorrection);
  EddyCorrectionCheckBox->setChecked(s.fDoDTIEddyCorrection);
  MaxFAIntensityScaleEdit->setText(QString::fromStdString(Rules::Fixed(s.MaxFAIntensityScale, 2)));
  FiberTrackingCheckBox->setChecked(!s.DoFiberTracking);
  SeedRadioButton->setChecked(s.FiberTrackingMethod == 0);
  RoiRadioButton->setChecked(s.FiberTrackingMethod == 1);
  NumberOfSeedPointsSpinEdit->setValue(s.FiberTrackingNumSeeds);
  FAThresholdEdit->setText(QString::fromStdString(Rules::Fixed(s.FiberTrackingFAThreshold, 3)));
  // The angle limit is stored as a cosine but edited in degrees: a stored 0.5 is shown as 60.0.
  // SetDTIAttributes converts it back.
  AngleThresholdEdit->setText(
      QString::fromStdString(Rules::Fixed(Rules::CosineToAngle(s.FiberTrackingAngleThreshold), 1)));
  MinFiberLengthEdit->setText(QString::fromStdString(Rules::Fixed(s.FiberTrackingMinLength, 0)));
}

// Mode 1 opens the DTI page and any other value the DWI page. Setting the combo index from code
// does not send activated, so the b-values are loaded by an explicit call.
void TDiffusionSettingsForm::SetMode(int mode) {
  if (mode == 1) {
    PageControl->setCurrentWidget(DTIPage);
  } else {
    NoOfDWICombo->setCurrentIndex(0);
    PageControl->setCurrentWidget(DWIPage);
    ExtractDWIbvalues();
  }
  UpdateDirectionLabels();
}

// The form deletes itself when closed, so the caller must not free it or keep using its pointer
// after that.
void TDiffusionSettingsForm::ShowNonModal() {
  setAttribute(Qt::WA_DeleteOnClose);
  show();
}

// Runs the DTI page as a modal dialog that only edits settings. With the DWI tab hidden,
// OKBtnClick takes its DTI branch, and settingsMode makes it accept the dialog where it would
// otherwise start the calculation. The result is Accepted only if the values passed their checks
// and a valid gradient configuration exists.
int TDiffusionSettingsForm::ShowAsSettings() {
  settingsMode = true;
  PageControl->setTabVisible(PageControl->indexOf(DWIPage), false);
  LaunchMPRButton->hide();
  ProcessButton2->setText("OK");
  const int result = exec();
  settingsMode = false;
  // The modal page is not freed by its close; the caller's scope ends it.
  deleteLater();
  return result;
}

// On aspect 0 of the observed domain the form lets go of it. Both pointers are cleared, so
// FormClose later skips its domain work, including the plugin's CloseDiffusionSettings call.
void TDiffusionSettingsForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source == observable && Domain::containsAspect(aspects, 0)) {
    observable->detach(this);
    observable = nullptr;
    domain = nullptr;
  }
}

// Fills the b-value list from the image headers, or from the two edit fields when the series has
// no such headers, the user chose to ignore them or there is no domain.
void TDiffusionSettingsForm::ExtractDWIbvalues() {
  if (!dicomSeries || DWIIgnoreDicomCheckBox->isChecked() || !domain) {
    UpdateDWIbvalues();
    return;
  }
  const DWIAttrib &w = *DWIAttrib::GetInstance();
  ImageList *list = domain->isMultiDim() ? domain->getDynScanSortImageArray() : domain->getActiveImageArray();
  std::vector<int> b;
  for (int i = 0; list && i < list->Count() && i < imageCount; ++i) {
    const ImagePar *par = list->getItem(i) ? list->getItem(i)->GetImageParameters() : nullptr;
    // An image without parameters contributes 0 and is not skipped, so that position i in the list
    // keeps belonging to image i.
    b.push_back(par ? par->diffusionBValue : 0);
  }
  const Rules::BValues r = Rules::Extract(b, imageCount, w.fDWIMinB, w.fDWIDelB);
  if (!r.valid)
    showGeneralMessage(itError, dtOK, "Error",
                       "Unable to extract valid b-values from Dicom headers.\nDefault values used.");
  // Even an invalid result is copied into the controls and the list, since Extract was given the
  // stored low value and increment as defaults to fall back on. Setting the edit fields from code
  // does not send editingFinished, so these assignments do not trigger a recalculation that would
  // overwrite the list.
  boIsLastCheckBox->setChecked(r.boIsLast);
  minBEdit->setValue(r.low);
  delBEdit->setValue(r.increment);
  BValues() = r.values;
  // With uneven steps a single increment cannot describe the list. The field is locked so that
  // leaving it cannot replace the header values with an evenly spaced series.
  if (r.variable) {
    delBLabel->setText("Variable b-value increment:");
    delBEdit->setEnabled(false);
  }
}

void TDiffusionSettingsForm::UpdateDWIbvalues() {
  BValues() = Rules::Uniform(static_cast<float>(minBEdit->value()), static_cast<float>(delBEdit->value()),
                             imageCount);
}

void TDiffusionSettingsForm::EditBvalsBitBtnClick() {
  // The editor works on a copy, so cancelling leaves the active b-values as they were.
  std::vector<float> copy = BValues();
  TValuesListForm form(this, &copy, "Diffusion gradient bValues",
                       "Set diffusion b-values (sec/mm^2)\n NB: including b=0 ", false, false);
  if (form.exec() == QDialog::Accepted)
    BValues() = copy;
}

void TDiffusionSettingsForm::NoOfDWIComboChange() {
  if (NoOfDWICombo->currentText() == "1") {
    DWIIgnoreDicomCheckBox->setEnabled(true);
    DWI_Anisotropy_CheckBox->setEnabled(false);
    DWI_Anisotropy_CheckBox->setChecked(false);
  } else {
    // With three directions the header values are not used: the box is ticked, its handler is
    // called by hand to generate the list, and the box is then locked so the choice cannot be
    // undone while "3" is selected.
    DWIIgnoreDicomCheckBox->setChecked(true);
    DWIIgnoreDicomCheckBoxClick();
    DWIIgnoreDicomCheckBox->setEnabled(false);
    DWI_Anisotropy_CheckBox->setEnabled(MonoExpRadioButton->isChecked());
    MonoExpRadioButton->setChecked(true);
  }
}

void TDiffusionSettingsForm::DWIIgnoreDicomCheckBoxClick() {
  if (DWIIgnoreDicomCheckBox->isChecked())
    UpdateDWIbvalues();
  else
    ExtractDWIbvalues();
}

// Called by the timer. The rules class decides from the number of b-values, the model, the
// directions and the fit type; this method only applies the answer. The enabled state is more than
// cosmetic, because SetDWIAttributes treats several ticked but disabled boxes as off.
void TDiffusionSettingsForm::DiffusionSettingsUpdateActionUpdate() {
  const Rules::Enabling e = Rules::Enable(static_cast<int>(BValues().size()), MonoExpRadioButton->isChecked(),
                                          NoOfDWICombo->currentText() == "3", doLogLinFit->isChecked(),
                                          MixedModelButton->isChecked());
  DWI_ADC_CheckBox->setEnabled(e.adc);
  DWI_T2Corr_CheckBox->setEnabled(e.t2Corrected);
  DWI_bMax_CheckBox->setEnabled(e.bMax);
  DWI_Anisotropy_CheckBox->setEnabled(e.anisotropy);
  for (QCheckBox *b : {fADCCheckBox, sADCCheckBox, FastFractCheckBox, SlowFractCheckBox})
    b->setEnabled(e.biExpMaps);
  BaselineCorrectCheckBox->setEnabled(e.baseline);
  DWITempSmoothCheckBox->setEnabled(e.temporalSmoothing);
  LowPassLMDTrackBar->setEnabled(e.lowPass);
  Chi2CheckBox->setEnabled(e.chiSquare);
  BiExpRadioButton->setEnabled(e.biExp);
  MixedModelButton->setEnabled(e.mixed);
  doLogLinFit->setEnabled(e.logLinear);
  DWILSQWgtComboBox->setEnabled(e.weighting);
  bValLabel->setVisible(e.cutoffVisible);
  bValCutoffEdit->setVisible(e.cutoffVisible);
  PValLabel->setVisible(e.pValueVisible);
  PValSpinEdit->setVisible(e.pValueVisible);
}

// Also called by the timer. The tracking fields follow the inverted "Disable" box, the FA scale is
// open only while the colour map is wanted, and the graphs button needs at least one of the two
// corrections to be ticked.
void TDiffusionSettingsForm::GradientConfigActionUpdate() {
  const bool on = !FiberTrackingCheckBox->isChecked();
  for (QWidget *w :
       std::initializer_list<QWidget *>{SeedRadioButton, RoiRadioButton, NumberOfSeedPointsSpinEdit,
                                        FAThresholdEdit, AngleThresholdEdit, MinFiberLengthEdit})
    w->setEnabled(on);
  MaxFAIntensityScaleEdit->setEnabled(DTICheckbox->isChecked());
  ShowCoregButton->setEnabled(MotionCorrectionCheckBox->isChecked() || EddyCorrectionCheckBox->isChecked());
}

void TDiffusionSettingsForm::UpdateDirectionLabels() {
  const DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  const int d = t.GetNumberOfDirections(), r = t.GetNumberOfRepetitions(), z = t.GetNumberOfbZeroImages();
  // A diffusion tensor has six independent elements, so fewer than six directions cannot determine
  // it and count as not specified.
  QString dirs = d < 6 ? QString("Not specified") : QString::number(d);
  if (d >= 6 && t.CanAverage())
    dirs += QString("  (%1 rep.)").arg(r + 1);
  DTIndirLabel->setText(dirs);
  // Averaging makes sense with more than one b0 image or with repeated directions.
  // SetDTIAttributes ignores the tick while the box is disabled.
  AverageCheckBox->setEnabled(z > 1 || t.CanAverage());
  Nob0Label->setText(d < 1 ? QString("Not specified") : QString::number(z));
  bZeroLabel->setText(t.GetBvalue() == 0 ? QString("Not specified") : QString::number(t.GetBvalue()));
  CurrentConfigLabel->setText(QString::fromStdString(t.GetCurrentConfiguration()));
}

// The labels are refreshed only after the editor is accepted. An exception from building or
// running the editor ends in a message and leaves this dialog open.
void TDiffusionSettingsForm::GradientConfigActionExecute() {
  try {
    TDTIGradConfigForm editor(this, domain, dynScanCount);
    if (editor.exec() == QDialog::Accepted)
      UpdateDirectionLabels();
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
}

// Measures the noise level and its upper bound from the image data. This moves the domain's scroll
// position as a side effect: the view ends up at the first position, and multidimensional data is
// left on another scroll entry than before.
void TDiffusionSettingsForm::FindNoiseRange() {
  if (!domain)
    return;
  const bool multi = domain->isMultiDim();
  try {
    if (multi)
      domain->scrollComboChange(0u);
    domain->scrollAndUpdate(0, true);
    if (multi) {
      domain->scrollComboChange(1u);
      // Entry 1 is passed over in favour of entry 2 when it turns out to be the echo dimension.
      if (domain->getSelectedItemText() == "Echo")
        domain->scrollComboChange(2u);
    }
    TImageVolume volume(domain, nullptr, false);
    int lower = 0, upper = 0;
    volume.FindNoiseRange(lower, upper, multi ? -1 : 0, true);
    // The members are set only after the measurement has succeeded, so an exception leaves the
    // previous level and maximum in place.
    noiseLevel = lower;
    noiseMaximum = upper;
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
}

void TDiffusionSettingsForm::DTIAutoDetectNoiseCheckBoxClick() {
  if (DTIAutoDetectNoiseCheckBox->isChecked()) {
    FindNoiseRange();
  } else {
    noiseLevel = DTIAttrib::GetInstance()->NoiseLevel;
    // Keeps a stored level within reach of the sliders. With a measured maximum of 200 and a
    // stored level of 300, the maximum becomes 600 and the handle sits in the middle; without this
    // the slider would clamp the level to 200.
    if (noiseMaximum < noiseLevel)
      noiseMaximum = 2 * noiseLevel;
  }
  // Changing the maximum or the value can fire valueChanged, whose handler would switch automatic
  // detection off and push a level into the domain. The flag suppresses that while both sliders
  // are being set.
  updatingNoise = true;
  for (QSlider *bar : {SetNoiseLevelTrackBar, SetDWNoiseLevelTrackBar}) {
    bar->setMaximum(noiseMaximum);
    bar->setValue(noiseLevel);
  }
  updatingNoise = false;
  autoDetectNoise = DTIAutoDetectNoiseCheckBox->isChecked();
}

// Reached when the user moves either noise slider. A manual level ends automatic detection, and
// the other page's slider follows under the flag so that it does not call back into this method.
void TDiffusionSettingsForm::SetNoiseLevelTrackBarChange(QSlider *moved) {
  if (updatingNoise)
    return;
  DTIAutoDetectNoiseCheckBox->setChecked(false);
  autoDetectNoise = false;
  noiseLevel = moved->value();
  updatingNoise = true;
  for (QSlider *bar : {SetNoiseLevelTrackBar, SetDWNoiseLevelTrackBar})
    if (bar != moved)
      bar->setValue(noiseLevel);
  updatingNoise = false;
  if (domain) {
    // The level is set before the views are told to refresh, and the thumbnail comes last because
    // it reads the level back from the domain.
    domain->setNoiseLevel(noiseLevel);
    domain->cmUpdateNoiseLevel();
  }
  ShowThumbnailNoiseLevel();
}

// Either page's box controls both. Calling setChecked on the twin sends no clicked signal, so the
// two handlers cannot trigger each other.
void TDiffusionSettingsForm::ShowNoiseLevelCheckBoxClick(QCheckBox *clicked) {
  const bool on = clicked->isChecked();
  DWIShowNoiseLevelCheckBox->setChecked(on);
  DTIShowNoiseLevelCheckBox->setChecked(on);
  if (domain) {
    domain->setShowNoiseLevel(on);
    domain->cmUpdateNoiseLevel();
  }
  ShowThumbnailNoiseLevel();
}

// Redraws the thumbnail from its pixel buffer, greys for the image and red for pixels below the
// noise level. Without a thumbnail, pixels, a domain or a valid image size it does nothing.
void TDiffusionSettingsForm::ShowThumbnailNoiseLevel() {
  if (!thumbnail || !thumbnail->GetImagePixels() || !domain)
    return;
  // The image size comes from the thumbnail's own domain where it has one, since the pixel buffer
  // is indexed with that width. The noise level and its switch are read from the form's domain.
  WinDomainInterface *source = thumbnail->GetWinDomainIF() ? thumbnail->GetWinDomainIF() : domain;
  nImage *image = source->getCurrentImage();
  if (!image || image->width <= 0 || image->height <= 0)
    return;
  int lo = thumbnail->GetWinMin(), hi = thumbnail->GetWinMax();
  // An empty window would make the scale factor below divide by zero, so the range 0 to 255 stands
  // in for it.
  if (lo == hi) {
    lo = 0;
    hi = 255;
  }
  // Scales the window to the indices 0 to 254 and leaves 255 free for the marker. With a window of
  // 100 to 608 the factor is 0.5, so a pixel of 300 gets index 100.
  const float factor = 254.0f / static_cast<float>(hi - lo);
  const short *pixels = thumbnail->GetImagePixels();
  const int level = domain->getNoiseLevel();
  const bool show = domain->getShowNoiseLevel();
  QImage bitmap(image->width, image->height, QImage::Format_Indexed8);
  QVector<QRgb> table;
  for (int i = 0; i < 255; ++i)
    table.push_back(qRgb(i, i, i));
  table.push_back(qRgb(255, 0, 0)); // the noise marker
  bitmap.setColorTable(table);
  for (int y = 0; y < image->height; ++y) {
    // Rows are fetched one by one because QImage pads each line to a multiple of four bytes, so
    // the bitmap cannot be filled as one continuous block.
    uchar *row = bitmap.scanLine(y);
    for (int x = 0; x < image->width; ++x) {
      const int c = pixels[y * image->width + x];
      // The raw pixel value is compared, before windowing, so changing brightness or contrast does
      // not change which pixels are marked.
      if (c < level && show) {
        row[x] = 255;
        continue;
      }
      const int v = std::clamp(c, lo, hi);
      row[x] = static_cast<uchar>(std::floor(factor * static_cast<float>(v - lo) + 0.5f));
    }
  }
  thumbnail->fThumbImg->setPixmap(
      QPixmap::fromImage(bitmap).scaled(thumbnail->fThumbImg->size(), Qt::KeepAspectRatio));
  thumbnail->fThumbImg->update();
}

// Stores the DWI page in the settings singleton. Both checks come before the first assignment, so
// a false result leaves the stored settings untouched.
bool TDiffusionSettingsForm::SetDWIAttributes() {
  DWIAttrib &w = *DWIAttrib::GetInstance();
  const int nB = static_cast<int>(BValues().size());
  if (nB == 0) {
    ErrorBox("No diffusion b-values specified!");
    return false;
  }
  const int c = NoOfDWICombo->currentText() == "3" ? 3 : 1;
  // The count is taken afresh from the domain and is 0 without one. It has to agree with the
  // b-values and directions, otherwise images could not be assigned to them.
  const int n = domain ? (domain->isMultiDim() ? domain->getDynScanCount() : domain->getImageCount()) : 0;
  if (!Rules::ImagesMatch(c, nB, n)) {
    ErrorBox("Number of images does not match number of b-values / diffusion directions");
    return false;
  }
  // A box counts only when ticked and enabled, so a choice left over from another model is not
  // carried into the calculation. The cast is unchecked: pass nothing but check boxes.
  auto on = [](QWidget *b) { return static_cast<QCheckBox *>(b)->isChecked() && b->isEnabled(); };
  w.NoOfDirections = c;
  w.LSQWeighting = DWILSQWgtComboBox->currentIndex();
  w.ShowNoiseLevel = DWIShowNoiseLevelCheckBox->isChecked();
  w.NoiseLevel = noiseLevel;
  w.doSmooth = DWISmoothCheckBox->isChecked();
  w.boIsLast = boIsLastCheckBox->isChecked();
  w.fDo_DWI_ADC_map = on(DWI_ADC_CheckBox);
  w.fDo_DWI_T2Corr_map = on(DWI_T2Corr_CheckBox);
  w.bValSyn = static_cast<float>(bValSynSpinEdit->value());
  w.fDo_DWI_bMax_map = on(DWI_bMax_CheckBox);
  w.fDo_DWI_Anisotropy_map = on(DWI_Anisotropy_CheckBox);
  w.fDWIMinB = static_cast<float>(minBEdit->value());
  w.fDWIDelB = static_cast<float>(delBEdit->value());
  w.FTestPValue = static_cast<float>(PValSpinEdit->value());
  // The conversion to an integer loses nothing, as this editor is created with no decimals.
  w.bValCutoff = static_cast<int32_t>(bValCutoffEdit->value());
  // Starts from the mono-exponential model and moves on only for a button that is both selected
  // and enabled, so a model ruled out for the current b-values falls back to 0.
  int model = 0;
  if (BiExpRadioButton->isChecked() && BiExpRadioButton->isEnabled())
    model = 1;
  if (MixedModelButton->isChecked() && MixedModelButton->isEnabled())
    model = 2;
  w.ExpModel = model;
  // With three b-values, for example, a bi-exponential choice switches the fit to log-linear. The
  // box is ticked before fDoExpFit is derived from it below, so the change already applies to this
  // run.
  if (nB < 4 && model != 0 && !doLogLinFit->isChecked()) {
    showGeneralMessage(itInformation, dtOK, "Information",
                       "Need >3 b-values to do bi-exponential non-linear fit.\nLog-linear fit used");
    doLogLinFit->setChecked(true);
  }
  w.fDoExpFit = !(doLogLinFit->isChecked() && doLogLinFit->isEnabled());
  w.fDo_DWI_fADC_map = on(fADCCheckBox) && model != 0;
  w.fDo_DWI_sADC_map = sADCCheckBox->isChecked() && model != 0;
  w.fDo_DWI_FastFract_map = FastFractCheckBox->isChecked() && model != 0;
  w.fDo_DWI_SlowFract_map = SlowFractCheckBox->isChecked() && model != 0;
  w.fDo_DWI_Chi2_map = on(Chi2CheckBox);
  w.BaselineCorrect = on(BaselineCorrectCheckBox);
  w.fEliminateSpikes = RemoveSpikesCheckBox->isChecked();
  w.fDoTempSmooth = on(DWITempSmoothCheckBox);
  // While the slider is disabled, the previously stored filter factor is kept.
  if (LowPassLMDTrackBar->isEnabled())
    w.fLowPassFilterFact = LowPassLMDTrackBar->value();
  return true;
}

// Stores the DTI page in its singleton. Fields are written as the method goes along and the text
// fields are checked on the way; a false result means that processing must not start, though the
// fields before the rejected one are already stored.
bool TDiffusionSettingsForm::SetDTIAttributes() {
  DTIAttrib &s = *DTIAttrib::GetInstance();
  s.ShowNoiseLevel = DTIShowNoiseLevelCheckBox->isChecked();
  s.AutoDetectNoiseLevel = autoDetectNoise;
  s.NoiseLevel = noiseLevel;
  s.doSmooth = DTISmoothCheckBox->isChecked();
  s.DoAveraging = AverageCheckBox->isChecked() && AverageCheckBox->isEnabled();
  s.fDoDTImap = DTICheckbox->isChecked();
  s.fDoDTI_FA_map = DTI_FA_Checkbox->isChecked();
  s.fDoDTI_TraceW_map = DTI_TraceW_Checkbox->isChecked();
  s.fDoDTI_meandiff_map = DTI_meandiff_Checkbox->isChecked();
  s.fDoDTI_eigenvalues_map = DTI_eigenvalues_CheckBox->isChecked();
  s.fDoDTIEddyCorrection = EddyCorrectionCheckBox->isChecked();
  s.fDoDTIMotionCorrection = MotionCorrectionCheckBox->isChecked();
  s.fDoDTIInterpolateTo = 0;
  float scale = 0;
  // The check returns an error text, or an empty one when the entry is accepted and scale has been
  // filled in.
  const std::string faError = Rules::CheckFAScale(MaxFAIntensityScaleEdit->text().toStdString(), scale);
  if (!faError.empty()) {
    ErrorBox(faError);
    return false;
  }
  s.MaxFAIntensityScale = scale;
  // Method 0 searches from seeds and 1 searches exhaustively, matching the way InitiateControls
  // sets the two buttons.
  s.FiberTrackingMethod = SeedRadioButton->isChecked() ? 0 : 1;
  s.DoFiberTracking = !FiberTrackingCheckBox->isChecked();
  s.FiberTrackingNumSeeds = NumberOfSeedPointsSpinEdit->value();
  // Each number also within what can give fibres: an FA threshold beyond
  // 0 .. 1 stops every tract or none, an angle beyond 0 .. 180 degrees
  // bends nothing, a negative length keeps everything.
  double v = 0;
  if (!Rules::ToNumber(FAThresholdEdit->text().toStdString(), v)) {
    ErrorBox("Wrong value format of FA threshold!");
    return false;
  }
  // Both limits are allowed: 0.2 passes, while 20, typed as a percentage, is refused.
  if (v < 0 || v > 1) {
    ErrorBox("FA threshold must be between 0 and 1!");
    return false;
  }
  s.FiberTrackingFAThreshold = static_cast<float>(v);
  if (!Rules::ToNumber(AngleThresholdEdit->text().toStdString(), v)) {
    ErrorBox("Wrong value format of angle threshold!");
    return false;
  }
  if (v < 0 || v > 180) {
    ErrorBox("Tract turning angle must be between 0 and 180 degrees!");
    return false;
  }
  // Back to the stored cosine form, so 60 degrees becomes 0.5. The range check has to come first,
  // because a cosine no longer shows whether the angle was within 0 to 180.
  s.FiberTrackingAngleThreshold = Rules::AngleToCosine(v);
  if (!Rules::ToNumber(MinFiberLengthEdit->text().toStdString(), v)) {
    ErrorBox("Wrong value format of minimum Fiber Length!");
    return false;
  }
  if (v < 0) {
    ErrorBox("Minimum fiber length cannot be negative!");
    return false;
  }
  s.FiberTrackingMinLength = static_cast<float>(v);
  return true;
}

// Shared by the Process buttons of both pages and by OK in settings mode. The settings are stored
// first, because the plugin call receives only the domain and not the chosen values.
void TDiffusionSettingsForm::OKBtnClick() {
  try {
    if (PageControl->currentWidget() == DWIPage) {
      if (!SetDWIAttributes() || !domain)
        return;
      // The domain is taken back to scroll entry 0 and its first position before the calculation,
      // as FindNoiseRange or the user may have left it elsewhere.
      domain->scrollComboChange(0u);
      domain->scrollAndUpdate(0, true);
      if (plugin)
        plugin->DoDWIMaps(domain);
      return;
    }
    if (!SetDTIAttributes())
      return;
    // Checked after the attributes are stored, so the entries on the page are kept while the user
    // goes to define a configuration.
    if (!DTIGradientsHandler::GetInstance()->HasValidConfig(domain)) {
      showGeneralMessage(
          itInformation, dtOK, "Information",
          std::string("No gradient and/or b-value configuration has been defined for the current "
                      "dataset.\n") +
              "Click the 'Edit configuration...' - button for manual configuration.");
      return;
    }
    // Settings mode ends here, before the domain is scrolled or any map is calculated.
    if (settingsMode) {
      accept();
      return;
    }
    domain->scrollComboChange(0u);
    domain->scrollAndUpdate(0, true);
    if (plugin)
      plugin->DoDTIMaps(domain);
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
}

// Does nothing without the aligner or a domain. The host's current domain is switched first, since
// performAction is not told which domain it should work on.
void TDiffusionSettingsForm::ShowCoregButtonClick() {
  if (!aligner || !domain)
    return;
  if (VLMHostInterface *host = plugin ? plugin->getHost() : nullptr)
    host->setCurrentDomainIF(domain);
  try {
    aligner->performAction(7);
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
}

void TDiffusionSettingsForm::LaunchMPRButtonClick() {
  if (!domain)
    return;
  try {
    domain->scrollComboChange(0u);
    domain->scrollAndUpdate(0, true);
    domain->scrollComboChange(1u);
    // The DTI mode is added before doMPR, so that it is already registered when the viewer is
    // started.
    PipeLineController::getInstance()->AddMode(PipeLineController::DTIMode);
    domain->doMPR();
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
}

void TDiffusionSettingsForm::HelpActionExecute() {
  if (PageControl->currentWidget() == DWIPage)
    HelpSeriesdesk::getInstance()->displaySection(11, 3);
  else
    HelpSeriesdesk::getInstance()->displaySection(20, 16);
}

// QDialog's own handler may reject the dialog and so arrive in done as well. The second FormClose
// then returns at once.
void TDiffusionSettingsForm::closeEvent(QCloseEvent *event) {
  FormClose();
  QDialog::closeEvent(event);
}

// Accepting or rejecting the dialog ends here without a close event, so the clean-up has to be
// started from this method too.
void TDiffusionSettingsForm::done(int result) {
  FormClose();
  QDialog::done(result);
}

// May be reached from closeEvent, done and the destructor, but does its work once. The flag is set
// before anything else, so a call that comes back into the form during the steps below returns
// immediately.
void TDiffusionSettingsForm::FormClose() {
  if (closed)
    return;
  closed = true;
  // The timer stops first, so that no further enabling updates run on a form that is being taken
  // down.
  if (idle)
    idle->stop();
  if (domain) {
    // The red marking is switched off in the domain and redrawn in the thumbnail, as it would
    // otherwise stay visible after the dialog is gone.
    if (domain->getShowNoiseLevel()) {
      domain->setShowNoiseLevel(false);
      domain->cmUpdateNoiseLevel();
      ShowThumbnailNoiseLevel();
    }
    // Detaching comes before the plugin is told, so the form no longer receives notifications from
    // the domain by the time CloseDiffusionSettings runs.
    if (observable)
      observable->detach(this);
    observable = nullptr;
    if (plugin)
      plugin->CloseDiffusionSettings(domain);
  }
}
