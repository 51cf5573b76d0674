/*
 * Builds two settings dialogs, the main one and an advanced one opened from it, each acting as an
 * editable view of a settings value object. A constructor makes the controls, fills them from
 * Load(), connects the signals and runs UpdateActionUpdate once to match visibility and enabling
 * to the loaded state. Values() turns the controls back into a settings object, which OK stores
 * before closing, while Cancel rejects without storing. Each setting is thus mapped twice, in the
 * constructor and in Values(), and the two mappings must stay in step.
 */
#include "plugins/bolusflow/ui/TPerfusionSettingsForm.h"

#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The range has to be in place before a loaded value is set, because a new QDoubleSpinBox stops at
// 99.99 and would cut a relaxivity of 100. setRange rounds the limits to the decimals in force,
// two by default, so a limit with three decimals would need setDecimals called first.
QDoubleSpinBox *Spin(QWidget *parent, double min, double max, double step, int decimals) {
  auto *s = new QDoubleSpinBox(parent);
  s->setRange(min, max);
  s->setSingleStep(step);
  s->setDecimals(decimals);
  return s;
}

// Without setRange a QSpinBox runs from 0 to 99, so a loaded iteration count of 150 would be cut
// to 99 although the advanced dialog allows 200.
QSpinBox *ISpin(QWidget *parent, int min, int max) {
  auto *s = new QSpinBox(parent);
  s->setRange(min, max);
  return s;
}

// A page of controls one under the other.
QVBoxLayout *Page(QTabWidget *pages, const QString &title) {
  auto *page = new QWidget(pages);
  auto *box = new QVBoxLayout(page);
  pages->addTab(page, title);
  // The layout is installed on the page, so callers get the page itself back through
  // parentWidget() and use it as the parent of their controls.
  return box;
}

} // namespace

