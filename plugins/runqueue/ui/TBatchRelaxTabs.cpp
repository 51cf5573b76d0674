/*
 * Builds and runs the T1, T2 and DWI tabs of the batch settings window, which share one page
 * layout for input, output and prefix fields. Each tab works in the same cycle: its init...Options
 * method copies the attribute singleton and the batch settings into the controls, its set...Attrib
 * method copies them back, and its init...Analysis method does that copy and then hands over to
 * the batch plugin. The value lists (inversion times or flip angles, echo times, b-values) bypass
 * this cycle, because the edit buttons write them straight into the attribute objects. Several
 * batch fields, such as the DICOM header flag and the greyscale flag, are written by more than one
 * tab, so the tab saved last decides their value. Within a save, the file types and the
 * pre-process tab must be stored before the steps that read them.
 */
#include "plugins/runqueue/ui/TBatchRelaxTabs.h"
#include "plugins/runqueue/ui/TBatchTabParts.h"

#include "parameters/DWIAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using namespace batchtab;

// Adds a captioned number field that keeps two decimals, so a setting passed through it is
// rounded: 4.567 loaded by an init method shows as 4.57, and the next save stores 4.57. A field
// that needs finer steps must raise its decimals before a value is set.
QDoubleSpinBox *Spin(QFormLayout *form, const char *caption, const char *name, double max = 1e6) {
  auto *spin = Named(new QDoubleSpinBox, name);
  spin->setDecimals(2);
  spin->setRange(-1e6, max);
  form->addRow(caption, spin);
  return spin;
}

// Starts a run when cases were detected.
bool HaveCases(TBatchSettingsForm *form) { return form->haveCaseFolders(); }

// The pre-process tab into the batch settings, and its choices for the modules.
batchrules::PreProcessValues PreProcess(TBatchSettingsForm *form) {
  // The store has to come first: callers read b.bUseLowNoiseCutoff from the batch settings after
  // this helper returns, and should see what the pre-process tab has just written.
  form->setPreProcessAttrib();
  return form->preProcessValues();
}

// Acts only for NiFTI input (index 1 of the input combo) with DICOM output (code 6 from
// outputType). For other combinations neither the DICOM attributes nor bAddRunNo is touched here,
// so an earlier bAddRunNo stays.
void RebuildIdentity(TBatchSettingsForm *form, int ipType, int opType) {
  if (opType == 6 && ipType == 1) {
    batchrules::RebuildDicomAttr(form->imgConvValues(), Batch());
    Batch().bAddRunNo = form->AddRunnNoCheckBox->isChecked();
  }
}

// Opens the dialog on a copy of `list`; OK replaces the list.
void EditValues(TBatchSettingsForm *form, std::vector<float> &list, const QString &caption,
                const QString &label) {
  // The dialog edits this copy, so cancelling leaves the attribute's list as it was, even if
  // values were changed in the dialog. On OK the whole list is replaced, not merged.
  std::vector<float> values = list;
  if (relaxValuesDialog()(form, &values, caption, label))
    list = values;
}

} // namespace

// Returns a reference to one function object shared by the three tabs, created on the first call.
// Assigning to the result replaces the dialog for later edits; a replacement must return true for
// OK and leave its result in the vector it is given.
RelaxValuesDialog &relaxValuesDialog() {
  static RelaxValuesDialog dialog = [](QWidget *owner, std::vector<float> *values, const QString &caption,
                                       const QString &label) {
    // The form works on the caller's vector through the pointer, and exec blocks until it closes.
    // A result of 1 counts as OK; anything else makes EditValues drop the copy.
    TValuesListForm box(owner, values, caption, label, false, false);
    return box.exec() == 1;
  };
  return dialog;
}

// Fills a tab sheet with the Main and Parameters pages. The sheet must already carry a
// QGridLayout, since the cast is unchecked; row 0 is left alone and the pages take row 1 across
// three columns. The main page gets its layout here, so a tab can append its map group to it,
// while the parameters page is left without one for the tab's constructor to install.
void RelaxMainPage::build(QWidget *sheet, QLineEdit *inputFolder, bool withGreyscale) {
  auto *grid = static_cast<QGridLayout *>(sheet->layout());
  Pages = new QTabWidget;
  grid->addWidget(Pages, 1, 0, 1, 3);
  grid->setRowStretch(1, 1);
  main = new QWidget;
  parameters = new QWidget;
  Pages->addTab(main, "Main");
  Pages->addTab(parameters, "Parameters");
  // The input folder field is not created here: it belongs to the window and is only remembered,
  // so that init methods and read can reach it like the page's own fields.
  IpBaseDirEdit = inputFolder;
  auto *layout = new QVBoxLayout(main);
  auto *files = new QFormLayout;
  layout->addLayout(files);
  IpDataExtEdit = new QLineEdit(".dcm");
  PrefixEdit = new QLineEdit("prefix_");
  IpDataTypeComboBox = new QComboBox;
  IpDataTypeComboBox->addItems({"Dicom", "NiFTI"});
  OpDataTypeComboBox = new QComboBox;
  OpDataTypeComboBox->addItems({"Dicom", "NiFTI"});
  OpDataSubdirEdit = new QLineEdit(".\\");
  files->addRow("Input data type:", IpDataTypeComboBox);
  files->addRow("Image file extension:", IpDataExtEdit);
  files->addRow("Output data type:", OpDataTypeComboBox);
  files->addRow("Output subdirectory:", OpDataSubdirEdit);
  files->addRow("Output file prefix:", PrefixEdit);
  // Without greyscale the check box is never created. The DWI tab passes false and must therefore
  // not touch OpDcmAsGreyscaleCheckBox, whereas the T1 and T2 tabs use it unconditionally.
  if (withGreyscale)
    OpDcmAsGreyscaleCheckBox = Check(layout, "Output Dicom as greyscale images", "OpDcmAsGreyscaleCheckBox");
  auto *help = new QLabel(
      "Every input directory carries the name given in \"Input subdirectory\" (or contains it with \"Include "
      "if partial match\"). The output directory is created beside the input directory unless \"..\\\" "
      "moves it up.");
  help->setWordWrap(true);
  layout->addWidget(help);
  // The activated signal fires for a choice made by the user, not for setCurrentIndex, so code
  // that sets the type has to call the handler itself if the extension should follow. The lambda
  // holds this page's address, so the page object must stay in place as long as the combo box
  // lives.
  QObject::connect(IpDataTypeComboBox, qOverload<int>(&QComboBox::activated), IpDataTypeComboBox,
                   [this] { IpDataTypeComboBoxChange(); });
}

