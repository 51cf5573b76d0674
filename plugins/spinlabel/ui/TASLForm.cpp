/*
 * Runs the ASL analysis window: it builds the widgets, mirrors them in the record core.c, and
 * draws the slices that the core calculates. A user change goes from the widgets through
 * readControls into core.c, the core calculates, and writeControls or updateASLImg brings the
 * result back to the screen. Widget changes made by the program must not pass for user input,
 * which the busy flag and signal blockers prevent. While a motion correction runs, process is set
 * and several handlers refuse to work. The form also observes its series and the running
 * correction; obsUpdate reacts when either of them ends.
 */
#include "plugins/spinlabel/ui/TASLForm.h"

#include "modloader/VLMHostInterface.h"
#include "parameters/ASLAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/Palette.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/spinlabel/ASLProcess.h"
#include "plugins/spinlabel/ui/TOutlierForm.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <exception>

namespace {

// Marks a drag as coming from an image window. The form tests only that this format is present and
// never decodes the data behind it.
constexpr const char *kWindowMime = "application/x-velmorane-image-window";

// The range goes in before the value because QSpinBox clamps to the range in force: under Qt's
// default of 0 to 99, a start value of 1800 would become 99.
QSpinBox *Spin(int lo, int hi, int value) {
  auto *s = new QSpinBox;
  s->setRange(lo, hi);
  s->setValue(value);
  return s;
}

// The decimals come first, since QDoubleSpinBox rounds both range and value to them. Two or more
// decimals give steps of 0.01, fewer give steps of 1.
QDoubleSpinBox *DSpin(double lo, double hi, double value, int decimals) {
  auto *s = new QDoubleSpinBox;
  s->setDecimals(decimals);
  s->setRange(lo, hi);
  s->setSingleStep(decimals >= 2 ? 0.01 : 1);
  s->setValue(value);
  return s;
}

// The layout is installed on w, so the caption and the controls become children of w and are
// deleted with it. Their parent is then this row and not the group box around it. The stretch at
// the end keeps them packed to the left.
QWidget *Row(const QString &caption, QWidget *control, QWidget *extra = nullptr) {
  auto *w = new QWidget;
  auto *l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new QLabel(caption));
  l->addWidget(control);
  if (extra)
    l->addWidget(extra);
  l->addStretch();
  return w;
}

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "ASL Analysis", text); }

} // namespace

// The order matters: the widgets must exist before writeControls fills them, and the handlers are
// connected last so that the filling starts no calculation. The domain is used at once and must
// not be null, while a null plugin is allowed for, as its later uses are guarded.
TASLForm::TASLForm(QWidget *owner, WinDomainInterface *domain, ASLPluginInstance *plugin_,
                   VLMHostInterface *host_)
    : QDialog(owner, Qt::Window), core(domain, host_), host(host_), plugin(plugin_) {
  setObjectName("ASLForm");
  setWindowTitle("ASL Analysis");
  // Qt deletes the form after an accepted close, so it has to be created with new, and a pointer
  // kept elsewhere is dead from then on.
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  if (Observable *o = domain->getObservable())
    o->attach(this);
  busy = true;
  core.Initiate();
  if (core.getIsDicom())
    core.getSeqPar();
  writeControls();
  busy = false;
  connectHandlers();
  // Pressing an image window in the main window to drag a series onto the M0
  // field must not hide this window.
  TUiGlobals::KeepAboveMainForm(this);
  // It still opens where a dialog opens: centred on its owner or the screen.
  setAttribute(Qt::WA_Moved, false);
}

// closeEvent has already detached from the series and told the plug-in when closed is set. This
// does the same work for a form that is destroyed without being closed, for example together with
// its owner.
TASLForm::~TASLForm() {
  if (!closed && core.getDomain()) {
    if (Observable *o = core.getDomain()->getObservable())
      o->detach(this);
    if (plugin)
      plugin->ASLFormClose(core.getDomain());
  }
  // Not tied to closed, because closing the window does not end a running motion correction.
  // Without the detach the process would later notify a form that no longer exists.
  if (process)
    process->getObservable()->detach(this);
}

void TASLForm::buildControls() {
  resize(775, 496);
  // The selector carries the object name set in the constructor, so the white background applies
  // to this form and does not spread to its child widgets.
  setStyleSheet("QDialog#ASLForm { background: white; }");
  auto *top = new QHBoxLayout(this);
  top->addWidget(buildPreviewPanel());

  // ---- Right: the pages
  auto *right = new QVBoxLayout;
  HelpButton = new QPushButton("Help");
  auto *helpRow = new QHBoxLayout;
  helpRow->addStretch();
  helpRow->addWidget(HelpButton);
  right->addLayout(helpRow);
  PageControl = new QTabWidget;
  PageControl->setDocumentMode(true);
  right->addWidget(PageControl, 1);
  top->addLayout(right, 1);

  PageControl->addTab(buildProcessPage(), "Process");
  PageControl->addTab(buildParametersPage(), "Parameters");
  InnerPageControl = new QTabWidget;
  InnerPageControl->addTab(buildM0SpecPage(), "M0 image spec");
  InnerPageControl->addTab(buildOptionsPage(), "Options");
  PageControl->addTab(InnerPageControl, "Quantitative analysis");
}

// The left panel: the preview with its slice bar, the counts and the main buttons.
QWidget *TASLForm::buildPreviewPanel() {
  auto *left = new QWidget;
  left->setFixedWidth(317);
  auto *leftLayout = new QVBoxLayout(left);
  auto *previewRow = new QHBoxLayout;
  ScrollBar = new QScrollBar(Qt::Vertical);
  ASLImage = new QLabel;
  ASLImage->setObjectName("ASLImage");
  ASLImage->setMinimumSize(280, 280);
  ASLImage->setStyleSheet("background: black;");
  // The slice keeps its proportions, in black bands (ShowPicture).
  ASLImage->setAlignment(Qt::AlignCenter);
  // Resize events of the label reach eventFilter this way, which refits the picture without
  // calculating the slice again.
  ASLImage->installEventFilter(this);
  previewRow->addWidget(ScrollBar);
  previewRow->addWidget(ASLImage, 1);
  leftLayout->addLayout(previewRow, 1);
  auto *info = new QGroupBox;
  auto *infoLayout = new QGridLayout(info);
  NSACountLabel = new QLabel;
  SliceLabel = new QLabel;
  Label1 = new QLabel;
  MeanPerfLabel = new QLabel;
  UnitsLabel = new QLabel;
  infoLayout->addWidget(new QLabel("# of dynamics:"), 0, 0);
  infoLayout->addWidget(NSACountLabel, 0, 1);
  infoLayout->addWidget(SliceLabel, 0, 2);
  infoLayout->addWidget(Label1, 0, 3);
  infoLayout->addWidget(new QLabel("Mean of current slice: "), 1, 0);
  infoLayout->addWidget(MeanPerfLabel, 1, 1);
  infoLayout->addWidget(UnitsLabel, 1, 2, 1, 2);
  CreatePerfBitBtn = new QPushButton("Create perfusion maps");
  CloseBitBtn = new QPushButton("Close");
  infoLayout->addWidget(CreatePerfBitBtn, 2, 0, 1, 2);
  infoLayout->addWidget(CloseBitBtn, 2, 2, 1, 2);
  leftLayout->addWidget(info);
  return left;
}

