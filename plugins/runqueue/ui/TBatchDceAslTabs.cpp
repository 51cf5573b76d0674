/*
 * Builds the DCE and ASL setting pages inside two sheets of a batch form and moves their values
 * between the controls and the attribute objects shared through GetInstance. Both halves follow
 * one path: build the controls, fill them from the attributes, and at the start of an analysis
 * write them back, call the plugin and save a record of the settings. The plugin calls take no
 * arguments, so the attributes have to be written before them. The DCE half can refuse a run
 * because of its baseline values, the ASL half when no output map is ticked. A few choices, such
 * as the AIF source and the signal conversion, are also held in members that click and change
 * handlers keep up to date.
 */
#include "plugins/runqueue/ui/TBatchDceAslTabs.h"

#include "parameters/ASLAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchDceAslRules.h"
#include "plugins/runqueue/BatchRules.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace batchrules;

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }
// A control that is ticked but greyed out counts as off. isEnabled is also false when a parent
// widget is disabled, so disabling a whole sheet turns these options off without clearing their
// ticks.
bool On(const QCheckBox *c) { return c->isChecked() && c->isEnabled(); }
bool On(const QRadioButton *r) { return r->isChecked() && r->isEnabled(); }

// A page of labelled controls in rows of two columns.
class Page {
public:
  // The tab widget takes over the new page widget, and the grid becomes that widget's child. Page
  // therefore keeps plain pointers and deletes neither; it is a short-lived helper that can go
  // away while the controls live on.
  Page(QTabWidget *pages, const char *caption) : widget(new QWidget) {
    pages->addTab(widget, caption);
    grid = new QGridLayout(widget);
  }
  // Runs when the enclosing block ends, after the last control has been added, which is why each
  // page is built in its own braces. The empty row and column past the controls take up the spare
  // space, so the controls stay packed at the top left. Columns 0 to 3 hold the two label and
  // control pairs, hence stretch on column 4.
  ~Page() {
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(4, 1);
  }
  // Places a control in the next free cell pair, so the order of the calls is the layout on
  // screen. The object name is set to the same text as the member name, which lets the control be
  // found by name with findChild.
  template <class W> W *add(W *w, const char *name, const char *label = nullptr) {
    w->setObjectName(name);
    // Each logical column spans two grid columns: column 0 puts the label in 0 and the control in
    // 1, column 1 uses 2 and 3. Without a label the first cell of the pair stays empty, so check
    // boxes still line up with the edits.
    const int r = row, c = column * 2;
    if (label)
      grid->addWidget(new QLabel(label), r, c);
    grid->addWidget(w, r, c + 1);
    // After two controls the next one starts a new row: the third call on a page lands at row 1,
    // column 0.
    if (++column == 2) {
      column = 0;
      ++row;
    }
    return w;
  }
  QCheckBox *check(const char *name, const char *caption) { return add(new QCheckBox(caption), name); }
  // Membership of the group decides which buttons exclude each other. Radio buttons with the same
  // parent widget would otherwise form a single exclusive set, and several pages carry two or more
  // independent choices.
  QRadioButton *radio(const char *name, const char *caption, QButtonGroup *group) {
    auto *r = add(new QRadioButton(caption), name);
    group->addButton(r);
    return r;
  }
  QLineEdit *edit(const char *name, const char *label, const char *text) {
    return add(new QLineEdit(text), name, label);
  }
  QComboBox *combo(const char *name, const char *label, const QStringList &items) {
    auto *c = add(new QComboBox, name, label);
    // Adding items to an empty combo box moves its index from -1 to 0, so a new combo starts on
    // its first entry.
    c->addItems(items);
    return c;
  }
  QDoubleSpinBox *real(const char *name, const char *label, double min, double max, int decimals) {
    auto *s = add(new QDoubleSpinBox, name, label);
    // The spin box clamps to this range and rounds to its decimals whenever a value is set. An
    // attribute outside the limits, or with more digits, therefore changes just by being shown and
    // written back: with two decimals 0.456 becomes 0.46.
    s->setRange(min, max);
    s->setDecimals(decimals);
    return s;
  }
  QSpinBox *whole(const char *name, const char *label, int min, int max) {
    auto *s = add(new QSpinBox, name, label);
    s->setRange(min, max);
    return s;
  }
  QWidget *widget;

private:
  QGridLayout *grid;
  int row = 0, column = 0;
};

// Puts the pages in row 1 across three columns, under whatever the sheet has in row 0, and lets
// that row take the spare height. The sheet must already have a QGridLayout; with another layout
// or none the cast gives null and the tab widget is returned without being placed.
QTabWidget *PagesBelowInputField(QWidget *sheet, const char *name) {
  auto *pages = new QTabWidget;
  pages->setObjectName(name);
  if (auto *grid = qobject_cast<QGridLayout *>(sheet->layout())) {
    grid->addWidget(pages, 1, 0, 1, 3);
    grid->setRowStretch(1, 1);
  }
  return pages;
}

// The index is used directly as the input file type, 0 for Dicom and 1 for NiFTI, so the order
// matters. The spelling matters too: the output type is found by comparing the combo text with
// "NiFTI".
const QStringList kFileTypes = {"Dicom", "NiFTI"};

} // namespace

// The form becomes the QObject parent and so deletes this object with itself. Both build calls
// must come before the init calls, which use the control pointers right away. The form's own
// DCEDirNameEdit must exist by then as well, because initDCEOptions writes to it.
TBatchDceAslTabs::TBatchDceAslTabs(TBatchSettingsForm *form, BatchPluginInstance *plugin, QWidget *dceSheet,
                                   QWidget *aslSheet)
    : QObject(form), form(form), plugin(plugin) {
  buildDCE(dceSheet);
  buildASL(aslSheet);
  initDCEOptions();
  initASLOptions();
}

