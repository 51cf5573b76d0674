/*
 * Builds the perfusion pages of the batch window, carries their values to and from the shared
 * perfusion, batch and VAI settings, starts the run and writes its settings record. The
 * constructor only creates and connects widgets; initPerfOptions has to be called to show the
 * stored settings. A start goes through setPerfAttrib, which settles conflicting choices with the
 * user and can call the run off, then through the plugin, and finally shows the scan values held
 * after the run and saves the record. The AIF source and signal conversion are also kept in two
 * members, which must follow their widgets. Several switches used here belong to the window and
 * its Pre-process tab.
 */
#include "plugins/runqueue/ui/TBatchPerfusionTab.h"

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPerfusion.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"
#include "utilities/StringEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

// Places a page's controls row by row: an optional caption, then the control.
class Rows {
public:
  explicit Rows(QWidget *page) : grid(new QGridLayout(page)) {}
  // A caption goes into grid column 0 and its control into column 1. The third call on a fresh
  // page uses row 2, leaving last at 2 for beside() and row at 3 for the next control.
  template <class W> W *add(W *widget, const char *name, const char *caption = nullptr, int column = 0) {
    widget->setObjectName(name);
    if (caption)
      grid->addWidget(new QLabel(caption), row, column * 2);
    grid->addWidget(widget, row, column * 2 + 1);
    if (column == 0)
      last = row++;
    return widget;
  }
  // The next control goes to the right of the last one.
  template <class W> W *beside(W *widget, const char *name, const char *caption = nullptr) {
    widget->setObjectName(name);
    if (caption)
      grid->addWidget(new QLabel(caption), last, 2);
    // Uses last because add() has already moved row on. There is one caption and control pair to
    // the right of each row, so a second beside() after the same add() would land in the same
    // cell.
    grid->addWidget(widget, last, 3);
    return widget;
  }
  // Spans all four columns and takes a row of its own without changing last, so a beside() after
  // it would still join the control added before the text.
  QLabel *text(const char *text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    grid->addWidget(label, row++, 0, 1, 4);
    return label;
  }
  // Call this after the last control: row is then the first free row, and giving it and the unused
  // fifth column the stretch keeps the controls packed at the top left.
  void finish() {
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(4, 1);
  }

private:
  QGridLayout *grid;
  // row is the next free row; last is the row of the latest control added in column 0.
  int row = 0, last = 0;
};

QCheckBox *Check(const char *text) { return new QCheckBox(text); }
QRadioButton *Radio(const char *text) { return new QRadioButton(text); }
QLineEdit *Edit(const char *text) { return new QLineEdit(text); }
QSpinBox *Spin(int low, int high) {
  auto *s = new QSpinBox;
  s->setRange(low, high);
  return s;
}
QDoubleSpinBox *DSpin(double low, double high, int decimals = 2) {
  auto *s = new QDoubleSpinBox;
  // The decimals are set first because the box rounds its bounds to them. Values are rounded too:
  // with 2 decimals, a setting of 0.126 is shown and read back as 0.13.
  s->setDecimals(decimals);
  s->setRange(low, high);
  return s;
}
// Radio buttons of one choice, apart from the other choices of the page.
void Group(QWidget *owner, std::initializer_list<QRadioButton *> buttons) {
  // Radio buttons under one parent otherwise exclude each other as a single choice, so on the
  // deconvolution page picking a threshold would clear the SVD type. Within a group, checking one
  // button unchecks the others, which is why loading code only checks the wanted one. The page
  // owns the group.
  auto *group = new QButtonGroup(owner);
  for (QRadioButton *b : buttons)
    group->addButton(b);
}
// Checked and enabled: what a switch becomes that only counts while offered.
bool On(const QCheckBox *box) { return box->isChecked() && box->isEnabled(); }

PerfusionAttrib &Perf() { return *PerfusionAttrib::GetInstance(); }
TBatchAttrib &Batch() { return *TBatchAttrib::GetInstance(); }

} // namespace

// Creates all pages at once, so later handlers and setPerfAttrib can reach any page's widgets even
// if the user never opened it. The widgets hold their design values until initPerfOptions runs.
TBatchPerfusionTab::TBatchPerfusionTab(TBatchSettingsForm *form, QWidget *page) : form(form) {
  auto *layout = new QVBoxLayout(page);
  Pages = new QTabWidget;
  Pages->setObjectName("PerfPageControl");
  layout->addWidget(Pages);
  // The order of this table is the order of the tabs, and it is also the order in which the
  // builders run. A builder that touches another page's widget directly must therefore come after
  // that page.
  const std::pair<const char *, void (TBatchPerfusionTab::*)(QWidget *)> pages[] = {
      {"Main", &TBatchPerfusionTab::buildMain},
      {"AIF", &TBatchPerfusionTab::buildAIF},
      {"Advanced AIF", &TBatchPerfusionTab::buildAdvancedAIF},
      {"Deconvolution", &TBatchPerfusionTab::buildDeconvolution},
      {"Options", &TBatchPerfusionTab::buildOptions},
      {"Leakage correction", &TBatchPerfusionTab::buildLeakage},
      {"Signal conversion", &TBatchPerfusionTab::buildSignalConversion},
      {"Vessel Architectural Imaging (VAI)", &TBatchPerfusionTab::buildVAI},
  };
  for (const auto &[caption, build] : pages) {
    auto *p = new QWidget;
    Pages->addTab(p, caption);
    (this->*build)(p);
  }
  // Index 0 is the Main page, so this line has to change if another page is put before it.
  Pages->setTabToolTip(0, "Perfusion and DCE analysis");
}

