/*
 * Builds the modal dialog that edits the shared PermeabilityAttrib settings for kinetic modelling
 * and for the AIF and VOF. The constructor creates the controls, InitiateControls fills them from
 * the settings, and OKActionUpdate then shows, hides or enables those that depend on a choice.
 * Edits stay in the controls until OK runs OKActionExecute, so Cancel leaves the settings as they
 * were. OKActionExecute has to run before accept, because done ignores an accepting result until
 * fAccepted is set.
 */
#include "plugins/ktransmap/ui/TPermeabilitySettingsForm.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Maps the combo position to the stored model code, so position 0 is 200 and position 3 is 250.
// The order must match the items added to KineticModelComboBox, and the count of five is repeated
// where the table is read and written.
const int kModelCodes[] = {200, 150, 100, 250, 1000};

QDoubleSpinBox *Spin(QWidget *parent, double min, double max, double step, int decimals) {
  auto *s = new QDoubleSpinBox(parent);
  s->setRange(min, max);
  s->setSingleStep(step);
  s->setDecimals(decimals);
  return s;
}

// A spin box clamps what it is given, so a setting outside these limits is shown at the nearest
// limit and saved that way on OK.
QSpinBox *IntSpin(QWidget *parent, int min, int max) {
  auto *s = new QSpinBox(parent);
  s->setRange(min, max);
  return s;
}

} // namespace

// Returns a reference to the one stored function, so a caller can put another chooser in place of
// the file dialog. The default is created on first use.
std::function<QString(QWidget *)> &TPermeabilitySettingsForm::FileChooser() {
  static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
    QFileDialog dialog(parent, "Load AIF from binary file", QString(), "Binary file (*.bin);;All files (*)");
    dialog.setDefaultSuffix("bin");
    dialog.selectFile("popAIF");
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An empty string stands for a cancelled dialog, and LoadPopAIFfromFileButtonClick tests for
    // it.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };
  return chooser;
}