// "Process": noise level, outlier removal, smoothing, motion correction and the time series.
QWidget *TASLForm::buildProcessPage() {
  auto *page = new QWidget;
  auto *pl = new QVBoxLayout(page);
  auto *noise = new QGroupBox("Noise level");
  auto *nl = new QVBoxLayout(noise);
  ShowNoiseCheckBox = new QCheckBox("Show noise threshold");
  SetNoiseLevelTrackBar = new QSlider(Qt::Horizontal);
  // A start range only: writeControls replaces it with one taken from the core before the window
  // is shown.
  SetNoiseLevelTrackBar->setRange(0, 500);
  SetNoiseLevelTrackBar->setValue(1);
  NoiseLabel = new QLabel;
  AutoDetectNoiseBitBtn = new QPushButton("<< Auto-detect");
  NoiseFrctLMDExtSpinEdit = Spin(0, 400, 100);
  nl->addWidget(ShowNoiseCheckBox);
  nl->addWidget(SetNoiseLevelTrackBar);
  nl->addWidget(Row("Noise threshold:", NoiseLabel, AutoDetectNoiseBitBtn));
  nl->addWidget(Row("Set noise level to", NoiseFrctLMDExtSpinEdit, new QLabel("% of nominal value")));
  pl->addWidget(noise);
  auto *outl = new QGroupBox("Outlier removal");
  auto *ol = new QGridLayout(outl);
  // The two ranges cannot overlap: the low cutoff stays at 10 or less and the high one at 90 or
  // more, so low is below high whatever the user enters.
  LowCutofftSpinEdit = Spin(0, 10, 1);
  HighCutofftSpinEdit = Spin(90, 100, 99);
  ShowOutlBitBtn = new QPushButton("Outlier detection");
  ExcludeOutliersCheckBox = new QCheckBox("Exclude outliers");
  ol->addWidget(Row("Low cutoff (%):", LowCutofftSpinEdit), 0, 0);
  ol->addWidget(Row("High cutoff (%):", HighCutofftSpinEdit), 1, 0);
  ol->addWidget(ShowOutlBitBtn, 0, 1);
  ol->addWidget(ExcludeOutliersCheckBox, 1, 1);
  pl->addWidget(outl);
  auto *smoothBox = new QGroupBox("Spatial smoothing");
  auto *sl = new QVBoxLayout(smoothBox);
  SmoothCheckBox = new QCheckBox("Apply Gaussian smoothing");
  sl->addWidget(SmoothCheckBox);
  pl->addWidget(smoothBox);
  auto *moco = new QGroupBox("Motion correction:");
  auto *ml = new QGridLayout(moco);
  SplitMoCoCheckBox = new QCheckBox("Separate MoCo ctrl / label");
  InitMoCoCheckBox = new QCheckBox("Initial MoCo first ctl / label pair");
  MotionCorrectBtn = new QPushButton("Do Motion correction");
  ml->addWidget(SplitMoCoCheckBox, 0, 0);
  ml->addWidget(InitMoCoCheckBox, 1, 0);
  ml->addWidget(MotionCorrectBtn, 0, 1, 2, 1);
  pl->addWidget(moco);
  auto *ts = new QGroupBox("Time series");
  auto *tl = new QHBoxLayout(ts);
  TimeLagCorrCheckBox = new QCheckBox("Correct for ctrl-label time-lag");
  CreateTimeSeriesBitBtn = new QPushButton("Create time series");
  tl->addWidget(TimeLagCorrCheckBox);
  tl->addWidget(CreateTimeSeriesBitBtn);
  pl->addWidget(ts);
  pl->addStretch();
  return page;
}

// "Parameters": the input order, the sequence parameters and the labelling method.
QWidget *TASLForm::buildParametersPage() {
  auto *params = new QWidget;
  auto *ql = new QVBoxLayout(params);
  auto *input = new QGroupBox("Input data");
  auto *il = new QHBoxLayout(input);
  // Image order and slice order need a box each. Qt makes radio buttons exclusive among those with
  // the same parent, so in one common box choosing a slice order would clear the image order.
  auto *order = new QGroupBox("Image order ");
  auto *orl = new QVBoxLayout(order);
  C_L_RadioButton = new QRadioButton("Control-Label");
  L_C_RadioButton = new QRadioButton("Label-Control");
  C_L_RadioButton->setChecked(true);
  orl->addWidget(C_L_RadioButton);
  orl->addWidget(L_C_RadioButton);
  auto *sorder = new QGroupBox("Slice  order");
  auto *sol = new QVBoxLayout(sorder);
  SeqNSARadioButton = new QRadioButton("Multiple dynamics per slice");
  SeqSliceRadioButton = new QRadioButton("Multi-slice per dynamic");
  SeqNSARadioButton->setChecked(true);
  sol->addWidget(SeqNSARadioButton);
  sol->addWidget(SeqSliceRadioButton);
  il->addWidget(order);
  il->addWidget(sorder);
  ql->addWidget(input);
  auto *par = new QGroupBox("Parameters ");
  auto *gl = new QGridLayout(par);
  pldMaskEdit = Spin(100, 10000, 1800);
  LDSpinEdit = Spin(100, 10000, 1800);
  LDStaticText = new QLabel("Labelling Duration  (ms): ");
  T1BloodSpinEdit = Spin(500, 5000, 1650);
  T1BRefSelBox = new QComboBox;
  // The handler passes the index of the chosen entry to the core as the preset number, so the
  // order of these entries must match the core's numbering. Entry 0 is the prompt.
  T1BRefSelBox->addItems({"Select ref T1", "T1 blood @ 3.0 T", "T1 blood @ 1.5 T"});
  LabelEffExtSpinEdit = DSpin(0.1, 1, 0.85, 2);
  LambdaSpinEdit = DSpin(0.1, 1, 0.9, 2);
  SliceDelaySpinEdit = Spin(0, 5000, 0);
  AutoDetectSTDelayCheckBox = new QCheckBox("Auto-detect");
  AutoDetectSTDelayCheckBox->setChecked(true);
  TRSpinEdit = Spin(100, 10000, 5000);
  ResetButton = new QPushButton("Reset to default");
  // The row counter moves on with the last widget of a row. For T1 blood, the label and the field
  // both use r = 2, and the preset box after them uses 2 and then raises it to 3.
  int r = 0;
  gl->addWidget(new QLabel("Post Label Delay (ms):"), r, 0);
  gl->addWidget(pldMaskEdit, r++, 1);
  gl->addWidget(LDStaticText, r, 0);
  gl->addWidget(LDSpinEdit, r++, 1);
  gl->addWidget(new QLabel("T1 blood (ms):"), r, 0);
  gl->addWidget(T1BloodSpinEdit, r, 1);
  gl->addWidget(T1BRefSelBox, r++, 2);
  gl->addWidget(new QLabel("Labelling efficiency:"), r, 0);
  gl->addWidget(LabelEffExtSpinEdit, r++, 1);
  gl->addWidget(new QLabel("Blood-brain  part coeff:"), r, 0);
  gl->addWidget(LambdaSpinEdit, r++, 1);
  gl->addWidget(new QLabel("Slice time delay (ms): "), r, 0);
  gl->addWidget(SliceDelaySpinEdit, r, 1);
  gl->addWidget(AutoDetectSTDelayCheckBox, r++, 2);
  gl->addWidget(new QLabel("TR  (ms): "), r, 0);
  gl->addWidget(TRSpinEdit, r, 1);
  gl->addWidget(ResetButton, r++, 2);
  ql->addWidget(par);
  auto *method = new QGroupBox("Labelling method");
  auto *mel = new QVBoxLayout(method);
  pCASLRadioButton = new QRadioButton("Pseudo-continous ASL (pCASL)");
  PASLRadioButton = new QRadioButton("Pulsed ASL (PASL - QIPPS II)");
  pCASLRadioButton->setChecked(true);
  mel->addWidget(pCASLRadioButton);
  mel->addWidget(PASLRadioButton);
  ql->addWidget(method);
  ql->addStretch();
  return params;
}