// Overwrites whatever extension was typed. With no selection (index -1) the text is left as it is.
void RelaxMainPage::IpDataTypeComboBoxChange() {
  if (IpDataTypeComboBox->currentIndex() == 1)
    IpDataExtEdit->setText(".nii");
  else if (IpDataTypeComboBox->currentIndex() == 0)
    IpDataExtEdit->setText(".dcm");
}

// Writes directly into the caller's batch fields through the references. Callers run it before
// RebuildIdentity, which takes the two file types from those same fields.
void RelaxMainPage::read(std::string &dir, int32_t &ipType, std::string &extension, int32_t &opType,
                         std::string &subDir, std::string &prefix) const {
  dir = S(IpBaseDirEdit->text());
  ipType = IpDataTypeComboBox->currentIndex();
  extension = S(IpDataExtEdit->text());
  opType = outputType();
  subDir = S(OpDataSubdirEdit->text());
  prefix = S(PrefixEdit->text());
}

// Translates by text into the stored codes, 1 for NiFTI and 6 for DICOM; these are not the combo
// indexes, which are 1 and 0. The input type, by contrast, is stored as the plain index.
int RelaxMainPage::outputType() const { return OpDataTypeComboBox->currentText() == "NiFTI" ? 1 : 6; }

// The inverse of outputType: a stored 6 selects index 0, "Dicom", and is read back as 6. An
// unknown code keeps the current selection, so the next read replaces that code with 1 or 6.
void RelaxMainPage::selectOutputType(int type) {
  if (type == 6)
    OpDataTypeComboBox->setCurrentIndex(0);
  else if (type == 1)
    OpDataTypeComboBox->setCurrentIndex(1);
}

// ---- T1