TPerfusionSettingsForm::TPerfusionSettingsForm(QWidget *owner) : QDialog(owner) {
  setWindowTitle("Perfusion Settings");
  setObjectName("PerfusionSettingsForm");
  auto *box = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  box->addWidget(Pages);
  QVBoxLayout *analysis = Page(Pages, "Analysis");
  QWidget *a = analysis->parentWidget();
  NormalizeCBVCheckBox = new QCheckBox("Normalize CBV and  CBF values", a);
  RemoveVesselsCheckBox = new QCheckBox("Remove vessels from perfusion maps", a);
  RemoveSpikesCheckBox = new QCheckBox("Remove outliers (spikes) from perfusion maps", a);
  OutlCutofftSpinEdit = Spin(a, 0, 20, 0.1, 1);
  // Rows made without a parent belong to nobody until addLayout below hands them to the page's
  // layout; the labels and spin boxes in them are already children of the page.
  auto *outl = new QHBoxLayout();
  outl->addWidget(new QLabel("Remove the", a));
  outl->addWidget(OutlCutofftSpinEdit);
  outl->addWidget(new QLabel("% highest values", a));
  ScalingFactorEdit = Spin(a, 0.01, 10, 0.1, 2);
  auto *scaling = new QHBoxLayout();
  scaling->addWidget(new QLabel("Scaling factor:", a));
  scaling->addWidget(ScalingFactorEdit);
  for (QWidget *w :
       std::initializer_list<QWidget *>{NormalizeCBVCheckBox, RemoveVesselsCheckBox, RemoveSpikesCheckBox})
    analysis->addWidget(w);
  analysis->addLayout(outl);
  analysis->addLayout(scaling);
  QVBoxLayout *output = Page(Pages, "Output");
  QWidget *o = output->parentWidget();
  CreateVarMapCheckBox = new QCheckBox("Variance map", o);
  CreateBrainMaskCheckBox = new QCheckBox("Brain mask", o);
  CreateVesselMaskCheckBox = new QCheckBox("Vessel mask", o);
  MeanSoImageCheckBox = new QCheckBox("Mean baseline image", o);
  // The requirements in the brackets are label text only. No code in this dialog ties these boxes
  // to them, so a tick is stored as it stands.
  CreateUncorrCBVCheck = new QCheckBox("Non-corrected CBV map (req. leakage correction)", o);
  CreateUnmaskedCBVCheckBox = new QCheckBox("Non-segmented CBV map (req. vessel segm)", o);
  ChiSquareCheckBox = new QCheckBox("Chi-square map (req. gamma fit)", o);
  RegIndexCheckBox = new QCheckBox("Regularization index map", o);
  for (QWidget *w : std::initializer_list<QWidget *>{
           CreateVarMapCheckBox, CreateBrainMaskCheckBox, CreateVesselMaskCheckBox, MeanSoImageCheckBox,
           CreateUncorrCBVCheck, CreateUnmaskedCBVCheckBox, ChiSquareCheckBox, RegIndexCheckBox})
    output->addWidget(w);
  QVBoxLayout *deconv = Page(Pages, "Deconvolution");
  QWidget *d = deconv->parentWidget();
  // Radio buttons exclude each other among siblings of one parent. The SVD type and the threshold
  // mode therefore each get a container widget; placed directly on the page, all four would form
  // one group and picking iterative thresholding would clear the SVD type.
  auto *type = new QWidget(d);
  auto *typeBox = new QVBoxLayout(type);
  sSVDRadioButton = new QRadioButton("Standard (sSVD)", type);
  cSVDRadioButton = new QRadioButton("Delay insensitive SVD", type);
  typeBox->addWidget(sSVDRadioButton);
  typeBox->addWidget(cSVDRadioButton);
  auto *thres = new QWidget(d);
  auto *thresBox = new QVBoxLayout(thres);
  ManualSVDThresButton = new QRadioButton("Fixed threshold (fraction): ", thres);
  SVDThresEdit = Spin(thres, 0.01, 0.95, 0.05, 2);
  IterativeSVDButton = new QRadioButton("Iterative thresholding (Tikhonov regularization)", thres);
  thresBox->addWidget(ManualSVDThresButton);
  thresBox->addWidget(SVDThresEdit);
  thresBox->addWidget(IterativeSVDButton);
  deconv->addWidget(type);
  deconv->addWidget(thres);
  auto *buttons = new QHBoxLayout();
  // The buttons are children of the dialog, not of a page, so they stay in view whichever tab is
  // open.
  AdvancedBitBtn = new QPushButton("Advanced Options...", this);
  HelpBtn = new QPushButton("Help", this);
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  buttons->addWidget(AdvancedBitBtn);
  buttons->addWidget(HelpBtn);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  box->addLayout(buttons);

  // Loading comes after all controls exist and before the signals are connected, so filling the
  // controls does not trigger UpdateActionUpdate halfway through.
  const bolusflow::PerfusionSettingsValues v = bolusflow::PerfusionSettingsValues::Load();
  NormalizeCBVCheckBox->setChecked(v.normalizeCBV);
  RemoveVesselsCheckBox->setChecked(v.removeVessels);
  RemoveSpikesCheckBox->setChecked(v.removeSpikes);
  // The spin box keeps one decimal, so a loaded 2.57 becomes 2.6, and OK then stores 2.6 even if
  // the user never touched the control.
  OutlCutofftSpinEdit->setValue(v.outlierPercent);
  CreateVarMapCheckBox->setChecked(v.varianceMap);
  CreateBrainMaskCheckBox->setChecked(v.brainMask);
  CreateVesselMaskCheckBox->setChecked(v.vesselMask);
  MeanSoImageCheckBox->setChecked(v.meanBaseline);
  CreateUncorrCBVCheck->setChecked(v.uncorrectedCBV);
  CreateUnmaskedCBVCheckBox->setChecked(v.unmaskedCBV);
  ChiSquareCheckBox->setChecked(v.chiSquare);
  RegIndexCheckBox->setChecked(v.regIndex);
  (v.delayInsensitive ? cSVDRadioButton : sSVDRadioButton)->setChecked(true);
  (v.iterativeThreshold ? IterativeSVDButton : ManualSVDThresButton)->setChecked(true);
  // Values outside 0.01 to 0.95 are pulled to the nearest limit: a loaded 0.98 shows as 0.95, and
  // that is what OK writes back.
  SVDThresEdit->setValue(v.svdThreshold);
  ScalingFactorEdit->setValue(v.scalingFactor);
  Pages->setCurrentIndex(0);

  connect(OKBtn, &QPushButton::clicked, this, &TPerfusionSettingsForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(AdvancedBitBtn, &QPushButton::clicked, this, &TPerfusionSettingsForm::AdvancedBitBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, [] { HelpSeriesdesk::getInstance()->displaySection(10, 8); });
  // One connection covers both threshold buttons: choosing the iterative one unchecks this one,
  // which also emits toggled.
  connect(ManualSVDThresButton, &QRadioButton::toggled, this, &TPerfusionSettingsForm::UpdateActionUpdate);
  // Needed because a loaded state that equals the control's initial state emits no signal, and the
  // connections were made after loading anyway.
  UpdateActionUpdate();
}

// Reads the controls only and changes nothing. A field added to the settings struct must be
// assigned here as well, or the object passed to Store would carry the struct's default in place
// of the loaded value.
bolusflow::PerfusionSettingsValues TPerfusionSettingsForm::Values() const {
  bolusflow::PerfusionSettingsValues v;
  v.normalizeCBV = NormalizeCBVCheckBox->isChecked();
  v.removeVessels = RemoveVesselsCheckBox->isChecked();
  v.removeSpikes = RemoveSpikesCheckBox->isChecked();
  v.outlierPercent = OutlCutofftSpinEdit->value();
  v.varianceMap = CreateVarMapCheckBox->isChecked();
  v.brainMask = CreateBrainMaskCheckBox->isChecked();
  v.vesselMask = CreateVesselMaskCheckBox->isChecked();
  v.meanBaseline = MeanSoImageCheckBox->isChecked();
  v.uncorrectedCBV = CreateUncorrCBVCheck->isChecked();
  v.unmaskedCBV = CreateUnmaskedCBVCheckBox->isChecked();
  v.chiSquare = ChiSquareCheckBox->isChecked();
  v.regIndex = RegIndexCheckBox->isChecked();
  // Reading one button of the pair is enough, since the constructor checks one of the two and
  // exclusivity keeps exactly one checked.
  v.delayInsensitive = cSVDRadioButton->isChecked();
  v.iterativeThreshold = IterativeSVDButton->isChecked();
  // Read even while the edit is disabled, so a fixed threshold of 0.20 survives a switch to
  // iterative thresholding and is there again when the user switches back.
  v.svdThreshold = SVDThresEdit->value();
  v.scalingFactor = ScalingFactorEdit->value();
  return v;
}

void TPerfusionSettingsForm::OKBtnClick() {
  // Storing comes before accept() so that code waiting on the dialog's result, or on its accepted
  // signal, runs after the new settings were handed to Store.
  Values().Store();
  accept();
}

// The advanced dialog stores its own values on its own OK, so the result of exec() is not needed
// here. Cancelling this dialog afterwards does not take those changes back.
void TPerfusionSettingsForm::AdvancedBitBtnClick() {
  TAdvancedPerfusionSettingsForm advanced(this);
  advanced.exec();
}

void TPerfusionSettingsForm::UpdateActionUpdate() {
  SVDThresEdit->setEnabled(ManualSVDThresButton->isChecked());
}

// Returns a reference to one shared function object, created on the first call, so assigning to it
// replaces the chooser for every later use. A replacement must return an empty string for cancel,
// as getOpenFileName does, because the caller tests for that.
std::function<QString(QWidget *)> &TAdvancedPerfusionSettingsForm::FileChooser() {
  static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, "Load AIF from binary file", "popAIF.bin",
                                        "Binary file (*.bin);;All files (*)");
  };
  return chooser;
}

