/*
 * Builds the T2 settings dialog, loads it from the shared TT2RelaxationAttrib object, and on
 * "Process" stores the form and has the plug-in compute the maps for its window. The echo times
 * are kept in fTEList in those shared settings and change there as soon as they are read or
 * edited, ahead of the other values. Their number, together with the log-linear box, decides which
 * analysis options can be used; a timer applies that rule again and again while the form is open.
 * RelaxationFormRules reads the echo times and holds the rule.
 */
#include "plugins/decayfit/ui/TT2RelaxationSettingsForm.h"

#include "parameters/TT1RelaxationAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "pixstore/nImage.h"
#include "plugins/decayfit/RelaxationFormRules.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

// Same three stages as in the T1 form: build, connect, load. Loading does not set off the clicked
// handlers, so the noise range, the echo times and the option states are brought up to date by
// direct calls near the end.
TT2RelaxationSettingsForm::TT2RelaxationSettingsForm(QWidget *owner, WinDomainInterface *w,
                                                     RelaxationPluginInstance *p)
    : TRelaxationFormBase(owner, w, p) {
  setWindowTitle("T2 Relaxation analysis settings");
  resize(385, 481);

  // ---- "Sequence spec"
  QVBoxLayout *seq = AddPage("Sequence spec");
  auto *echoes = new QGroupBox("Echo time specifications");
  auto *e = new QGridLayout(echoes);
  auto number = [](double value) {
    auto *edit = new QDoubleSpinBox();
    edit->setRange(0.1, 1000);
    edit->setDecimals(2);
    edit->setSingleStep(0.1);
    edit->setValue(value);
    return edit;
  };
  minTEEdit = number(2);
  delTEEdit = number(3);
  delTEText = new QLabel("Delta TE (ms):");
  EdiTEBitBtn = new QPushButton("Edit Echo Times");
  ResetTEBitBtn = new QPushButton("Reset");
  ignoreDicomTECheckBox = new QCheckBox("Ignore Dicom values");
  is5DDataCheckBox = new QCheckBox("Data is 5D (multi-slice, dynamic, multi-echo: DICOM only)");
  e->addWidget(new QLabel("Min TE ( ms):"), 0, 0);
  e->addWidget(minTEEdit, 0, 1);
  e->addWidget(delTEText, 1, 0);
  e->addWidget(delTEEdit, 1, 1);
  e->addWidget(EdiTEBitBtn, 2, 0);
  e->addWidget(ResetTEBitBtn, 2, 1);
  e->addWidget(ignoreDicomTECheckBox, 3, 0, 1, 2);
  e->addWidget(is5DDataCheckBox, 4, 0, 1, 2);
  seq->addWidget(echoes);
  seq->addStretch(1);

  // ---- "Pre-process and Analysis"
  QVBoxLayout *pre = AddPage("Pre-process and Analysis");
  BuildSharedGroups(pre, "Noise level detection ");
  R2BaselineCorrCheck = new QCheckBox("Apply baseline correction");
  // Relies on BuildSharedGroups having put its noise reduction group second on the page, at index
  // 1. If that order changes, this box lands in another group; with fewer than two items itemAt
  // returns null and the chain fails.
  pre->itemAt(1)->widget()->layout()->addWidget(R2BaselineCorrCheck);
  auto *analysis = new QGroupBox("Analysis");
  auto *a = new QVBoxLayout(analysis);
  a->addWidget(new QLabel("Least-squares weighting:"));
  T2LSQWgtComboBox = new QComboBox();
  T2LSQWgtComboBox->addItems({"Equal weighting for all datapoints",
                              "Increasing weighting on higher amplitudes",
                              "Increasing weighting on lower amplitues"});
  a->addWidget(T2LSQWgtComboBox);
  doLogLinFitCheckBox = new QCheckBox("Do log-linear curve fit (faster)");
  a->addWidget(doLogLinFitCheckBox);
  pre->addWidget(analysis);
  pre->addStretch(1);

  // ---- "Output"
  QVBoxLayout *out = AddPage("Output");
  auto *outputs = new QGroupBox("Output images: ");
  auto *o = new QVBoxLayout(outputs);
  T2MapCheckBox = new QCheckBox("T2/T2* relaxation map (units msec)");
  R2MapCheckBox = new QCheckBox("R2/R2* relaxation rate map (units 1/sec)");
  MoMapCheckBox = new QCheckBox("Mo map");
  ChiSqCheckBox = new QCheckBox("Chi-square (error) map");
  for (QCheckBox *c : {T2MapCheckBox, R2MapCheckBox, MoMapCheckBox, ChiSqCheckBox})
    o->addWidget(c);
  out->addWidget(outputs);
  out->addStretch(1);

  for (QCheckBox *c : {ignoreDicomTECheckBox, is5DDataCheckBox})
    connect(c, &QCheckBox::clicked, this, &TT2RelaxationSettingsForm::ignoreDicomTECheckBoxClick);
  connect(EdiTEBitBtn, &QPushButton::clicked, this, &TT2RelaxationSettingsForm::EdiTEBitBtnClick);
  connect(ResetTEBitBtn, &QPushButton::clicked, this, &TT2RelaxationSettingsForm::ResetTEBitBtnClick);
  connect(AutoDetectNoiseLevelCheckBox, &QCheckBox::clicked, this,
          &TT2RelaxationSettingsForm::AutoDetectNoiseLevelCheckBoxClick);
  connect(doLogLinFitCheckBox, &QCheckBox::clicked, this, &TT2RelaxationSettingsForm::LogLinFitActionUpdate);
  connect(OKBtn, &QPushButton::clicked, this, &TT2RelaxationSettingsForm::OKBtnClick);
  connect(HelpButton2, &QPushButton::clicked, this, &TT2RelaxationSettingsForm::HelpButton2Click);
  // Checks the option states about seven times a second, so a change in the length of fTEList
  // shows up without each place that alters it having to report it. It starts after all the boxes
  // it sets have been created.
  idle = new QTimer(this);
  idle->setInterval(150);
  connect(idle, &QTimer::timeout, this, &TT2RelaxationSettingsForm::LogLinFitActionUpdate);
  idle->start();

  // ---- Construction from the settings
  const TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  if (!hasDicomAttributes)
    ignoreDicomTECheckBox->setEnabled(false);
  const bool multiDim = window && window->isMultiDim();
  // With DICOM attributes the images sorted by echo time are preferred, if the window has them;
  // otherwise those sorted by dynamic scan are taken. The active images are the last resort, and
  // the only source for a plain window.
  if (multiDim)
    sourceImages = hasDicomAttributes && window->getTeSortImageArray() ? window->getTeSortImageArray()
                                                                       : window->getDynScanSortImageArray();
  if (!sourceImages && window)
    sourceImages = window->getActiveImageArray();
  sourceCount = sourceImages ? sourceImages->Count() : 0;

  ShowNoiseLevelCheckBox->setChecked(s.bShowNoiseLevel);
  if (window)
    window->setShowNoiseLevel(s.bShowNoiseLevel);
  EliminateSpikesCheckBox->setChecked(s.bEliminateSpikes);
  SmoothCheckBox->setChecked(s.bDoSpatSmooth);
  TSmoothCheckBox->setChecked(s.bDoTempSmooth);
  TempSmoothLMDTrackBar->setValue(s.iTempSmoothFact);
  BrainExtractionCheckBox->setChecked(s.bBrainExtraction);
  T2LSQWgtComboBox->setCurrentIndex(std::clamp(s.iLSQWeighting, 0, 2));
  R2BaselineCorrCheck->setChecked(s.bR2BaselineCorrect);
  minTEEdit->setValue(s.fMinTE);
  delTEEdit->setValue(s.fDelTE);
  AutoDetectNoiseLevelCheckBox->setChecked(s.bAutoDetectNoiseLevel);
  AutoDetectNoiseLevelCheckBoxClick();
  // The 5D box is still unchecked here: the first reading is never the 5D one.
  ExtractTEs();
  // Ticking the box from code reads nothing again, so the echo times from the first reading stand
  // even when the stored setting is 5D.
  is5DDataCheckBox->setChecked(s.bIs5DData);
  T2MapCheckBox->setChecked(s.bMakeT2Map);
  R2MapCheckBox->setChecked(s.bMakeR2Map);
  MoMapCheckBox->setChecked(s.bMakeM0Map);
  ChiSqCheckBox->setChecked(s.bMakeChiSqMap);
  is5DDataCheckBox->setEnabled(hasDicomAttributes && multiDim);
  doLogLinFitCheckBox->setChecked(s.bDoLogLinFit);
  // Needed once more although ExtractTEs may have called it, because the log-linear box has only
  // now received its stored state.
  LogLinFitActionUpdate();
}