// "M0 image spec" of "Quantitative analysis": the M0 image and the blood M0 estimation.
QWidget *TASLForm::buildM0SpecPage() {
  auto *spec = new QWidget;
  auto *spl = new QVBoxLayout(spec);
  auto *moBox = new QGroupBox("M0 image specification:  ");
  auto *mbl = new QGridLayout(moBox);
  MoImagePanel = new QLabel("Drag M0-image here");
  MoImagePanel->setAlignment(Qt::AlignCenter);
  MoImagePanel->setStyleSheet("background: black; color: white;");
  MoImagePanel->setFixedSize(110, 110);
  // A plain QLabel does nothing with a drop, so the panel accepts drops here and eventFilter
  // handles the events.
  MoImagePanel->setAcceptDrops(true);
  MoImagePanel->installEventFilter(this);
  // The thumbnail label lies over the whole panel, so the panel's own text shows only while no
  // thumbnail is set. It lets mouse events through to the panel underneath.
  MoImage = new QLabel(MoImagePanel);
  MoImage->setGeometry(0, 0, 110, 110);
  MoImage->setAlignment(Qt::AlignCenter);
  MoImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  MoScrollBar = new QScrollBar(Qt::Vertical);
  MoCoregBitBtn = new QPushButton("<=Coregister=>");
  MoTrackBar = new QSlider(Qt::Horizontal);
  MoTrackBar->setSingleStep(5);
  CSFLabel = new QLabel;
  ResetMoBitBtn = new QPushButton("<< Auto-detect");
  ClusterCountSpinEdit = Spin(2, 20, 6);
  IgnoreMoCheckBox = new QCheckBox("Ignore M0 image");
  IgnoreMoCheckBox->setToolTip("Ignore M0-image for this estimation");
  mbl->addWidget(MoImagePanel, 0, 0, 3, 1);
  mbl->addWidget(MoScrollBar, 0, 1, 3, 1);
  mbl->addWidget(MoCoregBitBtn, 0, 2);
  mbl->addWidget(IgnoreMoCheckBox, 1, 2);
  mbl->addWidget(Row("CSF signal threshold: ", CSFLabel), 3, 0, 1, 2);
  mbl->addWidget(MoTrackBar, 4, 0, 1, 2);
  mbl->addWidget(ResetMoBitBtn, 4, 2);
  mbl->addWidget(Row("# of clusters:", ClusterCountSpinEdit), 2, 2);
  spl->addWidget(moBox);
  auto *est = new QGroupBox("Blood M0 estimation: ");
  auto *el = new QVBoxLayout(est);
  MoEstComboBox = new QComboBox;
  // The index carries the meaning: 0 is pixel-wise and 1 is the fixed value. core.c.moEstimation
  // stores it and UpdateActionUpdate compares it with 0, so a new entry belongs at the end.
  MoEstComboBox->addItems({"Pixel-wise analysis", "Fixed-value M0"});
  MoEstComboBox->setCurrentIndex(1);
  el->addWidget(MoEstComboBox);
  GroupBox12 = new QGroupBox;
  auto *g12 = new QVBoxLayout(GroupBox12);
  isMoFromCtrlImgButton = new QRadioButton("From ASL control image");
  isMoFromlImgButton = new QRadioButton("From M0 image");
  isMoFromCtrlImgButton->setChecked(true);
  UseAvgCtlCheckBox = new QCheckBox("Use average of Ctl-images");
  UseAvgCtlCheckBox->setToolTip("Divide by average of all Crl-images");
  g12->addWidget(isMoFromCtrlImgButton);
  g12->addWidget(isMoFromlImgButton);
  g12->addWidget(UseAvgCtlCheckBox);
  el->addWidget(GroupBox12);
  MeanCSFGroupBox = new QGroupBox;
  auto *mcl = new QVBoxLayout(MeanCSFGroupBox);
  MoValSpinEdit = DSpin(0.1, 10000, 1, 2);
  mcl->addWidget(Row("Mean signal of CSF:", MoValSpinEdit));
  mcl->addWidget(new QLabel("(used for M0-correction; 1=no correction)"));
  el->addWidget(MeanCSFGroupBox);
  MoScaleSpinEdit = DSpin(0.01, 10000, 1, 2);
  MoScaleSpinEdit->setToolTip("Scanner-specific scaling factor for Mo-images");
  el->addWidget(Row("Mo scaling factor:", MoScaleSpinEdit));
  spl->addWidget(est);
  spl->addStretch();
  return spec;
}