void TBatchDceAslTabs::buildDCE(QWidget *sheet) {
  DCEPages = PagesBelowInputField(sheet, "DCEPages");
  {
    Page p(DCEPages, "Main");
    DCEFileTypeCombo = p.combo("DCEFileTypeCombo", "Input image type", kFileTypes);
    DCEExtEdit = p.edit("DCEExtEdit", "Image file extension", ".dcm");
    DCEPrefixEdit = p.edit("DCEPrefixEdit", "Output image prefix", "prefix_");
    DCEOPFileTypeCombo = p.combo("DCEOPFileTypeCombo", "Output Image type", kFileTypes);
    DCEOPSubDirEdit = p.edit("DCEOPSubDirEdit", "Output directory", ".\\");
    DCEOpDcmAsGreyscaleCheckBox = p.check("DCEOpDcmAsGreyscaleCheckBox", "Save Dicom maps as greyscale");
    K12CheckBox = p.check("K12CheckBox", "Ktrans");
    K21CheckBox = p.check("K21CheckBox", "Kep");
    VeCheckBox = p.check("VeCheckBox", "ve");
    VpCheckBox = p.check("VpCheckBox", "vp");
    WashInCheckBox = p.check("WashInCheckBox", "Wash-in");
    WashOutCheckBox = p.check("WashOutCheckBox", "Wash-out");
    pTTPCheckBox = p.check("pTTPCheckBox", "TTP");
    AUCCheckBox = p.check("AUCCheckBox", "AUC");
    PeakCheckBox = p.check("PeakCheckBox", "Peak");
    BFCheckBox = p.check("BFCheckBox", "BF");
    BATCheckBox = p.check("BATCheckBox", "BAT");
    DCEModelMapCheckBox = p.check("DCEModelMapCheckBox", "Model map");
    DCEErrorMapCheckBox = p.check("DCEErrorMapCheckBox", "Error map");
  }
  {
    Page p(DCEPages, "AIF");
    // The button groups are children of this object, not of the page. This one covers file or
    // population AIF, while the pop group below picks the population curve, so a choice in one
    // leaves the other alone.
    auto *source = new QButtonGroup(this);
    DCEAIFFromFileButton = p.radio("DCEAIFFromFileButton", "AIF from file", source);
    DCEPopAIFRadioButton = p.radio("DCEPopAIFRadioButton", "Population AIF", source);
    DCEAIFfNameEdit = p.edit("DCEAIFfNameEdit", "AIF file name", "AIF.txt");
    DCEUseCarryOnAIFCheckBox = p.check("DCEUseCarryOnAIFCheckBox", "Use carry-on AIF");
    DCEAUCNormAIFCheckBox = p.check("DCEAUCNormAIFCheckBox", "AUC-normalise AIF");
    DCEAvgAIFsCheckBox = p.check("DCEAvgAIFsCheckBox", "Average AIFs per patient");
    DCEScaleFactorEdit = p.real("DCEScaleFactorEdit", "Hematocrit correction factor", 0, 1, 2);
    auto *pop = new QButtonGroup(this);
    // The three buttons stand for the stored types 0, 1 and 2 in this order; initDCEOptions and
    // setDCEAttrib each have a table that has to agree with it.
    DCEPopAIF1 = p.radio("DCEPopAIF1", "Bolus AIF1", pop);
    DCEPopAIF2 = p.radio("DCEPopAIF2", "Bolus AIF2", pop);
    DCEPopAIF3 = p.radio("DCEPopAIF3", "Step-response (bi-exp) AIF", pop);
    DCECADoseSpinEdit = p.real("DCECADoseSpinEdit", "CA dose (mmol/kg)", 0, 10, 3);
    DCECARlxSpinEdit = p.real("DCECARlxSpinEdit", "CA relaxivity", 0, 100, 2);
    NormalizeToAIFCheckBox = p.check("NormalizeToAIFCheckBox", "Normalize to AIF");
  }
  {
    Page p(DCEPages, "Options");
    DCEMotionCorrectionCheckBox = p.check("DCEMotionCorrectionCheckBox", "Motion correction");
    // The index is translated to a model code by KineticModelCode and back by KineticModelIndex,
    // so reordering or inserting entries here needs matching changes in those two functions.
    KineticModelComboBox = p.combo(
        "KineticModelComboBox", "Kinetic model",
        {"Extended Tofts", "Tofts-Kermode", "Patlak", "Two-compartment exchange", "Incremental model"});
    PValSpinEdit = p.real("PValSpinEdit", "p-value", 0, 1, 4);
    DoLSQCheck = p.check("DoLSQCheck", "Non-linear least squares");
    AUCCutoffSpinEdit = p.whole("AUCCutoffSpinEdit", "AUC cutoff (seconds, 0 = all)", 0, 10000);
    auto *delay = new QButtonGroup(this);
    // A radio button in spite of its name: it pairs with the fixed delay button, and checking one
    // unchecks the other.
    DCEGlobalCorrectionCheckBox =
        p.radio("DCEGlobalCorrectionCheckBox", "Auto-detect AIF-tissue delay", delay);
    DCE_FixDelayRadioButton = p.radio("DCE_FixDelayRadioButton", "Fix AIF-tissue delay", delay);
    DCEPixelWiseCheckBox = p.check("DCEPixelWiseCheckBox", "Pixel-wise delay");
    DCEAIFDelayEdit = p.whole("DCEAIFDelayEdit", "Delay (time-points)", -100, 100);
    DCERemoveOutliersCheckBox = p.check("DCERemoveOutliersCheckBox", "Remove outliers");
    SpikeSettingCombo = p.combo("SpikeSettingCombo", "Outliers set to", {"Zero", "Histogram cutoff (max)"});
    SpikeCutoffSpinEdit = p.real("SpikeCutoffSpinEdit", "Cutoff", 0, 100, 0);
    EnhThrestSpinEdit = p.whole("EnhThrestSpinEdit", "% enhancement threshold", 0, 1000);
  }
  {
    Page p(DCEPages, "Parameters");
    DCE_LMDTempResEdit = p.real("DCE_LMDTempResEdit", "Temporal resolution (s)", 0, 1000, 2);
    DCE_LMDTEEdit = p.real("DCE_LMDTEEdit", "TE (ms)", 0, 1000, 2);
    DCE_TDSpinEdit = p.real("DCE_TDSpinEdit", "TD (ms)", 0, 10000, 2);
    DCE_TRSpinEdit = p.real("DCE_TRSpinEdit", "TR (ms)", 0, 10000, 2);
    DCE_FlipSpinEdit = p.real("DCE_FlipSpinEdit", "Flip angle (degrees)", 0, 180, 0);
    DCEUseDcmCheckBox = p.check("DCEUseDcmCheckBox", "Use DICOM header values, if present");
    // The index itself is stored as fSIConvType with no translation, so the order of these entries
    // is part of the meaning of the stored value.
    DCESIConvComboBox =
        p.combo("DCESIConvComboBox", "Signal conversion",
                {"SI to delR2", "SI to relSI (%)", "SI to delSI", "1/T1 from SPGR", "1/T1 from SR", "None"});
    DCEBaselineT1SpinEdit = p.whole("DCEBaselineT1SpinEdit", "Fixed T1 (ms)", 0, 100000);
    auto *t1 = new QButtonGroup(this);
    DCEFixedT1RadioButton = p.radio("DCEFixedT1RadioButton", "Fixed T1", t1);
    DCET1MapFromFileRadioButton = p.radio("DCET1MapFromFileRadioButton", "T1 map from file", t1);
    DCET1MapNameEdit = p.edit("DCET1MapNameEdit", "T1 map", "T1map/T1map.nii");
    DCEBaselineOffsetSpinEdit1 = p.whole("DCEBaselineOffsetSpinEdit1", "Initial images to skip", 0, 10000);
    DCEFixBaselineMaxCheckBox = p.check("DCEFixBaselineMaxCheckBox", "Fix baseline max");
    DCEBaselineMaxSpinEdit1 = p.whole("DCEBaselineMaxSpinEdit1", "Baseline max index", 0, 10000);
    DCELastImageSpinEdit1 =
        p.whole("DCELastImageSpinEdit1", "Skip images after image No (0 = none)", 0, 10000);
    DCEExlDataSpinEdit = p.whole("DCEExlDataSpinEdit", "Exclude last % of dynamic data", 0, 100);
    DCEUpdateValuesButton = p.add(new QPushButton("Update"), "DCEUpdateValuesButton");
  }
  // Connected after all pages exist. Filling a combo already emits currentIndexChanged, and
  // DCEFileTypeComboChange would then use DCEFileTypeCombo and DCEExtEdit before they have been
  // assigned.
  connect(DCEFileTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { DCEFileTypeComboChange(); });
  connect(DCESIConvComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { DCESIConvComboBoxChange(); });
  // clicked is emitted for user clicks but not for setChecked, so code that checks one of these
  // buttons has to set aifSource itself, as initDCEOptions does.
  connect(DCEAIFFromFileButton, &QRadioButton::clicked, this, [this] { DCEAIFFromFileButtonClick(); });
  connect(DCEPopAIFRadioButton, &QRadioButton::clicked, this, [this] { DCEPopAIFRadioButtonClick(); });
  connect(DCEUpdateValuesButton, &QPushButton::clicked, this, [this] { DCEUpdateValuesButtonClick(); });
}