// Reads the echo times again and replaces fTEList. The edits are first put back to the stored
// first value and step, so numbers typed since the last "Process" are dropped even when the method
// returns early.
void TT2RelaxationSettingsForm::ExtractTEs() {
  TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  minTEEdit->setValue(s.fMinTE);
  delTEEdit->setValue(s.fDelTE);
  // The 5D reading is asked for only if its box is both ticked and enabled, that is, for a
  // multi-dimensional window with DICOM attributes.
  const RelaxationFormRules::EchoTimes t = RelaxationFormRules::ExtractTEs(
      sourceImages, hasDicomAttributes, ignoreDicomTECheckBox->isChecked(), s.fTEList,
      is5DDataCheckBox->isChecked() && is5DDataCheckBox->isEnabled(), s.fMinTE, s.fDelTE);
  for (const std::string &m : t.messages)
    showGeneralMessage(itInformation, dtOK, "Velmorane", m);
  s.fTEList = t.values;
  // The new list is already stored at this point. What is skipped is the display: caption, step
  // field and 5D box stay as they were, and the edits keep the stored values set above.
  if (t.keepCaption)
    return;
  minTEEdit->setValue(t.first);
  delTEEdit->setValue(t.step);
  delTEText->setText(QString::fromStdString(t.stepCaption));
  delTEEdit->setEnabled(t.stepEnabled);
  if (t.uncheck5D)
    is5DDataCheckBox->setChecked(false);
  LogLinFitActionUpdate();
}