TBatchT1RelaxTab::TBatchT1RelaxTab(TBatchSettingsForm *form, QWidget *sheet) : form(form) {
  // The shared page has to be built first, because the lines below add the map group to its main
  // page and install a layout on its parameters page.
  page.build(sheet, form->rlxIpBaseDirEdit, true);
  auto *maps = new QGroupBox("Output images: ");
  auto *mapsLayout = new QVBoxLayout(maps);
  rlxT1MapCheckBox = Check(mapsLayout, "T1 relaxation map (units msec)", "rlxT1MapCheckBox");
  rlxR1MapCheckBox = Check(mapsLayout, "R1 relaxation rate map (units 1/sec)", "rlxR1MapCheckBox");
  rlxChiSqMapCheckBox = Check(mapsLayout, "Chi-square (error) map", "rlxChiSqMapCheckBox");
  rlxMoMapCheckBox = Check(mapsLayout, "Mo map (arb units)", "rlxMoMapCheckBox");
  page.main->layout()->addWidget(maps);

  auto *layout = new QVBoxLayout(page.parameters);
  rlxSeqTypeComboBox = Named(new QComboBox, "rlxSeqTypeComboBox");
  rlxSeqTypeComboBox->addItems(
      {"Inversion Recovery (IR)", "Saturation Recovery (SR)", "Multiple flip angles"});
  layout->addWidget(rlxSeqTypeComboBox);

  IRGroupBox = Named(new QGroupBox("Inversion/Saturation Time (TI/TD ) Parameters"), "IRGroupBox");
  auto *ir = new QFormLayout(IRGroupBox);
  minTIEdit = Spin(ir, "Min TI/TD ( ms):", "minTIEdit");
  delTIEdit = Spin(ir, "Delta TI/TD (ms):", "delTIEdit");
  SetTIvaluesButton = Named(new QPushButton("Set TI/TD values..."), "SetTIvaluesButton");
  ir->addRow(SetTIvaluesButton);
  UseDicomTICheckBox = Named(new QCheckBox("Use DICOM header values, if present"), "UseDicomTICheckBox");
  ir->addRow(UseDicomTICheckBox);
  layout->addWidget(IRGroupBox);

  MFAGroupBox = Named(new QGroupBox("Multiple flip-angle (FA) sequence parameters"), "MFAGroupBox");
  auto *mfa = new QFormLayout(MFAGroupBox);
  minFAEdit = Spin(mfa, "First FA (deg):", "minFAEdit");
  delFAEdit = Spin(mfa, "FA increment/decrement:", "delFAEdit");
  TREdit = Spin(mfa, "Reteptition time (TR, ms):", "TREdit");
  SetFAvaluesButton = Named(new QPushButton("Set flip angles..."), "SetFAvaluesButton");
  mfa->addRow(SetFAvaluesButton);
  UseDicomFA_TRCheckBox =
      Named(new QCheckBox("Use DICOM header values, if present"), "UseDicomFA_TRCheckBox");
  mfa->addRow(UseDicomFA_TRCheckBox);
  layout->addWidget(MFAGroupBox);

  LLGroupBox = Named(new QGroupBox("IR sequence options"), "LLGroupBox");
  auto *ll = new QVBoxLayout(LLGroupBox);
  rlxBaselineOffsetCheckBox = Check(ll, "Baseline offset (IR modulus only)", "rlxBaselineOffsetCheckBox");
  rlxDoLLCorrCheckBox = Check(ll, "Apply Look-Locker correction ", "rlxDoLLCorrCheckBox");
  // The two radio buttons end up with the same parent, the group box, and Qt makes such siblings
  // mutually exclusive without a button group.
  isIRModRadioButton = Named(new QRadioButton("Modulus"), "isIRModRadioButton");
  isIRRealRadioButton = Named(new QRadioButton("Real"), "isIRRealRadioButton");
  ll->addWidget(isIRModRadioButton);
  ll->addWidget(isIRRealRadioButton);
  rlxInvPulsCorrCheckBox = Check(ll, "Correct for imperfect inversion pulse (IR)", "rlxInvPulsCorrCheckBox");
  layout->addWidget(LLGroupBox);
  layout->addStretch(1);

  QObject::connect(rlxSeqTypeComboBox, qOverload<int>(&QComboBox::activated), rlxSeqTypeComboBox,
                   [this] { rlxSeqTypeComboBoxChange(); });
  // Both buttons share one handler and one value list; the handler chooses the wording from the
  // sequence type. Only one of the two is visible at a time.
  for (QPushButton *button : {SetTIvaluesButton, SetFAvaluesButton})
    QObject::connect(button, &QPushButton::clicked, button, [this] { SetFAvaluesButtonClick(); });
}

void TBatchT1RelaxTab::initT1RelaxOptions() {
  TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  const TBatchAttrib &b = Batch();
  // Loading the tab discards the edited inversion times or flip angles, so they last only until
  // the next load; the start and increment fields below are restored from the attributes.
  t1.fTIFAList.clear();
  rlxT1MapCheckBox->setChecked(t1.bMakeT1Map);
  rlxR1MapCheckBox->setChecked(t1.bMakeR1Map);
  rlxChiSqMapCheckBox->setChecked(t1.bMakeChiSqMap);
  rlxMoMapCheckBox->setChecked(t1.bMakeM0Map);
  rlxBaselineOffsetCheckBox->setChecked(t1.bT1BaselineOffset);
  rlxDoLLCorrCheckBox->setChecked(t1.bDoLookLockerCorrection);
  rlxInvPulsCorrCheckBox->setChecked(t1.bDoInvPulseCorrection);
  isIRModRadioButton->setChecked(t1.bIsModulusCurve);
  // Needed beside the line above when switching from Modulus to Real: Qt does not let the checked
  // button of an exclusive group be cleared directly, so it is checking Real here that turns
  // Modulus off.
  isIRRealRadioButton->setChecked(!t1.bIsModulusCurve);
  minTIEdit->setValue(t1.fMinTI);
  delTIEdit->setValue(t1.fDelTI);
  TREdit->setValue(t1.fFATR);
  minFAEdit->setValue(t1.fMinFA);
  delFAEdit->setValue(t1.fDelFA);
  // Both boxes start from the same batch flag, since a single flag covers both sequence families.
  // On saving, the sequence type decides which box is read back.
  UseDicomTICheckBox->setChecked(b.bUseDcmHeaderValues);
  UseDicomFA_TRCheckBox->setChecked(b.bUseDcmHeaderValues);
  page.IpBaseDirEdit->setText(Q(b.sRlxIpBaseDir));
  page.IpDataTypeComboBox->setCurrentIndex(b.rlxIpFileType);
  // Setting the index does not emit activated, so the extension is brought in line by hand. The
  // field thus shows the default for the file type, not the stored b.sRlxExt.
  page.IpDataTypeComboBoxChange();
  page.selectOutputType(b.rlxOpFileType);
  page.OpDataSubdirEdit->setText(Q(b.sRlxOpSubDir));
  page.PrefixEdit->setText(Q(b.sRlxPrefix));
  rlxSeqTypeComboBox->setCurrentIndex(t1.fSeqType);
  // Also called by hand because setCurrentIndex does not trigger it; without it the visible
  // parameter group could belong to another sequence type.
  rlxSeqTypeComboBoxChange();
  page.OpDcmAsGreyscaleCheckBox->setChecked(b.bOpDcmAsGreyscale);
}