TPermeabilitySettingsForm::TPermeabilitySettingsForm(QWidget *owner) : QDialog(owner) {
  setWindowTitle("Kinetic modelling Settings");
  setModal(true);
  auto *top = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  top->addWidget(PageControl);

  // ---- "Kinetic modelling"
  auto *kinetic = new QWidget;
  auto *kf = new QFormLayout(kinetic);
  KineticModelComboBox = new QComboBox(kinetic);
  // The positions carry meaning beyond kModelCodes: OKActionUpdate treats 3 as the model without
  // the iterative fit and 4 as the incremental one. Reordering the items means changing all these
  // places.
  KineticModelComboBox->addItems({"Extended Tofts (3-parameter model)", "Tofts-Kermode (2-parameter model)",
                                  "Patlak (2-parameter model)",
                                  "Two-compartement exchange (TCx) (4-parameter model)",
                                  "Incremental model "});
  kf->addRow(KineticModelComboBox);
  ModelSelStatsTestLabel = new QLabel("Model selection statistical test:", kinetic);
  ModelSelStatsTestComboBox = new QComboBox(kinetic);
  // Position 0 is stored as fUseFTest and also decides whether the P-value is shown.
  ModelSelStatsTestComboBox->addItems({"F-test", "Akaike information criterion"});
  kf->addRow(ModelSelStatsTestLabel, ModelSelStatsTestComboBox);
  PValLabel = new QLabel("P-value (F-test) for sign model difference:", kinetic);
  // Eight decimals are needed for the lower limit of 1e-8, which would be rounded to 0 with fewer.
  PValSpinEdit = Spin(kinetic, 1e-8, 0.2, 0.001, 8);
  kf->addRow(PValLabel, PValSpinEdit);
  CreateModelMapCheckBox = new QCheckBox("Create model selection map", kinetic);
  CreateErrorMapCheckBox = new QCheckBox("Create model RMS error map", kinetic);
  ApplyNLLSQ = new QCheckBox("Use Iterative NLLSQ model", kinetic);
  FilterMatrixSolCheckBox = new QCheckBox("Filter matrix solution", kinetic);
  for (QCheckBox *b : {CreateModelMapCheckBox, CreateErrorMapCheckBox, ApplyNLLSQ, FilterMatrixSolCheckBox})
    kf->addRow(b);
  AUCCutoffSpinEdit = IntSpin(kinetic, 0, 10000);
  auto *auc = new QHBoxLayout;
  auc->addWidget(new QLabel("Estimate AUC from first: ", kinetic));
  auc->addWidget(AUCCutoffSpinEdit);
  auc->addWidget(new QLabel("seconds (0=all)", kinetic));
  kf->addRow(auc);
  NormalizeToAIFCheckBox = new QCheckBox("Normalize parameters to AIF", kinetic);
  RemoveSpikesCheckBox = new QCheckBox("Remove outliers (spikes) from output maps", kinetic);
  kf->addRow(NormalizeToAIFCheckBox);
  kf->addRow(RemoveSpikesCheckBox);
  SpikeCutoffSpinEdit = Spin(kinetic, 70, 100, 0.5, 3);
  kf->addRow("Histogram cutoff (%):", SpikeCutoffSpinEdit);
  SpikeSettingCombo = new QComboBox(kinetic);
  // Only position 0 is stored as "set to zero". Any other position stores false, which shows as
  // position 1 when the dialog is next opened.
  SpikeSettingCombo->addItems({"Zero", "Histogram cutoff (max)", ""});
  kf->addRow("Set outlier pixel intensity to:", SpikeSettingCombo);
  EnhThrestSpinEdit = Spin(kinetic, 0, 100, 0.5, 1);
  kf->addRow("% enhancement threshold:", EnhThrestSpinEdit);
  kf->addRow(new QLabel("Global correction:", kinetic));
  // Radio buttons with the same parent exclude each other, so these two form a pair without a
  // button group. Moving one to another parent would break that.
  DCEGlobalAutoCorrectionCheckBox = new QRadioButton("Auto-detect", kinetic);
  DCEFixedDelayRadioButton = new QRadioButton("Fixed delay (time-points rel to AIF onset):", kinetic);
  TissueDelayEdit = IntSpin(kinetic, 0, 50);
  kf->addRow(DCEGlobalAutoCorrectionCheckBox);
  kf->addRow(DCEFixedDelayRadioButton, TissueDelayEdit);
  DCEPixelWiseCheckBox = new QCheckBox("Additional pixel-wise correction", kinetic);
  LinearSIR1ConvCheckBox = new QCheckBox("Use linear approximation for SI->R1 conversion", kinetic);
  kf->addRow(DCEPixelWiseCheckBox);
  kf->addRow(LinearSIR1ConvCheckBox);
  PageControl->addTab(kinetic, "Kinetic modelling");

  // ---- "AIF / VOF"
  auto *aif = new QWidget;
  auto *af = new QFormLayout(aif);
  ScaleFactorEdit = Spin(aif, 0, 0.95, 0.05, 3);
  ScaleFactorEdit->setToolTip("Blood hematocrit (0=no Hct correction)");
  af->addRow("Hematocrit correction factor:", ScaleFactorEdit);
  T1BloodSpinEdit = IntSpin(aif, 500, 3000);
  T1BloodSpinEdit->setToolTip("T1 of blood  in ms");
  af->addRow("Native T1 of blood (ms): ", T1BloodSpinEdit);
  AIFIterSpinEdit = IntSpin(aif, 10, 1000);
  af->addRow("Number of iterations:", AIFIterSpinEdit);
  useSmaxCheckBox = new QCheckBox("Peak height", aif);
  useAUCCheckBox = new QCheckBox("Area under curve (AUC)", aif);
  useFMAUCCheckBox = new QCheckBox("AUC first moment (fmAUC)", aif);
  useTdCheckBox = new QCheckBox("Contrast arrival  time (T0)", aif);
  useTTPCheckBox = new QCheckBox("Time to peak enhancement (TTP)", aif);
  exclSpikesCheckBox = new QCheckBox("Exclude spiky pixels", aif);
  useAIFforVOFCheckBox = new QCheckBox("Use AIF search criterias", aif);
  useVOFSmaxCheckBox = new QCheckBox("Peak height", aif);
  useVOFAUCCheckBox = new QCheckBox("Area under curve (AUC)", aif);
  useVOFTdCheckBox = new QCheckBox("Contrast arrival  time (T0)", aif);
  useVOFTTPCheckBox = new QCheckBox("TTP", aif);
  exclVOFSpikesCheckBox = new QCheckBox("Exclude spiky pixels", aif);
  auto *criteria = new QHBoxLayout;
  auto *aifBox = new QGroupBox("AIF", aif);
  auto *aifLayout = new QVBoxLayout(aifBox);
  // Adding a box to the group's layout also makes the group box its parent, though it was created
  // with the page as parent.
  for (QCheckBox *b :
       {useSmaxCheckBox, useAUCCheckBox, useFMAUCCheckBox, useTdCheckBox, useTTPCheckBox, exclSpikesCheckBox})
    aifLayout->addWidget(b);
  auto *vofBox = new QGroupBox("VOF", aif);
  auto *vofLayout = new QVBoxLayout(vofBox);
  for (QCheckBox *b : {useAIFforVOFCheckBox, useVOFSmaxCheckBox, useVOFAUCCheckBox, useVOFTdCheckBox,
                       useVOFTTPCheckBox, exclVOFSpikesCheckBox})
    vofLayout->addWidget(b);
  criteria->addWidget(aifBox);
  criteria->addWidget(vofBox);
  af->addRow(criteria);
  PopAIF1Button = new QRadioButton("Bolus AIF1", aif);
  PopAIF2Button = new QRadioButton("Bolus AIF2", aif);
  PopAIFFromFileButton = new QRadioButton("Load from file", aif);
  PopAIF3Button = new QRadioButton("Step-response (bi-exp)", aif);
  auto *types = new QHBoxLayout;
  // A plain row layout keeps the page as parent, so the four types remain one exclusive set. They
  // stand apart from the delay buttons, which belong to the other page.
  for (QRadioButton *b : {PopAIF1Button, PopAIF2Button, PopAIFFromFileButton, PopAIF3Button})
    types->addWidget(b);
  af->addRow(types);
  BiExpGroupBox = new QGroupBox("Bi-exp AIF ", aif);
  auto *bf = new QFormLayout(BiExpGroupBox);
  bf->addRow(new QLabel("Bi-exponential AIF : r1*Dose*[a1*exp(-m1*t) + a2*exp(-m2*t)]", BiExpGroupBox));
  DSpinEdit = Spin(BiExpGroupBox, 0.01, 1, 0.05, 2);
  r1SpinEdit = Spin(BiExpGroupBox, 0.01, 100, 0.05, 2);
  a1SpinEdit = Spin(BiExpGroupBox, 0, 10, 0.05, 3);
  a2SpinEdit = Spin(BiExpGroupBox, 0, 10, 0.05, 3);
  // m1 cannot go below 0.001, so the first term always decays. m2 may be 0, which turns the second
  // term into the constant a2.
  m1SpinEdit = Spin(BiExpGroupBox, 0.001, 10, 0.05, 4);
  m2SpinEdit = Spin(BiExpGroupBox, 0, 10, 0.05, 4);
  bf->addRow("Dose: (mmol/kg)", DSpinEdit);
  bf->addRow("r1 (mM-1s-1):", r1SpinEdit);
  bf->addRow("a1 (kg/L):", a1SpinEdit);
  bf->addRow("a2 (kg/L):", a2SpinEdit);
  bf->addRow("m1 (1/min):", m1SpinEdit);
  bf->addRow("m2 (1/min):", m2SpinEdit);
  bf->addRow(new QLabel("Set a2=0 for mono-exp AIF", BiExpGroupBox));
  Button1 = new QPushButton("Reset", BiExpGroupBox);
  bf->addRow(Button1);
  af->addRow(BiExpGroupBox);
  FileGroupBox = new QGroupBox("AIF from file:", aif);
  auto *ff = new QFormLayout(FileGroupBox);
  popAIFFileEdit = new QLineEdit(FileGroupBox);
  LoadPopAIFfromFileButton = new QPushButton("...", FileGroupBox);
  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(popAIFFileEdit);
  fileRow->addWidget(LoadPopAIFfromFileButton);
  ff->addRow(fileRow);
  // The lower limit of 0.01 keeps the resolution positive, so the length check on a chosen file
  // always has a real time step to multiply by.
  popAIFTempResSpinEdit = Spin(FileGroupBox, 0.01, 10, 0.05, 2);
  ff->addRow("AIF time resolution (s):", popAIFTempResSpinEdit);
  af->addRow(FileGroupBox);
  PageControl->addTab(aif, "AIF / VOF");

  auto *buttons = new QHBoxLayout;
  HelpButton = new QPushButton("Help", this);
  CancelBtn = new QPushButton("Cancel", this);
  OKButton = new QPushButton("OK", this);
  // As the default button, OK is also triggered by Enter.
  OKButton->setDefault(true);
  buttons->addWidget(HelpButton);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(OKButton);
  top->addLayout(buttons);

  // The signals are connected only further down, so filling in the controls does not trigger
  // OKActionUpdate. That is why it is called once by hand afterwards.
  fInitialised = false;
  InitiateControls();
  fInitialised = true;
  fAccepted = false;
  OKActionUpdate();

  connect(OKButton, &QPushButton::clicked, this, [this] {
    OKActionExecute();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TPermeabilitySettingsForm::HelpButtonClick);
  connect(Button1, &QPushButton::clicked, this, &TPermeabilitySettingsForm::Button1Click);
  connect(LoadPopAIFfromFileButton, &QPushButton::clicked, this,
          &TPermeabilitySettingsForm::LoadPopAIFfromFileButtonClick);
  // The idle rules of the action list, run on every change here.
  for (QComboBox *c : {KineticModelComboBox, ModelSelStatsTestComboBox})
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OKActionUpdate(); });
  // The list type is spelled out because radio buttons and check boxes share only the base class
  // QAbstractButton. Changing from one radio button to another toggles both and so runs the update
  // twice; each run works from the current state alone.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           PopAIF1Button, PopAIF2Button, PopAIFFromFileButton, PopAIF3Button, useAIFforVOFCheckBox,
           DCEFixedDelayRadioButton, DCEGlobalAutoCorrectionCheckBox})
    connect(b, &QAbstractButton::toggled, this, [this] { OKActionUpdate(); });
}