// "Options" of "Quantitative analysis": M0 and T1 corrections and the CBF normalisation.
QWidget *TASLForm::buildOptionsPage() {
  auto *options = new QWidget;
  auto *opl = new QVBoxLayout(options);
  auto *moCorr = new QGroupBox("M0 Corrections: ");
  auto *mcl2 = new QVBoxLayout(moCorr);
  SmoothMoCheckBox = new QCheckBox("Apply spatial smoothing");
  mcl2->addWidget(SmoothMoCheckBox);
  opl->addWidget(moCorr);
  auto *t1 = new QGroupBox("T1-corrections:");
  auto *t1l = new QGridLayout(t1);
  CorrectT1RecCheckBox = new QCheckBox("Correct for incomplete T1-recovery:");
  MoTRSpinEdit = Spin(50, 50000, 5000);
  MoTRSpinEdit->setToolTip("TR of M0- or Ctl image");
  T1RefSpinEdit = Spin(100, 10000, 4200);
  T1RefSelBox = new QComboBox;
  // As with the blood presets, the position in this list is the number handed to the core.
  T1RefSelBox->addItems({"Select ref T1", "T1 CSF @ 3.0 T", "T1 GM  @ 3.0 T", "T1 WM @ 3.0 T",
                         "T1 CSF @ 1.5 T", "T1 GM  @ 1.5 T", "T1 WM @ 1.5 T"});
  t1l->addWidget(CorrectT1RecCheckBox, 0, 0, 1, 2);
  t1l->addWidget(new QLabel("TR  (ms): "), 1, 0);
  t1l->addWidget(MoTRSpinEdit, 1, 1);
  t1l->addWidget(new QLabel("T1 of ref. tissue  (ms): "), 2, 0);
  t1l->addWidget(T1RefSpinEdit, 2, 1);
  t1l->addWidget(T1RefSelBox, 3, 1);
  opl->addWidget(t1);
  auto *norm = new QGroupBox("CBF Normalization");
  auto *nol = new QVBoxLayout(norm);
  NoNormButton = new QRadioButton("None");
  CBFNormRadioButton = new QRadioButton("Normalize global perfusion to: ");
  PercentNormalizeRadioButton = new QRadioButton("Normalize to percent label-control difference ");
  NoNormButton->setChecked(true);
  NormGlobalCBF = Spin(1, 5000, 50);
  nol->addWidget(NoNormButton);
  nol->addWidget(Row("", CBFNormRadioButton, NormGlobalCBF));
  nol->addWidget(new QLabel("mL/100g/min"));
  nol->addWidget(PercentNormalizeRadioButton);
  opl->addWidget(norm);
  opl->addStretch();
  return options;
}

// Signals such as clicked and activated come from the user alone, but valueChanged also fires when
// the program sets a value. Code that sets such a widget therefore has to block its signals, or
// the handler has to test busy.
void TASLForm::connectHandlers() {
  // Scrolling shows another slice of the result already calculated and starts no new calculation.
  // Slices count from 0 inside and from 1 on screen, so value 4 reads "Slice 5".
  connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    SliceLabel->setText(QString("Slice %1").arg(v + 1));
    updateASLImg(v);
  });
  // The image order decides which images form a pair, so a change has to rebuild the pairs. The
  // normalisation buttons share this handler; for them labelFirst just keeps its value.
  auto pairing = [this] {
    core.c.labelFirst = L_C_RadioButton->isChecked();
    repair();
  };
  for (QRadioButton *b :
       {C_L_RadioButton, L_C_RadioButton, NoNormButton, CBFNormRadioButton, PercentNormalizeRadioButton})
    connect(b, &QRadioButton::clicked, this, pairing);
  connect(SeqNSARadioButton, &QRadioButton::clicked, this, [this] {
    core.c.slicesConsecutive = false;
    repair();
  });
  connect(SeqSliceRadioButton, &QRadioButton::clicked, this, [this] {
    core.c.slicesConsecutive = true;
    repair();
  });
  for (QSpinBox *s : {LowCutofftSpinEdit, HighCutofftSpinEdit})
    connect(s, qOverload<int>(&QSpinBox::valueChanged), this, [this] { recompute(); });
  // Dragging moves the threshold and its number along, while the calculation waits for the release
  // and so runs once per drag.
  connect(SetNoiseLevelTrackBar, &QSlider::sliderMoved, this, [this](int v) { noiseTrack(v, false); });
  connect(SetNoiseLevelTrackBar, &QSlider::sliderReleased, this,
          [this] { noiseTrack(SetNoiseLevelTrackBar->value(), true); });
  for (QCheckBox *b : {ShowNoiseCheckBox, SmoothMoCheckBox, SmoothCheckBox, IgnoreMoCheckBox,
                       UseAvgCtlCheckBox, CorrectT1RecCheckBox, ExcludeOutliersCheckBox})
    connect(b, &QCheckBox::clicked, this, [this] { recompute(); });
  for (QRadioButton *b : {isMoFromCtrlImgButton, isMoFromlImgButton})
    connect(b, &QRadioButton::clicked, this, [this] { recompute(); });
  for (QDoubleSpinBox *s : {MoValSpinEdit, MoScaleSpinEdit})
    connect(s, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { recompute(); });
  connect(AutoDetectNoiseBitBtn, &QPushButton::clicked, this, [this] {
    if (process)
      return;
    core.setNoiseLevelRange();
    writeControls();
    recompute();
    // Without the blocker, setting 100 would fire the handler below, which would apply the
    // percentage to the level just detected and calculate a second time.
    QSignalBlocker block(NoiseFrctLMDExtSpinEdit);
    NoiseFrctLMDExtSpinEdit->setValue(100);
  });
  connect(NoiseFrctLMDExtSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    if (process)
      return;
    // The percentage changes the threshold held by the core, so writeControls has to follow for
    // the slider and the number to show it.
    core.setNoisePercent(v);
    writeControls();
    recompute();
  });
  // The two motion correction options go into the shared settings at the click, besides reaching
  // core.c at the next readControls.
  connect(SplitMoCoCheckBox, &QCheckBox::clicked, this,
          [](bool on) { ASLAttrib::GetInstance()->fSplitMoCo = on; });
  connect(InitMoCoCheckBox, &QCheckBox::clicked, this,
          [](bool on) { ASLAttrib::GetInstance()->fInitMoCo = on; });
  // Only the caption changes here. The method itself enters core.c at the next readControls.
  connect(pCASLRadioButton, &QRadioButton::clicked, this,
          [this] { LDStaticText->setText(QString::fromStdString(ASLWindowCore::LDCaption(true))); });
  connect(PASLRadioButton, &QRadioButton::clicked, this,
          [this] { LDStaticText->setText(QString::fromStdString(ASLWindowCore::LDCaption(false))); });
  for (QSpinBox *s : {pldMaskEdit, LDSpinEdit, TRSpinEdit})
    connect(s, qOverload<int>(&QSpinBox::valueChanged), this, [this] { sliceTimeDelay(); });
  connect(AutoDetectSTDelayCheckBox, &QCheckBox::clicked, this, [this] { sliceTimeDelay(); });
  connect(T1BRefSelBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    // Reading first saves what the user typed into fields without a handler of their own;
    // otherwise writeControls would put the older values of core.c back over it.
    readControls();
    core.setT1BloodPreset(i);
    writeControls();
  });
  connect(T1RefSelBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    readControls();
    core.setT1RefPreset(i);
    writeControls();
  });
  connect(ResetButton, &QPushButton::clicked, this, [this] {
    readControls();
    core.resetDefaults();
    writeControls();
    recompute();
  });
  connect(MoEstComboBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    readControls();
    core.setMoEstimation(i);
    setMoThumbnail(MoScrollBar->value());
    doImSubtrAndAvg();
  });
  connect(MoScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (!busy)
      setMoThumbnail(v);
  });
  // The new threshold changes the mean CSF signal, which writeControls then shows, and the
  // thumbnail is redrawn for the slice in view. The busy test keeps this out while the form itself
  // moves the slider.
  connect(MoTrackBar, &QSlider::valueChanged, this, [this](int v) {
    if (busy)
      return;
    core.setCSFThreshold(static_cast<float>(v));
    core.updateMeanCSF();
    writeControls();
    setMoThumbnail(MoScrollBar->value());
  });
  connect(ResetMoBitBtn, &QPushButton::clicked, this, [this] { ResetMoBitBtnClick(); });
  connect(MoCoregBitBtn, &QPushButton::clicked, this, [this] { MoCoregBitBtnClick(); });
  connect(MotionCorrectBtn, &QPushButton::clicked, this, [this] { MotionCorrectBtnClick(); });
  connect(ShowOutlBitBtn, &QPushButton::clicked, this, [this] { ShowOutlBitBtnClick(); });
  connect(CreatePerfBitBtn, &QPushButton::clicked, this, [this] { CreatePerfBitBtnClick(); });
  connect(CreateTimeSeriesBitBtn, &QPushButton::clicked, this, [this] { CreateTimeSeriesBitBtnClick(); });
  connect(CloseBitBtn, &QPushButton::clicked, this, [this] { close(); });
  auto help = [] {
    if (HelpSeriesdesk *h = HelpSeriesdesk::getInstance())
      h->displayChapter(30);
  };
  connect(HelpButton, &QPushButton::clicked, this, help);
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);
  // Idle update of the enabled and visible controls.
  for (QAbstractButton *b : findChildren<QAbstractButton *>())
    connect(b, &QAbstractButton::clicked, this, [this] { UpdateActionUpdate(); });
  // These connections are made after the specific ones above. Qt calls slots in the order of
  // connection, so the enabling sees the state those handlers leave behind.
  connect(MoEstComboBox, qOverload<int>(&QComboBox::activated), this, [this] { UpdateActionUpdate(); });
}

