/*
 * Builds a tabbed settings dialog and keeps its widgets in step with a rules object that holds the
 * state behind them. Most handlers follow one cycle: pull() copies the widgets into the rules, a
 * rules method reacts, and push() writes the result back to the widgets. A 100 ms timer runs the
 * same cycle, so controls without a handler of their own still reach the rules. push() blocks the
 * widgets' signals while it writes, which keeps the cycle from triggering itself. Closing stops
 * the timer, hands the window position to the rules and tells the owner once.
 */
#include "mapcalc/ui/TArithmSettingsForm.h"

#include "mapcalc/ArithmAttrib.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The decimals limit what the rules get back as well as what is shown, because the spin box rounds
// any value it is given. With 1 decimal a rules value of 4.56 becomes 4.6, and the next pull()
// stores 4.6.
QDoubleSpinBox *DoubleEdit(QWidget *parent, int decimals) {
  auto *e = new QDoubleSpinBox(parent);
  e->setDecimals(decimals);
  return e;
}

// Meant for panels and group boxes. A disabled panel greys its children without changing their own
// enabled flag, and a hidden one keeps its values, which pull() goes on reading.
void Follow(QWidget *w, const ArithmControl &c) {
  w->setEnabled(c.enabled);
  w->setVisible(c.visible);
}

void Follow(QDoubleSpinBox *w, const ArithmValue &v) {
  // The range has to come before the value, because setValue() clamps to the range in force. A
  // fresh QDoubleSpinBox ends at 99.99, so a value of 1500 set first would end up as 99.99.
  w->setRange(v.minimum, v.maximum);
  w->setValue(v.value);
  w->setEnabled(v.enabled);
}

// The casts drop the fraction instead of rounding: 7.9 is shown as 7, and the next pull() writes 7
// into the rules. Limits are cut the same way, so rules values behind a QSpinBox should be whole
// numbers within int range.
void Follow(QSpinBox *w, const ArithmValue &v) {
  w->setRange(static_cast<int>(v.minimum), static_cast<int>(v.maximum));
  w->setValue(static_cast<int>(v.value));
  w->setEnabled(v.enabled);
}

// Takes check boxes and radio buttons alike. Radio buttons need their exclusivity lifted around
// this call, as push() does.
void Follow(QAbstractButton *w, const ArithmCheck &c) {
  w->setChecked(c.checked);
  w->setEnabled(c.enabled);
}

// Labelled row of a panel's grid.
void Row(QGridLayout *grid, const char *label, QWidget *edit) {
  // An empty QGridLayout already reports one row, so the first Row() call on a new grid lands in
  // row 1 and leaves row 0 free, for instance for a heading. Later calls append below the last
  // used row.
  const int r = grid->rowCount();
  grid->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
  grid->addWidget(edit, r, 1);
}

} // namespace

// The order matters: the widgets must exist before push() fills them, they are filled before
// Connect() attaches the handlers, and the window is placed last because that needs its size.
TArithmSettingsForm::TArithmSettingsForm(QWidget *owner, WinDomainInterface *domain)
    : QDialog(owner), rules(domain) {
  setWindowTitle("Arithmetic Analysis Settings");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // The form has to be created with new, and a pointer kept to it is stale once the dialog has
  // closed.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(550, 645);
  auto *top = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  top->addWidget(PageControl);

  BuildOperationPage();
  BuildDragDropPage();
  BuildPreProcessPage();
  TUiGlobals::ScrollPages(PageControl);
  BuildButtons(top);
  auto *help = new QAction(this);
  help->setShortcut(Qt::Key_F1);
  // The action sits in no menu or toolbar, so its shortcut works only because the action is added
  // to the dialog itself. The same holds for closeKey.
  addAction(help);
  auto *closeKey = new QAction(this);
  closeKey->setShortcut(QKeySequence("Ctrl+A"));
  addAction(closeKey);

  push();
  // push() does not set the page, so it is restored here. This must come before the first pull(),
  // which overwrites rules.page with the current tab, and before Connect(), since the change of
  // tab would otherwise start an update cycle at once.
  PageControl->setCurrentIndex(rules.page);

  Connect(help, closeKey);

  // The update action runs whenever the application is idle.
  updateTimer = new QTimer(this);
  // This interval bounds how long an edit in a control without a handler takes to reach the rules:
  // about a tenth of a second.
  updateTimer->setInterval(100);
  connect(updateTimer, &QTimer::timeout, this, &TArithmSettingsForm::ArithmSettingsUpdateActionUpdate);
  updateTimer->start();

  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  const QScreen *screen = QGuiApplication::primaryScreen();
  // primaryScreen() is null when no screen is attached; a 1920 by 1080 area then stands in so that
  // a position can still be worked out.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
  // Place() gets the stored position, the dialog size set by resize() above and the screen size;
  // the position to use comes back in x and y.
  int x = 0, y = 0;
  TArithmSettingsRules::Place(a.DialogPosition[0], a.DialogPosition[1], width(), height(), area.width(),
                              area.height(), x, y);
  move(x, y);
}