void TPermeabilitySettingsForm::InitiateControls() {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  // A code that is not in the table leaves the combo on its first item, which OK would then store
  // as 200.
  for (int i = 0; i < 5; ++i)
    if (kModelCodes[i] == s.KineticModel)
      KineticModelComboBox->setCurrentIndex(i);
  ModelSelStatsTestComboBox->setCurrentIndex(s.fUseFTest ? 0 : 1);
  // Float settings become doubles here and are rounded to the decimals of the box: 0.05 held as a
  // float is about 0.0500000007 and shows as 0.05000000.
  PValSpinEdit->setValue(s.fPValue);
  CreateModelMapCheckBox->setChecked(s.fDoModelMap);
  CreateErrorMapCheckBox->setChecked(s.fDoErrorMap);
  ApplyNLLSQ->setChecked(s.fApplyNLLSQ);
  FilterMatrixSolCheckBox->setChecked(s.fFilterMatrixSolution);
  AUCCutoffSpinEdit->setValue(s.AUCCutoffSeconds);
  NormalizeToAIFCheckBox->setChecked(s.fNormalizeToAIF);
  RemoveSpikesCheckBox->setChecked(s.fRemoveSpikes);
  SpikeCutoffSpinEdit->setValue(s.fSpikeCutoff);
  SpikeSettingCombo->setCurrentIndex(s.fSetOutliersToZero ? 0 : 1);
  EnhThrestSpinEdit->setValue(s.EnhancementThreshold);
  // Both buttons are set from the same flag with opposite values, so one of them is on from the
  // start.
  DCEGlobalAutoCorrectionCheckBox->setChecked(s.fEstimateGlobalDelay);
  DCEFixedDelayRadioButton->setChecked(!s.fEstimateGlobalDelay);
  TissueDelayEdit->setValue(s.fFixedDelay);
  DCEPixelWiseCheckBox->setChecked(s.fEstimatePixelWiseDelay);
  LinearSIR1ConvCheckBox->setChecked(s.fLinearSIR1Conv);
  ScaleFactorEdit->setValue(s.fHctFactor);
  T1BloodSpinEdit->setValue(static_cast<int>(s.fNativeT1Blood));
  AIFIterSpinEdit->setValue(s.AutoAIFIterations);
  useSmaxCheckBox->setChecked(s.useSmax);
  useAUCCheckBox->setChecked(s.useAUC);
  useFMAUCCheckBox->setChecked(s.useFMAUC);
  useTdCheckBox->setChecked(s.useTd);
  useTTPCheckBox->setChecked(s.useTTP);
  exclSpikesCheckBox->setChecked(s.exclSpikes);
  useAIFforVOFCheckBox->setChecked(s.useAIFforVOF);
  useVOFSmaxCheckBox->setChecked(s.useVOFSmax);
  useVOFAUCCheckBox->setChecked(s.useVOFAUC);
  useVOFTdCheckBox->setChecked(s.useVOFTd);
  useVOFTTPCheckBox->setChecked(s.useVOFTTP);
  exclVOFSpikesCheckBox->setChecked(s.exclVOFSpikes);
  // The type numbers do not follow the order on screen: the bi-exponential AIF is 2 and the file
  // is 3, though the file button stands before it. An unknown type leaves all four buttons off.
  switch (s.fPopAIFType) {
  case 0:
    PopAIF1Button->setChecked(true);
    break;
  case 1:
    PopAIF2Button->setChecked(true);
    break;
  case 2:
    PopAIF3Button->setChecked(true);
    break;
  case 3:
    PopAIFFromFileButton->setChecked(true);
    break;
  default:
    break;
  }
  DSpinEdit->setValue(s.fCADose);
  r1SpinEdit->setValue(s.fCARelaxivity);
  a1SpinEdit->setValue(s.fPopAIF_a1);
  a2SpinEdit->setValue(s.fPopAIF_a2);
  m1SpinEdit->setValue(s.fPopAIF_m1);
  m2SpinEdit->setValue(s.fPopAIF_m2);
  // The stored name is shown without checking that the file exists; only a file picked through the
  // button is examined.
  popAIFFileEdit->setText(QString::fromStdString(s.popAIFFileName));
  popAIFTempResSpinEdit->setValue(s.fPopAIFTempRes);
}