void TBatchPerfusionTab::buildMain(QWidget *page) {
  Rows r(page);
  PerfDirNameEdit = r.add(Edit("Perf"), "PerfDirNameEdit", "Input data directory:");
  // The window and this tab share one directory field; text entered through either pointer is what
  // setPerfAttrib reads.
  form->PerfDirNameEdit = PerfDirNameEdit;
  FileTypeCombo = r.add(new QComboBox, "FileTypeCombo", "Input Image type:");
  // The entry order is part of the stored setting: the index itself becomes fgIpFileType, 0 for
  // Dicom and 1 for NiFTI.
  FileTypeCombo->addItems({"Dicom", "NiFTI"});
  ExtEdit = r.add(Edit(".dcm"), "ExtEdit", "Image file extension:");
  PrefixEdit = r.add(Edit("prefix_"), "PrefixEdit", "Output image prefix:");
  OPFileTypeCombo = r.add(new QComboBox, "OPFileTypeCombo", "Output Image type:");
  // Unlike the input list, the index is not what gets stored. Dicom is kept as 6 and NiFTI as 1,
  // and setPerfAttrib recognises NiFTI by this exact text, so changing the caption would change
  // what is stored.
  OPFileTypeCombo->addItems({"Dicom", "NiFTI"});
  PerfOPSubDirEdit = r.add(Edit(".\\"), "PerfOPSubDirEdit", "Output directory:");
  OpDcmAsGreyscaleCheckBox = r.add(Check("Output Dicom as greyscale images"), "OpDcmAsGreyscaleCheckBox");
  perfNiftiImNameEdit = r.add(Edit(""), "perfNiftiImNameEdit", "Image name (Nifti input only)");
  rBFCheckBox = r.add(Check("rBF"), "rBFCheckBox");
  rBVCheckBox = r.beside(Check("rBV"), "rBVCheckBox");
  MTTCheckBox = r.add(Check("MTT"), "MTTCheckBox");
  TTPCheckBox = r.beside(Check("TTP / Delay"), "TTPCheckBox");
  LeakageCheckBox = r.add(Check("Leakage map"), "LeakageCheckBox");
  ExtractionCheckBox = r.beside(Check("Extraction map"), "ExtractionCheckBox");
  UncorrCBVCheckBox = r.add(Check("Uncorrected rBV"), "UncorrCBVCheckBox");
  UnmaskedCBVCheckBox = r.beside(Check("Unmasked rBV"), "UnmaskedCBVCheckBox");
  SIoCheckBox = r.add(Check("Mean Baseline signal intensity"), "SIoCheckBox");
  ChiSqCheckBox = r.beside(Check("Chi-square (gamma v)"), "ChiSqCheckBox");
  Label45 =
      r.text("Every input directory carries the name given in \"Input data directory\" (or contains it "
             "with \"Include if partial match\"). A NiFTI input directory holds the single file to "
             "analyse unless \"Image name\" names one. The output directory is created beside the input "
             "directory unless \"..\\\" moves it up.");
  r.finish();
  // The combo box is its own context object, so the connection ends with the widget. The lambda
  // keeps this tab's pointer, so the tab has to exist as long as its widgets can send signals.
  QObject::connect(FileTypeCombo, qOverload<int>(&QComboBox::activated), FileTypeCombo,
                   [this] { FileTypeComboChange(); });
}

// Holds three separate radio choices: where the AIF comes from, its scope over the slices, and
// which of two population curves is used. The widgets are not greyed out by the source chosen
// here; setPerfAttrib decides which values count.
void TBatchPerfusionTab::buildAIF(QWidget *page) {
  Rows r(page);
  AutoDetectAIFButton = r.add(Radio("Auto-detetect AIF"), "AutoDetectAIFButton");
  AIFFromFileButton = r.add(Radio("Load AIF from file: "), "AIFFromFileButton");
  AIFfNameEdit = r.beside(Edit("AIF.txt"), "AIFfNameEdit");
  PopAIFRadioButton = r.add(Radio("Population based (standard) AIF"), "PopAIFRadioButton");
  NoAIFRadioButton = r.add(Radio("No AIF"), "NoAIFRadioButton");
  Group(page, {AutoDetectAIFButton, AIFFromFileButton, PopAIFRadioButton, NoAIFRadioButton});
  AIFIterSpinEdit = r.add(Spin(2, 1000), "AIFIterSpinEdit", "AIF iterations:");
  AIFPixelsEdit = r.add(Spin(2, 1000), "AIFPixelsEdit", "AIF pixels:");
  GlobalAIFButton = r.add(Radio("Global"), "GlobalAIFButton");
  SliceWiseAIFButton = r.add(Radio("Slice-wise"), "SliceWiseAIFButton");
  BestSliceAIFButton = r.add(Radio("'Best' slice"), "BestSliceAIFButton");
  Group(page, {GlobalAIFButton, SliceWiseAIFButton, BestSliceAIFButton});
  AvgAIFsCheckBox = r.add(Check("Average AIFs"), "AvgAIFsCheckBox");
  UseCarryOnAIFCheckBox = r.add(Check("Use previous (carry-on) AIF if not found"), "UseCarryOnAIFCheckBox");
  TissueRespCorrAIFCheckBox =
      r.add(Check("Tissue-resp correction of carry-on AIF "), "TissueRespCorrAIFCheckBox");
  AUCNormAIFCheckBox = r.add(Check("AUC-normalize AIF"), "AUCNormAIFCheckBox");
  SaveSWAIFBox = r.add(Check("Save auto-detected  AIF"), "SaveSWAIFBox");
  PopAIF1 = r.add(Radio("Bolus AIF1"), "PopAIF1");
  PopAIF2 = r.beside(Radio("Bolus AIF2"), "PopAIF2");
  Group(page, {PopAIF1, PopAIF2});
  PerfCADoseSpinEdit = r.add(DSpin(0.01, 10), "PerfCADoseSpinEdit", "Contrast agent dose (mmol/kg):");
  PerfCARlxSpinEdit = r.add(DSpin(0.1, 10), "PerfCARlxSpinEdit", "Contrast agent Relaxivity (mM-1s-1):");
  r.finish();
  // These numbers are the stored iAIFMode and must match the button order in initPerfOptions.
  // Source 0 also makes setPerfAttrib turn the deconvolution off.
  const std::pair<QRadioButton *, int> sources[] = {
      {NoAIFRadioButton, 0}, {AutoDetectAIFButton, 1}, {AIFFromFileButton, 2}, {PopAIFRadioButton, 3}};
  // The clicked signal is not sent by setChecked, so code that checks a source button must set
  // currentAIFSource itself. The number is copied into s because a structured binding cannot be
  // captured by its own name in C++17.
  for (const auto &[button, source] : sources)
    QObject::connect(button, &QRadioButton::clicked, button, [this, s = source] { currentAIFSource = s; });
}

void TBatchPerfusionTab::buildAdvancedAIF(QWidget *page) {
  auto *layout = new QVBoxLayout(page);
  auto *group = new QGroupBox("Auto-AIF Cluster Parameters: ");
  layout->addWidget(group);
  layout->addStretch();
  // The grid goes on the group box because the page already has its vertical layout, and a widget
  // holds only one layout.
  Rows r(group);
  useSmaxCheckBox = r.add(Check("Peak height"), "useSmaxCheckBox");
  useAUCCheckBox = r.add(Check("Area under curve (AUC)"), "useAUCCheckBox");
  useFMAUCCheckBox = r.add(Check("AUC first moment (fmAUC)"), "useFMAUCCheckBox");
  useTdCheckBox = r.add(Check("Contrast arrival  time (T0)"), "useTdCheckBox");
  useTTPCheckBox = r.add(Check("Time to peak enhancement (TTP)"), "useTTPCheckBox");
  exclSpikesCheckBox = r.add(Check("Exclude pixels with spiky curves"), "exclSpikesCheckBox");
  r.finish();
}