// The three page builders run in tab order, so this page gets index 0, Drag & Drop 1 and Pre
// process 2. rules.page holds these numbers, so a new order would change which page a given value
// opens.
void TArithmSettingsForm::BuildOperationPage() {
  ImOpTabSheet = new QWidget;
  auto *imop = new QVBoxLayout(ImOpTabSheet);
  QGroupBox *opGroup = BuildOperationGroup();
  imop->addWidget(opGroup);
  QGroupBox *refGroup = BuildReferenceGroup();
  imop->addWidget(refGroup);
  PageControl->addTab(ImOpTabSheet, "Arithmetic operation");
}

// Creates the parameter panels of all operations at once, stacked in one layout. Which of them can
// be seen is decided later by push(), from the rules' panel states.
QGroupBox *TArithmSettingsForm::BuildOperationGroup() {
  auto *opGroup = new QGroupBox("Single series arithmetic operation  ");
  auto *opLayout = new QVBoxLayout(opGroup);
  SiConvComboBox = new QComboBox;
  // The position in this list is the operation number the rules receive: "Subtract" is 0, "%
  // difference" 2 and "pCASL quantification (GE)" 11. Inserting or moving an entry shifts those
  // numbers, so the rules must change with it.
  SiConvComboBox->addItems({"Subtract", "Ratio", "% difference", "Average", "Multiply", "SI->delR2",
                            "SI->R1 (SPGR)", "SI->R1 (SR)", "Variance", "Temporal SNR",
                            "Linear transformation", "pCASL quantification (GE)"});
  opLayout->addWidget(SiConvComboBox);
  auto *descr = new QGroupBox("Description ");
  auto *descrLayout = new QVBoxLayout(descr);
  ImOpLMDLabel = new QLabel;
  ImOpLMDLabel->setStyleSheet("color: red; font-weight: bold");
  descrLayout->addWidget(ImOpLMDLabel);
  descrLayout->addWidget(new QLabel("S3 = output data\nS2 = source (current) pixel \nS1 = reference data"));
  opLayout->addWidget(descr);

  LinTransfPanel = new QWidget;
  auto *lin = new QGridLayout(LinTransfPanel);
  PixMultSpinEdit = DoubleEdit(LinTransfPanel, 3);
  PixOffsetSpinEdit = DoubleEdit(LinTransfPanel, 3);
  Row(lin, "f1:", PixMultSpinEdit);
  Row(lin, "f2:", PixOffsetSpinEdit);
  opLayout->addWidget(LinTransfPanel);

  AveragePanel = new QWidget;
  auto *avg = new QGridLayout(AveragePanel);
  avg->addWidget(new QLabel("Average:"), 0, 0);
  AvgRangeEdit = new QSpinBox;
  AvgOffsetEdit = new QSpinBox;
  Row(avg, "Sub-sets of:", AvgRangeEdit);
  // Row 1 is where the Row() call just above put the edit, since the heading already fills row 0.
  // Another row added between them would separate this unit from its field.
  avg->addWidget(new QLabel("images"), 1, 2);
  Row(avg, "Offset:", AvgOffsetEdit);
  opLayout->addWidget(AveragePanel);

  SIConvPanel = new QWidget;
  auto *conv = new QGridLayout(SIConvPanel);
  // The three labels start blank; push() takes their text from the rules, so the same three edits
  // can stand for different parameters.
  SeqPar1 = new QLabel;
  SeqPar2 = new QLabel;
  SeqPar3 = new QLabel;
  SeqPar1SpinEdit = DoubleEdit(SIConvPanel, 1);
  SeqPar2SpinEdit = DoubleEdit(SIConvPanel, 0);
  SeqPar3SpinEdit = DoubleEdit(SIConvPanel, 1);
  conv->addWidget(SeqPar1, 0, 0);
  conv->addWidget(SeqPar1SpinEdit, 0, 1);
  conv->addWidget(SeqPar2, 1, 0);
  conv->addWidget(SeqPar2SpinEdit, 1, 1);
  conv->addWidget(SeqPar3, 2, 0);
  conv->addWidget(SeqPar3SpinEdit, 2, 1);
  GetT1FromOvlCheckBox = new QCheckBox("Get Pixel-wise T1-values from overlay");
  conv->addWidget(GetT1FromOvlCheckBox, 3, 0, 1, 2);
  opLayout->addWidget(SIConvPanel);

  pCASLPanel = new QWidget;
  auto *pcasl = new QGridLayout(pCASLPanel);
  pCASL_PLD_SpinEdit = DoubleEdit(pCASLPanel, 0);
  pCASL_LD_SpinEdit = DoubleEdit(pCASLPanel, 0);
  pCASL_T1b_SpinEdit = DoubleEdit(pCASLPanel, 0);
  pCASL_LabelEff_SpinEdit = DoubleEdit(pCASLPanel, 2);
  pCASL_lambda_SpinEdit = DoubleEdit(pCASLPanel, 2);
  // Despite its name this edit is the saturation time: its row is labelled "Sat time, ST" and it
  // is tied to rules.pcaslST in both pull() and push().
  pCASL_TR_SpinEdit = DoubleEdit(pCASLPanel, 0);
  pCASL_GE_T1ref_SpinEdit = DoubleEdit(pCASLPanel, 0);
  pCASL_NEX_SpinEdit = new QSpinBox(pCASLPanel);
  pCASL_GE_scale_SpinEdit = DoubleEdit(pCASLPanel, 1);
  Row(pcasl, "Post Label Delay (ms):", pCASL_PLD_SpinEdit);
  Row(pcasl, "Labelling Duration  (ms): ", pCASL_LD_SpinEdit);
  Row(pcasl, "T1 blood (ms):", pCASL_T1b_SpinEdit);
  Row(pcasl, "Labelling efficiency:", pCASL_LabelEff_SpinEdit);
  Row(pcasl, "Blood-brain  part coeff:", pCASL_lambda_SpinEdit);
  Row(pcasl, "Sat time, ST  (ms): ", pCASL_TR_SpinEdit);
  Row(pcasl, "T1 ref tissue (ms):", pCASL_GE_T1ref_SpinEdit);
  Row(pcasl, "Number of excitations:", pCASL_NEX_SpinEdit);
  Row(pcasl, "Scaling factor:", pCASL_GE_scale_SpinEdit);
  opLayout->addWidget(pCASLPanel);

  NoiseGroupBox = new QGroupBox("Noise level:");
  auto *noise = new QHBoxLayout(NoiseGroupBox);
  NoiseLevelMDTrackBar = new QSlider(Qt::Horizontal);
  // push() replaces this maximum and the "50" in the label below with the rules' values before the
  // dialog is shown. The single step of 5 is set only here and stays.
  NoiseLevelMDTrackBar->setMaximum(5000);
  NoiseLevelMDTrackBar->setSingleStep(5);
  NoiseLevelMDTrackBar->setToolTip("Set temporal smoothing factor (high = strong smoothing)");
  SetNoiseLevelLabel = new QLabel("50");
  noise->addWidget(NoiseLevelMDTrackBar);
  noise->addWidget(SetNoiseLevelLabel);
  opLayout->addWidget(NoiseGroupBox);
  return opGroup;
}