// Derives the state of all dependent controls from the current choices and keeps none of its own,
// so it can be called at any time and in any order.
void TPermeabilitySettingsForm::OKActionUpdate() {
  const bool incremental = KineticModelComboBox->currentIndex() == 4;
  CreateModelMapCheckBox->setHidden(!incremental);
  ModelSelStatsTestComboBox->setHidden(!incremental);
  ModelSelStatsTestLabel->setHidden(!incremental);
  // The P-value needs both conditions. With the incremental model and the Akaike criterion the
  // test choice stays visible, but the P-value and its label are hidden.
  const bool pValue = incremental && ModelSelStatsTestComboBox->currentIndex() == 0;
  PValSpinEdit->setHidden(!pValue);
  PValLabel->setHidden(!pValue);
  BiExpGroupBox->setHidden(!PopAIF3Button->isChecked());
  FileGroupBox->setHidden(!PopAIFFromFileButton->isChecked());
  // The tick itself is kept while the box is disabled and counts again when another model is
  // chosen. OKActionExecute reads a disabled box as off.
  ApplyNLLSQ->setEnabled(KineticModelComboBox->currentIndex() != 3);
  // While the AIF criteria are shared, the VOF boxes are greyed out but keep their ticks, and
  // these are still saved on OK.
  const bool own = !useAIFforVOFCheckBox->isChecked();
  for (QCheckBox *b :
       {useVOFSmaxCheckBox, useVOFAUCCheckBox, useVOFTTPCheckBox, useVOFTdCheckBox, exclVOFSpikesCheckBox})
    b->setEnabled(own);
  // The delay is editable only in fixed mode, but its value is stored in either mode.
  TissueDelayEdit->setEnabled(DCEFixedDelayRadioButton->isChecked());
}

