/*
 * Edits the display record of the active overlay, which is a TImageVolume when volumes is set and
 * otherwise an OverlaySpec together with the window limits of the image's OverlayStruct. An edit
 * runs from a widget signal to its handler, which writes the record at Index() and then calls
 * Send, so the new value is in place when the message goes out. In the other direction LoadValues
 * copies the record into the widgets. Filling widgets from code can fire the same signals, so the
 * ready flag mutes the slider and pixel range handlers meanwhile. Build must run before Construct,
 * which fills the widgets Build creates.
 */
#include "app/ui/TOverlaySettingsForm.h"

#include "app/domain/WinDomain.h"
#include "app/ui/TBaseWin.h"
#include "pixstore/TPaletteManager.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Rounds to the nearest of the slider's 5% steps: 0.5 gives floor(10.5) = 10 and 0.33 gives
// floor(7.1) = 7. Nothing is clamped here; QSlider::setValue bounds the result to the slider's 0
// to 20.
int TOverlaySettingsForm::SliderPosition(float o) {
  return static_cast<int>(std::floor(static_cast<double>(o) * 20 + 0.5));
}

// Not an exact inverse of SliderPosition: 0.33 shows as position 7, which reads back as 0.35.
// Loading an overlay must therefore not run the slider handler, or it would change the stored
// opacity.
float TOverlaySettingsForm::SliderOpacity(int position) { return static_cast<float>(position) * 0.05f; }

// Divides by the scale to get stored units and rounds halves up: a max of 100 at scale 0.5 gives
// 200. Quotients of 32767 or more become 32766.
int16_t TOverlaySettingsForm::PlaneMax(float max, float s) {
  const float M = max / s;
  return M >= 32767.0f ? int16_t{32766} : static_cast<int16_t>(std::floor(static_cast<double>(M) + 0.5));
}

// Mirrors PlaneMax at the lower end, where quotients of -32768 or less become -32767. Halves still
// round upward, so -2.5 gives floor(-2.0) = -2.
int16_t TOverlaySettingsForm::PlaneMin(float min, float s) {
  const float m = min / s;
  return m <= -32768.0f ? int16_t{-32767} : static_cast<int16_t>(std::floor(static_cast<double>(m) + 0.5));
}

// Limits to the full int16 range, unlike the plane variant: a quotient of 40000 gives 32767 here
// but 32766 in PlaneMax.
int16_t TOverlaySettingsForm::VolumeMax(float max, float s) {
  const float M = max / s;
  return M > 32767.0f ? int16_t{32767}
                      : static_cast<int16_t>(std::min(std::floor(static_cast<double>(M) + 0.5), 32767.0));
}

// A quotient of -40000 gives -32768 here, while PlaneMin gives -32767.
int16_t TOverlaySettingsForm::VolumeMin(float min, float s) {
  const float m = min / s;
  return m < -32768.0f ? int16_t{-32768}
                       : static_cast<int16_t>(std::max(std::floor(static_cast<double>(m) + 0.5), -32768.0));
}

// QString::number writes a decimal point whatever the locale, which is the form toFloat expects
// when the range handlers read the text back.
QString TOverlaySettingsForm::FixedText(float v) { return QString::number(static_cast<double>(v), 'f', 2); }

TOverlaySettingsForm::TOverlaySettingsForm(QWidget *owner, SpecListRef specs, nImage **image, uint8_t *index)
    : QDialog(owner), currentImageRef(image), overlayIndexRef(index), overlaySpecList(specs) {
  Build();
  // An owner that is not a TBaseWin yields null here, and the colour bar then counts as shown.
  auto *w = qobject_cast<TBaseWin *>(owner);
  Construct(w ? !w->getDomain()->getOverlayPaletteVisible() : false);
}

// Passes addresses inside the domain, which the handlers dereference later, so the domain has to
// outlive the dialog.
TOverlaySettingsForm::TOverlaySettingsForm(QWidget *owner, WinDomain *domain)
    : TOverlaySettingsForm(owner, &domain->overlaySpecs, &domain->currentImage,
                           &domain->currentOverlayIndex) {}