// Has to run before a calculation, since edits in many fields reach core.c only through here. The
// noise threshold is not copied, because its slider sets it directly in the core, and neither are
// the two T1 preset boxes, whose choice just fills in a T1 value.
void TASLForm::readControls() {
  ASLWindowControls &c = core.c;
  c.showNoise = ShowNoiseCheckBox->isChecked();
  c.noisePercent = NoiseFrctLMDExtSpinEdit->value();
  c.lowCutoff = LowCutofftSpinEdit->value();
  c.highCutoff = HighCutofftSpinEdit->value();
  c.excludeOutliers = ExcludeOutliersCheckBox->isChecked();
  c.smooth = SmoothCheckBox->isChecked();
  c.timeLagCorr = TimeLagCorrCheckBox->isChecked();
  c.splitMoCo = SplitMoCoCheckBox->isChecked();
  c.initMoCo = InitMoCoCheckBox->isChecked();
  c.labelFirst = L_C_RadioButton->isChecked();
  c.slicesConsecutive = SeqSliceRadioButton->isChecked();
  c.PLD = static_cast<float>(pldMaskEdit->value());
  c.LD = static_cast<float>(LDSpinEdit->value());
  c.T1Blood = static_cast<float>(T1BloodSpinEdit->value());
  c.labelEff = static_cast<float>(LabelEffExtSpinEdit->value());
  c.lambda = static_cast<float>(LambdaSpinEdit->value());
  c.sliceDelay = static_cast<float>(SliceDelaySpinEdit->value());
  c.TR = static_cast<float>(TRSpinEdit->value());
  c.autoDetectSliceDelay = AutoDetectSTDelayCheckBox->isChecked();
  c.pCASL = pCASLRadioButton->isChecked();
  c.moEstimation = MoEstComboBox->currentIndex();
  c.moFromControl = isMoFromCtrlImgButton->isChecked();
  c.moFromImage = isMoFromlImgButton->isChecked();
  // The enabled state is kept as well as the choice, because writeControls sets it again from this
  // field.
  c.moFromImageEnabled = isMoFromlImgButton->isEnabled();
  c.ignoreMo = IgnoreMoCheckBox->isChecked();
  c.useAvgControl = UseAvgCtlCheckBox->isChecked();
  c.moValue = static_cast<float>(MoValSpinEdit->value());
  c.moScale = static_cast<float>(MoScaleSpinEdit->value());
  c.clusterCount = ClusterCountSpinEdit->value();
  c.smoothMo = SmoothMoCheckBox->isChecked();
  c.correctT1 = CorrectT1RecCheckBox->isChecked();
  c.moTR = static_cast<float>(MoTRSpinEdit->value());
  c.T1Ref = static_cast<float>(T1RefSpinEdit->value());
  // Codes: 0 is none, 1 is global and 2 is percent. writeControls uses the same ones, but they are
  // not the CBFNormType numbers that CreatePerfBitBtnClick stores.
  c.normalization = PercentNormalizeRadioButton->isChecked() ? 2 : CBFNormRadioButton->isChecked() ? 1 : 0;
  c.globalCBF = static_cast<float>(NormGlobalCBF->value());
}