// Serves both the "Ignore Dicom values" and the 5D box. It only opens the step field for typing;
// the echo times are not read again here.
void TT2RelaxationSettingsForm::ignoreDicomTECheckBoxClick() {
  if (ignoreDicomTECheckBox->isChecked())
    delTEEdit->setEnabled(true);
}

// Edits a copy, so a cancelled dialog changes nothing. The option states are refreshed at once, as
// an accepted list may have another length.
void TT2RelaxationSettingsForm::EdiTEBitBtnClick() {
  TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  std::vector<float> copy = s.fTEList;
  TValuesListForm form(this, &copy, "Echo time (TE) values", "Set echo times, TE (msec) ", false, false);
  if (form.exec() == QDialog::Accepted)
    s.fTEList = copy;
  LogLinFitActionUpdate();
}

// Changes what is enabled and leaves the ticks alone, so an option regains its earlier choice when
// the rule allows it again. Being called over and over by the timer is harmless for that reason:
// the same input gives the same states.
void TT2RelaxationSettingsForm::LogLinFitActionUpdate() {
  const RelaxationFormRules::T2Enabling e = RelaxationFormRules::EnableT2(
      TT2RelaxationAttrib::GetInstance()->fTEList.size(), doLogLinFitCheckBox->isChecked());
  doLogLinFitCheckBox->setEnabled(e.logLinear);
  T2LSQWgtComboBox->setEnabled(e.weighting);
  R2BaselineCorrCheck->setEnabled(e.baseline);
  ChiSqCheckBox->setEnabled(e.chiSquare);
  TSmoothCheckBox->setEnabled(e.temporalSmoothing);
}