void TBatchDceAslTabs::buildASL(QWidget *sheet) {
  ASLPages = PagesBelowInputField(sheet, "ASLPages");
  {
    Page p(ASLPages, "Main");
    ASLFileTypeCombo = p.combo("ASLFileTypeCombo", "Input image type", kFileTypes);
    ASLExtEdit = p.edit("ASLExtEdit", "Image file extension", ".dcm");
    ASLPrefixEdit = p.edit("ASLPrefixEdit", "Output image prefix", "prefix_");
    ASLOPFileTypeCombo = p.combo("ASLOPFileTypeCombo", "Output Image type", kFileTypes);
    ASLOPSubDirEdit = p.edit("ASLOPSubDirEdit", "Output directory", ".\\");
    doPerfMapCheckBox = p.check("doPerfMapCheckBox", "Perfusion map");
    doAvgMapCheckBox = p.check("doAvgMapCheckBox", "Average map");
  }
  {
    Page p(ASLPages, "Options");
    HighCutoffSpinEdit = p.real("HighCutoffSpinEdit", "Output histogram cutoff (%)", 0, 100, 0);
    NoiseLevelCheckBox = p.check("NoiseLevelCheckBox", "Use noise level");
    SetNegToZero = p.check("SetNegToZero", "Set negative values to zero");
    ExcludeOutliersCheckBox = p.check("ExcludeOutliersCheckBox", "Remove outliers from raw data");
    auto *metric = new QButtonGroup(this);
    useRawOutlButton = p.radio("useRawOutlButton", "Intensity", metric);
    useDelMOutlButton = p.radio("useDelMOutlButton", "deltaM", metric);
    useOutlSDCheckBox = p.check("useOutlSDCheckBox", "Outlier measure std.dev.");
    DoMoCoCheckBox = p.check("DoMoCoCheckBox", "Motion correction");
    SplitMoCoCheckBox = p.check("SplitMoCoCheckBox", "Separate MoCo label-ctl");
    InitMoCoCheckBox = p.check("InitMoCoCheckBox", "Initial MoCo first l-c image pair");
    SmoothCheckBox = p.check("SmoothCheckBox", "Apply Gaussian smoothing");
    AutoDetectDcmParCheckBox = p.check("AutoDetectDcmParCheckBox", "Auto-detect DICOM parameters");
    TimeLagCorrCheckBox = p.check("TimeLagCorrCheckBox", "Correct l-c time-lag");
    SaveStatsCheckBox = p.check("SaveStatsCheckBox", "Save statistics");
  }
  {
    Page p(ASLPages, "Parameters");
    auto *order = new QButtonGroup(this);
    L_C_RadioButton = p.radio("L_C_RadioButton", "Label-control", order);
    C_L_RadioButton = p.radio("C_L_RadioButton", "Control-label", order);
    auto *seq = new QButtonGroup(this);
    SeqSliceRadioButton = p.radio("SeqSliceRadioButton", "Multi-slice per dynamic", seq);
    SeqNSARadioButton = p.radio("SeqNSARadioButton", "Dynamics per slice", seq);
    AutoSortCheckBox = p.check("AutoSortCheckBox", "Auto sort");
    AutoDetectSTDelayCheckBox = p.check("AutoDetectSTDelayCheckBox", "Auto-detect slice timing delay");
    pldMaskEdit = p.real("pldMaskEdit", "PLD (ms)", 0, 100000, 2);
    LDSpinEdit = p.real("LDSpinEdit", "LD (ms)", 0, 100000, 2);
    TRLMDExtSpinEdit = p.real("TRLMDExtSpinEdit", "TR (ms)", 0, 100000, 2);
    T1BloodSpinEdit = p.real("T1BloodSpinEdit", "T1 blood (ms):", 0, 100000, 2);
    // The index selects a preset through T1BloodPreset. Entries for which that function returns no
    // value, if picked, leave the T1 blood box as it is.
    T1BRefSelBox = p.combo("T1BRefSelBox", "", {"Select ref T1", "T1 blood @ 3.0 T", "T1 blood @ 1.5 T", ""});
    LabelEffExtSpinEdit = p.real("LabelEffExtSpinEdit", "Labelling efficiency", 0, 1, 2);
    LambdaSpinEdit = p.real("LambdaSpinEdit", "Part coeff (lambda)", 0, 10, 2);
    SliceDelaySpinEdit = p.real("SliceDelaySpinEdit", "Slice delay (ms)", 0, 10000, 2);
    auto *label = new QButtonGroup(this);
    pCASLRadioButton = p.radio("pCASLRadioButton", "pCASL", label);
    PASLRadioButton = p.radio("PASLRadioButton", "PASL", label);
    ResetToDefaultButton = p.add(new QPushButton("Reset to default"), "ResetToDefaultButton");
  }
  {
    Page p(ASLPages, "Quantification");
    auto *mo = new QButtonGroup(this);
    FixedMoButton = p.radio("FixedMoButton", "Use fixed Mo value", mo);
    MoValue = p.real("MoValue", "Mo", 0, 1e7, 2);
    MoFromCtrlButton = p.radio("MoFromCtrlButton", "Mo from control images", mo);
    MoFromImgButton = p.radio("MoFromImgButton", "Mo from image", mo);
    MoImgNameEdit = p.edit("MoImgNameEdit", "Mo image file", "MoImage");
    MoFileFormatCombo = p.combo("MoFileFormatCombo", "Mo file format", kFileTypes);
    MoExtEdit = p.edit("MoExtEdit", "Mo extension", ".nii");
    MoGaussSmoothCheckBox = p.check("MoGaussSmoothCheckBox", "Gaussian smooth Mo");
    UseAvgCtlCheckBox = p.check("UseAvgCtlCheckBox", "Use avg of ctl images");
    CorrectT1RecCheckBox = p.check("CorrectT1RecCheckBox", "Correct for incomplete T1-recovery");
    MoTRSpinEdit = p.real("MoTRSpinEdit", "Mo TR (ms)", 0, 100000, 2);
    T1RefSpinEdit = p.real("T1RefSpinEdit", "T1 of ref. tissue  (ms): ", 0, 100000, 2);
    T1RefSelBox = p.combo("T1RefSelBox", "",
                          {"Select ref T1", "T1 CSF @ 3.0 T", "T1 GM  @ 3.0 T", "T1 WM @ 3.0 T",
                           "T1 CSF @ 1.5 T", "T1 GM  @ 1.5 T", "T1 WM @ 1.5 T", "", ""});
    auto *norm = new QButtonGroup(this);
    NoNormButton = p.radio("NoNormButton", "No normalization", norm);
    PercentNormButton = p.radio("PercentNormButton", "Percent lbl-ctl difference", norm);
    FixedCBFNormButton = p.radio("FixedCBFNormButton", "Normalize global CBF to:", norm);
    globalCBF = p.real("globalCBF", "mL/100g/min", 0, 1000, 2);
    SliceWiseNormCheckBox = p.check("SliceWiseNormCheckBox", "Slice-wise");
    MoScaleSpinEdit = p.real("MoScaleSpinEdit", "Mo scaling factor", 0, 1e6, 3);
  }
  // As on the DCE sheet, the handlers are attached once every control they touch has been created.
  connect(ASLFileTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { ASLFileTypeComboChange(); });
  connect(MoFileFormatCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { MoFileFormatComboChange(); });
  connect(T1BRefSelBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { T1BRefSelBoxChange(); });
  connect(T1RefSelBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { T1RefSelBoxChange(); });
  connect(ResetToDefaultButton, &QPushButton::clicked, this, [this] { ResetToDefaultClick(); });
}