// Blocks the signals of all child widgets until it returns, so filling them calls no handler.
// Whatever a handler would have updated, such as the slice caption, must therefore be set here by
// hand.
void TASLForm::writeControls() {
  std::vector<std::unique_ptr<QSignalBlocker>> blocks;
  for (QWidget *w : findChildren<QWidget *>())
    blocks.push_back(std::make_unique<QSignalBlocker>(w));
  const ASLWindowControls &c = core.c;
  ShowNoiseCheckBox->setChecked(c.showNoise);
  // The range comes first and leaves room for a threshold above the core's upper limit: with a
  // limit of 200 and a threshold of 250 it becomes 0 to 250. With 0 to 200 the slider would clamp
  // to 200 and show a wrong position.
  SetNoiseLevelTrackBar->setRange(0, std::max(core.getNoiseHigh(), core.getNoiseThreshold()));
  SetNoiseLevelTrackBar->setValue(core.getNoiseThreshold());
  NoiseLabel->setText(QString::number(core.getNoiseThreshold()));
  NoiseFrctLMDExtSpinEdit->setValue(c.noisePercent);
  LowCutofftSpinEdit->setValue(c.lowCutoff);
  HighCutofftSpinEdit->setValue(c.highCutoff);
  ExcludeOutliersCheckBox->setChecked(c.excludeOutliers);
  SmoothCheckBox->setChecked(c.smooth);
  TimeLagCorrCheckBox->setChecked(c.timeLagCorr);
  SplitMoCoCheckBox->setChecked(c.splitMoCo);
  InitMoCoCheckBox->setChecked(c.initMoCo);
  // Both buttons of a pair are set because Qt ignores unchecking the checked button of an
  // exclusive group. The change happens when the other button is checked.
  L_C_RadioButton->setChecked(c.labelFirst);
  C_L_RadioButton->setChecked(!c.labelFirst);
  SeqSliceRadioButton->setChecked(c.slicesConsecutive);
  SeqNSARadioButton->setChecked(!c.slicesConsecutive);
  pldMaskEdit->setValue(static_cast<int>(c.PLD));
  LDSpinEdit->setValue(static_cast<int>(c.LD));
  T1BloodSpinEdit->setValue(static_cast<int>(c.T1Blood));
  LabelEffExtSpinEdit->setValue(c.labelEff);
  LambdaSpinEdit->setValue(c.lambda);
  // The delay can be a calculated fraction, so it is rounded to the nearest millisecond: 37.6
  // shows as 38, where a plain cast would give 37.
  SliceDelaySpinEdit->setValue(static_cast<int>(std::lround(c.sliceDelay)));
  TRSpinEdit->setValue(static_cast<int>(c.TR));
  AutoDetectSTDelayCheckBox->setChecked(c.autoDetectSliceDelay);
  pCASLRadioButton->setChecked(c.pCASL);
  PASLRadioButton->setChecked(!c.pCASL);
  MoEstComboBox->setCurrentIndex(c.moEstimation);
  isMoFromlImgButton->setEnabled(c.moFromImageEnabled);
  isMoFromlImgButton->setChecked(c.moFromImage);
  isMoFromCtrlImgButton->setChecked(!c.moFromImage);
  IgnoreMoCheckBox->setChecked(c.ignoreMo);
  UseAvgCtlCheckBox->setChecked(c.useAvgControl);
  MoValSpinEdit->setValue(c.moValue);
  MoScaleSpinEdit->setValue(c.moScale);
  ClusterCountSpinEdit->setValue(c.clusterCount);
  SmoothMoCheckBox->setChecked(c.smoothMo);
  CorrectT1RecCheckBox->setChecked(c.correctT1);
  MoTRSpinEdit->setValue(static_cast<int>(c.moTR));
  T1RefSpinEdit->setValue(static_cast<int>(c.T1Ref));
  NoNormButton->setChecked(c.normalization == 0);
  CBFNormRadioButton->setChecked(c.normalization == 1);
  PercentNormalizeRadioButton->setChecked(c.normalization == 2);
  NormGlobalCBF->setValue(static_cast<int>(c.globalCBF));
  // Eight slices give the range 0 to 7. The lower limit of 0 avoids a range ending at -1 when
  // there are no slices.
  ScrollBar->setRange(0, std::max(0, core.getSliceCount() - 1));
  NSACountLabel->setText(QString::number(core.getPairCount()));
  Label1->setText(QString("of %1").arg(core.getSliceCount()));
  SliceLabel->setText(QString("Slice %1").arg(ScrollBar->value() + 1));
}

// Opens on the middle slice: with 8 slices the value is 4, shown as "Slice 5". The bar is blocked
// because nothing has been calculated yet that its handler could draw. The first calculation
// follows show(), when the labels have their laid-out size for FitPicture.
void TASLForm::showWindow() {
  {
    QSignalBlocker block(ScrollBar);
    ScrollBar->setRange(0, std::max(0, core.getSliceCount() - 1));
    ScrollBar->setValue(core.getSliceCount() / 2);
  }
  SliceLabel->setText(QString("Slice %1").arg(ScrollBar->value() + 1));
  TIconManager::SetGlyph(MotionCorrectBtn, 12);
  show();
  doImSubtrAndAvg();
  UpdateActionUpdate();
}

// For changes that leave the pairs as they are. Changes of image or slice order go through repair
// instead.
void TASLForm::recompute() {
  if (busy)
    return;
  doImSubtrAndAvg();
}

// The order chosen in the widgets must be in core.c before the pairs are rebuilt, and the pairs
// must be rebuilt before the subtraction uses them.
void TASLForm::repair() {
  if (busy)
    return;
  readControls();
  core.setTagCntlImgPtrs();
  doImSubtrAndAvg();
}

// With auto-detection off this only takes the widgets into core.c, and the delay typed by the user
// stands. With it on, the core derives the delay and the field shows it rounded. The preview is
// not recalculated here.
void TASLForm::sliceTimeDelay() {
  readControls();
  if (AutoDetectSTDelayCheckBox->isChecked() && !busy) {
    core.getSliceTimeDelay();
    QSignalBlocker block(SliceDelaySpinEdit);
    SliceDelaySpinEdit->setValue(static_cast<int>(std::lround(core.c.sliceDelay)));
  }
}

// The slider position is the threshold itself, not a percentage. While a motion correction runs,
// the core keeps its threshold.
void TASLForm::noiseTrack(int position, bool released) {
  if (process)
    return;
  core.setNoiseThreshold(position);
  NoiseLabel->setText(QString::number(position));
  if (released)
    recompute();
}

// A step past either end is dropped: at value 0, a delta of -1 changes nothing. An accepted step
// fires the scroll bar's handler, which draws the new slice.
void TASLForm::wheelStep(int delta) {
  const int v = ScrollBar->value() + delta;
  if (v >= ScrollBar->minimum() && v <= ScrollBar->maximum())
    ScrollBar->setValue(v);
}

// Turning the wheel down goes to the next slice, one slice per event however large the angle is.
// Events that a child widget accepts, such as a spin box under the pointer, do not arrive here.
void TASLForm::wheelEvent(QWheelEvent *event) {
  wheelStep(event->angleDelta().y() < 0 ? 1 : -1);
  event->accept();
}

// The common path of the handlers that need a new result: it reads the widgets, calculates, and
// redraws the slice in view. It does nothing once the series is gone, which can happen while the
// window is still open.
void TASLForm::doImSubtrAndAvg() {
  if (!core.getDomain())
    return;
  readControls();
  core.doImSubtrAndAvg();
  updateASLImg(ScrollBar->value());
}

// The bytes index a table of 256 colours taken from the palette of the series; indexes without a
// palette entry become grey.
QImage TASLForm::picture(const std::vector<uint8_t> &pixels) const {
  const int w = core.getWidth(), h = core.getHeight();
  QImage img(w, h, QImage::Format_Indexed8);
  QVector<QRgb> table(256);
  TPaletteBitmap *bitmap = core.getDomain() ? core.getDomain()->getBitmap() : nullptr;
  for (int i = 0; i < 256; ++i) {
    if (bitmap && bitmap->palette && i < bitmap->palette->Count()) {
      const PaletteEntry &e = bitmap->palette->entries[static_cast<size_t>(i)];
      table[i] = qRgb(e.red, e.green, e.blue);
    } else {
      table[i] = qRgb(i, i, i);
    }
  }
  img.setColorTable(table);
  // Copied row by row because QImage pads each line to a multiple of 4 bytes: a width of 66 takes
  // 68 bytes per line. The size test stops before a row that pixels does not fill: with a width of
  // 64 and 100 bytes, only row 0 is copied.
  for (int y = 0; y < h && static_cast<size_t>((y + 1) * w) <= pixels.size(); ++y)
    std::copy(pixels.begin() + y * w, pixels.begin() + (y + 1) * w, img.scanLine(y));
  return img;
}

