/*
 * Builds the T1 settings dialog, fills it from the shared TT1RelaxationAttrib object and, on
 * "Process", writes the form back there and has the plug-in compute the maps. The sequence type
 * steers the form: it decides which groups and boxes can be used and whether inversion times or
 * flip angles are read. Both kinds live in one list, fTIFAList, which changes in the shared
 * settings as soon as it is read, retyped or edited, while the widgets' own values wait for
 * "Process". RelaxationFormRules takes the decisions; the methods here hand it widget states and
 * show what it returns.
 */
#include "plugins/decayfit/ui/TT1RelaxationSettingsForm.h"

#include "parameters/GeneralSettings.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "pixstore/nImage.h"
#include "plugins/decayfit/RelaxationFormRules.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// The range is set before the value because setValue clamps to the range in force, which is 0 to
// 99.99 in a new spin box. Two decimals also bound what later calls can store: 12.346 is shown,
// and read back, as 12.35.
QDoubleSpinBox *NumberEdit(double low, double high, double value) {
  auto *e = new QDoubleSpinBox();
  e->setRange(low, high);
  e->setDecimals(2);
  e->setValue(value);
  return e;
}

// Runs `changed` when the user leaves `edit`, or presses Enter in it, with
// another value than the one it held when it took the focus: looking in and
// out again changes nothing.
class ChangedOnLeaving : public QObject {
public:
  // The edit is the parent, so this object is deleted with it and callers need not keep the
  // pointer. The edit must be given its starting value first, since fEntered is taken from it
  // here.
  ChangedOnLeaving(QDoubleSpinBox *edit, std::function<void()> changed)
      : QObject(edit), fEdit(edit), fChanged(std::move(changed)), fEntered(edit->value()) {
    edit->installEventFilter(this);
    // editingFinished comes on Enter and again when the focus leaves, and setValue does not emit
    // it. Values filled in by the form therefore never count as typed ones.
    connect(edit, &QDoubleSpinBox::editingFinished, this, [this] {
      if (fEdit->value() == fEntered)
        return;
      // The new value is remembered before the callback so that one change runs it once. With 30
      // on entry, typing 40 and Enter calls fChanged; leaving the field afterwards finds 40 equal
      // to 40 and returns.
      fEntered = fEdit->value();
      fChanged();
    });
  }
  // Takes the reference value afresh on each entry, because the form may have put another number
  // into the edit since the last visit.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::FocusIn)
      fEntered = fEdit->value();
    // False lets the event go on to the spin box, which still needs it for its own focus handling.
    return false;
  }

private:
  QDoubleSpinBox *fEdit;
  std::function<void()> fChanged;
  double fEntered;
};

// Shows one message box per entry, in list order; an empty list shows nothing.
void Inform(const std::vector<std::string> &messages) {
  for (const std::string &m : messages)
    showGeneralMessage(itInformation, dtOK, "Velmorane", m);
}

// The position in this list is what gets stored as iLSQWeighting, so reordering or inserting
// entries changes the meaning of saved settings.
const QStringList kWeightings = {"Equal weighting for all datapoints",
                                 "Increasing weighting on higher amplitudes",
                                 "Increasing weighting on lower amplitues"};

} // namespace