void TBatchPerfusionTab::buildDeconvolution(QWidget *page) {
  Rows r(page);
  sSVDRadioButton = r.add(Radio("Standard (sSVD)"), "sSVDRadioButton");
  cSVDRadioButton = r.add(Radio("Delay-insensitive SVD"), "cSVDRadioButton");
  Group(page, {sSVDRadioButton, cSVDRadioButton});
  ManualSVDThresButton = r.add(Radio("Fixed threshold (fraction): "), "ManualSVDThresButton");
  SVDThresEdit = r.beside(DSpin(0.01, 0.95), "SVDThresEdit");
  IterativeSVDButton = r.add(Radio("Iterative thresholding (Tikhonov)"), "IterativeSVDButton");
  Group(page, {ManualSVDThresButton, IterativeSVDButton});
  BVfromAUCRadioButton = r.add(Radio("rBV from normalized AUC"), "BVfromAUCRadioButton");
  BVfromResAUCRadioButton = r.add(Radio("rBV from Residue AUC"), "BVfromResAUCRadioButton");
  Group(page, {BVfromAUCRadioButton, BVfromResAUCRadioButton});
  ScalingFactorEdit = r.add(DSpin(0.05, 10), "ScalingFactorEdit", "CBV/CBF scaling factor:");
  r.finish();
}

// The window's SaveImageQACheckBox must exist before this runs. Adding it to the grid moves it
// onto this page, while the window's pointer to it stays valid.
void TBatchPerfusionTab::buildOptions(QWidget *page) {
  Rows r(page);
  NormalizeCheckBox = r.add(Check("Normalize CBV and CBF"), "NormalizeCheckBox");
  RemoveNonBrainCheckBox = r.add(Check("Remove non-Brain from ref mask"), "RemoveNonBrainCheckBox");
  RefTissueComboBox = r.add(new QComboBox, "RefTissueComboBox");
  // The index is stored directly as refTissue, so the entries must keep this order: 0 for WM, 1
  // for GM and 2 for both.
  RefTissueComboBox->addItems({"WM", "GM", "WM + GM"});
  RawButton = r.add(Radio("None (raw data)"), "RawButton");
  GammaButton = r.beside(Radio("Gamma Variate"), "GammaButton");
  Group(page, {RawButton, GammaButton});
  MotionCorrectionCheckBox = r.add(Check("Apply motion correction (slow)"), "MotionCorrectionCheckBox");
  // The Pre-process tab's quality switch is shown here, on the perfusion options.
  r.add(form->SaveImageQACheckBox, "SaveImageQACheckBox");
  doTestRetestBox = r.add(Check("Perform test-retest validation:"), "doTestRetestBox");
  TestRetestIterationsSpinEdit = r.beside(Spin(3, 1000), "TestRetestIterationsSpinEdit", "iterations");
  MultipleTestsCheckBox = r.add(Check("Multiple tests (loop)"), "MultipleTestsCheckBox");
  BrainClusterClassSpinEdit = r.add(Spin(0, 2), "BrainClusterClassSpinEdit", "Choose Brain Segment:");
  r.text("(1 = White Matter, 2 = Gray Matter, 0 = WM + GM):");
  BrainMaskCheckBox = r.add(Check("Make brain mask"), "BrainMaskCheckBox");
  LesionMapCheckBox = r.beside(Check("Make lesion mask"), "LesionMapCheckBox");
  MakeVesselSegmCheckBox = r.add(Check("Make vessel segm. map"), "MakeVesselSegmCheckBox");
  RemoveVesselsCheckBox = r.beside(Check("Remove vessels"), "RemoveVesselsCheckBox");
  useSIclusterCheckBox = r.add(Check("Use initial SI cluster"), "useSIclusterCheckBox");
  useMTTclusterCheckBox = r.beside(Check("Use initial MTT cluster"), "useMTTclusterCheckBox");
  r.finish();
  QObject::connect(RefTissueComboBox, qOverload<int>(&QComboBox::activated), RefTissueComboBox,
                   [this] { SIConvComboBoxChange(); });
}

// Offers two independent choices: which effects are corrected and which fit is used. The Weisskoff
// button is stored as method 0 and the residue button as method 1. The residue fit conflicts with
// some deconvolution and curve fit choices, which setPerfAttrib settles before a run.
void TBatchPerfusionTab::buildLeakage(QWidget *page) {
  Rows r(page);
  DoLeakageCorrectionCheckBox =
      r.add(Check("Apply leakage (extravasation) correction"), "DoLeakageCorrectionCheckBox");
  T2CorrectionButton = r.add(Radio("T2 correction ONLY"), "T2CorrectionButton");
  T1T2CorrButton = r.add(Radio("Positive (T2) AND negative (T1) correction "), "T1T2CorrButton");
  Group(page, {T2CorrectionButton, T1T2CorrButton});
  BoxermanLeakageFitButton = r.add(Radio("Weisskoff"), "BoxermanLeakageFitButton");
  ResLeakageFitButton = r.add(Radio("Residue function"), "ResLeakageFitButton");
  Group(page, {BoxermanLeakageFitButton, ResLeakageFitButton});
  GlobalResCorrCheckBox = r.add(Check("Global Residue correction"), "GlobalResCorrCheckBox");
  ParFitResLeakCheckBox = r.add(Check("Parametric Residue leakage fit"), "ParFitResLeakCheckBox");
  r.finish();
}

void TBatchPerfusionTab::buildSignalConversion(QWidget *page) {
  Rows r(page);
  LMDTempResEdit = r.add(DSpin(0, 100, 3), "LMDTempResEdit", "Temp res (sec):");
  LMDTEEdit = r.add(DSpin(1, 500, 1), "LMDTEEdit", "TE (ms) :");
  TDSpinEdit = r.add(DSpin(1, 500, 1), "TDSpinEdit", "TD  (ms) :");
  TRSpinEdit = r.add(DSpin(0.1, 10000, 1), "TRSpinEdit", "TR  (ms) :");
  FlipSpinEdit = r.add(Spin(1, 90), "FlipSpinEdit", "Flip (deg)");
  UpdateValuesButton = r.add(new QPushButton("Update"), "UpdateValuesButton");
  PerfUseDcmCheckBox = r.add(Check("Use DICOM header values, if present"), "PerfUseDcmCheckBox");
  SIConvComboBox = r.add(new QComboBox, "SIConvComboBox");
  // The index is stored as fSIConvType. Entry 0, the delR2 conversion, must stay first: the VAI
  // analysis insists on it, and excluding non-brain tissue from the reference mask takes effect
  // only with it.
  SIConvComboBox->addItems(
      {"SI to delR2", "SI to relSI (%)", "SI to delSI", "1/T1 from SPGR", "1/T1 from SR", "None"});
  BaselineOffsetSpinEdit =
      r.add(Spin(0, 1000), "BaselineOffsetSpinEdit", "Baseline offset (images to skip):");
  FixBaselineMaxCheckBox = r.add(Check("Fix baseline max to img #:"), "FixBaselineMaxCheckBox");
  BaselineMaxSpinEdit = r.beside(Spin(0, 1000), "BaselineMaxSpinEdit");
  ExlDataSpinEdit = r.add(Spin(0, 80), "ExlDataSpinEdit", "Exclude last");
  r.beside(new QLabel("% of dynamic data"), "ExlDataLabel");
  FixedT1RadioButton = r.add(Radio("Fixed T1 (ms): "), "FixedT1RadioButton");
  BaselineT1SpinEdit = r.beside(Spin(100, 10000), "BaselineT1SpinEdit");
  T1MapFromFileRadioButton = r.add(Radio("T1 map from file: "), "T1MapFromFileRadioButton");
  T1MapNameEdit = r.beside(Edit("T1map/T1map.nii"), "T1MapNameEdit");
  Group(page, {FixedT1RadioButton, T1MapFromFileRadioButton});
  r.finish();
  // The button stores the scan values at once, without starting a run.
  QObject::connect(UpdateValuesButton, &QPushButton::clicked, UpdateValuesButton,
                   [this] { UpdatePerfValuesButtonClick(); });
  QObject::connect(SIConvComboBox, qOverload<int>(&QComboBox::activated), SIConvComboBox,
                   [this] { SIConvComboBoxChange(); });
}