void TASLForm::updateASLImg(int slice) {
  const ASLPreview p = core.updateASLImg(slice);
  MeanPerfLabel->setText(QString::fromStdString(p.mean));
  UnitsLabel->setText(QString::fromStdString(p.units));
  ShowPicture(ASLImage, picture(p.pixels));
}

// An empty result leaves the current thumbnail in place. The picture is built with the core's
// width and height and the palette of the ASL series, so the pixels must come in that format.
void TASLForm::setMoThumbnail(int slice) {
  const std::vector<uint8_t> px = core.moThumbnail(slice);
  if (px.empty())
    return;
  ShowPicture(MoImage, picture(px));
}

double TASLForm::PictureAspect() const {
  // Width over height on the patient, from the pixels' spacing.
  WinDomainInterface *d = core.getDomain();
  const nImage *image = d ? d->getCurrentImage() : nullptr;
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  const int w = core.getWidth(), h = core.getHeight();
  // A missing or zero spacing counts as 1. For 64 x 64 pixels with 3 across and 4 down, the result
  // is 192 / 256 = 0.75. Without a picture size it is 1.0, so FitPicture never divides by zero for
  // that reason.
  const double across = p && p->pixelSpacingRow > 0 ? p->pixelSpacingRow : 1;
  const double down = p && p->pixelSpacingColumn > 0 ? p->pixelSpacingColumn : 1;
  return w > 0 && h > 0 ? w * across / (h * down) : 1.0;
}

// The unscaled picture and its proportions stay on the label as properties. FitPicture can then
// start from the original at each resize and does not scale an already scaled picture.
void TASLForm::ShowPicture(QLabel *label, const QImage &img) {
  label->setProperty("picture", img);
  label->setProperty("aspect", PictureAspect());
  FitPicture(label);
}

void TASLForm::FitPicture(QLabel *label) {
  const QImage img = label->property("picture").value<QImage>();
  if (img.isNull())
    return;
  const double aspect = label->property("aspect").toDouble();
  const QSize room = label->contentsRect().size();
  // Tries the full width first and falls back to the full height. In a room of 280 x 280, an
  // aspect of 2 gives 280 x 140; an aspect of 0.75 would need a height of 373, so it becomes 210 x
  // 280.
  QSize size(room.width(), static_cast<int>(std::lround(room.width() / aspect)));
  if (size.height() > room.height())
    size = QSize(static_cast<int>(std::lround(room.height() * aspect)), room.height());
  // Each side is kept at 1 or more, because scaling to an empty size would give a null picture.
  label->setPixmap(QPixmap::fromImage(img.scaled(size.expandedTo(QSize(1, 1)))));
}

