/*
 * Builds the frame of a relaxation settings dialog, with its tabs, buttons and noise controls, and
 * keeps the noise level shown in the image window in step with them. BuildSharedGroups has to run
 * before ApplyNoiseRange or any of the handlers, because it creates the controls they use. The
 * slider is the one source of the level: ApplyNoiseRange puts a detected or stored value into it,
 * and SetNoiseLevelTrackBarChange reads it back and passes it to the window. FinishClose ends the
 * display and tells the plug-in.
 */
#include "plugins/decayfit/ui/TRelaxationFormBase.h"

#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/nImage.h"
#include "plugins/decayfit/RelaxationFormRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

TRelaxationFormBase::TRelaxationFormBase(QWidget *owner, WinDomainInterface *w, RelaxationPluginInstance *p)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), window(w), plugin(p) {
  // Qt deletes the dialog once it closes, so it must be created with new, and no pointer to it may
  // be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  const nImage *current = window ? window->getCurrentImage() : nullptr;
  const ImagePar *par = current ? current->GetImageParameters() : nullptr;
  // Stays false when there is no window, no current image or no parameters.
  hasDicomAttributes = par && (par->fileType == FT_DICOM || par->fileType == FT_ACRNEMA);

  auto *top = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  top->addWidget(PageControl, 1);
  auto *buttons = new QHBoxLayout();
  OKBtn = new QPushButton("Process", this);
  CancelBtn = new QPushButton("Close", this);
  HelpButton2 = new QPushButton("Help", this);
  buttons->addStretch(1);
  for (QPushButton *b : {OKBtn, CancelBtn, HelpButton2})
    buttons->addWidget(b);
  top->addLayout(buttons);
  connect(CancelBtn, &QPushButton::clicked, this, &TRelaxationFormBase::CancelBtnClick);
}

// The page belongs to the tab widget and the returned layout to the page, so the caller adds
// controls but deletes neither.
QVBoxLayout *TRelaxationFormBase::AddPage(const QString &title) {
  auto *page = new QWidget(PageControl);
  auto *layout = new QVBoxLayout(page);
  PageControl->addTab(page, title);
  return layout;
}

// The groups are made without a parent and get one when added to pre, which must therefore already
// be set on a page.
void TRelaxationFormBase::BuildSharedGroups(QVBoxLayout *pre, const QString &noiseTitle) {
  auto *noise = new QGroupBox(noiseTitle);
  auto *n = new QVBoxLayout(noise);
  ShowNoiseLevelCheckBox = new QCheckBox("Apply noise level cutoff");
  AutoDetectNoiseLevelCheckBox = new QCheckBox("Auto detect noise level");
  SetNoiseLevelTrackBar = new QSlider(Qt::Horizontal);
  // Only a starting range; ApplyNoiseRange replaces the maximum with one that suits the image.
  SetNoiseLevelTrackBar->setRange(0, 500);
  SetNoiseLevelTrackBar->setSingleStep(5);
  NoiseLevelLabel = new QLabel("0");
  auto *track = new QHBoxLayout();
  track->addWidget(new QLabel("Noise level:"));
  track->addWidget(SetNoiseLevelTrackBar, 1);
  track->addWidget(NoiseLevelLabel);
  BrainExtractionCheckBox = new QCheckBox("Eliminate non-connected voxels (brain extraction)");
  n->addWidget(ShowNoiseLevelCheckBox);
  n->addWidget(AutoDetectNoiseLevelCheckBox);
  n->addLayout(track);
  n->addWidget(BrainExtractionCheckBox);
  pre->addWidget(noise);

  auto *reduction = new QGroupBox("Noise reduction");
  auto *r = new QVBoxLayout(reduction);
  SmoothCheckBox = new QCheckBox("Apply spatial smoothing");
  EliminateSpikesCheckBox = new QCheckBox("Eliminate outliers (spikes)");
  TSmoothCheckBox = new QCheckBox("Apply temporal smoothing:  (50%)");
  TempSmoothLMDTrackBar = new QSlider(Qt::Horizontal);
  TempSmoothLMDTrackBar->setRange(0, 90);
  // Set before the signal is connected, so the handler doesn't run; the caption above already says
  // 50%.
  TempSmoothLMDTrackBar->setValue(50);
  r->addWidget(SmoothCheckBox);
  r->addWidget(EliminateSpikesCheckBox);
  r->addWidget(TSmoothCheckBox);
  r->addWidget(TempSmoothLMDTrackBar);
  pre->addWidget(reduction);

  connect(ShowNoiseLevelCheckBox, &QCheckBox::clicked, this,
          &TRelaxationFormBase::ShowNoiseLevelCheckBoxClick);
  // Unlike clicked, valueChanged also fires when code sets the value, which is why ApplyNoiseRange
  // blocks it.
  connect(SetNoiseLevelTrackBar, &QSlider::valueChanged, this,
          &TRelaxationFormBase::SetNoiseLevelTrackBarChange);
  connect(TempSmoothLMDTrackBar, &QSlider::valueChanged, this,
          &TRelaxationFormBase::TempSmoothLMDTrackBarTrack);
}