// These controls reach the settings only when the VAI switch is ticked at the start of a run. TE1
// shares its setting with the echo time on the signal conversion page, so that switch also decides
// which of the two fields is stored.
void TBatchPerfusionTab::buildVAI(QWidget *page) {
  Rows r(page);
  r.text("(NB requires double echo GRE/SE perfusion data)");
  DoVAIAnalysisCheckBox = r.add(Check("Perform VAI analysis "), "DoVAIAnalysisCheckBox");
  VAI_VFCheckBox = r.add(Check("Volume fraction"), "VAI_VFCheckBox");
  VAI_VSICheckBox = r.beside(Check("Vessel size index"), "VAI_VSICheckBox");
  VAI_VACheckBox = r.add(Check("Vessel vortex area"), "VAI_VACheckBox");
  VAI_VDCheckBox = r.beside(Check("Vortex direction"), "VAI_VDCheckBox");
  VAI_VesselCalCheckBox = r.add(Check("Vessel caliber"), "VAI_VesselCalCheckBox");
  VAI_PeakShiftCheckBox = r.beside(Check("Peak SE-GE shift"), "VAI_PeakShiftCheckBox");
  CBVfromSECheckBox = r.add(Check("rCBV from SE"), "CBVfromSECheckBox");
  GaussKernelSpinEdit =
      r.add(Spin(0, 10), "GaussKernelSpinEdit", "Gaussian  smoothing kernel size (FWHH pixels):");
  ADCSpinEdit = r.add(Spin(10, 500), "ADCSpinEdit", "Default ADC value (10^-3 mm^2/s):");
  NormVtxAreaCheckBox = r.add(Check("Normalize vortex area to vol fraction"), "NormVtxAreaCheckBox");
  SignedVtxAreasCheckBox = r.add(Check("Neg vortex areas for ccw trajectories"), "SignedVtxAreasCheckBox");
  VAI_UseADCImgCheckBox = r.add(Check("Use ADC map (Nifti only):"), "VAI_UseADCImgCheckBox");
  ADCFileEdit = r.beside(Edit("ADC.nii"), "ADCFileEdit");
  doGaussFitRadioButton = r.add(Radio("Gaussian"), "doGaussFitRadioButton");
  doGammaFitRadioButton = r.beside(Radio("Gamma variate"), "doGammaFitRadioButton");
  Group(page, {doGaussFitRadioButton, doGammaFitRadioButton});
  UseDcmSeqParCheckBox = r.add(Check("Use Dicom attributes, if available"), "UseDcmSeqParCheckBox");
  TE1SpinEdit = r.add(DSpin(0, 1000, 1), "TE1SpinEdit", "TE1 (ms):");
  TE2SpinEdit = r.beside(DSpin(0, 1000, 1), "TE2SpinEdit", "TE2 (ms):");
  TESortComboBox = r.add(new QComboBox, "TESortComboBox");
  TESortComboBox->addItems({"All  echoes per dynamic ", "All dynamics per echo"});
  TESortComboBox->setEnabled(false);
  SplitSEGRECheckBox = r.add(Check("Separate files for SE and GRE series"), "SplitSEGRECheckBox");
  GREFileNameEdit = r.add(Edit("GE.nii"), "GREFileNameEdit");
  SEFileNameEdit = r.beside(Edit("SE.nii"), "SEFileNameEdit");
  r.finish();
}

// Keeps the member in step with the list after a user's choice. Code that sets the list itself
// does not come through here and has to update the member as well.
void TBatchPerfusionTab::SIConvComboBoxChange() { currentSIConv = SIConvComboBox->currentIndex(); }

// Stores the scan timing, flip angle, conversion and baseline T1 straight away, with no checks or
// questions. The conversion comes from currentSIConv, not from the list, so that member must be
// current. A later start writes the same settings again from the widgets.
void TBatchPerfusionTab::UpdatePerfValuesButtonClick() {
  PerfusionAttrib &p = Perf();
  p.fTD = float(TDSpinEdit->value());
  p.fDelT = float(LMDTempResEdit->value());
  p.fTE = float(LMDTEEdit->value());
  p.fTR = float(TRSpinEdit->value());
  p.fFA = FlipSpinEdit->value();
  p.fSIConvType = currentSIConv;
  p.fT1BaselineValue = float(BaselineT1SpinEdit->value());
}

// Runs on a user's choice of input type and replaces the extension field, including an extension
// typed by hand.
void TBatchPerfusionTab::FileTypeComboChange() {
  ExtEdit->setText(Q(batchrules::ExtensionForType(FileTypeCombo->currentIndex())));
}