// The five radio buttons get the group box as their common parent through the layout. That parent
// is what makes them exclude one another, so moving one to another container would take it out of
// the choice.
QGroupBox *TArithmSettingsForm::BuildReferenceGroup() {
  auto *refGroup = new QGroupBox("Reference (S1)  ");
  auto *ref = new QGridLayout(refGroup);
  CurrentImageSourceButton = new QRadioButton("Current image");
  AverageImageSourceButton = new QRadioButton("Average of images ==>");
  RoiSourceButton = new QRadioButton("Current ROI value ");
  RoiSourceButton->setToolTip("Current ROI value (mean) for each slice ");
  MeanAllRoiRadioButton = new QRadioButton("Mean of all ROI values ");
  MeanAllRoiRadioButton->setToolTip("Average of all active ROI values (for all slices)");
  refIsOverlayRadioButton = new QRadioButton("Image overlay");
  // Holds the image range of the "Average of images" choice in a widget of its own, so that push()
  // can hide or disable both edits and the "to" between them in one call.
  AvgSrcPanel = new QWidget;
  auto *range = new QHBoxLayout(AvgSrcPanel);
  AvrgMinEdit = new QSpinBox;
  AvrgMaxEdit = new QSpinBox;
  range->addWidget(AvrgMinEdit);
  range->addWidget(new QLabel("to"));
  range->addWidget(AvrgMaxEdit);
  ref->addWidget(CurrentImageSourceButton, 0, 0);
  ref->addWidget(AverageImageSourceButton, 1, 0);
  ref->addWidget(AvgSrcPanel, 1, 1);
  ref->addWidget(RoiSourceButton, 2, 0);
  ref->addWidget(MeanAllRoiRadioButton, 3, 0);
  ref->addWidget(refIsOverlayRadioButton, 4, 0);
  return refGroup;
}