// Leaves overlaySpecList and currentImageRef null, so SpecAt and PlaneAt return null and the
// volumes branches do the work.
TOverlaySettingsForm::TOverlaySettingsForm(QWidget *owner, std::vector<TImageVolume *> *vols, uint8_t *index)
    : QDialog(owner), overlayIndexRef(index), volumes(vols) {
  Build();
  Construct(false);
}

void TOverlaySettingsForm::Build() {
  setWindowTitle("Overlay settings");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The form deletes itself once a close is accepted, so it must be created with new, and pointers
  // to it are dead afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *main = new QVBoxLayout(this);
  auto *group = new QGroupBox("Color overlay", this);
  auto *form = new QFormLayout(group);
  fActvOvlCombo = new QComboBox(group);
  fPalCombo = new QComboBox(group);
  fPalCombo->setMaxVisibleItems(11);
  fDescEdit = new QLineEdit(group);
  fOpTrkBar = new QSlider(Qt::Horizontal, group);
  // Range and start value are set before the signals are connected, so they reach no handler.
  fOpTrkBar->setRange(0, 20);
  fOpTrkBar->setValue(10);
  fHideOvlChk = new QCheckBox("Hide overlay", group);
  fHideBarChk = new QCheckBox("Hide colorbar", group);
  fInvPalChk = new QCheckBox("Invert palette", group);
  form->addRow("Active overlay:", fActvOvlCombo);
  form->addRow("Palette:", fPalCombo);
  form->addRow("Overlay description:", fDescEdit);
  auto *opacityRow = new QHBoxLayout();
  opacityRow->addWidget(new QLabel("0%", group));
  opacityRow->addWidget(fOpTrkBar);
  opacityRow->addWidget(new QLabel("100%", group));
  form->addRow("Opacity:", opacityRow);
  form->addRow(fHideOvlChk);
  form->addRow(fHideBarChk);
  form->addRow(fInvPalChk);
  auto *range = new QGroupBox("Pixel range", group);
  auto *rangeForm = new QFormLayout(range);
  // Builds one row of edit and arrow buttons and stores the widgets through the reference
  // parameters, so the same code fills the Max and the Min members.
  auto field = [range](QLineEdit *&edit, QToolButton *&up, QToolButton *&down) {
    auto *row = new QHBoxLayout();
    edit = new QLineEdit(range);
    up = new QToolButton(range);
    up->setArrowType(Qt::UpArrow);
    down = new QToolButton(range);
    down->setArrowType(Qt::DownArrow);
    row->addWidget(edit);
    row->addWidget(up);
    row->addWidget(down);
    return row;
  };
  rangeForm->addRow("Max:", field(fPixMaxMaskEdit, fPixMaxUp, fPixMaxDown));
  rangeForm->addRow("Min:", field(fPixMinMaskEdit, fPixMinUp, fPixMinDown));
  form->addRow(range);
  auto *flip = new QGroupBox("Flip overlay", group);
  auto *flipRow = new QHBoxLayout(flip);
  ovlFLipTypeCombo = new QComboBox(flip);
  ovlFLipTypeCombo->addItems({"Left <--> Right", "Up   <--> Down", "Slice reorder"});
  ovlFlipBitBtn = new QPushButton("Flip", flip);
  flipRow->addWidget(ovlFLipTypeCombo);
  flipRow->addWidget(ovlFlipBitBtn);
  form->addRow(flip);
  main->addWidget(group);
  auto *buttons = new QHBoxLayout();
  fDelOvlBtn = new QPushButton("Delete overlay(s)", this);
  fClsBtn = new QPushButton("Close", this);
  buttons->addWidget(fDelOvlBtn);
  buttons->addWidget(fClsBtn);
  main->addLayout(buttons);

  // The activated signal comes from a user's choice only. The setCurrentIndex calls in the update
  // methods therefore do not re-enter the combo handlers.
  connect(fActvOvlCombo, QOverload<int>::of(&QComboBox::activated), this,
          &TOverlaySettingsForm::fActvOvlComboChange);
  connect(fPalCombo, QOverload<int>::of(&QComboBox::activated), this, &TOverlaySettingsForm::fPalComboChange);
  connect(fDescEdit, &QLineEdit::returnPressed, this, &TOverlaySettingsForm::fDescEditEnter);
  // Unlike the combos' signal, valueChanged also fires for setValue, which is why fOpTrkBarChange
  // tests ready.
  connect(fOpTrkBar, &QSlider::valueChanged, this, &TOverlaySettingsForm::fOpTrkBarChange);
  connect(fOpTrkBar, &QSlider::sliderPressed, this, [this] { dragging = true; });
  // The flag is cleared first, so the extra call on release sends a final message with 0 even if
  // the last drag step already stored the same opacity.
  connect(fOpTrkBar, &QSlider::sliderReleased, this, [this] {
    dragging = false;
    fOpTrkBarChange();
  });
  // setChecked also fires toggled when the state changes. Loading an overlay with another state
  // thus runs these handlers, which write back the value just loaded and send their message
  // without testing ready.
  connect(fHideOvlChk, &QCheckBox::toggled, this, &TOverlaySettingsForm::fHideOvlChkClick);
  connect(fInvPalChk, &QCheckBox::toggled, this, &TOverlaySettingsForm::fInvPalChkClick);
  // The edit is passed along because fPixMaxMinEditExit corrects the field that was just left, not
  // the other one.
  for (QLineEdit *e : {fPixMaxMaskEdit, fPixMinMaskEdit})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { fPixMaxMinEditExit(e); });
  connect(fPixMaxUp, &QToolButton::clicked, this, [this] { fPixUpDownClick(fPixMaxMaskEdit, true); });
  connect(fPixMaxDown, &QToolButton::clicked, this, [this] { fPixUpDownClick(fPixMaxMaskEdit, false); });
  connect(fPixMinUp, &QToolButton::clicked, this, [this] { fPixUpDownClick(fPixMinMaskEdit, true); });
  connect(fPixMinDown, &QToolButton::clicked, this, [this] { fPixUpDownClick(fPixMinMaskEdit, false); });
  connect(ovlFlipBitBtn, &QPushButton::clicked, this, &TOverlaySettingsForm::ovlFlipBitBtnClick);
  connect(fDelOvlBtn, &QPushButton::clicked, this, &TOverlaySettingsForm::fDelOvlBtnClick);
  auto *helpAction = new QAction(this);
  helpAction->setShortcut(QKeySequence(Qt::Key_F1));
  // The action is in no menu; adding it to the dialog is what makes its F1 shortcut work.
  addAction(helpAction);
  connect(helpAction, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 85); });
  connect(fClsBtn, &QPushButton::clicked, this, &TOverlaySettingsForm::fClsBtnClick);
}