// Index 2 is multiple flip angles; inversion and saturation recovery (0 and 1) share the other
// group. Hidden fields keep their values and are still saved by setT1RelaxAttrib.
void TBatchT1RelaxTab::rlxSeqTypeComboBoxChange() {
  const bool flipAngles = rlxSeqTypeComboBox->currentIndex() == 2;
  MFAGroupBox->setVisible(flipAngles);
  IRGroupBox->setVisible(!flipAngles);
}

// Edits fTIFAList, which holds times in msec for sequence types 0 and 1 and angles in degrees for
// type 2. An accepted edit reaches the attributes at once, without waiting for setT1RelaxAttrib.
void TBatchT1RelaxTab::SetFAvaluesButtonClick() {
  const bool flipAngles = rlxSeqTypeComboBox->currentIndex() > 1;
  EditValues(form, TT1RelaxationAttrib::GetInstance()->fTIFAList,
             flipAngles ? "Flip Angle specification" : "Inversion/delay times (TI/TD)",
             flipAngles ? "Set flip angles (degrees) " : "Set inversion/ delay times, TI/TD (msec) ");
}

// Copies the controls into the T1 attributes and the batch settings. The order matters in three
// places: the file types come before RebuildIdentity, the sequence type before the header flag,
// and the pre-process values before the noise cutoff.
void TBatchT1RelaxTab::setT1RelaxAttrib() {
  TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  TBatchAttrib &b = Batch();
  page.read(b.sRlxIpBaseDir, b.rlxIpFileType, b.sRlxExt, b.rlxOpFileType, b.sRlxOpSubDir, b.sRlxPrefix);
  t1.bMakeT1Map = rlxT1MapCheckBox->isChecked();
  t1.bMakeR1Map = rlxR1MapCheckBox->isChecked();
  t1.bMakeChiSqMap = rlxChiSqMapCheckBox->isChecked();
  t1.bMakeM0Map = rlxMoMapCheckBox->isChecked();
  t1.bEliminateSpikes = form->RemoveSpikesCheckBox->isChecked();
  t1.bT1BaselineOffset = rlxBaselineOffsetCheckBox->isChecked();
  t1.bDoLookLockerCorrection = rlxDoLLCorrCheckBox->isChecked();
  t1.bDoInvPulseCorrection = rlxInvPulsCorrCheckBox->isChecked();
  t1.bIsModulusCurve = isIRModRadioButton->isChecked();
  t1.fMinTI = float(minTIEdit->value());
  t1.fDelTI = float(delTIEdit->value());
  t1.fFATR = float(TREdit->value());
  t1.fMinFA = float(minFAEdit->value());
  t1.fDelFA = float(delFAEdit->value());
  t1.fSeqType = rlxSeqTypeComboBox->currentIndex();
  // Takes the box from the group that is visible for the chosen sequence. With type 2 the
  // flip-angle box counts and a tick left in the hidden TI/TD box is ignored. It relies on
  // fSeqType having been stored just above.
  b.bUseDcmHeaderValues =
      t1.fSeqType == 2 ? UseDicomFA_TRCheckBox->isChecked() : UseDicomTICheckBox->isChecked();
  const batchrules::PreProcessValues pre = PreProcess(form);
  // The module smooths by itself unless the run smooths with the Gaussian kernel first.
  t1.bDoSpatSmooth = pre.spatialSmooth && !pre.gaussian;
  t1.bDoTempSmooth = pre.tempSmooth;
  // With temporal smoothing off, the factor stored earlier is kept instead of being overwritten.
  if (pre.tempSmooth)
    t1.iTempSmoothFact = pre.tempSmoothFactor;
  // Must follow PreProcess, which stores the pre-process tab first; read earlier, this would copy
  // the cutoff choice of the previous save.
  t1.bUseLowNoiseCutoff = b.bUseLowNoiseCutoff;
  RebuildIdentity(form, b.rlxIpFileType, b.rlxOpFileType);
  // A ticked but disabled box counts as off. The flag is shared with the T2 tab, so saving either
  // tab changes what both show at their next load.
  b.bOpDcmAsGreyscale =
      page.OpDcmAsGreyscaleCheckBox->isChecked() && page.OpDcmAsGreyscaleCheckBox->isEnabled();
}

// Without detected cases nothing is stored and nothing runs. With cases the settings are saved
// first, because the call to the plugin passes no arguments; if there is no plugin, the saved
// settings simply remain.
void TBatchT1RelaxTab::initT1RelaxAnalysis() {
  if (!HaveCases(form))
    return;
  setT1RelaxAttrib();
  if (BatchPluginInstance *plugin = form->batchPlugin())
    plugin->executeT1RelaxAnalysis();
}

// ---- T2