void TArithmSettingsForm::BuildDragDropPage() {
  DragDropTabSheet = new QWidget;
  auto *dd = new QVBoxLayout(DragDropTabSheet);
  // A doubled ampersand shows as one in group box and tab titles, where a single one marks a
  // shortcut letter. The plain labels further down have no buddy widget and show a single
  // ampersand as it is.
  auto *ddGroup = new QGroupBox("Drag && Drop Image Operation   ");
  auto *ddLayout = new QVBoxLayout(ddGroup);
  ddArithmOpCombo = new QComboBox;
  // These indices are a numbering of their own: "Multiply" is 1 here but 4 in SiConvComboBox, and
  // "Ratio" is 2 here but 1 there. An index from one list must not be used with the other.
  ddArithmOpCombo->addItems({"Subtract", "Multiply", "Ratio ", "% difference ", "Average ",
                             "Student's t-test on difference", "p-value mask for t-test",
                             "Specified operation", "Merge"});
  ddLayout->addWidget(ddArithmOpCombo);
  auto *scans = new QHBoxLayout;
  // Label and edit share no panel, so push() has to show or hide them one by one, both from
  // rules.dynScanControls.
  Label18 = new QLabel("Dynamic scans to include:");
  DynScanEdit = new QSpinBox;
  scans->addWidget(Label18);
  scans->addWidget(DynScanEdit);
  ddLayout->addLayout(scans);
  Panel1 = new QWidget;
  auto *fs = new QGridLayout(Panel1);
  f1SpinEdit = DoubleEdit(Panel1, 3);
  f2SpinEdit = DoubleEdit(Panel1, 3);
  f3SpinEdit = DoubleEdit(Panel1, 3);
  Row(fs, "f1:", f1SpinEdit);
  Row(fs, "f2:", f2SpinEdit);
  Row(fs, "f3:", f3SpinEdit);
  ddLayout->addWidget(Panel1);
  Panel2 = new QWidget;
  auto *tt = new QGridLayout(Panel2);
  pValueCutoffSpinEdit = DoubleEdit(Panel2, 6);
  Row(tt, "p-value cutoff:", pValueCutoffSpinEdit);
  BonfCorrCheckBox = new QCheckBox("Bonferroni correction");
  PairedTCheckBox = new QCheckBox("Paired t-test");
  OneSideTTestBox = new QCheckBox("One-sided test (diff>0)");
  tt->addWidget(BonfCorrCheckBox, 1, 0, 1, 2);
  tt->addWidget(PairedTCheckBox, 2, 0, 1, 2);
  tt->addWidget(OneSideTTestBox, 3, 0, 1, 2);
  ddLayout->addWidget(Panel2);
  auto *ddDescr = new QGroupBox("Description ");
  auto *ddDescrLayout = new QVBoxLayout(ddDescr);
  ddLMDLabel = new QLabel;
  ddLMDLabel->setStyleSheet("color: red; font-weight: bold");
  ddDescrLayout->addWidget(ddLMDLabel);
  ddDescrLayout->addWidget(
      new QLabel("S1 = Source image series\nS2 = dragged image series\nS3 = output data\n\n"));
  ddLayout->addWidget(ddDescr);
  ddLayout->addWidget(new QLabel("Specify operation for Drag & Drop of one image series onto another \nimage "
                                 "series (with same No of images and matrix size)"));
  ddLayout->addWidget(new QLabel("NB: press the <Alt> key whilst dragging \nfor drag&drop operations"));
  dd->addWidget(ddGroup);
  PageControl->addTab(DragDropTabSheet, "Drag && Drop");
}