// Loads the settings into the widgets, roughly the reverse of setPerfAttrib. The handlers wait for
// user actions and do not fire here, so both mirror members are set by hand. Two switches ignore
// the settings: use of the DICOM header values starts ticked and the VAI analysis starts unticked.
// Values outside a spin box's range are clamped to it.
void TBatchPerfusionTab::initPerfOptions() {
  const PerfusionAttrib &p = Perf();
  const TBatchAttrib &b = Batch();
  const VAIAttrib &v = *VAIAttrib::GetInstance();
  // Main.
  PerfDirNameEdit->setText(Q(b.fgIpDirName));
  // Any other stored type leaves both the list and the extension as they were.
  if (b.fgIpFileType == 1 || b.fgIpFileType == 0) {
    FileTypeCombo->setCurrentIndex(b.fgIpFileType);
    ExtEdit->setText(b.fgIpFileType == 1 ? ".nii" : ".dcm");
  }
  PrefixEdit->setText(Q(b.sPerfPrefix));
  // Turns the stored number into a list position: 6 selects entry 0, Dicom, and 1 selects entry 1,
  // NiFTI. Other numbers change nothing.
  if (b.fgOpFileType == 6 || b.fgOpFileType == 1)
    OPFileTypeCombo->setCurrentIndex(b.fgOpFileType == 6 ? 0 : 1);
  PerfOPSubDirEdit->setText(Q(b.sOpSubDir));
  OpDcmAsGreyscaleCheckBox->setChecked(b.bOpDcmAsGreyscale);
  const std::pair<QCheckBox *, bool> maps[] = {
      {rBFCheckBox, p.fMakeBFmap},
      {rBVCheckBox, p.fMakeBVmap},
      {MTTCheckBox, p.fMakeMTTmap},
      {TTPCheckBox, p.fMakeTTPmap},
      {LeakageCheckBox, p.fMakeLeakageMap},
      {ExtractionCheckBox, p.fMakeExtractionMap},
      {UncorrCBVCheckBox, p.fMakeUncorrectedCBV},
      {UnmaskedCBVCheckBox, p.fMakeUnmaskedCBV},
      {SIoCheckBox, p.fMakeMeanBaselineImage},
      {ChiSqCheckBox, p.fMakeChiSquareMap},
      // AIF and advanced AIF.
      {AvgAIFsCheckBox, b.bAvgAIFs},
      {UseCarryOnAIFCheckBox, b.bUseCarryOnAIF},
      {TissueRespCorrAIFCheckBox, p.fTissueRespCorrAIF},
      {AUCNormAIFCheckBox, b.bAUCNormAIF},
      {SaveSWAIFBox, p.fSaveBlindAIF},
      {useSmaxCheckBox, p.useSmax},
      {useAUCCheckBox, p.useAUC},
      {useFMAUCCheckBox, p.useFMAUC},
      {useTdCheckBox, p.useTd},
      {useTTPCheckBox, p.useTTP},
      {exclSpikesCheckBox, p.exclSpikes},
      // Options.
      {NormalizeCheckBox, p.normalizeAUC},
      {RemoveNonBrainCheckBox, p.fExclNonBrainFromRefMask},
      {doTestRetestBox, b.bDoTestRetest},
      {BrainMaskCheckBox, p.fMakeBrainMask},
      {LesionMapCheckBox, p.fMakeLesionMask},
      {MakeVesselSegmCheckBox, p.fMakeVesselMask},
      {RemoveVesselsCheckBox, p.fRemoveVessels},
      {useSIclusterCheckBox, p.fUseSIcluster},
      {useMTTclusterCheckBox, p.fUseMTTcluster},
      // Leakage.
      {DoLeakageCorrectionCheckBox, p.fLeakageCorrect},
      {GlobalResCorrCheckBox, b.bGlobalResCorr},
      {ParFitResLeakCheckBox, p.fParametricResidueFit},
      // Signal conversion and VAI.
      {FixBaselineMaxCheckBox, b.bFixBaselineMax},
      {VAI_VFCheckBox, p.fMakeVAIVolFraction},
      {VAI_VSICheckBox, p.fMakeVAIVesselSizeIndex},
      {VAI_VACheckBox, p.fMakeVAIVortexArea},
      {VAI_VDCheckBox, p.fMakeVAIVortexDirection},
      {VAI_VesselCalCheckBox, p.fMakeVAIVesselCaliber},
      {VAI_PeakShiftCheckBox, p.fMakeVAIPeakShift},
      {CBVfromSECheckBox, p.fMakeCBVfromSE},
      {VAI_UseADCImgCheckBox, b.bVAIUseADCImg},
      {SplitSEGRECheckBox, b.bVAISplitGRESE},
  };
  // The table holds copies of the settings, so setting the boxes cannot change a stored value
  // halfway through the loading.
  for (const auto &[box, value] : maps)
    box->setChecked(value);
  // AIF.
  QRadioButton *sources[] = {NoAIFRadioButton, AutoDetectAIFButton, AIFFromFileButton, PopAIFRadioButton};
  // The mode is used as an array index, so a number outside 0 to 3 must not reach it; such a mode
  // leaves the buttons and currentAIFSource unchanged.
  if (b.iAIFMode >= 0 && b.iAIFMode <= 3) {
    sources[b.iAIFMode]->setChecked(true);
    currentAIFSource = b.iAIFMode;
  }
  AIFfNameEdit->setText(Q(b.sAIFfName));
  AIFIterSpinEdit->setValue(p.AutoAIFIterations);
  AIFPixelsEdit->setValue(p.AIFTargetPixelCount);
  QRadioButton *scopes[] = {GlobalAIFButton, SliceWiseAIFButton, BestSliceAIFButton};
  // The scope is an array index as well: 0 is global, 1 slice-wise and 2 the best slice. These are
  // the numbers setPerfAttrib writes.
  if (p.AIFScope >= 0 && p.AIFScope <= 2)
    scopes[p.AIFScope]->setChecked(true);
  (p.fPopAIFType == 1 ? PopAIF2 : PopAIF1)->setChecked(true);
  PerfCADoseSpinEdit->setValue(p.fCADose);
  PerfCARlxSpinEdit->setValue(p.fCARelaxivity);
  // Deconvolution.
  (p.IsDelayInsensitiveSVD ? cSVDRadioButton : sSVDRadioButton)->setChecked(true);
  (p.SVDThresType == 1 ? IterativeSVDButton : ManualSVDThresButton)->setChecked(true);
  // The field accepts 0.01 to 0.95, so a stored threshold of 0 is shown as 0.01, and with a fixed
  // threshold and an AIF in use the next start stores 0.01.
  SVDThresEdit->setValue(p.ThresSVD);
  (p.getCBVFromRes ? BVfromResAUCRadioButton : BVfromAUCRadioButton)->setChecked(true);
  ScalingFactorEdit->setValue(p.fTissueScalingFactor);
  // Options.
  RefTissueComboBox->setCurrentIndex(p.refTissue);
  (p.FPfit_type != 0 ? GammaButton : RawButton)->setChecked(true);
  TestRetestIterationsSpinEdit->setValue(b.iTestRetestIterations);
  BrainClusterClassSpinEdit->setValue(p.BrainClusterClass);
  // Leakage.
  if (p.fLeakageCorrect)
    (p.fDetectPosNegLeakage ? T1T2CorrButton : T2CorrectionButton)->setChecked(true);
  (p.fLeakageCorrMethod == 1 ? ResLeakageFitButton : BoxermanLeakageFitButton)->setChecked(true);
  // Signal conversion.
  LMDTempResEdit->setValue(p.fDelT);
  LMDTEEdit->setValue(p.fTE);
  TDSpinEdit->setValue(p.fTD);
  TRSpinEdit->setValue(p.fTR);
  FlipSpinEdit->setValue(p.fFA);
  PerfUseDcmCheckBox->setChecked(true);
  SIConvComboBox->setCurrentIndex(p.fSIConvType);
  // Setting the list's index does not call SIConvComboBoxChange, and without this line the Update
  // button would store the previous conversion.
  currentSIConv = p.fSIConvType;
  BaselineOffsetSpinEdit->setValue(p.fBaselineMin);
  BaselineMaxSpinEdit->setValue(p.fBaselineMax);
  ExlDataSpinEdit->setValue(p.fExcludeLastPercent);
  (p.fFixedT1Baseline ? FixedT1RadioButton : T1MapFromFileRadioButton)->setChecked(true);
  T1MapNameEdit->setText(Q(b.sT1BaselineMap));
  // The fraction is cut off, not rounded: 1550.7 ms is shown as 1550.
  BaselineT1SpinEdit->setValue(int(p.fT1BaselineValue));
  // VAI.
  DoVAIAnalysisCheckBox->setChecked(false);
  ADCFileEdit->setText(Q(b.sVAI_ADCFileName));
  (v.doGaussFit ? doGaussFitRadioButton : doGammaFitRadioButton)->setChecked(true);
  // Shows the same fTE as the echo time field on the signal conversion page. From here on the two
  // fields are edited independently, and setPerfAttrib stores at most one of them.
  TE1SpinEdit->setValue(p.fTE);
  TE2SpinEdit->setValue(p.fTE2);
  GREFileNameEdit->setText(Q(b.sVAI_GREFileName));
  SEFileNameEdit->setText(Q(b.sVAI_SEFileName));
  form->SearchForCBVfilesButton->setEnabled(false);
}