TBatchT2RelaxTab::TBatchT2RelaxTab(TBatchSettingsForm *form, QWidget *sheet) : form(form) {
  // As on the T1 tab, the shared page must exist before the map group and the parameters layout
  // are attached to it.
  page.build(sheet, form->rlxT2IpBaseDirEdit, true);
  auto *maps = new QGroupBox("Output images: ");
  auto *mapsLayout = new QVBoxLayout(maps);
  rlxT2MapCheckBox = Check(mapsLayout, "T2/T2* relaxation map (units msec)", "rlxT2MapCheckBox");
  rlxR2MapCheckBox = Check(mapsLayout, "R2/R2* relaxation rate map (units 1/sec)", "rlxR2MapCheckBox");
  rlxT2ChiSqMapCheckBox = Check(mapsLayout, "Chi-square (error) map", "rlxT2ChiSqMapCheckBox");
  rlxT2MoMapCheckBox = Check(mapsLayout, "Mo map", "rlxT2MoMapCheckBox");
  page.main->layout()->addWidget(maps);

  auto *layout = new QVBoxLayout(page.parameters);
  auto *sequence = new QGroupBox("Sequence specifications");
  auto *seq = new QFormLayout(sequence);
  rlxT2MinTEEdit = Spin(seq, "Min TE ( ms):", "rlxT2MinTEEdit");
  rlxT2DelTEEdit = Spin(seq, "Delta TE (ms):", "rlxT2DelTEEdit");
  rlxT2ignoreDicomTECheckBox = Named(new QCheckBox("Ignore Dicom values"), "rlxT2ignoreDicomTECheckBox");
  seq->addRow(rlxT2ignoreDicomTECheckBox);
  rlxT2EdiTEBitBtn = Named(new QPushButton("Edit Echo Times"), "rlxT2EdiTEBitBtn");
  seq->addRow(rlxT2EdiTEBitBtn);
  rlxT2is5DDataCheckBox =
      Named(new QCheckBox("Data is 5D (multi-slice, dynamic, multi-echo)"), "rlxT2is5DDataCheckBox");
  seq->addRow(rlxT2is5DDataCheckBox);
  layout->addWidget(sequence);
  auto *analysis = new QGroupBox("Analysis");
  auto *an = new QFormLayout(analysis);
  rlxT2LSQWgtComboBox = Named(new QComboBox, "rlxT2LSQWgtComboBox");
  rlxT2LSQWgtComboBox->addItems({"Equal weighting for all datapoints",
                                 "Increasing weighting on higher amplitudes",
                                 "Increasing weighting on lower amplitues"});
  an->addRow("Least-squares weighting:", rlxT2LSQWgtComboBox);
  rlxT2doLogLinFitCheckBox =
      Named(new QCheckBox("Do log-linear curve fit (faster)"), "rlxT2doLogLinFitCheckBox");
  an->addRow(rlxT2doLogLinFitCheckBox);
  rlxT2BaselineCorrCheck =
      Named(new QCheckBox("Apply baseline correction (exp fit)"), "rlxT2BaselineCorrCheck");
  an->addRow(rlxT2BaselineCorrCheck);
  layout->addWidget(analysis);
  layout->addStretch(1);
  QObject::connect(rlxT2EdiTEBitBtn, &QPushButton::clicked, rlxT2EdiTEBitBtn,
                   [this] { rlxT2EdiTEBitBtnClick(); });
}

void TBatchT2RelaxTab::initT2RelaxOptions() {
  TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
  const TBatchAttrib &b = Batch();
  // Echo times entered through the edit button are dropped on each load, as the T1 tab does with
  // its list.
  t2.fTEList.clear();
  rlxT2MapCheckBox->setChecked(t2.bMakeT2Map);
  rlxR2MapCheckBox->setChecked(t2.bMakeR2Map);
  rlxT2ChiSqMapCheckBox->setChecked(t2.bMakeChiSqMap);
  rlxT2MoMapCheckBox->setChecked(t2.bMakeM0Map);
  rlxT2MinTEEdit->setValue(t2.fMinTE);
  rlxT2DelTEEdit->setValue(t2.fDelTE);
  // The box says "ignore" while the attribute says "use", so the value is inverted here and
  // inverted again on saving; change both places together.
  rlxT2ignoreDicomTECheckBox->setChecked(!t2.bUseDicomTE);
  rlxT2is5DDataCheckBox->setChecked(t2.bIs5DData);
  rlxT2doLogLinFitCheckBox->setChecked(t2.bDoLogLinFit);
  rlxT2BaselineCorrCheck->setChecked(t2.bR2BaselineCorrect);
  page.IpBaseDirEdit->setText(Q(b.sRlxT2IpBaseDir));
  page.IpDataTypeComboBox->setCurrentIndex(b.rlxT2IpFileType);
  page.IpDataTypeComboBoxChange();
  page.selectOutputType(b.rlxT2OpFileType);
  rlxT2LSQWgtComboBox->setCurrentIndex(t2.iLSQWeighting);
  page.OpDataSubdirEdit->setText(Q(b.sRlxT2OpSubDir));
  page.PrefixEdit->setText(Q(b.sRlxT2Prefix));
  page.OpDcmAsGreyscaleCheckBox->setChecked(b.bOpDcmAsGreyscale);
}

// Writes an accepted list straight into the T2 attributes, so it takes effect even before
// setT2RelaxAttrib runs.
void TBatchT2RelaxTab::rlxT2EdiTEBitBtnClick() {
  EditValues(form, TT2RelaxationAttrib::GetInstance()->fTEList, "Echo times (TE)",
             "Set Echo times, TE (msec) ");
}