void TArithmSettingsForm::BuildPreProcessPage() {
  PreProcTabSheet = new QWidget;
  auto *pre = new QVBoxLayout(PreProcTabSheet);
  SmoothCheckBox = new QCheckBox("Smooth raw data");
  SmoothCheckBox->setToolTip("Smooth image before parametric fit is performed");
  RemoveSpikesCheckBox = new QCheckBox("Remove outliers");
  RemoveSpikesCheckBox->setToolTip("Remove outliers (spikes) from output images");
  pre->addWidget(SmoothCheckBox);
  pre->addWidget(RemoveSpikesCheckBox);
  auto *weight = new QHBoxLayout;
  AvgWeightEdit = new QSpinBox;
  weight->addWidget(new QLabel("Linear weighting factor for averaging (1=none) :"));
  weight->addWidget(AvgWeightEdit);
  pre->addLayout(weight);
  auto *noiseGroup = new QGroupBox("Noise threshold  ");
  auto *ng = new QGridLayout(noiseGroup);
  ShowNoiseLevelCheckBox = new QCheckBox("Use noise level cutoff");
  // Independent of the noise slider on the first page: this edit is backed by
  // rules.noiseLevelEdit, the slider by rules.noiseTrackBar.
  NoiseLevelEdit = new QSpinBox;
  ng->addWidget(ShowNoiseLevelCheckBox, 0, 0, 1, 2);
  Row(ng, "Noise level:", NoiseLevelEdit);
  pre->addWidget(noiseGroup);
  pre->addWidget(
      new QLabel("NB: noise level for GE pCASL analysis set\nseparately under 'Arithemtic operation'"));
  pre->addStretch();
  PageControl->addTab(PreProcTabSheet, "Pre process");
}

void TArithmSettingsForm::BuildButtons(QVBoxLayout *top) {
  auto *buttons = new QHBoxLayout;
  HelpButton = new QPushButton("Help");
  CloseBitBtn = new QPushButton("Close");
  ProcessBitBtn = new QPushButton("Process");
  // Enter presses Process unless another button has the focus, since push buttons in a QDialog
  // take over the default role while focused.
  ProcessBitBtn->setDefault(true);
  QFont bold = ProcessBitBtn->font();
  bold.setBold(true);
  ProcessBitBtn->setFont(bold);
  buttons->addWidget(HelpButton);
  buttons->addStretch();
  buttons->addWidget(CloseBitBtn);
  buttons->addWidget(ProcessBitBtn);
  top->addLayout(buttons);
}

// Only controls that need an immediate reaction are connected. The others, such as f1SpinEdit or
// SmoothCheckBox, are read by the next pull(), whether from the timer or from another handler.
void TArithmSettingsForm::Connect(QAction *help, QAction *closeKey) {
  connect(SiConvComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &TArithmSettingsForm::SiConvComboBoxChange);
  connect(ddArithmOpCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &TArithmSettingsForm::ddArithmOpComboChange);
  connect(ProcessBitBtn, &QPushButton::clicked, this, &TArithmSettingsForm::ProcessBitBtnClick);
  connect(CloseBitBtn, &QPushButton::clicked, this, &TArithmSettingsForm::CloseActionExecute);
  connect(closeKey, &QAction::triggered, this, &TArithmSettingsForm::CloseActionExecute);
  connect(HelpButton, &QPushButton::clicked, this, &TArithmSettingsForm::HelpActionExecute);
  connect(help, &QAction::triggered, this, &TArithmSettingsForm::HelpActionExecute);
  // clicked, unlike toggled, is not sent when code calls setChecked(), so this handler answers to
  // the user alone.
  connect(ShowNoiseLevelCheckBox, &QCheckBox::clicked, this,
          &TArithmSettingsForm::ShowNoiseLevelCheckBoxClick);
  connect(NoiseLevelEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          &TArithmSettingsForm::NoiseLevelEditChange);
  // The averaging weight shares its slot with the noise level. The slot takes no argument, so it
  // cannot tell which of the two changed.
  connect(AvgWeightEdit, qOverload<int>(&QSpinBox::valueChanged), this,
          &TArithmSettingsForm::NoiseLevelEditChange);
  connect(NoiseLevelMDTrackBar, &QSlider::valueChanged, this,
          &TArithmSettingsForm::NoiseLevelMDTrackBarChange);
  // Stores a new page in the rules at once instead of at the next tick.
  connect(PageControl, &QTabWidget::currentChanged, this,
          &TArithmSettingsForm::ArithmSettingsUpdateActionUpdate);
}