TAdvancedPerfusionSettingsForm::TAdvancedPerfusionSettingsForm(QWidget *owner) : QDialog(owner) {
  setWindowTitle("Advanced Perfusion Settings");
  setObjectName("AdvancedPerfusionSettingsForm");
  auto *box = new QVBoxLayout(this);
  auto *pages = new QTabWidget(this);
  box->addWidget(pages);
  // Adds a page with a form layout and returns the layout; as in the main dialog, the page is
  // reached through parentWidget(). The pages pointer is captured by reference, so the lambda is
  // for use within this constructor.
  auto form = [&](const QString &title) {
    auto *page = new QWidget(pages);
    auto *layout = new QFormLayout(page);
    pages->addTab(page, title);
    return layout;
  };
  QFormLayout *analysis = form("Analysis");
  QWidget *a = analysis->parentWidget();
  // Each either-or choice in this dialog gets its own container widget, here and on the pages
  // below, to keep its radio buttons a separate exclusive group.
  auto *mtt = new QWidget(a);
  auto *mttBox = new QHBoxLayout(mtt);
  MTTfromAUCBButton = new QRadioButton("rMTT from AUC/height", mtt);
  MTTfromfMomentButton = new QRadioButton("rMTT from first moment", mtt);
  mttBox->addWidget(MTTfromAUCBButton);
  mttBox->addWidget(MTTfromfMomentButton);
  analysis->addRow(mtt);
  // This box is in no layout and is hidden explicitly, since a child made before its parent is
  // shown would otherwise appear with it. It still carries saveBlindAIF from Load() to Values(),
  // so pressing OK keeps the loaded flag.
  SaveSWAIFBox = new QCheckBox("Save AIF/VOFs (blind AIF)", a);
  SaveSWAIFBox->hide();
  QFormLayout *seg = form("Segmentation");
  QWidget *s = seg->parentWidget();
  ClusterCountLMDSpinEdit = ISpin(s, 1, 10);
  seg->addRow("No of clusters", ClusterCountLMDSpinEdit);
  useMTTclusterCheckBox = new QCheckBox("High MTT", s);
  useSIclusterCheckBox = new QCheckBox("High baseline SI", s);
  seg->addRow(useMTTclusterCheckBox);
  seg->addRow(useSIclusterCheckBox);
  BrainClusterClassSpinEdit = ISpin(s, 0, 2);
  seg->addRow("Choose Brain Segment (1 = White Matter, 2 = Gray Matter, 0 = WM + GM):",
              BrainClusterClassSpinEdit);
  ExlNonBrainFromMask = new QCheckBox("Remove non-Brain from ref mask", s);
  seg->addRow(ExlNonBrainFromMask);
  RefTissueComboBox = new QComboBox(s);
  // The item order is the stored code: 0 is WM, 1 is GM and 2 is both. The brain segment spin box
  // above counts differently, with 0 for both, 1 for white and 2 for gray matter, so the two
  // numbers must not be exchanged. Reordering the items would change the meaning of stored
  // settings.
  RefTissueComboBox->addItems({"WM", "GM", "WM + GM"});
  seg->addRow(RefTissueComboBox);
  QFormLayout *leak = form("CA Leakage correction");
  QWidget *l = leak->parentWidget();
  auto *method = new QWidget(l);
  auto *methodBox = new QHBoxLayout(method);
  BoxermanLeakageFitButton = new QRadioButton("Weisskoff method", method);
  ResLeakageFitButton = new QRadioButton("Residue function based", method);
  methodBox->addWidget(BoxermanLeakageFitButton);
  methodBox->addWidget(ResLeakageFitButton);
  leak->addRow(method);
  ArrowLabel = new QLabel("==>", l);
  ParFitResLeakCheckBox = new QCheckBox("Parametric residue leakage fit", l);
  GlobalResCorr = new QCheckBox("Global residue correction ", l);
  leak->addRow(ArrowLabel, ParFitResLeakCheckBox);
  leak->addRow(GlobalResCorr);
  KtransCutoffEdit = Spin(l, 0, 100, 0.1, 2);
  leak->addRow("Extravasation (K2)  cutoff value:", KtransCutoffEdit);
  auto *sign = new QWidget(l);
  auto *signBox = new QHBoxLayout(sign);
  T1T2CorrButton = new QRadioButton("Positive (T2) AND negative (T1) correction ", sign);
  T2CorrectionButton = new QRadioButton("T2 correction ONLY", sign);
  signBox->addWidget(T1T2CorrButton);
  signBox->addWidget(T2CorrectionButton);
  leak->addRow(sign);
  auto *bv = new QWidget(l);
  auto *bvBox = new QHBoxLayout(bv);
  BVfromAUCRadioButton = new QRadioButton("rBV from normalized AUC", bv);
  BVfromResAUCRadioButton = new QRadioButton("rBV from Residue AUC", bv);
  bvBox->addWidget(BVfromAUCRadioButton);
  bvBox->addWidget(BVfromResAUCRadioButton);
  leak->addRow(bv);
  QFormLayout *aif = form("AIF and deconvolution");
  QWidget *f = aif->parentWidget();
  // Saved as tikhonovIterations; the next row, which has the same label text, is saved as
  // autoAIFIterations.
  TikIterCountSpinEdit = ISpin(f, 1, 200);
  aif->addRow("No of interations", TikIterCountSpinEdit);
  AutoAIFIterSpinEdit = ISpin(f, 1, 200);
  aif->addRow("No of interations", AutoAIFIterSpinEdit);
  useSmaxCheckBox = new QCheckBox("Peak height", f);
  useAUCCheckBox = new QCheckBox("Area under curve (AUC)", f);
  useFMAUCCheckBox = new QCheckBox("AUC first moment (fmAUC)", f);
  useTTPCheckBox = new QCheckBox("Time to peak enhancement (TTP)", f);
  useTdCheckBox = new QCheckBox("Contrast arrival  time (T0)", f);
  exclSpikesCheckBox = new QCheckBox("Exclude pixels with rough curves", f);
  for (QWidget *w : std::initializer_list<QWidget *>{useSmaxCheckBox, useAUCCheckBox, useFMAUCCheckBox,
                                                     useTTPCheckBox, useTdCheckBox, exclSpikesCheckBox})
    aif->addRow(w);
  auto *pop = new QWidget(f);
  auto *popBox = new QHBoxLayout(pop);
  PopAIFPredef1 = new QRadioButton("Predefined bolus AIF1", pop);
  PopAIFPredef2 = new QRadioButton("Predefined bolus AIF2", pop);
  PopAIFFromFile = new QRadioButton("Load from file:", pop);
  popBox->addWidget(PopAIFPredef1);
  popBox->addWidget(PopAIFPredef2);
  popBox->addWidget(PopAIFFromFile);
  aif->addRow(pop);
  auto *file = new QWidget(f);
  auto *fileBox = new QHBoxLayout(file);
  popAIFFileEdit = new QLineEdit(file);
  LoadPopAIFfromFileButton = new QPushButton("...", file);
  fileBox->addWidget(popAIFFileEdit);
  fileBox->addWidget(LoadPopAIFfromFileButton);
  aif->addRow(file);
  DSpinEdit = Spin(f, 0.01, 1, 0.01, 2);
  aif->addRow("Dose: (mmol/kg)", DSpinEdit);
  r1SpinEdit = Spin(f, 0.01, 100, 0.1, 2);
  aif->addRow("r1/r2/r2* (mM-1s-1):", r1SpinEdit);
  QuadraticAIF = new QCheckBox("Quadratic arterial R2* relaxivity", f);
  aif->addRow(QuadraticAIF);
  popAIFTempResSpinEdit = Spin(f, 0.01, 10, 0.01, 2);
  aif->addRow("AIF time resolution (s):", popAIFTempResSpinEdit);
  auto *buttons = new QHBoxLayout();
  HelpButton = new QPushButton("Help", this);
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  buttons->addWidget(HelpButton);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  box->addLayout(buttons);

  const bolusflow::AdvancedPerfusionSettingsValues v = bolusflow::AdvancedPerfusionSettingsValues::Load();
  (v.mttFromAUC ? MTTfromAUCBButton : MTTfromfMomentButton)->setChecked(true);
  // Goes into the hidden box, which serves here as storage rather than as a control.
  SaveSWAIFBox->setChecked(v.saveBlindAIF);
  ClusterCountLMDSpinEdit->setValue(v.clusterCount);
  useMTTclusterCheckBox->setChecked(v.useMTTcluster);
  useSIclusterCheckBox->setChecked(v.useSIcluster);
  BrainClusterClassSpinEdit->setValue(v.brainClass);
  ExlNonBrainFromMask->setChecked(v.excludeNonBrain);
  RefTissueComboBox->setCurrentIndex(v.refTissue);
  (v.residueLeakage ? ResLeakageFitButton : BoxermanLeakageFitButton)->setChecked(true);
  ParFitResLeakCheckBox->setChecked(v.parametricResidueFit);
  GlobalResCorr->setChecked(v.globalResidueCorrection);
  KtransCutoffEdit->setValue(v.k2Cutoff);
  (v.posNegLeakage ? T1T2CorrButton : T2CorrectionButton)->setChecked(true);
  (v.bvFromResidue ? BVfromResAUCRadioButton : BVfromAUCRadioButton)->setChecked(true);
  TikIterCountSpinEdit->setValue(v.tikhonovIterations);
  AutoAIFIterSpinEdit->setValue(v.autoAIFIterations);
  useSmaxCheckBox->setChecked(v.useSmax);
  useAUCCheckBox->setChecked(v.useAUC);
  useFMAUCCheckBox->setChecked(v.useFMAUC);
  useTTPCheckBox->setChecked(v.useTTP);
  useTdCheckBox->setChecked(v.useTd);
  exclSpikesCheckBox->setChecked(v.exclSpikes);
  (v.popAIFButton == 2   ? PopAIFFromFile
   : v.popAIFButton == 1 ? PopAIFPredef2
                         : PopAIFPredef1)
      ->setChecked(true);
  // fromStdString and toStdString both use UTF-8, so a path with non-ASCII characters comes back
  // unchanged from Values().
  popAIFFileEdit->setText(QString::fromStdString(v.popAIFFileName));
  DSpinEdit->setValue(v.dose);
  r1SpinEdit->setValue(v.relaxivity);
  QuadraticAIF->setChecked(v.quadraticAIF);
  popAIFTempResSpinEdit->setValue(v.popAIFTempRes);

  connect(OKBtn, &QPushButton::clicked, this, &TAdvancedPerfusionSettingsForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(10, 9); });
  connect(LoadPopAIFfromFileButton, &QPushButton::clicked, this,
          &TAdvancedPerfusionSettingsForm::LoadPopAIFfromFileButtonClick);
  // These are the controls whose changes refresh the dialog. If a visibility or enabling rule in
  // the settings struct comes to depend on another control, connect that one here too. Changing a
  // radio choice emits toggled for both buttons involved, so the slot may run twice; that does no
  // harm because it derives everything from the current state.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           ResLeakageFitButton, BoxermanLeakageFitButton, ParFitResLeakCheckBox, PopAIFPredef1, PopAIFPredef2,
           PopAIFFromFile, QuadraticAIF})
    connect(b, &QAbstractButton::toggled, this, &TAdvancedPerfusionSettingsForm::UpdateActionUpdate);
  UpdateActionUpdate();
}