// Copies the controls into the shared settings in one go. Values of hidden or disabled controls
// are saved too, apart from the model map and the iterative fit, which count as off in that case.
void TPermeabilitySettingsForm::OKActionExecute() {
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  s.fUseFTest = ModelSelStatsTestComboBox->currentIndex() == 0;
  s.fPValue = static_cast<float>(PValSpinEdit->value());
  // The map switch only counts while its box is shown (incremental model).
  s.fDoModelMap = !CreateModelMapCheckBox->isHidden() && CreateModelMapCheckBox->isChecked();
  s.fDoErrorMap = CreateErrorMapCheckBox->isChecked();
  // Stored as off for the model at position 3, even if the box still carries a tick from an
  // earlier choice.
  s.fApplyNLLSQ = ApplyNLLSQ->isChecked() && ApplyNLLSQ->isEnabled();
  s.fFilterMatrixSolution = FilterMatrixSolCheckBox->isChecked();
  s.AUCCutoffSeconds = AUCCutoffSpinEdit->value();
  s.fNormalizeToAIF = NormalizeToAIFCheckBox->isChecked();
  s.fRemoveSpikes = RemoveSpikesCheckBox->isChecked();
  s.fSpikeCutoff = static_cast<float>(SpikeCutoffSpinEdit->value());
  s.fSetOutliersToZero = SpikeSettingCombo->currentIndex() == 0;
  s.EnhancementThreshold = static_cast<int16_t>(EnhThrestSpinEdit->value());
  s.fEstimateGlobalDelay = DCEGlobalAutoCorrectionCheckBox->isChecked();
  // The spin box stops at 50, so the narrower type cannot overflow.
  s.fFixedDelay = static_cast<int16_t>(TissueDelayEdit->value());
  s.fEstimatePixelWiseDelay = DCEPixelWiseCheckBox->isChecked();
  s.fHctFactor = static_cast<float>(ScaleFactorEdit->value());
  s.fNativeT1Blood = static_cast<float>(T1BloodSpinEdit->value());
  s.AutoAIFIterations = AIFIterSpinEdit->value();
  s.useSmax = useSmaxCheckBox->isChecked();
  s.useAUC = useAUCCheckBox->isChecked();
  s.useFMAUC = useFMAUCCheckBox->isChecked();
  s.useTd = useTdCheckBox->isChecked();
  s.useTTP = useTTPCheckBox->isChecked();
  s.exclSpikes = exclSpikesCheckBox->isChecked();
  s.useAIFforVOF = useAIFforVOFCheckBox->isChecked();
  s.useVOFSmax = useVOFSmaxCheckBox->isChecked();
  s.useVOFAUC = useVOFAUCCheckBox->isChecked();
  s.useVOFTd = useVOFTdCheckBox->isChecked();
  s.useVOFTTP = useVOFTTPCheckBox->isChecked();
  s.exclVOFSpikes = exclVOFSpikesCheckBox->isChecked();
  s.fCADose = static_cast<float>(DSpinEdit->value());
  s.fCARelaxivity = static_cast<float>(r1SpinEdit->value());
  s.fPopAIF_a1 = static_cast<float>(a1SpinEdit->value());
  s.fPopAIF_a2 = static_cast<float>(a2SpinEdit->value());
  s.fPopAIF_m1 = static_cast<float>(m1SpinEdit->value());
  s.fPopAIF_m2 = static_cast<float>(m2SpinEdit->value());
  // The combo reports -1 when nothing is selected. The check keeps that from indexing the table,
  // and the stored model then stays as it is.
  const int index = KineticModelComboBox->currentIndex();
  if (index >= 0 && index < 5)
    s.KineticModel = kModelCodes[index];
  // These numbers have to mirror the switch in InitiateControls. If no button is on, as after
  // loading an unknown type, the stored type is kept.
  if (PopAIF1Button->isChecked())
    s.fPopAIFType = 0;
  else if (PopAIF2Button->isChecked())
    s.fPopAIFType = 1;
  else if (PopAIF3Button->isChecked())
    s.fPopAIFType = 2;
  else if (PopAIFFromFileButton->isChecked())
    s.fPopAIFType = 3;
  // The name and its resolution are saved whichever type is chosen, so they are there again when
  // the user returns to the file option.
  s.popAIFFileName = popAIFFileEdit->text().toStdString();
  s.fPopAIFTempRes = static_cast<float>(popAIFTempResSpinEdit->value());
  s.fLinearSIR1Conv = LinearSIR1ConvCheckBox->isChecked();
  // The signal conversion has its own copy of this switch in ArithmAttrib, and both are written
  // together so that they cannot differ after OK.
  ArithmAttrib::GetInstance()->linearR1Approx = s.fLinearSIR1Conv;
  // Set last, once all settings are stored; this is what lets done close the dialog with an
  // accepting result.
  fAccepted = true;
}