// Copies only values and check marks; ranges, enabled states and texts flow from the rules to the
// widgets alone. The two combo boxes and the noise slider are left out, so their handlers must
// pass the new index or position on themselves. A new input control needs a line here and one in
// push(), or the next push() puts back the old value over the user's entry.
void TArithmSettingsForm::pull() {
  // During a push() the widgets hold a mix of old and new values, and reading them then would
  // write old values over the rules.
  if (pushing)
    return;
  TArithmSettingsRules &r = rules;
  r.page = PageControl->currentIndex();
  r.pixMult.value = PixMultSpinEdit->value();
  r.pixOffset.value = PixOffsetSpinEdit->value();
  r.avgRange.value = AvgRangeEdit->value();
  r.avgOffset.value = AvgOffsetEdit->value();
  r.seqPar1.value = SeqPar1SpinEdit->value();
  r.seqPar2.value = SeqPar2SpinEdit->value();
  r.seqPar3.value = SeqPar3SpinEdit->value();
  r.getT1FromOvl.checked = GetT1FromOvlCheckBox->isChecked();
  r.pcaslPLD.value = pCASL_PLD_SpinEdit->value();
  r.pcaslLD.value = pCASL_LD_SpinEdit->value();
  r.pcaslT1b.value = pCASL_T1b_SpinEdit->value();
  r.pcaslLabelEff.value = pCASL_LabelEff_SpinEdit->value();
  r.pcaslLambda.value = pCASL_lambda_SpinEdit->value();
  r.pcaslST.value = pCASL_TR_SpinEdit->value();
  r.pcaslT1ref.value = pCASL_GE_T1ref_SpinEdit->value();
  r.pcaslNEX.value = pCASL_NEX_SpinEdit->value();
  r.pcaslScale.value = pCASL_GE_scale_SpinEdit->value();
  r.currentImageSource.checked = CurrentImageSourceButton->isChecked();
  r.averageImageSource.checked = AverageImageSourceButton->isChecked();
  r.roiSource.checked = RoiSourceButton->isChecked();
  r.meanAllRoiSource.checked = MeanAllRoiRadioButton->isChecked();
  r.overlaySource.checked = refIsOverlayRadioButton->isChecked();
  r.avrgMin.value = AvrgMinEdit->value();
  r.avrgMax.value = AvrgMaxEdit->value();
  r.f1.value = f1SpinEdit->value();
  r.f2.value = f2SpinEdit->value();
  r.f3.value = f3SpinEdit->value();
  r.pValueCutoff.value = pValueCutoffSpinEdit->value();
  r.dynScanEdit.value = DynScanEdit->value();
  r.bonfCorr.checked = BonfCorrCheckBox->isChecked();
  r.pairedT.checked = PairedTCheckBox->isChecked();
  r.oneSided.checked = OneSideTTestBox->isChecked();
  r.smooth.checked = SmoothCheckBox->isChecked();
  r.removeSpikes.checked = RemoveSpikesCheckBox->isChecked();
  r.showNoiseLevel.checked = ShowNoiseLevelCheckBox->isChecked();
  r.avgWeight.value = AvgWeightEdit->value();
  r.noiseLevelEdit.value = NoiseLevelEdit->value();
}