// Rewinds the window to its first image, then brings a multi-dimensional one to the middle of a
// suitable dimension. Entry 2 is tried first and given up for entry 1 if it is "Echo", or if it is
// "Dyn. scan" and there are several slices. With "Dyn. scan" and a single slice, entry 2 stays
// selected.
void TT2RelaxationSettingsForm::setScrollBar() {
  if (!window)
    return;
  window->scrollAndUpdate(0, true);
  if (!window->isMultiDim())
    return;
  window->scrollComboChange(0u);
  window->scrollAndUpdate(0, true);
  window->scrollComboChange(2u);
  if (window->getSelectedItemText() == "Echo")
    window->scrollComboChange(1u);
  if (window->getSelectedItemText() == "Dyn. scan" && window->getSliceCount() > 1)
    window->scrollComboChange(1u);
  window->scrollAndUpdate(window->getImageCount() / 2, true);
}

// The flag and the scroll position both have to be set before ApplyNoiseRange, which works from
// them. Negative values are left out for T2 in every case.
void TT2RelaxationSettingsForm::AutoDetectNoiseLevelCheckBoxClick() {
  autoDetect = AutoDetectNoiseLevelCheckBox->isChecked();
  setScrollBar();
  const bool multiDim = window && window->isMultiDim();
  ApplyNoiseRange(TT2RelaxationAttrib::GetInstance()->iNoiseLevel, multiDim ? -1 : 0, false);
}

void TT2RelaxationSettingsForm::OKBtnClick() {
  TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  // Boxes that the echo count or the log-linear fit has disabled may still carry a tick; this
  // stores them as off.
  auto on = [](const QCheckBox *c) { return c->isChecked() && c->isEnabled(); };
  s.iNoiseLevel = noiseLevel;
  s.bAutoDetectNoiseLevel = autoDetect;
  s.bEliminateSpikes = EliminateSpikesCheckBox->isChecked();
  s.bDoSpatSmooth = SmoothCheckBox->isChecked();
  s.bDoTempSmooth = TSmoothCheckBox->isChecked();
  s.iTempSmoothFact = TempSmoothLMDTrackBar->value();
  s.bShowNoiseLevel = window ? window->getShowNoiseLevel() : ShowNoiseLevelCheckBox->isChecked();
  s.bR2BaselineCorrect = on(R2BaselineCorrCheck);
  // True only if the box is enabled and not ticked. Without DICOM attributes the constructor
  // disables it, so false is stored although nobody ticked it.
  s.bUseDicomTE = !ignoreDicomTECheckBox->isChecked() && ignoreDicomTECheckBox->isEnabled();
  s.fMinTE = static_cast<float>(minTEEdit->value());
  s.fDelTE = static_cast<float>(delTEEdit->value());
  s.bBrainExtraction = BrainExtractionCheckBox->isChecked();
  s.iLSQWeighting = T2LSQWgtComboBox->currentIndex();
  s.bIs5DData = on(is5DDataCheckBox);
  s.bDoLogLinFit = on(doLogLinFitCheckBox);
  s.bMakeT2Map = T2MapCheckBox->isChecked();
  s.bMakeR2Map = R2MapCheckBox->isChecked();
  s.bMakeM0Map = MoMapCheckBox->isChecked();
  s.bMakeChiSqMap = on(ChiSqCheckBox);
  // Comes last because the plug-in receives no parameters beyond the analysis kind and the window;
  // the settings must be complete by then.
  if (plugin)
    plugin->DoRelaxationMaps(pmT2Relaxation, window);
}

void TT2RelaxationSettingsForm::HelpButton2Click() { HelpSeriesdesk::getInstance()->displaySection(13, 1); }

// The timer is stopped before the plug-in is told that the form is gone, so no further tick
// updates a closed form. False marks the T2 form.
void TT2RelaxationSettingsForm::closeEvent(QCloseEvent *event) {
  idle->stop();
  FinishClose(false);
  QDialog::closeEvent(event);
}