// Puts fixed values into the bi-exponential controls only; the settings change on OK. At time 0
// both exponentials are 1, so the formula on the page gives 4.5 * 0.1 * (4.0 + 4.77), about 3.95.
void TPermeabilitySettingsForm::Button1Click() {
  m1SpinEdit->setValue(0.144);
  m2SpinEdit->setValue(0.0111);
  DSpinEdit->setValue(0.1);
  a1SpinEdit->setValue(4.0);
  a2SpinEdit->setValue(4.77);
  r1SpinEdit->setValue(4.5);
}

void TPermeabilitySettingsForm::LoadPopAIFfromFileButtonClick() {
  const QString file = FileChooser()(this);
  if (file.isEmpty())
    return;
  const QFileInfo info(file);
  // A folder, a missing file or one without read permission is refused, and the edit keeps its
  // earlier name.
  if (!info.isFile() || !info.isReadable()) {
    showGeneralMessage(itError, dtOK, "", "Cannot open file \"" + file.toStdString() + "\".");
    return;
  }
  // Each sample takes four bytes, and the integer division drops an incomplete one at the end: 10
  // bytes count as 2 samples.
  const qint64 samples = info.size() / 4;
  // The duration is the sample count times the resolution now in the box. A file of 400 bytes
  // holds 100 samples, which at 0.25 s last 25 s and bring the warning, while at 0.5 s they last
  // 50 s and do not. An empty file warns too.
  if (30 > samples * popAIFTempResSpinEdit->value())
    showGeneralMessage(itWarning, dtOK, "",
                       "The specified AIF appears to be too short (< 30 sec).\nCorrect temp res specified?");
  // The warning does not block the choice: the name is taken over in either case, and the
  // resolution can still be corrected before OK.
  popAIFFileEdit->setText(file);
}

void TPermeabilitySettingsForm::HelpButtonClick() { HelpSeriesdesk::getInstance()->displaySection(15, 6); }

// Both accept and reject end in this virtual method, so one check covers the buttons, Escape and
// the close box. An accept that comes without OKActionExecute leaves the dialog open.
void TPermeabilitySettingsForm::done(int result) {
  // Closing is allowed after OK, or as Cancel (the close box too).
  if (result != QDialog::Rejected && !fAccepted)
    return;
  QDialog::done(result);
}