// Works in three stages: the pages are built, the signals connected, then the stored settings
// loaded. The load may come last because activated, clicked and editingFinished do not fire for
// changes made by code; where a handler's work is needed during loading, it is called by name.
TT1RelaxationSettingsForm::TT1RelaxationSettingsForm(QWidget *owner, WinDomainInterface *w,
                                                     RelaxationPluginInstance *p)
    : TRelaxationFormBase(owner, w, p) {
  setWindowTitle("T1 relaxation analysis setting");
  resize(464, 537);

  // ---- "Sequence spec"
  QVBoxLayout *seq = AddPage("Sequence spec");
  auto *spec = new QGroupBox("Sequence specifications");
  auto *specLayout = new QVBoxLayout(spec);
  SeqTypeComboBox = new QComboBox();
  SeqTypeComboBox->addItems({"Inversion Recovery (IR)", "Saturation Recovery (SR)", "Multiple flip angles"});
  specLayout->addWidget(SeqTypeComboBox);
  auto *ir = new QGroupBox("IR sequence options");
  auto *irLayout = new QVBoxLayout(ir);
  T1BaselineOffsetBox = new QCheckBox("Baseline offset (IR modulus only)");
  LookLockerCheck = new QCheckBox("Apply Look-Locker correction ");
  InvPulsCorrCheckBox = new QCheckBox("Correct for imperfect inversion pulse (IR)");
  auto *dataType = new QHBoxLayout();
  dataType->addWidget(new QLabel("IR data type:"));
  ModButton = new QRadioButton("Modulus");
  RealButton = new QRadioButton("Real");
  // The two radio buttons end up under the same parent and so exclude each other; checking one
  // here means that there is always a choice to read.
  ModButton->setChecked(true);
  dataType->addWidget(ModButton);
  dataType->addWidget(RealButton);
  irLayout->addWidget(T1BaselineOffsetBox);
  irLayout->addWidget(LookLockerCheck);
  irLayout->addLayout(dataType);
  irLayout->addWidget(InvPulsCorrCheckBox);
  specLayout->addWidget(ir);
  seq->addWidget(spec);

  TIGroup = new QGroupBox("Inversion/Saturation Time (TI/TD ) Parameters");
  auto *ti = new QGridLayout(TIGroup);
  minTIEdit = NumberEdit(RelaxationFormRules::kMinTIEdit, RelaxationFormRules::kMaxTIEdit, 30);
  delTIEdit = NumberEdit(RelaxationFormRules::kMinTIEdit, RelaxationFormRules::kMaxTIEdit, 30);
  delTIText = new QLabel("Constant TI/TD incr. (ms):");
  EditTIsBitBtn = new QPushButton("Edit TI/TD values");
  ResetTIsBitBtn = new QPushButton("Reset");
  TIIgnoreDicomCheckBox = new QCheckBox("Ignore Dicom values");
  ti->addWidget(new QLabel("Min TI/TD (ms):"), 0, 0);
  ti->addWidget(minTIEdit, 0, 1);
  ti->addWidget(delTIText, 1, 0);
  ti->addWidget(delTIEdit, 1, 1);
  ti->addWidget(EditTIsBitBtn, 2, 0);
  ti->addWidget(ResetTIsBitBtn, 2, 1);
  ti->addWidget(TIIgnoreDicomCheckBox, 3, 0, 1, 2);
  seq->addWidget(TIGroup);

  FAGroup = new QGroupBox("Multiple flip-angle (FA) sequence parameters");
  auto *fa = new QGridLayout(FAGroup);
  minFAEdit = NumberEdit(1, 100, 10);
  // The step may be negative so that a series of falling flip angles can be described, with
  // minFAEdit as its first value.
  delFAEdit = NumberEdit(-90, 90, 10);
  TREdit = NumberEdit(1, 5000, 30);
  delFAText = new QLabel("Constant FA incr/decr:");
  EditFA_TRBitBtn = new QPushButton("Edit flip angles");
  ResetFA_TRBitBtn = new QPushButton("Reset");
  MFIgnoreDicomCheckBox = new QCheckBox("Ignore Dicom values");
  fa->addWidget(new QLabel("Min FA (degrees):"), 0, 0);
  fa->addWidget(minFAEdit, 0, 1);
  fa->addWidget(delFAText, 1, 0);
  fa->addWidget(delFAEdit, 1, 1);
  fa->addWidget(new QLabel("TR (ms):"), 2, 0);
  fa->addWidget(TREdit, 2, 1);
  fa->addWidget(EditFA_TRBitBtn, 3, 0);
  fa->addWidget(ResetFA_TRBitBtn, 3, 1);
  fa->addWidget(MFIgnoreDicomCheckBox, 4, 0, 1, 2);
  seq->addWidget(FAGroup);
  seq->addStretch(1);

  // ---- "Pre-process and Analysis"
  QVBoxLayout *pre = AddPage("Pre-process and Analysis");
  BuildSharedGroups(pre, "Noise level detection");
  auto *analysis = new QGroupBox("Analysis");
  auto *a = new QVBoxLayout(analysis);
  T1LSQWgtComboBox = new QComboBox();
  T1LSQWgtComboBox->addItems(kWeightings);
  a->addWidget(T1LSQWgtComboBox);
  pre->addWidget(analysis);
  pre->addStretch(1);

  // ---- "Output"
  QVBoxLayout *out = AddPage("Output");
  auto *outputs = new QGroupBox("Output images: ");
  auto *o = new QVBoxLayout(outputs);
  T1MapCheckBox = new QCheckBox("T1 relaxation map (units msec)");
  R1MapCheckBox = new QCheckBox("R1 relaxation rate map (units 1/sec)");
  M0MapCheckBox = new QCheckBox("Mo map (relative)");
  ChiSqCheckBox = new QCheckBox("Chi-square (error) map");
  for (QCheckBox *c : {T1MapCheckBox, R1MapCheckBox, M0MapCheckBox, ChiSqCheckBox})
    o->addWidget(c);
  out->addWidget(outputs);
  out->addStretch(1);

  connect(SeqTypeComboBox, QOverload<int>::of(&QComboBox::activated), this,
          &TT1RelaxationSettingsForm::SeqTypeComboBoxChange);
  connect(LookLockerCheck, &QCheckBox::clicked, this, &TT1RelaxationSettingsForm::LookLockerCheckClick);
  // Unlike clicked, toggled also fires when code changes the button, so the baseline box follows
  // while the settings are loaded too. It is usable for sequence 0 with modulus data alone.
  connect(ModButton, &QRadioButton::toggled, this, [this] {
    T1BaselineOffsetBox->setEnabled(SeqTypeComboBox->currentIndex() == 0 && ModButton->isChecked());
  });
  for (QDoubleSpinBox *e : {minTIEdit, delTIEdit})
    new ChangedOnLeaving(e, [this] { minTIEditExit(); });
  for (QDoubleSpinBox *e : {minFAEdit, delFAEdit})
    new ChangedOnLeaving(e, [this] { minFAEditExit(); });
  // Both edit buttons share one handler, which tells times from angles by the selected sequence
  // and not by the button pressed.
  for (QPushButton *b : {EditTIsBitBtn, EditFA_TRBitBtn})
    connect(b, &QPushButton::clicked, this, &TT1RelaxationSettingsForm::EditFA_TRBitBtnClick);
  connect(ResetTIsBitBtn, &QPushButton::clicked, this, &TT1RelaxationSettingsForm::ResetTIsBitBtnClick);
  connect(ResetFA_TRBitBtn, &QPushButton::clicked, this, &TT1RelaxationSettingsForm::ResetFA_TRBitBtnClick);
  connect(TIIgnoreDicomCheckBox, &QCheckBox::clicked, this, &TT1RelaxationSettingsForm::ExtractTIValues);
  connect(MFIgnoreDicomCheckBox, &QCheckBox::clicked, this, &TT1RelaxationSettingsForm::ExtractFlipAngles);
  connect(AutoDetectNoiseLevelCheckBox, &QCheckBox::clicked, this,
          &TT1RelaxationSettingsForm::AutoDetectNoiseLevelCheckBoxClick);
  connect(OKBtn, &QPushButton::clicked, this, &TT1RelaxationSettingsForm::OKBtnClick);
  connect(HelpButton2, &QPushButton::clicked, this, &TT1RelaxationSettingsForm::HelpButton2Click);

  // ---- Construction from the settings
  const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  if (!hasDicomAttributes) {
    TIIgnoreDicomCheckBox->setEnabled(false);
    MFIgnoreDicomCheckBox->setEnabled(false);
  }
  if (window) {
    // A multi-dimensional window offers its images sorted by dynamic scan; if it has no such
    // array, or is a plain window, the active images serve instead. The choice must stand before
    // the extraction calls below, which read from sourceImages.
    sourceImages = window->isMultiDim() ? window->getDynScanSortImageArray() : nullptr;
    if (!sourceImages)
      sourceImages = window->getActiveImageArray();
  }
  // This count sets the length of the lists made from first value and step, and an edited list is
  // checked against it. Without images it is 0.
  sourceCount = sourceImages ? sourceImages->Count() : 0;
  ShowNoiseLevelCheckBox->setChecked(s.bShowNoiseLevel);
  if (window)
    window->setShowNoiseLevel(s.bShowNoiseLevel);
  SmoothCheckBox->setChecked(s.bDoSpatSmooth);
  TSmoothCheckBox->setChecked(s.bDoTempSmooth);
  TempSmoothLMDTrackBar->setValue(s.iTempSmoothFact);
  EliminateSpikesCheckBox->setChecked(s.bEliminateSpikes);
  T1BaselineOffsetBox->setChecked(s.bT1BaselineOffset);
  LookLockerCheck->setChecked(s.bDoLookLockerCorrection);
  InvPulsCorrCheckBox->setChecked(s.bDoInvPulseCorrection);
  // An index outside the list would leave the combo box with no selection, so the stored number is
  // pulled into 0 to 2: a 7 selects the last entry, a -1 the first.
  SeqTypeComboBox->setCurrentIndex(std::clamp(s.fSeqType, 0, 2));
  T1LSQWgtComboBox->setCurrentIndex(std::clamp(s.iLSQWeighting, 0, 2));
  BrainExtractionCheckBox->setChecked(s.bBrainExtraction);
  (s.bIsModulusCurve ? ModButton : RealButton)->setChecked(true);
  // Needs the sequence, the data type and the Look-Locker box already loaded, as these are the
  // three inputs of the enabling rule.
  ApplySequenceStates();
  // ApplySequenceStates may just have ticked the inversion pulse box on account of Look-Locker.
  // Unless this is an IR sequence with Look-Locker on, the stored choice is put back.
  if (!LookLockerCheck->isChecked() || SeqTypeComboBox->currentIndex() != 0)
    InvPulsCorrCheckBox->setChecked(s.bDoInvPulseCorrection);
  minTIEdit->setValue(s.fMinTI);
  delTIEdit->setValue(s.fDelTI);
  if (s.fSeqType == 0)
    ExtractTIValues();
  else if (s.fSeqType == 2)
    ExtractFlipAngles();
  AutoDetectNoiseLevelCheckBox->setChecked(s.bAutoDetectNoiseLevel);
  // setChecked does not emit clicked, so the handler is called directly. It has to follow the
  // loading of the Modulus/Real choice, which decides whether negative values are included in the
  // noise range.
  AutoDetectNoiseLevelCheckBoxClick();
  // Lets the track bar reach down to the smallest pixel of the first image. The checks matter:
  // min_element on an empty range returns its end pointer, which must not be dereferenced. This
  // follows the noise range call so that its minimum is the one that stays.
  if (window && window->getActiveImageArray() && window->getActiveImageArray()->Count() > 0) {
    const nImage *first = window->getActiveImageArray()->First();
    if (first && first->pixels && first->pixelCount > 0)
      SetNoiseLevelTrackBar->setMinimum(
          *std::min_element(first->pixels.get(), first->pixels.get() + first->pixelCount));
  }
  T1MapCheckBox->setChecked(s.bMakeT1Map);
  R1MapCheckBox->setChecked(s.bMakeR1Map);
  M0MapCheckBox->setChecked(s.bMakeM0Map);
  ChiSqCheckBox->setChecked(s.bMakeChiSqMap);
}