void TOverlaySettingsForm::Construct(bool hideBarChecked) {
  if (overlaySpecList)
    fHideBarChk->setChecked(hideBarChecked);
  // Bound after the first state, so that state sends nothing.
  connect(fHideBarChk, &QCheckBox::toggled, this, &TOverlaySettingsForm::fHideBarChkClick);
  closing = ready = false;
  paletteManager = TPaletteManager::GetInstance();
  if (const plat::TStringList *names = paletteManager->GetOverlayPaletteStrings())
    for (const std::string &n : names->Lines())
      fPalCombo->addItem(QString::fromStdString(n));
  // The items must exist before UpdateDynamicEntries selects one, since an index without an item
  // leaves a combo box with no selection.
  FillOverlayCombo();
  UpdateDynamicEntries();
  ready = true;
  dragging = false;
  TIconManager::SetGlyph(fDelOvlBtn, 19);
  TIconManager::SetGlyph(fClsBtn, 8);
}

// A set sendToOwner replaces the dispatch to the parent. With neither that nor a TBaseWin parent,
// the message is dropped.
void TOverlaySettingsForm::Send(uint32_t message, uintptr_t wparam) {
  TMessage m;
  m.Msg = message;
  m.WParam = wparam;
  if (sendToOwner) {
    sendToOwner(m);
  } else if (auto *w = qobject_cast<TBaseWin *>(parentWidget())) {
    w->Dispatch(m);
  }
}