// The resize is only watched and goes on to the label. Drag-enter and drop on the M0 panel end
// here, whether their format fits or not.
bool TASLForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ASLImage && event->type() == QEvent::Resize)
    FitPicture(ASLImage);
  if (watched == MoImagePanel) {
    if (event->type() == QEvent::DragEnter) {
      auto *e = static_cast<QDragEnterEvent *>(event);
      if (e->mimeData()->hasFormat(kWindowMime))
        e->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto *e = static_cast<QDropEvent *>(event);
      if (!e->mimeData()->hasFormat(kWindowMime))
        return true;
      e->acceptProposedAction();
      // The series is not taken from the drop data but is the host's active one, so the dragged
      // window has to be the active window at this moment.
      MoImageDrop(host ? host->getActiveDomainIF() : nullptr);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// While busy is set, the handlers that test it ignore the changes made during loading. Both ways
// out clear it again, since otherwise the window would go on ignoring the user. The calculation
// runs only after a successful load.
void TASLForm::MoImageDrop(WinDomainInterface *mo) {
  if (!AcceptPatientOf(mo, {core.getDomain()}))
    return;
  readControls();
  MoImage->clear();
  try {
    busy = true;
    const bool loaded = core.dropMo(mo);
    if (loaded) {
      writeControls();
      QSignalBlocker scrollBlock(MoScrollBar), trackBlock(MoTrackBar);
      MoScrollBar->setRange(0, std::max(0, core.getSliceCount() - 1));
      MoScrollBar->setValue(core.getSliceCount() / 2);
      // The threshold slider covers 20 to 100 percent of the M0 maximum: a maximum of 1000 gives
      // 200 to 1000. The range must be set before the value, which would otherwise be clamped to
      // the old limits.
      MoTrackBar->setRange(static_cast<int>(0.2f * core.getMoMax()), static_cast<int>(core.getMoMax()));
      MoTrackBar->setValue(static_cast<int>(core.getCSFThreshold()));
      setMoThumbnail(core.getSliceCount() / 2);
      MoImagePanel->setText("Loaded");
    }
    busy = false;
    if (loaded)
      doImSubtrAndAvg();
  } catch (const std::exception &e) {
    busy = false;
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
  UpdateActionUpdate();
}

void TASLForm::ResetMoBitBtnClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Brings the number of clusters now in the window to the core before the search starts.
  readControls();
  core.findCSFCluster();
  busy = true;
  writeControls();
  {
    QSignalBlocker block(MoTrackBar);
    MoTrackBar->setValue(static_cast<int>(core.getCSFThreshold()));
  }
  setMoThumbnail(MoScrollBar->value());
  busy = false;
  QApplication::restoreOverrideCursor();
}

void TASLForm::MoCoregBitBtnClick() {
  WinDomainInterface *domain = core.getDomain();
  // The cast makes no check at run time, so whoever sets this cookie must store a
  // WinDomainInterface pointer in it.
  auto *mo = domain ? static_cast<WinDomainInterface *>(domain->getCookie("MoImageDomain")) : nullptr;
  PipeLineController *pipe = PipeLineController::getInstance();
  if (!mo || !pipe)
    return;
  // The outcome does not come back here. It arrives in obsUpdate as aspect 35 or 36, which also
  // restores the window minimised below.
  pipe->AddTask(new InterCoregTask(8, mo, domain));
  showMinimized();
  domain->doMPR();
  pipe->StartIteration();
  core.startCoregistration();
}

void TASLForm::MotionCorrectBtnClick() {
  WinDomainInterface *domain = core.getDomain();
  if (!domain)
    return;
  if (domain->getImageGeometryImOrient() != 1) {
    showGeneralMessage(itInformation, dtOK, "Information",
                       "Motion correction can only be performed for image time-series which have an axial "
                       "orientation.");
    return;
  }
  if (domain->getIsRealigned()) {
    showGeneralMessage(itInformation, dtOK, "Information", "Image series is already motion corrected. ");
    return;
  }
  // A second click during a run does nothing. obsUpdate clears the pointer when the process
  // reports its end, and only then can another one start.
  if (process)
    return;
  process = new ASLProcess(domain, host);
  // Attached before Run so that an end reported early is not missed; process would otherwise stay
  // set and keep the output buttons locked.
  process->getObservable()->attach(this);
  process->Run();
}

void TASLForm::ShowOutlBitBtnClick() {
  readControls();
  // The cutoffs read just above must be in core.c before the outlier limits are worked out. The
  // dialog is modal, so the list is settled when UpdateActionUpdate decides whether "Exclude
  // outliers" can be used.
  core.getOutlierSpec();
  std::list<int> *pairs = core.newOutlierPairs();
  TOutlierForm dialog(this, core.getPairStatistics(), pairs);
  dialog.exec();
  UpdateActionUpdate();
}

void TASLForm::CreatePerfBitBtnClick() {
  if (process) {
    Message("Motion correction in progrss.\nWait for completion before creating output images");
    return;
  }
  // Calculates again so that the maps also follow fields without a handler, such as T1 blood,
  // whose edits have not reached core.c yet.
  doImSubtrAndAvg();
  ASLAttrib *a = ASLAttrib::GetInstance();
  a->fMoScaleFact = static_cast<float>(MoScaleSpinEdit->value());
  // The plug-in's output reads the normalisation from the settings.
  a->CBFNormType = 1;
  if (CBFNormRadioButton->isChecked()) {
    a->CBFNormType = 3;
    a->fGlobalCBF = static_cast<float>(NormGlobalCBF->value());
  }
  if (plugin)
    plugin->createOutput();
}

void TASLForm::CreateTimeSeriesBitBtnClick() {
  if (process) {
    Message("Motion correction in progrss.\nWait for completion before creating output images");
    return;
  }
  readControls();
  // The series must exist before the plug-in makes its output from it, and may be freed only
  // afterwards. It is freed without a plug-in too.
  core.makeImSubtrTimeSeries();
  if (plugin)
    plugin->createTimeSeriesOutput();
  core.freeTimeSeries();
}

// Derives what is enabled and visible from the current state alone, so it can be called at any
// time and repeated without harm.
void TASLForm::UpdateActionUpdate() {
  CSFLabel->setText(QString::number(MoTrackBar->value()));
  const bool loaded = core.getMoLoaded();
  for (QWidget *w : std::initializer_list<QWidget *>{MoTrackBar, ResetMoBitBtn, MoCoregBitBtn, MoScrollBar})
    w->setEnabled(loaded);
  // Only switches the button off. It is enabled through writeControls, from the state that the
  // core keeps.
  if (!loaded)
    isMoFromlImgButton->setEnabled(false);
  const bool pixelwise = MoEstComboBox->currentIndex() == 0;
  // The two boxes take turns: pixel-wise analysis shows the choice of M0 source, and the fixed
  // value shows the mean CSF signal.
  GroupBox12->setVisible(pixelwise);
  MeanCSFGroupBox->setVisible(!pixelwise);
  UseAvgCtlCheckBox->setVisible(pixelwise && isMoFromCtrlImgButton->isChecked());
  IgnoreMoCheckBox->setVisible(loaded);
  const std::list<int> *outliers = core.getOutlierPairs();
  // The list pointer can be null as well as the list empty; in both cases there is nothing to
  // exclude.
  ExcludeOutliersCheckBox->setEnabled(outliers && !outliers->empty());
  SmoothMoCheckBox->setEnabled(pixelwise);
  CorrectT1RecCheckBox->setEnabled(pixelwise);
}

// Serves two sources, told apart by their observable: the series, and the motion correction while
// one runs. Aspect 0 means the end for both.
void TASLForm::obsUpdate(Observable *source, unsigned long long aspects) {
  WinDomainInterface *domain = core.getDomain();
  if (domain && source == domain->getObservable()) {
    if (Domain::containsAspect(aspects, 0)) {
      // The series is going away. After forgetDomain the other methods find no domain and leave it
      // alone, and the return keeps the code below from using it.
      source->detach(this);
      core.forgetDomain();
      return;
    }
    for (int aspect : {35, 36}) {
      if (!Domain::containsAspect(aspects, aspect))
        continue;
      PipeLineController *pipe = PipeLineController::peekInstance();
      Task *current = pipe ? pipe->GetCurrentTask() : nullptr;
      const bool interCoreg = current && current->GetTaskDescr() == "InterCoreg";
      busy = true;
      // Other tasks can raise the same aspects. The core decides from the aspect and the current
      // task whether this window's coregistration has ended; if not, window and controls stay as
      // they are.
      const bool mine = core.coregistrationEnded(aspect, interCoreg);
      if (mine) {
        if (isMinimized())
          showNormal();
        writeControls();
        if (aspect == 35)
          setMoThumbnail(core.getSliceCount() / 2);
      }
      busy = false;
    }
    return;
  }
  if (process && source == process->getObservable() && Domain::containsAspect(aspects, 0)) {
    source->detach(this);
    // Cleared before the recalculation, which unlocks the noise controls and the output buttons
    // again.
    process = nullptr;
    if (domain) {
      domain->setActivePaletteType(static_cast<PaletteType>(0));
      busy = true;
      // The slice order is taken from the series again, and the pairs are rebuilt on it.
      // writeControls must come before doImSubtrAndAvg, which begins with readControls: it would
      // otherwise copy the old radio buttons back over the new order.
      core.c.slicesConsecutive = domain->getSeqSlices();
      core.setTagCntlImgPtrs();
      writeControls();
      busy = false;
      doImSubtrAndAvg();
    }
  }
}

// Stores the last state of the widgets in the settings first, while the core still has its series.
// The form then stops observing before the plug-in hears of the closing, so it gets no more
// notifications from the series.
void TASLForm::closeEvent(QCloseEvent *event) {
  readControls();
  core.UpdateAttrib();
  if (WinDomainInterface *domain = core.getDomain()) {
    domain->setScrollComboEnabled(true);
    if (Observable *o = domain->getObservable())
      o->detach(this);
    if (plugin)
      plugin->ASLFormClose(domain);
  }
  // Tells the destructor, which runs later because of WA_DeleteOnClose, not to detach and report a
  // second time.
  closed = true;
  event->accept();
}

// Registers how to create the window, so the plug-in can open it through ASLWindowInterface
// without knowing the form class. The caller must not delete the result after a close, since the
// form does that itself.
void InstallASLWindowMaker() {
  ASLWindowInterface::setMaker([](QWidget *owner, WinDomainInterface *domain, ASLPluginInstance *plugin,
                                  VLMHostInterface *host) -> ASLWindowInterface * {
    return new TASLForm(owner, domain, plugin, host);
  });
}

// An empty function takes the maker out again.
void RemoveASLWindowMaker() { ASLWindowInterface::setMaker({}); }