void TRelaxationFormBase::showWindow() {
  // The size must be final before the position is worked out from it.
  adjustSize();
  // Centred on the main form (the owner's top-level window), else the screen.
  QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = main
                         ? main->frameGeometry()
                         : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768));
  // move() sets the top left corner, so half the form's size is taken off the centre of the area.
  move(area.center() - rect().center());
  show();
  raise();
}

void TRelaxationFormBase::ApplyNoiseRange(int storedLevel, int volumeSlice, bool includeNegative) {
  if (!window)
    return;
  if (autoDetect) {
    TImageVolume volume(window, nullptr, true);
    int lower = 0, upper = 0;
    int slice = volumeSlice;
    if (slice == -2) { // the last image of the volume
      int nx = 0, ny = 0, nz = 0;
      volume.GetNs(nx, ny, nz);
      // Slices count from 0, so 20 images give 19; an empty volume gives 0 instead of -1.
      slice = std::max(nz - 1, 0);
    }
    volume.FindNoiseRange(lower, upper, slice, includeNegative);
    noiseLevel = lower;
    noiseUpper = upper;
  } else {
    noiseUpper = RelaxationFormRules::HistogramUpper(window->getCurrentImage());
    // Needs the upper bound from the line before, so the order matters.
    noiseLevel = RelaxationFormRules::ManualNoiseLevel(storedLevel, noiseUpper);
  }
  {
    // Changing the maximum and then the value could each send the window a level in between. With
    // the signals blocked, it gets one update, from the call after this block.
    const QSignalBlocker quiet(SetNoiseLevelTrackBar);
    // The maximum is kept from falling below the minimum, as Qt would otherwise lower the minimum
    // with it.
    SetNoiseLevelTrackBar->setMaximum(std::max(noiseUpper, SetNoiseLevelTrackBar->minimum()));
    // The slider limits the value to its range: a level of 700 with a maximum of 500 becomes 500,
    // and that is what the next call reads back.
    SetNoiseLevelTrackBar->setValue(noiseLevel);
  }
  // The window shows the level the bar now holds, as after a move of the bar.
  SetNoiseLevelTrackBarChange();
}

void TRelaxationFormBase::ShowNoiseLevelCheckBoxClick() {
  if (!window)
    return;
  window->setShowNoiseLevel(ShowNoiseLevelCheckBox->isChecked());
  window->cmUpdateNoiseLevel();
}

void TRelaxationFormBase::SetNoiseLevelTrackBarChange() {
  noiseLevel = SetNoiseLevelTrackBar->value();
  // The label follows the slider even when there is no window to update.
  NoiseLevelLabel->setText(QString::number(noiseLevel));
  if (!window)
    return;
  window->setNoiseLevel(noiseLevel);
  window->cmUpdateNoiseLevel();
}

void TRelaxationFormBase::TempSmoothLMDTrackBarTrack() {
  TSmoothCheckBox->setText(
      QString::fromStdString(RelaxationFormRules::TemporalSmoothingCaption(TempSmoothLMDTrackBar->value())));
}

void TRelaxationFormBase::FinishClose(bool t1) {
  if (!window)
    return;
  // The T1 window always switches the display off; the T2 window when it is on.
  if (t1 || window->getShowNoiseLevel()) {
    window->setShowNoiseLevel(false);
    window->cmUpdateNoiseLevel();
  }
  // The plug-in is told last, after the window's noise display has been dealt with.
  if (plugin) {
    if (t1)
      plugin->CloseT1RelaxSettings(window);
    else
      plugin->CloseT2RelaxSettings(window);
  }
}