// Follows the pointer to the owner's unique_ptr on each call, so a replaced or shortened list is
// noticed. Null means no such overlay, and callers then skip the write.
OverlaySpec *TOverlaySettingsForm::SpecAt(int i) const {
  if (!overlaySpecList || !*overlaySpecList || i < 0 || i >= static_cast<int>((*overlaySpecList)->size()))
    return nullptr;
  return (**overlaySpecList)[static_cast<size_t>(i)];
}

TImageVolume *TOverlaySettingsForm::VolumeAt(int i) const {
  if (!volumes || i < 0 || i >= static_cast<int>(volumes->size()))
    return nullptr;
  return (*volumes)[static_cast<size_t>(i)];
}

// Starts from the image that is current at the time of the call, so the same overlay index gives
// another plane after an image change. The image's list keeps ownership of the plane.
OverlayStruct *TOverlaySettingsForm::PlaneAt(int i) const {
  nImage *im = currentImageRef ? *currentImageRef : nullptr;
  if (!im || !im->overlays || i < 0 || i >= static_cast<int>(im->overlays->size()))
    return nullptr;
  return (*im->overlays)[static_cast<size_t>(i)].get();
}

int TOverlaySettingsForm::OverlayCount() const {
  if (volumes)
    return static_cast<int>(volumes->size());
  return overlaySpecList && *overlaySpecList ? static_cast<int>((*overlaySpecList)->size()) : 0;
}

// Refilling loses the former selection, so callers select Index() again afterwards. Captions count
// from one: index 0 reads "Overlay #1".
void TOverlaySettingsForm::FillOverlayCombo() {
  fActvOvlCombo->clear();
  for (int i = 0; i < OverlayCount(); ++i)
    fActvOvlCombo->addItem(QString("Overlay #%1").arg(i + 1));
}

// Sets the text fields and checkboxes but only stores paletteType and opacity; callers move the
// palette combo and slider themselves. If the index has no record, both members keep their former
// values. withRange is false where the range texts should stay or are refreshed separately.
void TOverlaySettingsForm::LoadValues(bool withRange) {
  const int i = Index();
  if (volumes) {
    if (TImageVolume *v = VolumeAt(i)) {
      paletteType = v->paletteType;
      fDescEdit->setText(QString::fromStdString(v->name));
      fHideOvlChk->setChecked(v->disabled);
      fInvPalChk->setChecked(v->spareFlag);
      opacity = v->opacity;
      if (withRange) {
        // Limits are stored unscaled and shown multiplied by the scale: 200 at scale 0.5 reads
        // "100.00".
        fPixMaxMaskEdit->setText(FixedText(v->windowMax * v->pixelScale));
        fPixMinMaskEdit->setText(FixedText(v->windowMin * v->pixelScale));
      }
    }
  } else if (OverlaySpec *spec = SpecAt(i)) {
    // fPalComboChange writes through currentSpec instead of looking the index up again, so the
    // pointer has to follow each change of overlay.
    currentSpec = spec;
    paletteType = spec->paletteType;
    fDescEdit->setText(QString::fromStdString(spec->name));
    fHideOvlChk->setChecked(!spec->enabled);
    fInvPalChk->setChecked(spec->flag1);
    opacity = spec->opacity;
    if (withRange)
      if (OverlayStruct *p = PlaneAt(i)) {
        fPixMaxMaskEdit->setText(FixedText(p->windowMax * p->scale));
        fPixMinMaskEdit->setText(FixedText(p->windowMin * p->scale));
      }
  }
}

// Reloads everything for the active overlay, pixel range included, and always ends with ready set,
// whatever it was before.
void TOverlaySettingsForm::UpdateDynamicEntries() {
  if (closing)
    return;
  ready = false;
  LoadValues(true);
  fActvOvlCombo->setCurrentIndex(Index());
  fPalCombo->setCurrentIndex(
      TPaletteManager::OverlayPaletteTypeToIndex(static_cast<PaletteType>(paletteType)));
  fOpTrkBar->setValue(SliderPosition(opacity));
  ready = true;
}