// ---- DCE

void TBatchDceAslTabs::initDCEOptions() {
  // Bound by const reference: this method changes controls only. The attributes stay as they are
  // until setDCEAttrib runs.
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
  form->DCEDirNameEdit->setText(Q(b.dceIpDirName));
  // A stored type other than 1 is shown as Dicom. The extension is set here as well because
  // setCurrentIndex emits no change signal when the index stays the same, so the handler cannot be
  // relied on to fill it.
  DCEFileTypeCombo->setCurrentIndex(b.dceIpFileType == 1 ? 1 : 0);
  DCEExtEdit->setText(b.dceIpFileType == 1 ? ".nii" : ".dcm");
  DCEPrefixEdit->setText(Q(b.sDCEPrefix));
  // Output types use other codes than input types: 6 is Dicom and 1 is NiFTI. With a different
  // code the combo keeps its current entry.
  if (b.dceOpFileType == 6)
    DCEOPFileTypeCombo->setCurrentIndex(0);
  else if (b.dceOpFileType == 1)
    DCEOPFileTypeCombo->setCurrentIndex(1);
  DCEOPSubDirEdit->setText(Q(b.sDCEOpSubDir));
  DCEOpDcmAsGreyscaleCheckBox->setChecked(b.bOpDcmAsGreyscale);
  // Pairs each map check box with its flag so that one loop can set them. A new map needs an entry
  // here and an assignment in setDCEAttrib, or its tick is lost in one direction.
  const std::pair<QCheckBox *, bool> maps[] = {
      {K12CheckBox, p.fDoK12map},           {K21CheckBox, p.fDoK21map},         {VpCheckBox, p.fDoVpMap},
      {WashInCheckBox, p.fDoWashInMap},     {WashOutCheckBox, p.fDoWashOutMap}, {pTTPCheckBox, p.fDoTTPmap},
      {AUCCheckBox, p.fDoAUCmap},           {PeakCheckBox, p.fDoPeakMap},       {BFCheckBox, p.fDoBFmap},
      {DCEErrorMapCheckBox, p.fDoErrorMap}, {VeCheckBox, p.fDoVeMap},           {BATCheckBox, p.fDoBATmap},
      {DCEModelMapCheckBox, p.fDoModelMap}};
  for (auto [box, value] : maps)
    box->setChecked(value);
  // Mode 2 means the AIF comes from a file and 3 means a population AIF; other stored modes fall
  // back to 3. The member is set together with the button because checking it from code does not
  // run the click handler.
  aifSource = b.iDCEAIFMode == 2 ? 2 : 3;
  (aifSource == 2 ? DCEAIFFromFileButton : DCEPopAIFRadioButton)->setChecked(true);
  DCEAIFfNameEdit->setText(Q(b.sAIFfName));
  DCEUseCarryOnAIFCheckBox->setChecked(b.bUseCarryOnAIF);
  DCEAUCNormAIFCheckBox->setChecked(b.bAUCNormAIF);
  DCEAvgAIFsCheckBox->setChecked(b.bAvgAIFs);
  DCEScaleFactorEdit->setValue(p.fHctFactor);
  QRadioButton *pop[] = {DCEPopAIF1, DCEPopAIF2, DCEPopAIF3};
  // Guards the array index; with a type outside 0 to 2 none of the three buttons is checked here.
  if (p.fPopAIFType >= 0 && p.fPopAIFType < 3)
    pop[p.fPopAIFType]->setChecked(true);
  DCECADoseSpinEdit->setValue(p.fCADose);
  DCECARlxSpinEdit->setValue(p.fCARelaxivity);
  // A model code without a matching combo entry gives an empty optional, and the combo then keeps
  // the entry it has.
  if (std::optional<int> index = KineticModelIndex(p.KineticModel))
    KineticModelComboBox->setCurrentIndex(*index);
  PValSpinEdit->setValue(p.fPValue);
  DoLSQCheck->setChecked(p.fApplyNLLSQ);
  AUCCutoffSpinEdit->setValue(p.AUCCutoffSeconds);
  // Setting the two buttons to opposite values leaves exactly one checked whichever way the flag
  // stands. An exclusive group ignores an attempt to uncheck its checked button, so clearing just
  // one of them would not switch the choice.
  DCEGlobalCorrectionCheckBox->setChecked(p.fEstimateGlobalDelay);
  DCE_FixDelayRadioButton->setChecked(!p.fEstimateGlobalDelay);
  DCEPixelWiseCheckBox->setChecked(p.fEstimatePixelWiseDelay);
  DCEAIFDelayEdit->setValue(p.fFixedDelay);
  DCERemoveOutliersCheckBox->setChecked(p.fRemoveSpikes);
  SpikeSettingCombo->setCurrentIndex(p.fSetOutliersToZero ? 0 : 1);
  SpikeCutoffSpinEdit->setValue(int(p.fSpikeCutoff));
  EnhThrestSpinEdit->setValue(p.EnhancementThreshold);
  DCE_LMDTempResEdit->setValue(p.fDelT);
  DCE_LMDTEEdit->setValue(p.fTE);
  DCE_TDSpinEdit->setValue(p.fTD);
  DCE_TRSpinEdit->setValue(p.fTR);
  DCE_FlipSpinEdit->setValue(p.fFA);
  // Starts ticked whatever bUseDicomPar holds; the flag is written from this box in setDCEAttrib.
  DCEUseDcmCheckBox->setChecked(true);
  DCESIConvComboBox->setCurrentIndex(p.fSIConvType);
  // Kept equal to the stored type even when the combo was already on that entry and so emitted no
  // signal.
  siConvIndex = p.fSIConvType;
  DCEBaselineT1SpinEdit->setValue(int(p.fT1BaselineValue));
  DCEFixedT1RadioButton->setChecked(p.fFixedT1Baseline);
  DCET1MapFromFileRadioButton->setChecked(!p.fFixedT1Baseline);
  DCET1MapNameEdit->setText(Q(b.dceT1BaselineMap));
  DCEBaselineOffsetSpinEdit1->setValue(p.baselineMin);
  DCEFixBaselineMaxCheckBox->setChecked(b.bFixBaselineMax);
  DCEBaselineMaxSpinEdit1->setValue(p.baselineMax);
  DCELastImageSpinEdit1->setValue(b.iDCELastImage);
  DCEExlDataSpinEdit->setValue(p.fExcludeLastPercent);
}