// Applies the rule for the current sequence, data type and Look-Locker state to the groups and
// boxes. A disabled box keeps its tick, so switching the sequence away and back does not lose the
// choice; OKBtnClick takes care of not storing it as on.
void TT1RelaxationSettingsForm::ApplySequenceStates() {
  const RelaxationFormRules::T1Enabling e = RelaxationFormRules::EnableT1(
      SeqTypeComboBox->currentIndex(), ModButton->isChecked(), LookLockerCheck->isChecked());
  FAGroup->setVisible(e.flipAngleGroup);
  TIGroup->setVisible(e.inversionGroup);
  ModButton->setEnabled(e.modulusReal);
  RealButton->setEnabled(e.modulusReal);
  T1BaselineOffsetBox->setEnabled(e.baseline);
  LookLockerCheck->setEnabled(e.lookLocker);
  InvPulsCorrCheckBox->setEnabled(e.inversionPulse);
  if (e.lookLocker && LookLockerCheck->isChecked())
    InvPulsCorrCheckBox->setChecked(true);
}

// Reads the times again, from the DICOM data or from the stored first value and step. It passes
// fMinTI and fDelTI from the settings, not the numbers in the edits, so Reset drops whatever was
// typed since the last "Process".
void TT1RelaxationSettingsForm::ExtractTIValues() {
  TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  const bool fromDicom = hasDicomAttributes && !TIIgnoreDicomCheckBox->isChecked();
  RelaxationFormRules::Timing t = RelaxationFormRules::ExtractTIValues(
      sourceImages, fromDicom, GeneralSettings::GetInstance()->invTimeIdent, s.fMinTI, s.fDelTI);
  Inform(t.messages);
  if (!t.status.empty())
    if (QWidget *main = TUiGlobals::MainForm())
      if (auto *line = main->findChild<QStatusBar *>("StatusLine"))
        line->showMessage(QString::fromStdString(t.status));
  delTIText->setText(QString::fromStdString(t.stepCaption));
  delTIEdit->setEnabled(t.stepEnabled);
  // Setting the edits from code does not run minTIEditExit. If it did, the list just read would be
  // replaced by an evenly spaced one.
  minTIEdit->setValue(t.first);
  delTIEdit->setValue(t.step);
  s.fTIFAList = t.values;
}