// Makes every control show the state of the rules. It reads the rules through a const reference
// and changes none of them, so calling it again without a change in between has no further effect.
void TArithmSettingsForm::push() {
  pushing = true;
  // The search goes through all levels, so it also finds the widgets inside pages and panels. The
  // list is kept so that exactly the same widgets are released at the end.
  const QList<QWidget *> all = findChildren<QWidget *>();
  // Without this, setting a combo box, spin box or slider would call its handler, which would
  // change the rules and start another push() in the middle of this one.
  for (QWidget *w : all)
    w->blockSignals(true);
  const TArithmSettingsRules &r = rules;
  SiConvComboBox->setCurrentIndex(r.siConvIndex);
  ImOpLMDLabel->setText(QString::fromStdString(r.imOpLabel));
  Follow(LinTransfPanel, r.linTransfPanel);
  Follow(AveragePanel, r.averagePanel);
  Follow(SIConvPanel, r.siConvPanel);
  Follow(pCASLPanel, r.pCASLPanel);
  Follow(NoiseGroupBox, r.noiseGroupBox);
  Follow(AvgSrcPanel, r.avgSrcPanel);
  Follow(PixMultSpinEdit, r.pixMult);
  Follow(PixOffsetSpinEdit, r.pixOffset);
  Follow(AvgRangeEdit, r.avgRange);
  Follow(AvgOffsetEdit, r.avgOffset);
  SeqPar1->setText(QString::fromStdString(r.seqPar1Label));
  SeqPar2->setText(QString::fromStdString(r.seqPar2Label));
  SeqPar3->setText(QString::fromStdString(r.seqPar3Label));
  Follow(SeqPar1SpinEdit, r.seqPar1);
  Follow(SeqPar2SpinEdit, r.seqPar2);
  Follow(SeqPar3SpinEdit, r.seqPar3);
  // The captions of the second and third parameter grey out together with their edits.
  SeqPar2->setEnabled(r.seqPar2.enabled);
  SeqPar3->setEnabled(r.seqPar3.enabled);
  Follow(GetT1FromOvlCheckBox, r.getT1FromOvl);
  Follow(pCASL_PLD_SpinEdit, r.pcaslPLD);
  Follow(pCASL_LD_SpinEdit, r.pcaslLD);
  Follow(pCASL_T1b_SpinEdit, r.pcaslT1b);
  Follow(pCASL_LabelEff_SpinEdit, r.pcaslLabelEff);
  Follow(pCASL_lambda_SpinEdit, r.pcaslLambda);
  Follow(pCASL_TR_SpinEdit, r.pcaslST);
  Follow(pCASL_GE_T1ref_SpinEdit, r.pcaslT1ref);
  Follow(pCASL_NEX_SpinEdit, r.pcaslNEX);
  Follow(pCASL_GE_scale_SpinEdit, r.pcaslScale);
  // As with the spin boxes, the range goes first because the slider clamps its value to it.
  NoiseLevelMDTrackBar->setRange(static_cast<int>(r.noiseTrackBar.minimum),
                                 static_cast<int>(r.noiseTrackBar.maximum));
  NoiseLevelMDTrackBar->setValue(static_cast<int>(r.noiseTrackBar.value));
  SetNoiseLevelLabel->setText(QString::fromStdString(r.noiseLevelLabel));
  // Radio buttons of one group: an all-unchecked state needs exclusivity off.
  for (QRadioButton *b : {CurrentImageSourceButton, AverageImageSourceButton, RoiSourceButton,
                          MeanAllRoiRadioButton, refIsOverlayRadioButton})
    b->setAutoExclusive(false);
  // An exclusive group ignores setChecked(false) on its checked button. With exclusivity off, each
  // button simply takes its own flag, whatever the order of these five calls.
  Follow(CurrentImageSourceButton, r.currentImageSource);
  Follow(AverageImageSourceButton, r.averageImageSource);
  Follow(RoiSourceButton, r.roiSource);
  Follow(MeanAllRoiRadioButton, r.meanAllRoiSource);
  Follow(refIsOverlayRadioButton, r.overlaySource);
  // Exclusivity is needed again for the user's clicks, so that choosing one source clears the
  // other four. Switching it on changes no button, so a state with none checked survives.
  for (QRadioButton *b : {CurrentImageSourceButton, AverageImageSourceButton, RoiSourceButton,
                          MeanAllRoiRadioButton, refIsOverlayRadioButton})
    b->setAutoExclusive(true);
  Follow(AvrgMinEdit, r.avrgMin);
  Follow(AvrgMaxEdit, r.avrgMax);
  ddArithmOpCombo->setCurrentIndex(r.ddIndex);
  ddLMDLabel->setText(QString::fromStdString(r.ddLabel));
  Follow(Panel1, r.panel1);
  Follow(Panel2, r.panel2);
  Label18->setVisible(r.dynScanControls.visible);
  DynScanEdit->setVisible(r.dynScanControls.visible);
  Follow(f1SpinEdit, r.f1);
  Follow(f2SpinEdit, r.f2);
  Follow(f3SpinEdit, r.f3);
  Follow(pValueCutoffSpinEdit, r.pValueCutoff);
  Follow(DynScanEdit, r.dynScanEdit);
  Follow(BonfCorrCheckBox, r.bonfCorr);
  Follow(PairedTCheckBox, r.pairedT);
  Follow(OneSideTTestBox, r.oneSided);
  Follow(SmoothCheckBox, r.smooth);
  Follow(RemoveSpikesCheckBox, r.removeSpikes);
  Follow(ShowNoiseLevelCheckBox, r.showNoiseLevel);
  Follow(AvgWeightEdit, r.avgWeight);
  Follow(NoiseLevelEdit, r.noiseLevelEdit);
  ProcessBitBtn->setEnabled(r.processButton.enabled);
  ProcessBitBtn->setText(QString::fromStdString(r.processCaption));
  // Signals held back by the block are dropped, not delivered late, so no handler runs when it is
  // lifted.
  for (QWidget *w : all)
    w->blockSignals(false);
  pushing = false;
}