// Mirrors setT1RelaxAttrib, with the same need to store the file types and the pre-process tab
// before they are used. The DICOM choice goes to the T2 attributes' own bUseDicomTE, not to the
// batch flag that the T1 and DWI tabs write.
void TBatchT2RelaxTab::setT2RelaxAttrib() {
  TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
  TBatchAttrib &b = Batch();
  page.read(b.sRlxT2IpBaseDir, b.rlxT2IpFileType, b.sRlxT2Ext, b.rlxT2OpFileType, b.sRlxT2OpSubDir,
            b.sRlxT2Prefix);
  t2.bMakeT2Map = rlxT2MapCheckBox->isChecked();
  t2.bMakeR2Map = rlxR2MapCheckBox->isChecked();
  t2.bMakeChiSqMap = rlxT2ChiSqMapCheckBox->isChecked();
  t2.bMakeM0Map = rlxT2MoMapCheckBox->isChecked();
  t2.fMinTE = float(rlxT2MinTEEdit->value());
  t2.fDelTE = float(rlxT2DelTEEdit->value());
  t2.bUseDicomTE = !rlxT2ignoreDicomTECheckBox->isChecked();
  t2.bIs5DData = rlxT2is5DDataCheckBox->isChecked();
  t2.bDoLogLinFit = rlxT2doLogLinFitCheckBox->isChecked();
  t2.bR2BaselineCorrect = rlxT2BaselineCorrCheck->isChecked();
  // The spike option belongs to the window, not to this tab; the T1, T2 and DWI saves all read the
  // same box.
  t2.bEliminateSpikes = form->RemoveSpikesCheckBox->isChecked();
  t2.iLSQWeighting = rlxT2LSQWgtComboBox->currentIndex();
  const batchrules::PreProcessValues pre = PreProcess(form);
  // Spatial smoothing on with the Gaussian kernel gives false here, so the data are not smoothed a
  // second time by the module; on without the kernel gives true.
  t2.bDoSpatSmooth = pre.spatialSmooth && !pre.gaussian;
  t2.bDoTempSmooth = pre.tempSmooth;
  if (pre.tempSmooth)
    t2.iTempSmoothFact = pre.tempSmoothFactor;
  // The T2 attributes receive the low-noise cutoff choice under another name, and it too has to be
  // read after PreProcess.
  t2.bShowNoiseLevel = b.bUseLowNoiseCutoff;
  RebuildIdentity(form, b.rlxT2IpFileType, b.rlxT2OpFileType);
  b.bOpDcmAsGreyscale =
      page.OpDcmAsGreyscaleCheckBox->isChecked() && page.OpDcmAsGreyscaleCheckBox->isEnabled();
}

// Follows the same order as the T1 start: check for cases, save, then run if a plugin is present.
void TBatchT2RelaxTab::initT2RelaxAnalysis() {
  if (!HaveCases(form))
    return;
  setT2RelaxAttrib();
  if (BatchPluginInstance *plugin = form->batchPlugin())
    plugin->executeT2RelaxAnalysis();
}

// ---- DWI