// Returns true only for the result 1, taken as the OK button; any other result counts as a
// refusal, and the callers then give up the start.
bool TBatchPerfusionTab::Confirm(const std::string &text) {
  return showGeneralMessage(itWarning, dtOKCancel, "Velmorane", text) == 1;
}

// Stores the pages in a fixed order: the conflict questions in steps 4 to 8 change radio buttons,
// and the steps after them read the result. Returns false as soon as the user refuses a question.
// What was stored before that point, and any button already switched after an earlier consent,
// stays changed.
bool TBatchPerfusionTab::setPerfAttrib() {
  PerfusionAttrib &p = Perf();
  TBatchAttrib &b = Batch();
  VAIAttrib &v = *VAIAttrib::GetInstance();
  // 1-2: the conversion and the map switches.
  currentSIConv = SIConvComboBox->currentIndex();
  p.fMakeBFmap = rBFCheckBox->isChecked();
  p.fMakeBVmap = rBVCheckBox->isChecked();
  p.fMakeMTTmap = MTTCheckBox->isChecked();
  p.fMakeTTPmap = TTPCheckBox->isChecked();
  // A ticked box that is greyed out is stored as off here, while the boxes read with isChecked
  // alone count even when disabled.
  p.fMakeChiSquareMap = On(ChiSqCheckBox);
  p.fMakeVesselMask = MakeVesselSegmCheckBox->isChecked();
  p.fMakeBrainMask = BrainMaskCheckBox->isChecked();
  p.fMakeLeakageMap = On(LeakageCheckBox);
  p.fMakeExtractionMap = On(ExtractionCheckBox);
  p.fMakeLesionMask = LesionMapCheckBox->isChecked();
  p.fMakeMeanBaselineImage = SIoCheckBox->isChecked();
  p.fMakeUncorrectedCBV = On(UncorrCBVCheckBox);
  p.fMakeUnmaskedCBV = On(UnmaskedCBVCheckBox);
  b.bGlobalResCorr = GlobalResCorrCheckBox->isChecked();
  // 3: vessel architectural imaging.
  b.bDoVAIAnalysis = DoVAIAnalysisCheckBox->isChecked();
  // With the analysis off, the whole block is skipped and the VAI settings keep the values of an
  // earlier run or load.
  if (b.bDoVAIAnalysis) {
    p.fMakeVAIVolFraction = VAI_VFCheckBox->isChecked();
    p.fMakeVAIVesselSizeIndex = VAI_VSICheckBox->isChecked();
    p.fMakeVAIVortexArea = VAI_VACheckBox->isChecked();
    p.fMakeVAIVortexDirection = VAI_VDCheckBox->isChecked();
    p.fMakeVAIVesselCaliber = VAI_VesselCalCheckBox->isChecked();
    p.fMakeVAIPeakShift = VAI_PeakShiftCheckBox->isChecked();
    p.fMakeCBVfromSE = CBVfromSECheckBox->isChecked();
    // With DICOM input the echo times can come from the headers.
    if (!(UseDcmSeqParCheckBox->isChecked() && FileTypeCombo->currentIndex() == 0)) {
      // Reached unless the input is Dicom and use of its attributes is ticked. For NiFTI input the
      // typed echo times are stored even with that box ticked.
      p.fTE = float(TE1SpinEdit->value());
      p.fTE2 = float(TE2SpinEdit->value());
    }
    p.fGaussFWHH = float(GaussKernelSpinEdit->value());
    p.fSignedVortexAreas = SignedVtxAreasCheckBox->isChecked();
    p.fNormVortexArea = NormVtxAreaCheckBox->isChecked();
    // With the VAI analysis on, normalisation follows from having no AIF, not from the Normalize
    // box. Step 9 leaves this value alone in that case.
    p.normalizeAUC = NoAIFRadioButton->isChecked();
    p.fVAIADCValue = float(ADCSpinEdit->value());
    b.bVAIUseADCImg = VAI_UseADCImgCheckBox->isChecked();
    b.bVAISplitGRESE = On(SplitSEGRECheckBox);
    b.sVAI_GREFileName = S(GREFileNameEdit->text());
    b.sVAI_SEFileName = S(SEFileNameEdit->text());
    b.sVAI_ADCFileName = S(ADCFileEdit->text());
    v.doGaussFit = doGaussFitRadioButton->isChecked();
    if (currentSIConv != 0) {
      showGeneralMessage(
          itWarning, dtOK, "Velmorane",
          "Signal conversion must be set to 'SI->delR2' for VAI analysis.\nDefault conversion used");
      // This conflict is corrected after a notice, without a question. List and member are both
      // set because changing the index in code does not reach the handler; step 9 and step 11 then
      // use the corrected member.
      SIConvComboBox->setCurrentIndex(0);
      currentSIConv = 0;
    }
  }
  // 4-8: the corrections that need the user's consent.
  const bool leakage = DoLeakageCorrectionCheckBox->isChecked();
  // True for a leakage correction with anything but the Weisskoff fit. It is worked out once, and
  // the questions below do not change the buttons it depends on.
  const bool residueLeakage = leakage && !BoxermanLeakageFitButton->isChecked();
  if (residueLeakage && NoAIFRadioButton->isChecked())
    p.fResLeakageWithoutAIF = true;
  // On consent the run continues with rBV taken from the residue AUC; step 11 picks this up from
  // the button when it sets getCBVFromRes.
  if (residueLeakage && !BVfromResAUCRadioButton->isChecked()) {
    if (!Confirm("For residue based leakage correction, CBV/MTT must be determined from residue "
                 "function.\nrBV from residue AUC enabled."))
      return false;
    BVfromResAUCRadioButton->setChecked(true);
  }
  // The conflict is solved on the curve fit's side: gamma variate is replaced by raw data and the
  // residue leakage fit stays. Step 9 then stores FPfit_type 0.
  if (GammaButton->isChecked() && residueLeakage) {
    if (!Confirm("When gamma var fit is enabled, Leakage correction must be Weisskoff.\nGamma var fitting "
                 "disabled "))
      return false;
    RawButton->setChecked(true);
  }
  // Consent gives up the delay-insensitive SVD and keeps the tissue response correction. The SVD
  // type itself is stored in step 14, after both questions that can change it.
  if (TissueRespCorrAIFCheckBox->isChecked() && cSVDRadioButton->isChecked()) {
    if (!Confirm("Cannot do tissue respons AIF correction for delay-insensitive SVD.\nStandard SVD used "))
      return false;
    sSVDRadioButton->setChecked(true);
  }
  // Tests the button again after the question above. If that one already switched to the standard
  // SVD, this condition fails and the user is not asked a second time.
  if (leakage && cSVDRadioButton->isChecked() && ResLeakageFitButton->isChecked() &&
      GlobalResCorrCheckBox->isChecked()) {
    if (!Confirm("Cannot apply global residue correction for delay-insensitive SVD.\nStandard SVD used "))
      return false;
    sSVDRadioButton->setChecked(true);
  }
  // 9.
  b.bAIFFromFile = AIFFromFileButton->isChecked();
  b.bUseDicomPar = PerfUseDcmCheckBox->isChecked();
  p.fLeakageCorrect = leakage;
  p.fDetectPosNegLeakage = T1T2CorrButton->isChecked();
  p.fSaveBlindAIF = SaveSWAIFBox->isChecked();
  // Raw data is stored as 0 and gamma variate as 2; loading treats any nonzero type as gamma
  // variate.
  p.FPfit_type = RawButton->isChecked() ? 0 : 2;
  p.fUseMTTcluster = useMTTclusterCheckBox->isChecked();
  p.fUseSIcluster = useSIclusterCheckBox->isChecked();
  if (!b.bDoVAIAnalysis)
    p.normalizeAUC = NormalizeCheckBox->isChecked();
  // Depends on the conversion after step 3. If VAI changed it from relSI to delR2, a ticked box
  // now counts, whereas without VAI the same choice would store false.
  p.fExclNonBrainFromRefMask = RemoveNonBrainCheckBox->isChecked() && currentSIConv == 0;
  p.fTD = float(TDSpinEdit->value());
  p.fDelT = float(LMDTempResEdit->value());
  // With VAI on, fTE was set from TE1 or left for the image headers in step 3, and this field
  // would overwrite it.
  if (!b.bDoVAIAnalysis)
    p.fTE = float(LMDTEEdit->value());
  p.fTR = float(TRSpinEdit->value());
  p.fFA = FlipSpinEdit->value();
  p.fMakeVesselMask = MakeVesselSegmCheckBox->isChecked();
  p.fRemoveVessels = RemoveVesselsCheckBox->isChecked();
  // 10: the Pre-process tab and what the perfusion analysis takes from it.
  form->setPreProcessAttrib();
  // Reads batch switches that setPreProcessAttrib has just refreshed, so that call must stay ahead
  // of these lines. The perfusion smoothing is used only for spatial smoothing that is not
  // Gaussian: with both switches on, fDoSpatSmooth is false.
  p.fDoSpatSmooth = b.bSpatialSmooth && !b.bGaussSmooth;
  p.fDoTempSmooth = b.bTempSmooth;
  if (b.bTempSmooth)
    p.fLowPassFilterFact = b.iTempSmoothFactor;
  // 11.
  p.fSIConvType = currentSIConv;
  p.fTissueRespCorrAIF = On(TissueRespCorrAIFCheckBox);
  b.bUseCarryOnAIF = On(UseCarryOnAIFCheckBox);
  b.bAvgAIFs = On(AvgAIFsCheckBox);
  b.sAIFfName = S(AIFfNameEdit->text());
  b.bMotionCorrection = MotionCorrectionCheckBox->isChecked();
  // Takes the member, not the buttons, so every place that changes the source has to keep
  // currentAIFSource up to date.
  b.iAIFMode = currentAIFSource;
  p.fDoAIFDeconv = b.iAIFMode != 0;
  // Uses the deconvolution flag set on the line above. Step 12 in turn stores the AIF scope only
  // when this is true, so other sources keep the earlier scope.
  p.doBlindAIFDetection = AutoDetectAIFButton->isChecked() && p.fDoAIFDeconv;
  p.getCBVFromRes = BVfromResAUCRadioButton->isChecked();
  b.bAUCNormAIF = On(AUCNormAIFCheckBox);
  p.AutoAIFIterations = AIFIterSpinEdit->value();
  p.AIFTargetPixelCount = AIFPixelsEdit->value();
  p.fBaselineMin = BaselineOffsetSpinEdit->value();
  b.bFixBaselineMax = FixBaselineMaxCheckBox->isChecked();
  p.fRemoveSpikes = form->RemoveSpikesCheckBox->isChecked();
  p.fSetOutliersToZero = form->SetOutlToZeroRadioButton->isChecked();
  // The field holds the cut-off percentage and the setting holds the remaining fraction: 5 becomes
  // 1 - 5 / 100 = 0.95.
  p.fOutlierQuantile = float(1.0 - form->OutlCutofftSpinEdit->value() / 100.0);
  // 12.
  if (p.doBlindAIFDetection)
    p.AIFScope = GlobalAIFButton->isChecked() ? 0 : SliceWiseAIFButton->isChecked() ? 1 : 2;
  // 13: an invalid fixed range is corrected, and the run still starts.
  if (FixBaselineMaxCheckBox->isChecked()) {
    // The maximum must lie above the offset. With offset 5 and maximum 5 or less, the field is set
    // to 5 + 2 = 7, and the line after this block stores that corrected value. With the fixed
    // maximum switched off, fBaselineMax keeps its earlier value.
    if (BaselineOffsetSpinEdit->value() >= BaselineMaxSpinEdit->value()) {
      showGeneralMessage(itError, dtOK, "Velmorane",
                         "Baseline max must be < basline min. Basline max set to default value");
      BaselineMaxSpinEdit->setValue(BaselineOffsetSpinEdit->value() + 2);
    }
    p.fBaselineMax = BaselineMaxSpinEdit->value();
  }
  // 14.
  p.IsDelayInsensitiveSVD = cSVDRadioButton->isChecked();
  // Iterative thresholding is type 1; the fixed threshold sets type 0 a few lines below. If
  // neither button were checked, the earlier type would remain.
  if (IterativeSVDButton->isChecked())
    p.SVDThresType = 1;
  p.BrainClusterClass = BrainClusterClassSpinEdit->value();
  if (BoxermanLeakageFitButton->isChecked())
    p.fLeakageCorrMethod = 0;
  else if (ResLeakageFitButton->isChecked())
    p.fLeakageCorrMethod = 1;
  p.refTissue = RefTissueComboBox->currentIndex();
  p.fParametricResidueFit = ParFitResLeakCheckBox->isChecked();
  if (ManualSVDThresButton->isChecked())
    p.SVDThresType = 0;
  // Without an AIF the threshold and scaling fields are ignored and their stored values stay. With
  // one, the scaling factor is stored for either threshold method, but the threshold only for the
  // fixed method.
  if (!NoAIFRadioButton->isChecked()) {
    if (ManualSVDThresButton->isChecked())
      p.ThresSVD = float(SVDThresEdit->value());
    p.fTissueScalingFactor = float(ScalingFactorEdit->value());
  }
  // 15.
  p.useSmax = useSmaxCheckBox->isChecked();
  p.useAUC = useAUCCheckBox->isChecked();
  p.useFMAUC = useFMAUCCheckBox->isChecked();
  p.useTTP = useTTPCheckBox->isChecked();
  p.useTd = useTdCheckBox->isChecked();
  // A disabled button leaves the stored curve type alone instead of resetting it. The contrast
  // agent dose and relaxivity below follow the same rule.
  if (PopAIF1->isChecked() && PopAIF1->isEnabled())
    p.fPopAIFType = 0;
  else if (PopAIF2->isChecked() && PopAIF2->isEnabled())
    p.fPopAIFType = 1;
  if (PerfCADoseSpinEdit->isEnabled())
    p.fCADose = float(PerfCADoseSpinEdit->value());
  if (PerfCARlxSpinEdit->isEnabled())
    p.fCARelaxivity = float(PerfCARlxSpinEdit->value());
  p.exclSpikes = exclSpikesCheckBox->isChecked();
  // 16.
  b.bDoTestRetest = On(doTestRetestBox);
  b.iTestRetestIterations = TestRetestIterationsSpinEdit->value();
  // 17: the files; an image name typed with its extension is kept without it.
  b.fgIpFileType = FileTypeCombo->currentIndex();
  // Stores 1 for NiFTI and 6 for any other text. The identity step near the end compares against
  // this 6, so it must come after this line.
  b.fgOpFileType = OPFileTypeCombo->currentText() == "NiFTI" ? 1 : 6;
  b.fgIpDirName = S(PerfDirNameEdit->text());
  b.sOpSubDir = S(PerfOPSubDirEdit->text());
  b.sPerfPrefix = S(PrefixEdit->text());
  b.bOpDcmAsGreyscale = On(OpDcmAsGreyscaleCheckBox);
  b.sPerfExt = S(ExtEdit->text());
  b.sPerfNiftiImName = S(perfNiftiImNameEdit->text());
  const std::string extension = S(ExtEdit->text());
  if (!b.sPerfNiftiImName.empty() && !extension.empty()) {
    // Cuts the first place where the extension occurs: perf.nii with .nii becomes perf. A name
    // without the extension is kept as typed, and the field itself still shows the full name.
    const auto at = b.sPerfNiftiImName.find(extension);
    if (at != std::string::npos)
      b.sPerfNiftiImName.erase(at, extension.size());
  }
  // 18.
  p.fT1BaselineValue = float(BaselineT1SpinEdit->value());
  p.fFixedT1Baseline = FixedT1RadioButton->isChecked();
  b.sT1BaselineMap = S(T1MapNameEdit->text());
  p.fExcludeLastPercent = ExlDataSpinEdit->value();
  // The noise limits come from the batch settings, not from a widget of this tab; they are copied
  // so that the perfusion settings hold the same values.
  p.bUseLowNoiseCutoff = b.bUseLowNoiseCutoff;
  p.iNoiseLowCutoff = b.iNoiseLowCutoff;
  // 19: DICOM output of NIfTI input takes the identity from the Image conversion tab.
  if (b.fgOpFileType == 6 && b.fgIpFileType == 1) {
    batchrules::RebuildDicomAttr(form->imgConvValues(), b);
    b.bAddRunNo = form->AddRunnNoCheckBox->isChecked();
  }
  return true;
}