// Used both for storing on OK and by UpdateActionUpdate on each relevant toggle, so it must stay
// free of side effects.
bolusflow::AdvancedPerfusionSettingsValues TAdvancedPerfusionSettingsForm::Values() const {
  bolusflow::AdvancedPerfusionSettingsValues v;
  v.mttFromAUC = MTTfromAUCBButton->isChecked();
  v.saveBlindAIF = SaveSWAIFBox->isChecked();
  v.clusterCount = ClusterCountLMDSpinEdit->value();
  v.useMTTcluster = useMTTclusterCheckBox->isChecked();
  v.useSIcluster = useSIclusterCheckBox->isChecked();
  v.brainClass = BrainClusterClassSpinEdit->value();
  v.excludeNonBrain = ExlNonBrainFromMask->isChecked();
  v.refTissue = RefTissueComboBox->currentIndex();
  // The negation matches ResLeakageFitButton being checked, because one button of the pair is
  // always on: Weisskoff checked gives false, residue based gives true.
  v.residueLeakage = !BoxermanLeakageFitButton->isChecked();
  v.parametricResidueFit = ParFitResLeakCheckBox->isChecked();
  v.globalResidueCorrection = GlobalResCorr->isChecked();
  v.k2Cutoff = KtransCutoffEdit->value();
  v.posNegLeakage = T1T2CorrButton->isChecked();
  v.bvFromResidue = BVfromResAUCRadioButton->isChecked();
  v.tikhonovIterations = TikIterCountSpinEdit->value();
  v.autoAIFIterations = AutoAIFIterSpinEdit->value();
  v.useSmax = useSmaxCheckBox->isChecked();
  v.useAUC = useAUCCheckBox->isChecked();
  v.useFMAUC = useFMAUCCheckBox->isChecked();
  v.useTTP = useTTPCheckBox->isChecked();
  v.useTd = useTdCheckBox->isChecked();
  v.exclSpikes = exclSpikesCheckBox->isChecked();
  // Codes the choice as 2 for the file, 1 for the second predefined AIF and 0 for the first. The
  // constructor decodes it the same way and sends other numbers to the first, so a loaded 7 would
  // check PopAIFPredef1 and be saved as 0.
  v.popAIFButton = PopAIFFromFile->isChecked() ? 2 : PopAIFPredef2->isChecked() ? 1 : 0;
  // Taken even when a predefined AIF is chosen and the edit is disabled, so the path is still
  // there if the user returns to the file option.
  v.popAIFFileName = popAIFFileEdit->text().toStdString();
  v.dose = DSpinEdit->value();
  v.relaxivity = r1SpinEdit->value();
  v.quadraticAIF = QuadraticAIF->isChecked();
  v.popAIFTempRes = popAIFTempResSpinEdit->value();
  return v;
}