// The flip angle counterpart of ExtractTIValues, filling the same fTIFAList, so the earlier list
// of times is gone afterwards.
void TT1RelaxationSettingsForm::ExtractFlipAngles() {
  TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  const bool fromDicom = hasDicomAttributes && !MFIgnoreDicomCheckBox->isChecked();
  // A local copy goes into the call and its value afterwards is shown in TREdit; the stored fFATR
  // stays as it is until "Process".
  float tr = s.fFATR;
  RelaxationFormRules::Timing t =
      RelaxationFormRules::ExtractFlipAngles(sourceImages, fromDicom, s.fMinFA, s.fDelFA, tr);
  Inform(t.messages);
  TREdit->setValue(tr);
  delFAText->setText(QString::fromStdString(t.stepCaption));
  delFAEdit->setEnabled(t.stepEnabled);
  minFAEdit->setValue(t.first);
  delFAEdit->setValue(t.step);
  s.fTIFAList = t.values;
}

// Replaces the whole list with one built from the first value, the step and the image count.
// Values entered by hand in the list dialog are lost when either edit is changed.
void TT1RelaxationSettingsForm::minTIEditExit() {
  TT1RelaxationAttrib::GetInstance()->fTIFAList = RelaxationFormRules::Uniform(
      static_cast<float>(minTIEdit->value()), static_cast<float>(delTIEdit->value()), sourceCount);
}