// Runs the whole start: check for cases, store the pages, run the plugin, refresh the scan values
// and write the record. The plugin call takes no arguments, so what the user chose on these pages
// has to be in the shared settings before it.
void TBatchPerfusionTab::initPerfAnalysis() {
  plat::TStringList *cases = form->getDirList();
  if (!cases || cases->Count() == 0) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "No perfusion image directories detected");
    return;
  }
  // A refused question ends the start here, before the run and before any record is written.
  if (!setPerfAttrib())
    return;
  // Without a plugin no run takes place, but the steps below are still carried out.
  if (BatchPluginInstance *plugin = form->batchPlugin())
    plugin->executePerfAnalysis();
  const PerfusionAttrib &p = Perf();
  // Cleared after the run so that the next start does not begin with a flag left over from this
  // one.
  Batch().bAIFCarriedOn = false;
  // The module may have taken these from the image headers.
  TDSpinEdit->setValue(p.fTD);
  // Without this refresh the next start would store the old field values over those the run left
  // in the settings. Each field still applies its own range and decimals, so this one shows the
  // time resolution rounded to 3 decimals.
  LMDTempResEdit->setValue(p.fDelT);
  LMDTEEdit->setValue(p.fTE);
  TRSpinEdit->setValue(p.fTR);
  FlipSpinEdit->setValue(p.fFA);
  // The record is written last, when the settings already hold whatever the run changed in them.
  savePerfConfig();
}