TBatchDWITab::TBatchDWITab(TBatchSettingsForm *form, QWidget *sheet) : form(form) {
  // Built without the greyscale box, so unlike the T1 and T2 tabs neither the load nor the save
  // below handles that flag.
  page.build(sheet, form->dwiIpBaseDirEdit, false);
  auto *maps = new QGroupBox("Output images: ");
  auto *mapsLayout = new QVBoxLayout(maps);
  DWI_ADC_CheckBox = Check(mapsLayout, "ADC (T)", "DWI_ADC_CheckBox");
  DWI_T2Corr_CheckBox = Check(mapsLayout, "T2-corrected bMax", "DWI_T2Corr_CheckBox");
  DWI_bMax_CheckBox = Check(mapsLayout, "Mean bMax", "DWI_bMax_CheckBox");
  DWI_Anisotropy_CheckBox = Check(mapsLayout, "'Anisotropy'", "DWI_Anisotropy_CheckBox");
  fADCCheckBox = Check(mapsLayout, "ADC (fast)", "fADCCheckBox");
  sADCCheckBox = Check(mapsLayout, "ADC (slow)", "sADCCheckBox");
  FastFractCheckBox = Check(mapsLayout, "Vol fraction (fast)", "FastFractCheckBox");
  SlowFractCheckBox = Check(mapsLayout, "Vol fraction (slow)", "SlowFractCheckBox");
  Chi2CheckBox = Check(mapsLayout, "Chi-square", "Chi2CheckBox");
  page.main->layout()->addWidget(maps);

  auto *layout = new QVBoxLayout(page.parameters);
  auto *fit = new QGroupBox("ADC Curve fit: ");
  auto *fitLayout = new QFormLayout(fit);
  MonoExpRadioButton = Named(new QRadioButton("Mono-exponential"), "MonoExpRadioButton");
  BiExpRadioButton = Named(new QRadioButton("Bi-exponential"), "BiExpRadioButton");
  MixedModelButton = Named(new QRadioButton("Mixed model (F-test)"), "MixedModelButton");
  // Adding the buttons to this layout gives them the group box as common parent, which makes the
  // three fit models mutually exclusive.
  for (QRadioButton *b : {MonoExpRadioButton, BiExpRadioButton, MixedModelButton})
    fitLayout->addRow(b);
  DWILSQWgtComboBox = Named(new QComboBox, "DWILSQWgtComboBox");
  DWILSQWgtComboBox->addItems({"Equal weighting for all datapoints",
                               "Increasing weighting on higher amplitudes",
                               "Increasing weighting on lower amplitues"});
  fitLayout->addRow("Least-squares weighting:", DWILSQWgtComboBox);
  BaselineCorrectCheckBox = Named(new QCheckBox("Apply baseline correction "), "BaselineCorrectCheckBox");
  fitLayout->addRow(BaselineCorrectCheckBox);
  dwiFtestPValueEdit = Spin(fitLayout, "=>> P-value (F-test) :", "dwiFtestPValueEdit");
  // Spin sets two decimals, which would turn a P-value of 0.0125 into 0.01. Raising it to four has
  // to happen before initDWIOptions sets the value, as digits rounded away are not recovered.
  dwiFtestPValueEdit->setDecimals(4);
  bValCutoffEdit = Spin(fitLayout, "=>> b-value fast comp. cutoff :", "bValCutoffEdit");
  doLogLinFit = Named(new QCheckBox("Log-linear fit (IVIM model for bi-exp)"), "doLogLinFit");
  fitLayout->addRow(doLogLinFit);
  layout->addWidget(fit);
  auto *bvals = new QGroupBox("Diffusion b-value settings");
  auto *bLayout = new QFormLayout(bvals);
  minBEdit = Spin(bLayout, "Low b-value (bo):", "minBEdit");
  delBEdit = Spin(bLayout, "Constant b-value increment:", "delBEdit");
  NoOfDWICombo = Named(new QComboBox, "NoOfDWICombo");
  // The item texts are compared literally in NoOfDWIComboChange and setDWIAttrib, so changing them
  // means changing those checks too.
  NoOfDWICombo->addItems({"1", "3"});
  bLayout->addRow("Number of diffusion directions:", NoOfDWICombo);
  DWIuseDicomCheckBox = Named(new QCheckBox("Use Dicom values, if present"), "DWIuseDicomCheckBox");
  bLayout->addRow(DWIuseDicomCheckBox);
  dwiEditBvalsBitBtn = Named(new QPushButton("Set b-values"), "dwiEditBvalsBitBtn");
  bLayout->addRow(dwiEditBvalsBitBtn);
  boIsLastCheckBox = Named(new QCheckBox("bo is last image"), "boIsLastCheckBox");
  bLayout->addRow(boIsLastCheckBox);
  layout->addWidget(bvals);
  layout->addStretch(1);
  QObject::connect(NoOfDWICombo, qOverload<int>(&QComboBox::activated), NoOfDWICombo,
                   [this] { NoOfDWIComboChange(); });
  QObject::connect(dwiEditBvalsBitBtn, &QPushButton::clicked, dwiEditBvalsBitBtn,
                   [this] { dwiEditBvalsBitBtnClick(); });
}

void TBatchDWITab::initDWIOptions() {
  const DWIAttrib &d = *DWIAttrib::GetInstance();
  const TBatchAttrib &b = Batch();
  page.selectOutputType(b.dwiOpFileType);
  NoOfDWICombo->setCurrentIndex(0);
  page.IpBaseDirEdit->setText(Q(b.sDWIIpBaseDir));
  page.IpDataTypeComboBox->setCurrentIndex(b.dwiIpFileType);
  // Here the stored extension is shown, unlike on the T1 and T2 tabs. Calling
  // IpDataTypeComboBoxChange after this would replace it with the default for the file type.
  page.IpDataExtEdit->setText(Q(b.sDWIExt));
  page.OpDataSubdirEdit->setText(Q(b.sDWIOpSubDir));
  page.PrefixEdit->setText(Q(b.sDWIPrefix));
  // Pairs each box with its stored value so that one loop can set them all. The last entry is
  // inverted: the box offers the log-linear fit, while fDoExpFit stands for the exponential one.
  const std::pair<QCheckBox *, bool> boxes[] = {
      {DWI_ADC_CheckBox, d.fDo_DWI_ADC_map},        {DWI_T2Corr_CheckBox, d.fDo_DWI_T2Corr_map},
      {DWI_bMax_CheckBox, d.fDo_DWI_bMax_map},      {DWI_Anisotropy_CheckBox, d.fDo_DWI_Anisotropy_map},
      {fADCCheckBox, d.fDo_DWI_fADC_map},           {sADCCheckBox, d.fDo_DWI_sADC_map},
      {FastFractCheckBox, d.fDo_DWI_FastFract_map}, {SlowFractCheckBox, d.fDo_DWI_SlowFract_map},
      {Chi2CheckBox, d.fDo_DWI_Chi2_map},           {boIsLastCheckBox, d.boIsLast},
      {BaselineCorrectCheckBox, d.BaselineCorrect}, {doLogLinFit, !d.fDoExpFit},
  };
  for (const auto &[box, value] : boxes)
    box->setChecked(value);
  minBEdit->setValue(d.fDWIMinB);
  delBEdit->setValue(d.fDWIDelB);
  dwiFtestPValueEdit->setValue(d.FTestPValue);
  bValCutoffEdit->setValue(d.bValCutoff);
  (d.ExpModel == 0   ? MonoExpRadioButton
   : d.ExpModel == 1 ? BiExpRadioButton
                     : MixedModelButton)
      ->setChecked(true);
  // Starts ticked whatever the batch flag holds; the T1 tab, which shares that flag, loads it
  // instead.
  DWIuseDicomCheckBox->setChecked(true);
}