void TOverlaySettingsForm::UpdateOverlayList() {
  fActvOvlCombo->clear();
  if (!volumes && !(overlaySpecList && *overlaySpecList))
    return;
  FillOverlayCombo();
  // The earlier state is restored at the end, so a call made while the handlers are muted does not
  // unmute them.
  const bool wasReady = ready;
  ready = false;
  LoadValues(false);
  fActvOvlCombo->setCurrentIndex(Index());
  fPalCombo->setCurrentIndex(
      TPaletteManager::OverlayPaletteTypeToIndex(static_cast<PaletteType>(paletteType)));
  for (QWidget *w :
       std::initializer_list<QWidget *>{fPalCombo, fActvOvlCombo, fHideOvlChk, fInvPalChk, fDelOvlBtn})
    w->setEnabled(true);
  fOpTrkBar->setValue(SliderPosition(opacity));
  ready = wasReady;
}

// Refreshes the range texts alone. setText does not emit editingFinished, so nothing is written
// back to the record.
void TOverlaySettingsForm::UpdateControls() {
  if (closing)
    return;
  const int i = Index();
  if (volumes) {
    if (TImageVolume *v = VolumeAt(i)) {
      fPixMaxMaskEdit->setText(FixedText(v->windowMax * v->pixelScale));
      fPixMinMaskEdit->setText(FixedText(v->windowMin * v->pixelScale));
    }
  } else if (OverlayStruct *p = PlaneAt(i)) {
    fPixMaxMaskEdit->setText(FixedText(p->windowMax * p->scale));
    fPixMinMaskEdit->setText(FixedText(p->windowMin * p->scale));
  }
}

void TOverlaySettingsForm::fActvOvlComboChange(int index) {
  if (index < 0 || !overlayIndexRef)
    return;
  *overlayIndexRef = static_cast<uint8_t>(index);
  const bool wasReady = ready;
  ready = false;
  // The shared index was written first, so this already reads the newly chosen overlay.
  LoadValues(false);
  ready = wasReady;
  // Unchecking sends the colour bar's toggle when it was hidden.
  fHideBarChk->setChecked(false);
  fPalCombo->setCurrentIndex(
      TPaletteManager::OverlayPaletteTypeToIndex(static_cast<PaletteType>(paletteType)));
  // Muted because the slider holds rounded steps: a stored 0.33 would otherwise be overwritten
  // with 0.35 just by selecting the overlay.
  ready = false;
  fOpTrkBar->setValue(SliderPosition(opacity));
  ready = wasReady;
  UpdateControls();
  // A hidden overlay sends nothing here; its new selection is still stored.
  if (!fHideOvlChk->isChecked())
    Send(0x853C);
}

void TOverlaySettingsForm::fPalComboChange(int index) {
  paletteType = TPaletteManager::OverlayIndexToPaletteType(index);
  if (volumes) {
    if (TImageVolume *v = VolumeAt(Index()))
      v->paletteType = static_cast<PaletteType>(paletteType);
  } else if (currentSpec) {
    currentSpec->paletteType = static_cast<PaletteType>(paletteType);
  }
  if (!fHideOvlChk->isChecked())
    Send(0x844C);
}

// Runs on Return and from the Close button. Text typed but not confirmed in either way never
// reaches the record.
void TOverlaySettingsForm::fDescEditEnter() {
  const std::string text = fDescEdit->text().toStdString();
  if (volumes) {
    if (TImageVolume *v = VolumeAt(Index()))
      v->name = text;
  } else if (OverlaySpec *spec = SpecAt(Index())) {
    currentSpec = spec;
    spec->name = text;
  }
}

void TOverlaySettingsForm::fOpTrkBarChange() {
  if (!ready)
    return;
  opacity = SliderOpacity(fOpTrkBar->value());
  if (volumes) {
    if (TImageVolume *v = VolumeAt(Index()))
      v->opacity = opacity;
  } else if (OverlaySpec *spec = SpecAt(Index())) {
    spec->opacity = opacity;
  }
  // The parameter is 1 while the slider is being dragged and 0 for a final value, so the receiver
  // can tell the two apart.
  Send(0x85F0, dragging ? 1 : 0);
}

void TOverlaySettingsForm::fHideOvlChkClick() {
  if (volumes) {
    if (TImageVolume *v = VolumeAt(Index()))
      v->disabled = fHideOvlChk->isChecked();
  } else if (OverlaySpec *spec = SpecAt(Index())) {
    currentSpec = spec;
    spec->enabled = !fHideOvlChk->isChecked();
  }
  Send(0x8488);
}