void TT1RelaxationSettingsForm::minFAEditExit() {
  TT1RelaxationAttrib::GetInstance()->fTIFAList = RelaxationFormRules::Uniform(
      static_cast<float>(minFAEdit->value()), static_cast<float>(delFAEdit->value()), sourceCount);
}

// The dialog works on a copy, so cancelling leaves the stored list alone. CheckEditedList is
// called in both cases, with a null pointer standing for a cancelled dialog, and its result
// becomes the list; its messages are shown last.
void TT1RelaxationSettingsForm::EditFA_TRBitBtnClick() {
  TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  const bool angles = SeqTypeComboBox->currentIndex() == 2;
  std::vector<float> copy = s.fTIFAList;
  TValuesListForm form(this, &copy, angles ? "Flip Angle specification" : "Inversion/delay times (TI/TD)",
                       angles ? "Set flip angles (degrees) " : "Set inversion/ delay times, TI/TD (msec) ",
                       false, false);
  const bool accepted = form.exec() == QDialog::Accepted;
  std::vector<std::string> messages;
  s.fTIFAList =
      RelaxationFormRules::CheckEditedList(s.fTIFAList, accepted ? &copy : nullptr, sourceCount, messages);
  Inform(messages);
}

// Runs for a choice by the user only. The states go first, so that the right group is already
// visible when the extraction puts up messages.
void TT1RelaxationSettingsForm::SeqTypeComboBoxChange() {
  ApplySequenceStates();
  if (SeqTypeComboBox->currentIndex() == 2)
    ExtractFlipAngles();
  else if (SeqTypeComboBox->currentIndex() == 0)
    ExtractTIValues();
}

// Look-Locker correction forces the inversion pulse box on and locks it. Switching it off unlocks
// the box, except for flip angles, but leaves the tick for the user to remove.
void TT1RelaxationSettingsForm::LookLockerCheckClick() {
  if (LookLockerCheck->isChecked()) {
    InvPulsCorrCheckBox->setChecked(true);
    InvPulsCorrCheckBox->setEnabled(false);
  } else {
    InvPulsCorrCheckBox->setEnabled(SeqTypeComboBox->currentIndex() != 2);
  }
}