// Copies the DCE controls into the attributes and returns false if the baseline range is unusable.
// The check sits in the middle, so on false the assignments above it have already been made, while
// those below it, including the AIF source and the DICOM identity, have not.
bool TBatchDceAslTabs::setDCEAttrib() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
  siConvIndex = DCESIConvComboBox->currentIndex();
  // Called before the smoothing and noise cutoff fields of b are copied into p further down, so p
  // receives the values as this call leaves them. Moving it below those lines would pass on older
  // settings.
  form->setPreProcessAttrib();
  p.fHctFactor = float(DCEScaleFactorEdit->value());
  p.fDoK12map = K12CheckBox->isChecked();
  p.fDoK21map = K21CheckBox->isChecked();
  p.fDoVpMap = VpCheckBox->isChecked();
  p.fDoWashInMap = WashInCheckBox->isChecked();
  p.fDoWashOutMap = WashOutCheckBox->isChecked();
  p.fDoTTPmap = pTTPCheckBox->isChecked();
  p.fDoAUCmap = AUCCheckBox->isChecked();
  p.fDoPeakMap = PeakCheckBox->isChecked();
  p.fDoBFmap = BFCheckBox->isChecked();
  p.fDoErrorMap = DCEErrorMapCheckBox->isChecked();
  // From here some options are read through On, which stores false for a ticked but disabled box.
  // The boxes above use isChecked, so there the tick counts even when the control is disabled.
  p.fDoVeMap = On(VeCheckBox);
  p.fDoBATmap = On(BATCheckBox);
  p.fDoModelMap = On(DCEModelMapCheckBox);
  p.fDelT = float(DCE_LMDTempResEdit->value());
  p.fTE = float(DCE_LMDTEEdit->value());
  p.fTD = float(DCE_TDSpinEdit->value());
  p.fTR = float(DCE_TRSpinEdit->value());
  // The cast drops no fraction, because this spin box was made with zero decimals.
  p.fFA = int(DCE_FlipSpinEdit->value());
  p.baselineMin = DCEBaselineOffsetSpinEdit1->value();
  p.baselineMax = DCEBaselineMaxSpinEdit1->value();
  b.bFixBaselineMax = DCEFixBaselineMaxCheckBox->isChecked();
  const std::pair<QRadioButton *, int16_t> pop[] = {{DCEPopAIF1, 0}, {DCEPopAIF2, 1}, {DCEPopAIF3, 2}};
  // If no button is both checked and enabled, the loop assigns nothing and the earlier population
  // type stays in force. The same holds for the dose and relaxivity below when their boxes are
  // disabled.
  for (auto [button, type] : pop)
    if (On(button))
      p.fPopAIFType = type;
  if (DCECADoseSpinEdit->isEnabled())
    p.fCADose = float(DCECADoseSpinEdit->value());
  if (DCECARlxSpinEdit->isEnabled())
    p.fCARelaxivity = float(DCECARlxSpinEdit->value());
  p.KineticModel = KineticModelCode(KineticModelComboBox->currentIndex(), p.KineticModel);
  p.fPValue = float(PValSpinEdit->value());
  p.fSIConvType = siConvIndex;
  p.fEstimateGlobalDelay = DCEGlobalCorrectionCheckBox->isChecked();
  p.fEstimatePixelWiseDelay = DCEPixelWiseCheckBox->isChecked();
  b.bAUCNormAIF = On(DCEAUCNormAIFCheckBox);
  b.bAvgAIFs = On(DCEAvgAIFsCheckBox);
  b.bMotionCorrection = DCEMotionCorrectionCheckBox->isChecked();
  b.dceIpDirName = S(form->DCEDirNameEdit->text());
  b.dceIpFileType = DCEFileTypeCombo->currentIndex();
  // Translates the text back to the output codes that initDCEOptions reads: 1 for NiFTI, 6 for
  // anything else.
  b.dceOpFileType = DCEOPFileTypeCombo->currentText() == "NiFTI" ? 1 : 6;
  b.sDCEExt = S(DCEExtEdit->text());
  b.sDCEOpSubDir = S(DCEOPSubDirEdit->text());
  b.sDCEPrefix = S(DCEPrefixEdit->text());
  b.dceT1BaselineMap = S(DCET1MapNameEdit->text());
  b.bOpDcmAsGreyscale = On(DCEOpDcmAsGreyscaleCheckBox);
  // The offset must be strictly below the maximum, but only when the maximum is fixed. With the
  // box ticked, offset 5 and maximum 5 are refused while 4 and 5 pass; unticked, both values go
  // through unchecked.
  if (DCEFixBaselineMaxCheckBox->isChecked() &&
      DCEBaselineOffsetSpinEdit1->value() >= DCEBaselineMaxSpinEdit1->value()) {
    showGeneralMessage(itInformation, dtOK, "Velmorane",
                       "Fixed baseline offset must be less than baseline max index!");
    return false;
  }
  // Gaussian smoothing takes precedence: with both flags set doSmooth is false, and the Gaussian
  // choice reaches the saved record through a field of its own.
  p.doSmooth = b.bSpatialSmooth && !b.bGaussSmooth;
  p.doTempSmooth = b.bTempSmooth;
  // With temporal smoothing off, the previous filter factor is kept rather than overwritten.
  if (b.bTempSmooth)
    p.lowPassFilterFact = b.iTempSmoothFactor;
  p.fT1BaselineValue = float(DCEBaselineT1SpinEdit->value());
  // The spin box runs from -100 to 100, so it fits into int16_t. The enhancement threshold below
  // is limited to 1000 for the same cast; a range beyond 32767 would no longer survive it.
  p.fFixedDelay = int16_t(DCEAIFDelayEdit->value());
  p.fExcludeLastPercent = DCEExlDataSpinEdit->value();
  b.iDCELastImage = DCELastImageSpinEdit1->value();
  p.fFixedT1Baseline = DCEFixedT1RadioButton->isChecked();
  p.bUseLowNoiseCutoff = b.bUseLowNoiseCutoff;
  p.iNoiseLowCutoff = b.iNoiseLowCutoff;
  p.AUCCutoffSeconds = AUCCutoffSpinEdit->value();
  // Spike removal follows the Pre-process tab; the page's own controls only show it.
  p.fRemoveSpikes = form->RemoveSpikesCheckBox->isChecked();
  // The form holds the percentage to cut off, the attribute the fraction to keep: 5 becomes 1.0 -
  // 0.05 = 0.95.
  p.fSpikeCutoff = float(1.0 - form->OutlCutofftSpinEdit->value() / 100.0);
  p.fSetOutliersToZero = form->SetOutlToZeroRadioButton->isChecked();
  b.bUseDicomPar = DCEUseDcmCheckBox->isChecked();
  p.EnhancementThreshold = int16_t(EnhThrestSpinEdit->value());
  b.sAIFfName = S(DCEAIFfNameEdit->text());
  // Taken from the member rather than from the radio buttons, so it relies on the click handlers
  // and initDCEOptions having kept aifSource current.
  b.iDCEAIFMode = aifSource;
  b.bUseCarryOnAIF = On(DCEUseCarryOnAIFCheckBox);
  p.fApplyNLLSQ = DoLSQCheck->isChecked();
  rebuildIdentity(DCEFileTypeCombo->currentIndex(), DCEOPFileTypeCombo->currentIndex());
  return true;
}