void TBatchDWITab::NoOfDWIComboChange() {
  if (NoOfDWICombo->currentText() == "1") {
    DWIuseDicomCheckBox->setEnabled(true);
    DWI_Anisotropy_CheckBox->setEnabled(false);
    // Disabling alone would already keep the map out of the saved settings, since the save ignores
    // disabled boxes; clearing it also prevents an old tick from coming back when the box is
    // enabled again.
    DWI_Anisotropy_CheckBox->setChecked(false);
  } else {
    // The tick must be removed as well as the box disabled, because setDWIAttrib reads this box
    // without checking whether it is enabled. Going back to one direction enables the box but does
    // not tick it again.
    DWIuseDicomCheckBox->setChecked(false);
    DWIuseDicomCheckBox->setEnabled(false);
    DWI_Anisotropy_CheckBox->setEnabled(MonoExpRadioButton->isChecked());
    MonoExpRadioButton->setChecked(true);
  }
}

// The b-values are not cleared by initDWIOptions, so an accepted list survives reloading the tab,
// unlike the T1 and T2 lists.
void TBatchDWITab::dwiEditBvalsBitBtnClick() {
  EditValues(form, DWIAttrib::GetInstance()->bValues, "Diffusion gradient bValues",
             "Set diffusion b-values (sec/mm^2)\n NB: including b=0 ");
}

void TBatchDWITab::setDWIAttrib() {
  DWIAttrib &d = *DWIAttrib::GetInstance();
  TBatchAttrib &b = Batch();
  page.read(b.sDWIIpBaseDir, b.dwiIpFileType, b.sDWIExt, b.dwiOpFileType, b.sDWIOpSubDir, b.sDWIPrefix);
  // Treats a disabled control as off even if it still shows a tick, so a map or model made
  // unavailable in the window is not requested from the module.
  const auto on = [](QAbstractButton *box) { return box->isChecked() && box->isEnabled(); };
  d.fDo_DWI_ADC_map = on(DWI_ADC_CheckBox);
  d.fDo_DWI_T2Corr_map = on(DWI_T2Corr_CheckBox);
  d.fDo_DWI_bMax_map = on(DWI_bMax_CheckBox);
  d.fDo_DWI_Anisotropy_map = on(DWI_Anisotropy_CheckBox);
  d.fDo_DWI_fADC_map = on(fADCCheckBox);
  d.fDo_DWI_sADC_map = on(sADCCheckBox);
  d.fDo_DWI_FastFract_map = on(FastFractCheckBox);
  d.fDo_DWI_SlowFract_map = on(SlowFractCheckBox);
  d.fDo_DWI_Chi2_map = Chi2CheckBox->isChecked();
  d.boIsLast = boIsLastCheckBox->isChecked();
  d.fDWIMinB = float(minBEdit->value());
  d.fDWIDelB = float(delBEdit->value());
  d.FTestPValue = float(dwiFtestPValueEdit->value());
  // The cutoff is stored as a whole number and the fraction is cut off, not rounded: 200.75
  // becomes 200.
  d.bValCutoff = int(bValCutoffEdit->value());
  // Stores 1 for bi-exponential, 2 for mixed and 0 otherwise, so a selected but disabled
  // bi-exponential or mixed button falls back to mono-exponential. On loading, values other than 0
  // and 1 select the mixed model.
  d.ExpModel = on(BiExpRadioButton) ? 1 : on(MixedModelButton) ? 2 : 0;
  d.fDoExpFit = !doLogLinFit->isChecked() && doLogLinFit->isEnabled();
  d.BaselineCorrect = on(BaselineCorrectCheckBox);
  d.fEliminateSpikes = form->RemoveSpikesCheckBox->isChecked();
  b.bUseDcmHeaderValues = DWIuseDicomCheckBox->isChecked();
  d.NoOfDirections = NoOfDWICombo->currentText() == "3" ? 3 : 1;
  const batchrules::PreProcessValues pre = PreProcess(form);
  d.doSmooth = pre.spatialSmooth && !pre.gaussian;
  d.fDoTempSmooth = pre.tempSmooth;
  // The earlier filter factor stays in place when temporal smoothing is off.
  if (pre.tempSmooth)
    d.fLowPassFilterFact = pre.tempSmoothFactor;
  d.bUseLowNoiseCutoff = b.bUseLowNoiseCutoff;
  // Uses the file types stored by page.read at the top of this method, not the combo boxes, so it
  // cannot be moved above that call.
  RebuildIdentity(form, b.dwiIpFileType, b.dwiOpFileType);
}

// Saves before running, since the plugin call takes no settings as arguments. If no cases were
// detected, the method returns before the attributes are changed.
void TBatchDWITab::initDWIAnalysis() {
  if (!HaveCases(form))
    return;
  setDWIAttrib();
  if (BatchPluginInstance *plugin = form->batchPlugin())
    plugin->executeDWIAnalysis();
}