void TAdvancedPerfusionSettingsForm::OKBtnClick() {
  Values().Store();
  accept();
}

void TAdvancedPerfusionSettingsForm::UpdateActionUpdate() {
  // Builds a settings object from the controls as they stand, not from the stored settings, so the
  // struct's rules judge choices the user has not yet confirmed. Hiding or disabling a control
  // leaves its value alone, and OK still saves it. Neither action emits toggled, so the slot does
  // not trigger itself.
  const bolusflow::AdvancedPerfusionSettingsValues v = Values();
  ArrowLabel->setVisible(v.ArrowVisible());
  ParFitResLeakCheckBox->setVisible(v.ParametricVisible());
  GlobalResCorr->setVisible(v.GlobalVisible());
  // The path, the browse button and the time resolution share one rule, so whenever a file can be
  // picked, the resolution used in its length check can be edited too.
  popAIFFileEdit->setEnabled(v.FileControlsEnabled());
  LoadPopAIFfromFileButton->setEnabled(v.FileControlsEnabled());
  popAIFTempResSpinEdit->setEnabled(v.FileControlsEnabled());
  DSpinEdit->setEnabled(v.DoseEnabled());
  r1SpinEdit->setEnabled(v.RelaxivityEnabled());
}

void TAdvancedPerfusionSettingsForm::LoadPopAIFfromFileButtonClick() {
  const QString path = FileChooser()(this);
  // An empty path means the user cancelled, and the previous path stays in the edit.
  if (path.isEmpty())
    return;
  // The file is opened only to see that it can be read and to get its size; no data is read here,
  // and the QFile destructor closes it on each way out.
  QFile file(path);
  // A file that cannot be opened is reported; the dialog and its edit stay as they were.
  if (!file.open(QIODevice::ReadOnly)) {
    showGeneralMessage(itError, dtOK, "Advanced Perfusion Settings",
                       "Cannot open file \"" + path.toStdString() + "\". " +
                           file.errorString().toStdString());
    return;
  }
  // The check uses the size in bytes and the time resolution shown at this moment. Editing the
  // resolution later does not repeat it. An empty result means there is nothing to report.
  const std::string warning = bolusflow::PopAIFLengthWarning(file.size(), popAIFTempResSpinEdit->value());
  if (!warning.empty())
    showGeneralMessage(itWarning, dtOK, "Advanced Perfusion Settings", warning);
  // Reached after a length warning as well: the warning informs but does not refuse the file. Only
  // the edit changes here, and the path is stored when the user presses OK.
  popAIFFileEdit->setText(path);
}