// Acts for just one combination, NiFTI in (1) and Dicom out (0). NiFTI files carry no DICOM header
// to copy, so the attributes for the new images are built from values entered on the form. In
// every other case the stored identity fields stay untouched.
void TBatchDceAslTabs::rebuildIdentity(int ipIndex, int opIndex) {
  if (opIndex != 0 || ipIndex != 1)
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const ImgConvValues v = form->imgConvValues();
  RebuildDicomAttr(v, b);
  b.bAddRunNo = v.addRunningNo;
}

// Runs the DCE batch in a fixed order: check that there are directories, store the settings, call
// the plugin, then save the record. Either early return leaves the plugin uncalled and no record
// written.
void TBatchDceAslTabs::initDCEAnalysis() {
  plat::TStringList *cases = form->getDirList();
  if (!cases || cases->Count() == 0) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "No DCE image directories detected");
    return;
  }
  // The user has already been told the reason by setDCEAttrib, so there is no second message here.
  if (!setDCEAttrib())
    return;
  // Without a plugin the analysis is skipped, but the steps after it, including saving the record,
  // still take place.
  if (plugin)
    plugin->executeDCEAnalysis();
  // Cleared after the plugin call so that a flag left set by this batch does not carry over into
  // the next one.
  TBatchAttrib::GetInstance()->bAIFCarriedOn = false;
  const PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
  // Reads the timing values back, so that if the analysis changed any of them the page shows what
  // was used, and the next setDCEAttrib does not put the old numbers back.
  DCE_LMDTempResEdit->setValue(p.fDelT);
  DCE_LMDTEEdit->setValue(p.fTE);
  DCE_TDSpinEdit->setValue(p.fTD);
  DCE_TRSpinEdit->setValue(p.fTR);
  DCE_FlipSpinEdit->setValue(p.fFA);
  saveDCEConfig();
}

// Takes most values from the attributes rather than the controls, so it depends on a successful
// setDCEAttrib beforehand. Called on its own it would describe the last stored settings, not what
// the page currently shows.
void TBatchDceAslTabs::saveDCEConfig() {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
  DceRecord r;
  r.prefix = S(DCEPrefixEdit->text());
  r.kineticModel = p.KineticModel;
  r.aifSource = b.iDCEAIFMode;
  r.popAIFType = p.fPopAIFType;
  r.aifFileName = b.sAIFfName;
  r.useCarryOnAIF = b.bUseCarryOnAIF;
  r.estimateGlobalDelay = p.fEstimateGlobalDelay;
  r.estimatePixelWiseDelay = p.fEstimatePixelWiseDelay;
  r.fixedDelay = p.fFixedDelay;
  r.hctFactor = p.fHctFactor;
  r.enhThreshold = p.EnhancementThreshold;
  r.doTempSmooth = p.doTempSmooth;
  r.lowPassFilterFact = p.lowPassFilterFact;
  r.doSmooth = p.doSmooth;
  // Needs both the tick on the form and the stored flag, so a Gaussian choice left over while
  // spatial smoothing is unticked is not recorded.
  r.gaussSmooth = form->SSmoothCheckBox->isChecked() && b.bGaussSmooth;
  r.removeSpikes = DCERemoveOutliersCheckBox->isChecked();
  r.motionCorrection = DCEMotionCorrectionCheckBox->isChecked();
  r.siConvType = p.fSIConvType;
  r.fixedT1 = p.fFixedT1Baseline;
  r.t1BaselineValue = p.fT1BaselineValue;
  r.t1Map = b.dceT1BaselineMap;
  // The path is made from the base directory and the prefix, so the prefix is what tells apart the
  // records saved under one base directory.
  SaveRecord(RecordPath(S(form->BaseDirEdit->text()), r.prefix), DceRecordLines(r));
}

// Replaces the extension with the usual one for the chosen type, overwriting anything typed there.
// An index of -1, meaning no selection, leaves the text alone.
void TBatchDceAslTabs::DCEFileTypeComboChange() {
  const int i = DCEFileTypeCombo->currentIndex();
  if (i == 0 || i == 1)
    DCEExtEdit->setText(i == 1 ? ".nii" : ".dcm");
}
void TBatchDceAslTabs::DCESIConvComboBoxChange() { siConvIndex = DCESIConvComboBox->currentIndex(); }
void TBatchDceAslTabs::DCEAIFFromFileButtonClick() { aifSource = 2; }
void TBatchDceAslTabs::DCEPopAIFRadioButtonClick() { aifSource = 3; }

// Copies the acquisition values to PerfusionAttrib, a different object from the PermeabilityAttrib
// that setDCEAttrib fills. Starting a DCE run does not depend on this button, since setDCEAttrib
// reads the same controls itself.
void TBatchDceAslTabs::DCEUpdateValuesButtonClick() {
  PerfusionAttrib &f = *PerfusionAttrib::GetInstance();
  f.fTE = float(DCE_LMDTEEdit->value());
  f.fDelT = float(DCE_LMDTempResEdit->value());
  f.fTD = float(DCE_TDSpinEdit->value());
  f.fTR = float(DCE_TRSpinEdit->value());
  f.fFA = int(DCE_FlipSpinEdit->value());
  f.fSIConvType = siConvIndex;
  f.fT1BaselineValue = float(DCEBaselineT1SpinEdit->value());
}

// ---- ASL