// Writes no record, and the message does not carry the checkbox state.
void TOverlaySettingsForm::fHideBarChkClick() { Send(0x84B0); }

void TOverlaySettingsForm::fInvPalChkClick() {
  if (volumes) {
    if (TImageVolume *v = VolumeAt(Index()))
      v->spareFlag = fInvPalChk->isChecked();
  } else if (OverlaySpec *spec = SpecAt(Index())) {
    currentSpec = spec;
    spec->flag1 = fInvPalChk->isChecked();
  }
  Send(0x86F4);
}

// Keeps max from falling below min by changing the field just edited: with Min at 50, entering 30
// in Max turns Max into 50.00. Text that is not a number counts as 0.
void TOverlaySettingsForm::fPixMaxMinEditExit(QLineEdit *sender) {
  float max = fPixMaxMaskEdit->text().toFloat();
  float min = fPixMinMaskEdit->text().toFloat();
  if (max <= min) {
    if (sender == fPixMaxMaskEdit) {
      fPixMaxMaskEdit->setText(FixedText(min));
      max = min;
    } else if (sender == fPixMinMaskEdit) {
      fPixMinMaskEdit->setText(FixedText(max));
      min = max;
    }
  }
  // The text correction above applies even when muted; only the write and the message are held
  // back.
  if (!ready)
    return;
  if (volumes) {
    // A scale of zero or less would make the division meaningless, so the limits then stay as they
    // were, though the message still goes out.
    if (TImageVolume *v = VolumeAt(Index()); v && v->pixelScale > 0) {
      v->windowMax = VolumeMax(max, v->pixelScale);
      v->UpdateWinLevelWidth();
      v->windowMin = VolumeMin(min, v->pixelScale);
      v->UpdateWinLevelWidth();
    }
  } else if (OverlayStruct *p = PlaneAt(Index()); p && p->scale > 0) {
    p->windowMax = PlaneMax(max, p->scale);
    p->windowMin = PlaneMin(min, p->scale);
  }
  Send(0x8668);
}

// Steps by one display unit, not one stored unit. The handler is called directly because setText
// does not trigger it, and it also stops a step at the other limit: Min 50 with Max 50.5 steps up
// to 50.50, not 51.
void TOverlaySettingsForm::fPixUpDownClick(QLineEdit *field, bool up) {
  field->setText(FixedText(field->text().toFloat() + (up ? 1.0f : -1.0f)));
  fPixMaxMinEditExit(field);
}

void TOverlaySettingsForm::ovlFlipBitBtnClick() {
  // The parameter is the combo position: 0 left-right, 1 up-down, 2 slice reorder. An empty
  // selection, -1, is sent as 0.
  Send(0x86FE, static_cast<uintptr_t>(std::max(ovlFLipTypeCombo->currentIndex(), 0)));
}

// Closes without going through fClsBtnClick, so the description text is not written after the
// delete message.
void TOverlaySettingsForm::fDelOvlBtnClick() {
  Send(0x8474, 0);
  close();
}

// The index is stored before fDescEditEnter, which uses it to find the record that gets the text.
void TOverlaySettingsForm::fClsBtnClick() {
  if (overlayIndexRef && fActvOvlCombo->currentIndex() >= 0)
    *overlayIndexRef = static_cast<uint8_t>(fActvOvlCombo->currentIndex());
  fDescEditEnter();
  closing = true;
  close();
}

// Places the dialog at the owner's left edge, 10 pixels below its bottom: an owner at y 200 with
// height 600 puts it at y 810.
void TOverlaySettingsForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (QWidget *o = parentWidget()) {
    const QPoint tl = o->mapToGlobal(QPoint(0, 0));
    move(tl.x(), tl.y() + o->height() + 10);
  }
}

void TOverlaySettingsForm::closeEvent(QCloseEvent *event) {
  // Set before sending, so that UpdateDynamicEntries and UpdateControls return at once if the
  // message leads back to them.
  closing = true;
  Send(0x8500);
  event->accept();
}