// Collects the values that are read from widgets, lets PerfConfigLines turn them into the lines of
// the record, and writes those to a text file in the base directory. It stores nothing in the
// settings, so it relies on setPerfAttrib having run before it.
void TBatchPerfusionTab::savePerfConfig() {
  batchperfusion::PerfConfigTexts texts;
  texts.prefix = S(PrefixEdit->text());
  // Taken as the text on screen, so the record has the field's rounding and its decimal sign for
  // the current locale.
  texts.svdThreshold = S(SVDThresEdit->text());
  texts.scalingFactor = S(ScalingFactorEdit->text());
  texts.removeSpikes = form->RemoveSpikesCheckBox->isChecked();
  texts.motionCorrection = MotionCorrectionCheckBox->isChecked();
  StringEdit record;
  for (const std::string &line : batchperfusion::PerfConfigLines(texts))
    record.add(line);
  // The output prefix is part of the file name: run1 gives Config_run1.txt. Starts that use the
  // same base directory and prefix therefore address the same file.
  const std::string name =
      batchrules::NormalizeSeparators(S(form->BaseDirEdit->text())) + "/Config_" + texts.prefix + ".txt";
  // A record that cannot be written is reported and the exception ends here. By then the run is
  // over, so the failure affects the record alone.
  try {
    record.saveToFile(name);
  } catch (const std::exception &) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Cannot create " + name);
  }
}