void TBatchDceAslTabs::initASLOptions() {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const ASLAttrib &a = *ASLAttrib::GetInstance();
  // Combo and extension change together or not at all: a type other than 0 or 1 leaves both at
  // their present values.
  if (b.aslIpFileType == 0 || b.aslIpFileType == 1) {
    ASLFileTypeCombo->setCurrentIndex(b.aslIpFileType);
    ASLExtEdit->setText(b.aslIpFileType == 1 ? ".nii" : ".dcm");
  }
  if (b.aslOpFileType == 6)
    ASLOPFileTypeCombo->setCurrentIndex(0);
  else if (b.aslOpFileType == 1)
    ASLOPFileTypeCombo->setCurrentIndex(1);
  doPerfMapCheckBox->setChecked(a.fDoPerfMap);
  doAvgMapCheckBox->setChecked(a.fDoAvgMap);
  HighCutoffSpinEdit->setValue(a.fOutlierHigh);
  NoiseLevelCheckBox->setChecked(a.fUseNoiseCutoff);
  SetNegToZero->setChecked(a.fSetNegToZero);
  ExcludeOutliersCheckBox->setChecked(a.fExcludeOutliers);
  // Two-way choices are stored as one flag, so both buttons of the pair are set from it, one with
  // the opposite value. The label order, sequence and labelling pairs below work the same way.
  useRawOutlButton->setChecked(a.fOutlUseRawSI);
  useDelMOutlButton->setChecked(!a.fOutlUseRawSI);
  useOutlSDCheckBox->setChecked(a.fOutlUseSD);
  DoMoCoCheckBox->setChecked(a.fDoMoCo);
  SplitMoCoCheckBox->setChecked(a.fSplitMoCo);
  InitMoCoCheckBox->setChecked(a.fInitMoCo);
  SmoothCheckBox->setChecked(a.fSmooth);
  AutoDetectDcmParCheckBox->setChecked(a.fAutoDetectDcmPar);
  TimeLagCorrCheckBox->setChecked(a.fTimeLagCorr);
  SaveStatsCheckBox->setChecked(a.fSaveStats);
  L_C_RadioButton->setChecked(a.fLabelFirst);
  C_L_RadioButton->setChecked(!a.fLabelFirst);
  SeqSliceRadioButton->setChecked(a.fMultiSlicePerDynamic);
  SeqNSARadioButton->setChecked(!a.fMultiSlicePerDynamic);
  AutoSortCheckBox->setChecked(a.fAutoDetectSliceOrder);
  pldMaskEdit->setValue(a.fPLD);
  LDSpinEdit->setValue(a.fLD);
  TRLMDExtSpinEdit->setValue(a.fTR);
  T1BloodSpinEdit->setValue(a.fT1Blood);
  LabelEffExtSpinEdit->setValue(a.fLabelEff);
  LambdaSpinEdit->setValue(a.fWTPartCoeff);
  SliceDelaySpinEdit->setValue(a.fSTD);
  pCASLRadioButton->setChecked(a.fIsPCASL);
  PASLRadioButton->setChecked(!a.fIsPCASL);
  MoGaussSmoothCheckBox->setChecked(a.fSmoothMo);
  UseAvgCtlCheckBox->setChecked(a.fUseAvgCtl);
  QRadioButton *mo[] = {FixedMoButton, MoFromCtrlButton, MoFromImgButton};
  // The stored source counts from 1 and the array from 0, so source 3 selects element 2, the image
  // button. Values outside 1 to 3 leave the choice unchanged; the normalisation type below is
  // handled alike.
  if (a.MoSource >= 1 && a.MoSource <= 3)
    mo[a.MoSource - 1]->setChecked(true);
  MoValue->setValue(a.fMoValue);
  MoImgNameEdit->setText(Q(b.fMoFileName));
  if (b.aslMoFileFormat == 0 || b.aslMoFileFormat == 1) {
    MoFileFormatCombo->setCurrentIndex(b.aslMoFileFormat);
    MoExtEdit->setText(b.aslMoFileFormat == 1 ? ".nii" : ".dcm");
  }
  CorrectT1RecCheckBox->setChecked(a.bCorrectMoForT1);
  MoTRSpinEdit->setValue(a.fMoTR);
  T1RefSpinEdit->setValue(a.fMoT1ref);
  QRadioButton *norm[] = {NoNormButton, PercentNormButton, FixedCBFNormButton};
  if (a.CBFNormType >= 1 && a.CBFNormType <= 3)
    norm[a.CBFNormType - 1]->setChecked(true);
  globalCBF->setValue(a.fGlobalCBF);
  SliceWiseNormCheckBox->setChecked(a.fSliceWiseNorm);
  MoScaleSpinEdit->setValue(a.fMoScaleFact);
}

// Copies the ASL controls into the attributes. Unlike setDCEAttrib it has no check that can fail,
// so it returns nothing and the caller decides afterwards whether there is work to do.
void TBatchDceAslTabs::setASLAttrib() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  ASLAttrib &a = *ASLAttrib::GetInstance();
  form->setPreProcessAttrib();
  b.sASLIpDirName = S(form->ASLDirNameEdit->text());
  b.aslIpFileType = ASLFileTypeCombo->currentIndex();
  b.aslOpFileType = ASLOPFileTypeCombo->currentText() == "NiFTI" ? 1 : 6;
  b.sASLExt = S(ASLExtEdit->text());
  b.sASLOpSubDir = S(ASLOPSubDirEdit->text());
  b.sASLPrefix = S(ASLPrefixEdit->text());
  // Uses the combo positions, not the file type codes stored above: here Dicom output is index 0,
  // while aslOpFileType holds 6 for it.
  rebuildIdentity(ASLFileTypeCombo->currentIndex(), ASLOPFileTypeCombo->currentIndex());
  a.fDoPerfMap = doPerfMapCheckBox->isChecked();
  a.fDoAvgMap = doAvgMapCheckBox->isChecked();
  a.fOutlierHigh = int(HighCutoffSpinEdit->value());
  // No control on these pages sets the lower limit, so it goes back to 0 each time the settings
  // are stored.
  a.fOutlierLow = 0;
  a.fUseNoiseCutoff = NoiseLevelCheckBox->isChecked();
  a.fSetNegToZero = SetNegToZero->isChecked();
  a.fExcludeOutliers = ExcludeOutliersCheckBox->isChecked();
  a.fOutlUseRawSI = useRawOutlButton->isChecked();
  a.fOutlUseSD = useOutlSDCheckBox->isChecked();
  a.fDoMoCo = DoMoCoCheckBox->isChecked();
  a.fSplitMoCo = SplitMoCoCheckBox->isChecked();
  a.fInitMoCo = InitMoCoCheckBox->isChecked();
  a.fSmooth = SmoothCheckBox->isChecked();
  a.fAutoDetectDcmPar = AutoDetectDcmParCheckBox->isChecked();
  a.fTimeLagCorr = TimeLagCorrCheckBox->isChecked();
  a.fSaveStats = SaveStatsCheckBox->isChecked();
  a.fLabelFirst = L_C_RadioButton->isChecked();
  a.fMultiSlicePerDynamic = SeqSliceRadioButton->isChecked();
  a.fAutoDetectSliceOrder = AutoSortCheckBox->isChecked();
  a.fPLD = float(pldMaskEdit->value());
  a.fLD = float(LDSpinEdit->value());
  a.fTR = float(TRLMDExtSpinEdit->value());
  a.fT1Blood = float(T1BloodSpinEdit->value());
  a.fLabelEff = float(LabelEffExtSpinEdit->value());
  a.fWTPartCoeff = float(LambdaSpinEdit->value());
  a.fSTD = float(SliceDelaySpinEdit->value());
  a.fIsPCASL = pCASLRadioButton->isChecked();
  a.fSmoothMo = MoGaussSmoothCheckBox->isChecked();
  a.fUseAvgCtl = UseAvgCtlCheckBox->isChecked();
  // The codes match the array order in initASLOptions plus one. With no button checked the earlier
  // source is kept.
  if (FixedMoButton->isChecked())
    a.MoSource = 1;
  else if (MoFromCtrlButton->isChecked())
    a.MoSource = 2;
  else if (MoFromImgButton->isChecked()) {
    a.MoSource = 3;
    // Stored only when the image is the chosen source; a name typed under another source does not
    // replace the stored one.
    b.fMoFileName = S(MoImgNameEdit->text());
  }
  a.fMoValue = float(MoValue->value());
  a.bCorrectMoForT1 = CorrectT1RecCheckBox->isChecked();
  a.fMoTR = float(MoTRSpinEdit->value());
  a.fMoT1ref = float(T1RefSpinEdit->value());
  if (NoNormButton->isChecked())
    a.CBFNormType = 1;
  else if (PercentNormButton->isChecked())
    a.CBFNormType = 2;
  else if (FixedCBFNormButton->isChecked()) {
    // The global CBF target and the slice-wise flag belong to this method alone, so under the
    // other two the attributes keep their earlier values.
    a.CBFNormType = 3;
    a.fGlobalCBF = float(globalCBF->value());
    a.fSliceWiseNorm = SliceWiseNormCheckBox->isChecked();
  }
  a.fMoScaleFact = float(MoScaleSpinEdit->value());
  a.fShowNoiseThreshold = true;
}