// Brings a multi-dimensional window to the middle of its slices before the noise range is worked
// out. Entry 1 is tried first and entry 2 taken if that is not "Slice". The image count is asked
// for again after the switch; with 9 images the view stops at index 4.
void TT1RelaxationSettingsForm::setScrollBar() {
  if (!window || !window->isMultiDim())
    return;
  window->scrollComboChange(0u);
  window->scrollAndUpdate(window->getImageCount() - 1, true);
  window->scrollComboChange(1u);
  if (window->getSelectedItemText() != "Slice")
    window->scrollComboChange(2u);
  window->scrollAndUpdate(window->getImageCount() / 2, true);
}

// The window is scrolled first because the noise range depends on the image being shown. Real data
// may hold signal below zero after an inversion, hence the last argument.
void TT1RelaxationSettingsForm::AutoDetectNoiseLevelCheckBoxClick() {
  setScrollBar();
  autoDetect = AutoDetectNoiseLevelCheckBox->isChecked();
  const bool multiDim = window && window->isMultiDim();
  ApplyNoiseRange(TT1RelaxationAttrib::GetInstance()->iNoiseLevel, multiDim ? -1 : -2,
                  RealButton->isChecked());
}

// Everything is stored before the plug-in is called, since it is handed just the kind of analysis
// and the window. fTIFAList is not written here because the other handlers keep it current. The
// dialog stays open for another run.
void TT1RelaxationSettingsForm::OKBtnClick() {
  TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  // A ticked box counts only while it can be used. If the baseline offset is ticked and the data
  // type then changed to Real, the box is disabled with its tick kept, and false is stored.
  auto on = [](const QCheckBox *c) { return c->isChecked() && c->isEnabled(); };
  // The window's own state is preferred to the check box; the box decides only when there is no
  // window.
  s.bShowNoiseLevel = window ? window->getShowNoiseLevel() : ShowNoiseLevelCheckBox->isChecked();
  s.bDoLookLockerCorrection = on(LookLockerCheck);
  s.bDoInvPulseCorrection = on(InvPulsCorrCheckBox);
  s.bT1BaselineOffset = on(T1BaselineOffsetBox);
  s.fMinTI = static_cast<float>(minTIEdit->value());
  s.fDelTI = static_cast<float>(delTIEdit->value());
  s.fFATR = static_cast<float>(TREdit->value());
  s.fMinFA = static_cast<float>(minFAEdit->value());
  s.fDelFA = static_cast<float>(delFAEdit->value());
  s.bDoSpatSmooth = SmoothCheckBox->isChecked();
  s.bDoTempSmooth = TSmoothCheckBox->isChecked();
  s.iTempSmoothFact = TempSmoothLMDTrackBar->value();
  s.fSeqType = SeqTypeComboBox->currentIndex();
  s.iNoiseLevel = noiseLevel;
  s.bAutoDetectNoiseLevel = autoDetect;
  s.bEliminateSpikes = EliminateSpikesCheckBox->isChecked();
  s.bIsModulusCurve = ModButton->isChecked();
  s.iLSQWeighting = T1LSQWgtComboBox->currentIndex();
  s.bBrainExtraction = BrainExtractionCheckBox->isChecked();
  s.bMakeT1Map = T1MapCheckBox->isChecked();
  s.bMakeR1Map = R1MapCheckBox->isChecked();
  s.bMakeM0Map = M0MapCheckBox->isChecked();
  s.bMakeChiSqMap = ChiSqCheckBox->isChecked();
  if (plugin)
    plugin->DoRelaxationMaps(pmT1Relaxation, window);
}

void TT1RelaxationSettingsForm::HelpButton2Click() { HelpSeriesdesk::getInstance()->displaySection(13, 2); }

// The cancel button and closeWindow both call close and so arrive here, which makes this the one
// place for the clean-up they share. True marks the T1 form.
void TT1RelaxationSettingsForm::closeEvent(QCloseEvent *event) {
  FinishClose(true);
  QDialog::closeEvent(event);
}