void TArithmSettingsForm::SiConvComboBoxChange(int index) {
  // pull() comes first so that edits made since the last tick are in the rules before the new
  // operation acts on them; the push() at the end would otherwise overwrite them. The index is
  // passed on because pull() does not read the combo box.
  pull();
  rules.SiConvComboBoxChange(index);
  rules.ArithmSettingsUpdateActionUpdate();
  push();
}

void TArithmSettingsForm::ddArithmOpComboChange(int index) {
  pull();
  rules.ddArithmOpComboChange(index);
  rules.ArithmSettingsUpdateActionUpdate();
  push();
}

// Runs on each timer tick and on a change of page. As it ends by rewriting the controls, a state
// set directly on a widget, say ProcessBitBtn->setEnabled(false), lasts only until the next
// push(). Lasting changes belong in the rules.
void TArithmSettingsForm::ArithmSettingsUpdateActionUpdate() {
  pull();
  rules.ArithmSettingsUpdateActionUpdate();
  push();
}

void TArithmSettingsForm::ProcessBitBtnClick() {
  // Brings in values typed less than a tick ago, so that processing starts from what the dialog
  // shows.
  pull();
  rules.ProcessBitBtnClick();
  push();
}

// Reached from the Close button, its shortcut and Escape. close() leads on to closeEvent(), where
// the rest of the shutdown happens; closing from the title bar goes straight there. The form is
// deleted later from the event loop, so it is still valid when this returns.
void TArithmSettingsForm::CloseActionExecute() {
  pull();
  rules.CloseActionExecute();
  close();
}

void TArithmSettingsForm::HelpActionExecute() {
  // There is no pull() here, so the section is chosen from the rules as the last cycle left them,
  // normally no more than a tick ago.
  HelpSeriesdesk::getInstance()->displaySection(20, rules.HelpSection());
}

void TArithmSettingsForm::ShowNoiseLevelCheckBoxClick() {
  pull();
  // pull() has already put the new state into rules.showNoiseLevel, so the rules method cannot
  // find the previous state in that field.
  rules.ShowNoiseLevelCheckBoxClick(ShowNoiseLevelCheckBox->isChecked());
  push();
}

// Does not push, so whatever the rules change here appears in the widgets with the next timer
// tick.
void TArithmSettingsForm::NoiseLevelEditChange() {
  pull();
  rules.NoiseLevelEditChange();
}

void TArithmSettingsForm::NoiseLevelMDTrackBarChange(int position) {
  pull();
  // Takes the position from the signal, as pull() does not read the slider. The push() then sets
  // the slider and its label from the rules, so the slider ends up wherever rules.noiseTrackBar
  // says.
  rules.NoiseLevelMDTrackBarChange(position);
  push();
}

// A dialog can get more than one show event in its life, so only work that may be repeated belongs
// here.
void TArithmSettingsForm::showEvent(QShowEvent *event) {
  TIconManager::SetGlyph(ProcessBitBtn, 47);
  TIconManager::SetGlyph(CloseBitBtn, 8);
  TIconManager::SetGlyph(HelpButton, 32);
  QDialog::showEvent(event);
}

// QDialog's own reject() would only hide the dialog; going through close() makes sure closeEvent()
// runs.
void TArithmSettingsForm::reject() { CloseActionExecute(); }

void TArithmSettingsForm::closeEvent(QCloseEvent *event) {
  // A second close event can arrive before the deferred deletion, and the flag keeps the position
  // from being handed over and the owner from being told twice.
  if (!closed) {
    closed = true;
    // Stopped first, because the form lives on until the event loop deletes it and a tick in that
    // time would run the rules after FormClose().
    updateTimer->stop();
    // x() and y() give the corner of the window frame, the same coordinates that move() takes in
    // the constructor.
    rules.FormClose(x(), y());
    emit arithmSettingsClosed(kClosedMessage);
  }
  // Accepts directly instead of calling QDialog::closeEvent(), which would call reject() and so
  // lead back into CloseActionExecute().
  event->accept();
}