// Follows the same order as the DCE run but has an extra stop when neither map is requested.
void TBatchDceAslTabs::initASLAnalysis() {
  plat::TStringList *cases = form->getDirList();
  if (!cases || cases->Count() == 0) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "No ASL image directories detected");
    return;
  }
  // Must precede the map check, which reads the flags from the attributes rather than from the
  // boxes. As a result the settings are stored even when the run ends with "Nothing to do!".
  setASLAttrib();
  const ASLAttrib &a = *ASLAttrib::GetInstance();
  if (!a.fDoPerfMap && !a.fDoAvgMap) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "Nothing to do!");
    return;
  }
  if (plugin)
    plugin->executeASLAnalysis();
  saveASLConfig();
}

// Reads the controls directly, unlike saveDCEConfig, so the record shows the page at the moment of
// the call. initASLAnalysis calls it after the plugin returns.
void TBatchDceAslTabs::saveASLConfig() {
  AslRecord r;
  r.prefix = S(ASLPrefixEdit->text());
  r.doMoCo = DoMoCoCheckBox->isChecked();
  r.splitMoCo = SplitMoCoCheckBox->isChecked();
  r.initMoCo = InitMoCoCheckBox->isChecked();
  r.timeLagCorr = TimeLagCorrCheckBox->isChecked();
  r.smooth = SmoothCheckBox->isChecked();
  r.excludeOutliers = ExcludeOutliersCheckBox->isChecked();
  r.rawOutliers = useRawOutlButton->isChecked();
  r.outlierSD = useOutlSDCheckBox->isChecked();
  r.tr = TRLMDExtSpinEdit->value();
  r.pld = pldMaskEdit->value();
  r.ld = LDSpinEdit->value();
  r.t1Blood = T1BloodSpinEdit->value();
  r.labelEff = LabelEffExtSpinEdit->value();
  r.lambda = LambdaSpinEdit->value();
  // Uses the same codes as setASLAttrib but falls back to 1, the fixed value, when no button is
  // checked. The normalisation method below falls back to 1 as well, which is no normalisation.
  r.moSource = MoFromImgButton->isChecked() ? 3 : MoFromCtrlButton->isChecked() ? 2 : 1;
  r.moValue = MoValue->value();
  r.moImageName = S(MoImgNameEdit->text());
  r.smoothMo = MoGaussSmoothCheckBox->isChecked();
  r.useAvgCtl = UseAvgCtlCheckBox->isChecked();
  r.correctT1 = CorrectT1RecCheckBox->isChecked();
  r.t1Ref = T1RefSpinEdit->value();
  r.normMethod = FixedCBFNormButton->isChecked() ? 3 : PercentNormButton->isChecked() ? 2 : 1;
  // Written for every method, so a target value in the record counts only when normMethod is 3.
  r.globalCBF = globalCBF->value();
  r.sliceWise = SliceWiseNormCheckBox->isChecked();
  SaveRecord(RecordPath(S(form->BaseDirEdit->text()), r.prefix), AslRecordLines(r));
}

void TBatchDceAslTabs::ASLFileTypeComboChange() {
  const int i = ASLFileTypeCombo->currentIndex();
  if (i == 0 || i == 1)
    ASLExtEdit->setText(i == 1 ? ".nii" : ".dcm");
}

void TBatchDceAslTabs::MoFileFormatComboChange() {
  const int i = MoFileFormatCombo->currentIndex();
  if (i == 0 || i == 1)
    MoExtEdit->setText(i == 1 ? ".nii" : ".dcm");
}

// Copies the preset for the chosen entry into the T1 blood box, where it can still be edited.
// Picking the entry that is already selected emits no change, so a value typed by hand then stays.
void TBatchDceAslTabs::T1BRefSelBoxChange() {
  if (std::optional<double> t1 = T1BloodPreset(T1BRefSelBox->currentIndex()))
    T1BloodSpinEdit->setValue(*t1);
}

// Works like the blood preset, with its own table and the reference tissue box as target. Both
// only change the control; the attribute follows when setASLAttrib runs.
void TBatchDceAslTabs::T1RefSelBoxChange() {
  if (std::optional<double> t1 = T1RefTissuePreset(T1RefSelBox->currentIndex()))
    T1RefSpinEdit->setValue(*t1);
}

// Restores five controls and leaves the rest, including TR and slice delay, as they are. The
// attributes are only read here, so the defaults take effect with the next setASLAttrib.
void TBatchDceAslTabs::ResetToDefaultClick() {
  const ASLAttrib &a = *ASLAttrib::GetInstance();
  pldMaskEdit->setValue(a.DefPLD);
  LDSpinEdit->setValue(a.DefLD);
  T1BloodSpinEdit->setValue(a.DefT1Blood);
  // The default efficiency depends on the labelling type shown at this moment, and anything but a
  // checked pCASL button gets the PASL value. Switching the type later does not update the box;
  // the button has to be pressed again.
  LabelEffExtSpinEdit->setValue(pCASLRadioButton->isChecked() ? a.DefLabelEffPCASL : a.DefLabelEffPASL);
  LambdaSpinEdit->setValue(a.DefPartCoeff);
}
