/*
 * Segments the current image by an intensity window and reports the pixels found to the owner. The
 * two edits hold the thresholds: typing, dragging the red selector, a reset or a domain change
 * adjusts them, and UpdateSegment then reads them back, lets the rules compute, refreshes the
 * labels and point lists and sends CM_SEGMENTUPDATE. Updates reach the form while it is attached
 * to the domain's observable, from construction until it closes or the domain reports its end.
 * Image, owner, record and domain are borrowed pointers; the points in the two lists belong to the
 * form. Masking of the series runs only from the Close button.
 */
#include "app/ui/TSegmentForm.h"

#include "parameters/RoiAttrib.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

namespace {

// A negative number of decimals counts as 0, so Fixed(12.6, -1) gives "13".
QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals < 0 ? 0 : decimals); }

// Aspects obsUpdate reacts to, one bit per number. Bit 0 ends the observation, bit 23 brings a new
// current image, and the others only repeat the outline and the segmentation. Bits 31 and 32 need
// the ull constant, since a shift of a 32-bit 1 would not reach them.
unsigned long long InterestSet() {
  unsigned long long set = 0;
  for (int a : {0, 19, 23, 31, 32})
    set |= 1ull << a;
  return set;
}

// Width of the range bar in pixels. Image1, ResetRange and the scale computed in SetImagePntr
// share it; with differing widths the selector would no longer match the thresholds.
constexpr int kBarWidth = 300;

} // namespace

// image, record and domain may be null: without a record the statistics go to the labels only, and
// without a domain there is no outline, zoom or masking.
TSegmentForm::TSegmentForm(QWidget *parent, RoiMessageTarget *owner, nImage *image, ROIstruct *record,
                           WinDomainInterface *domain)
    : QDialog(parent), owner(owner), image(image), record(record) {
  setWindowTitle("ROI from Greyscale Segmentation");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // Closing deletes the form, so whoever holds a pointer to it must drop it on CM_SEGMENTCLOSE.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);

  Image1 = new QFrame(this);
  Image1->setFixedSize(kBarWidth, 24);
  Image1->setStyleSheet("background: white");
  SegmSelector = new QFrame(Image1);
  SegmSelector->setStyleSheet("background: red; border: 1px dotted purple");
  // Mouse events of the selector arrive in eventFilter. With tracking on, moves come without a
  // pressed button too, which is why eventFilter checks dragging.
  SegmSelector->installEventFilter(this);
  SegmSelector->setMouseTracking(true);
  layout->addWidget(Image1);
  auto *ends = new QHBoxLayout;
  MinText = new QLabel(this);
  MaxText = new QLabel(this);
  ends->addWidget(new QLabel("Image min:", this));
  ends->addWidget(MinText);
  ends->addStretch(1);
  ends->addWidget(new QLabel("Image max:", this));
  ends->addWidget(MaxText);
  layout->addLayout(ends);
  auto *range = new QHBoxLayout;
  MinEdit = new QDoubleSpinBox(this);
  MaxEdit = new QDoubleSpinBox(this);
  for (QDoubleSpinBox *e : {MinEdit, MaxEdit}) {
    e->setDecimals(2);
    e->setSingleStep(0.1);
    // A QDoubleSpinBox starts with the range 0 to 99.99 and would clamp ordinary pixel values and
    // negative ones.
    e->setRange(-DBL_MAX, DBL_MAX);
  }
  range->addWidget(MinEdit);
  range->addWidget(new QLabel("<--------------Segmentation range ------------>", this));
  range->addWidget(MaxEdit);
  layout->addLayout(range);

  auto *stats = new QGridLayout;
  const char *captions[6] = {"Mean", "SD", "Max", "Min", "mm^2", "pixels"};
  // Addresses of the label members, so that the loop creates a label and stores it in its member
  // in one step. The order must match the captions.
  QLabel **values[6] = {&MeanLabel, &SDLabel, &maxLabel, &minLabel, &mmAreaLabel, &pixAreaLabel};
  for (int i = 0; i < 6; ++i) {
    stats->addWidget(new QLabel(captions[i], this), 0, i);
    *values[i] = new QLabel(this);
    stats->addWidget(*values[i], 1, i);
  }
  layout->addLayout(stats);
  UpdateSegmOnScrollCheck = new QCheckBox("Update segmentation pxl range on image scroll", this);
  layout->addWidget(UpdateSegmOnScrollCheck);

  auto *masking = new QGroupBox("Image pixel masking ", this);
  auto *ml = new QGridLayout(masking);
  EnableMaskingBox = new QCheckBox("Enable pixel masking", masking);
  EnableMaskingBox->setToolTip("Modify pixels on exit according to specified masking options");
  CreateBinaryMaskCheckBox = new QCheckBox("Create binary mask", masking);
  CreateBinaryMaskCheckBox->setToolTip("Set all non-zero pixels to one to create a binary mask");
  MaskValuetSpinEdit = new QSpinBox(masking);
  MaskValuetSpinEdit->setRange(1, 5000);
  MaskValuetSpinEdit->setValue(1000);
  MaskSegmButton = new QRadioButton("Set segmented (red) pixels to zero", masking);
  MaskNotSegmButton = new QRadioButton("Set non-segmented pixels to zero ", masking);
  FixedSegmCheckBox = new QCheckBox("Keep pixel mask pos fixed for multiple images", masking);
  ml->addWidget(EnableMaskingBox, 0, 0);
  ml->addWidget(CreateBinaryMaskCheckBox, 0, 1);
  ml->addWidget(new QLabel("Mask pxl value:", masking), 1, 0);
  ml->addWidget(MaskValuetSpinEdit, 1, 1);
  ml->addWidget(MaskSegmButton, 2, 0, 1, 2);
  ml->addWidget(MaskNotSegmButton, 3, 0, 1, 2);
  ml->addWidget(FixedSegmCheckBox, 4, 0, 1, 2);
  layout->addWidget(masking);

  auto *buffer = new QGroupBox("Save segmented ROI->Buffer scope", this);
  auto *bl = new QHBoxLayout(buffer);
  SaveCurrentSliceRadioButton = new QRadioButton("Current slice", buffer);
  SaveAllSlicesRadioButton = new QRadioButton("All slices", buffer);
  ToBufferButton = new QPushButton("Save ROI to buffer", buffer);
  bl->addWidget(SaveCurrentSliceRadioButton);
  bl->addWidget(SaveAllSlicesRadioButton);
  bl->addWidget(ToBufferButton);
  layout->addWidget(buffer);
  auto *buttons = new QHBoxLayout;
  SaveSegmButton = new QPushButton("Save segment", this);
  ResetButton = new QPushButton("Reset", this);
  CloseButton = new QPushButton("Close", this);
  TIconManager::SetGlyph(ResetButton, 61);
  TIconManager::SetGlyph(CloseButton, 8);
  for (QPushButton *b : {SaveSegmButton, ResetButton, CloseButton})
    buttons->addWidget(b);
  layout->addLayout(buttons);

  // The edits are connected before they get their first values below; SetEdits keeps those from
  // starting a segmentation.
  connect(MinEdit, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TSegmentForm::MinEditChange);
  connect(MaxEdit, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TSegmentForm::MaxEditChange);
  connect(MaskValuetSpinEdit, qOverload<int>(&QSpinBox::valueChanged), this, &TSegmentForm::MaxEditChange);
  connect(ResetButton, &QPushButton::clicked, this, &TSegmentForm::ResetButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TSegmentForm::CloseButtonClick);
  connect(EnableMaskingBox, &QCheckBox::clicked, this, &TSegmentForm::EnableMaskingBoxClick);
  // clicked comes from the user and not from setChecked, so saveAllSlices starts from its initial
  // false, which agrees with the button checked below.
  connect(SaveCurrentSliceRadioButton, &QRadioButton::clicked, this,
          [this] { saveAllSlices = SaveAllSlicesRadioButton->isChecked(); });
  connect(SaveAllSlicesRadioButton, &QRadioButton::clicked, this,
          [this] { saveAllSlices = SaveAllSlicesRadioButton->isChecked(); });
  connect(ToBufferButton, &QPushButton::clicked, this, &TSegmentForm::ToBufferButtonClick);
  connect(SaveSegmButton, &QPushButton::clicked, this, &TSegmentForm::SaveSegmButtonClick);
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, &TSegmentForm::HelpActionExecute);

  // Construction.
  initObserver(domain);
  SaveCurrentSliceRadioButton->setChecked(true);
  EnableMaskingBox->setChecked(false);
  MaskSegmButton->setChecked(true);
  // setChecked does not emit clicked, so the masking options are brought into line with the box by
  // hand.
  EnableMaskingBoxClick();
  // The rules take the image before the range is reset; the end labels, edits and selector are
  // then filled from what the rules hold.
  if (image)
    rules.TakeImage(*image, true);
  rules.ResetRange(kBarWidth);
  ShowRangeEnds();
  SetEdits(rules.lower, rules.upper);
  PlaceSelector();
}

// closeEvent has usually detached the form already; the second call then finds no observable and
// does nothing. The lists own their points, which are freed here.
TSegmentForm::~TSegmentForm() {
  terminateObserver();
  windowList.deleteItems();
  imageList.deleteItems();
}

// Does not detach from an earlier observable, so call terminateObserver first when changing the
// domain. A null domain leaves the form usable but without updates.
void TSegmentForm::initObserver(WinDomainInterface *d) {
  domain = d;
  observable = d ? d->getObservable() : nullptr;
  interest = InterestSet();
  if (observable)
    observable->attach(this);
}

// Can be called repeatedly, as the pointer is cleared after detaching. The domain pointer stays,
// and only obsUpdate clears it.
void TSegmentForm::terminateObserver() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
}

void TSegmentForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != observable || !(aspects & interest))
    return;
  // The domain is going away: detach, forget it and skip the other aspects of the same update.
  // Later methods test domain for null and so keep off it.
  if (aspects & 1ull) {
    terminateObserver();
    domain = nullptr;
    return;
  }
  // The new image comes first, because the outline and the segmentation after it are worked out
  // for that image.
  if (aspects & (1ull << 23))
    SetImagePntr(domain ? domain->getCurrentImage() : nullptr);
  updateOutlineParameters();
  UpdateSegment();
}

// With a pixel scale of 1 the ends are shown as plain numbers, otherwise with two decimals.
void TSegmentForm::ShowRangeEnds() {
  const bool scaled = rules.pixelScale != 1.0f;
  MinText->setText(scaled ? Fixed(rules.sliderMin, 2) : QString::number(rules.sliderMin));
  MaxText->setText(scaled ? Fixed(rules.sliderMax, 2) : QString::number(rules.sliderMax));
}

// A width of 0, as with equal thresholds, is drawn as 1 so that there is still something to see
// and grab.
void TSegmentForm::PlaceSelector() {
  SegmSelector->setGeometry(rules.SelectorLeft(), 0, std::max(rules.SelectorWidth(), 1), Image1->height());
}

// setValue emits valueChanged at once. Without the flag, setting the lower edit would run
// MinEditChange with the new lower and the old upper threshold.
void TSegmentForm::SetEdits(float lower, float upper) {
  settingEdits = true;
  MinEdit->setValue(lower);
  MaxEdit->setValue(upper);
  settingEdits = false;
}

void TSegmentForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

void TSegmentForm::updateZoomParameters() {
  if (domain)
    rules.SetZoom(domain->getZoomRect(), domain->getDisplayedImageSize());
}

void TSegmentForm::FormShow() {
  updateZoomParameters();
  updateOutlineParameters();
  UpdateSegment();
}

// A null image leaves the present one in place. With the scroll box unchecked, the slider range
// and edits stay, so the same thresholds are applied to the next image; with it checked, they are
// taken anew from the rules.
void TSegmentForm::SetImagePntr(nImage *next) {
  if (!next)
    return;
  image = next;
  rules.TakeImage(*next, UpdateSegmOnScrollCheck->isChecked());
  if (UpdateSegmOnScrollCheck->isChecked()) {
    rules.sliderMin = rules.valueMin;
    rules.sliderMax = rules.valueMax;
    ShowRangeEnds();
    SetEdits(rules.lower, rules.upper);
    // Bar pixels per intensity unit: a range of 0 to 1200 gives 300 / 1200 = 0.25. An image of one
    // single value would divide by zero and gets 1.
    rules.pixelsPerUnit =
        rules.sliderMax == rules.sliderMin ? 1.0f : kBarWidth / (rules.sliderMax - rules.sliderMin);
    PlaceSelector();
  }
}

// Without a domain the rules receive a null outline.
void TSegmentForm::updateOutlineParameters() {
  rules.UpdateOutline(domain ? domain->getPolyLine() : nullptr);
}

// Replaces the points with fresh heap copies, which the lists own. Pointers to earlier points are
// invalid afterwards.
void TSegmentForm::FillLists() {
  windowList.deleteItems();
  imageList.deleteItems();
  for (const plat::TPoint &p : rules.windowPoints)
    windowList.Add(new plat::TPoint(p));
  for (const plat::TPoint &p : rules.imagePoints)
    imageList.Add(new plat::TPoint(p));
}

// The edits are the source of the thresholds: a change made to rules.lower or rules.upper alone is
// overwritten here, so set the edits as well.
void TSegmentForm::UpdateSegment() {
  updateZoomParameters();
  rules.lower = static_cast<float>(MinEdit->value());
  rules.upper = static_cast<float>(MaxEdit->value());
  ROIstruct local;
  // The results go into the caller's record when there is one, otherwise into a local that only
  // feeds the labels.
  rules.UpdateSegment(record ? record : &local);
  FillLists();
  const ROIstruct &r = record ? *record : local;
  MeanLabel->setText(Fixed(r.mean, rules.decimals));
  SDLabel->setText(Fixed(r.sd, rules.decimals));
  // An area in mm^2 needs the pixel spacing; the pixel count below does not.
  mmAreaLabel->setText(rules.spacingKnown ? Fixed(r.area, 2) : QString("NA"));
  pixAreaLabel->setText(QString::number(rules.pixelCount));
  maxLabel->setText(Fixed(r.max, rules.decimals));
  minLabel->setText(Fixed(r.min, rules.decimals));
  // Comes last, so that an owner calling GetSegmPixels in response finds the new points.
  notifyUpdate();
}

// The list stays the form's property; the caller must not delete it or its points.
TPointList *TSegmentForm::GetSegmPixels(bool windowCoordinates) {
  return windowCoordinates ? &windowList : &imageList;
}

void TSegmentForm::notifyUpdate() { SendRoiMessage(owner, CM_SEGMENTUPDATE); }

void TSegmentForm::MinEditChange() {
  // Skips changes made by the form itself, during a drag or in SetEdits.
  if (dragging || settingEdits)
    return;
  if (!rules.TypeThresholds(static_cast<float>(MinEdit->value()), static_cast<float>(MaxEdit->value())))
    return;
  // Places the selector in bar pixels, rounded to the nearest. With sliderMin 0, 0.25 pixels per
  // unit and thresholds 200 and 600, left is 50 and width 100.
  SegmSelector->setGeometry(
      static_cast<int>(std::floor((rules.lower - rules.sliderMin) * rules.pixelsPerUnit + 0.5)), 0,
      std::max(static_cast<int>(std::floor((rules.upper - rules.lower) * rules.pixelsPerUnit + 0.5)), 1),
      Image1->height());
  UpdateSegment();
}

// One handler serves both edits, since the thresholds are checked as a pair. The mask value's spin
// box is connected here too.
void TSegmentForm::MaxEditChange() { MinEditChange(); }

bool TSegmentForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched != SegmSelector)
    return QDialog::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QDialog::eventFilter(watched, event);
  auto *e = static_cast<QMouseEvent *>(event);
  switch (type) {
  case QEvent::MouseButtonPress:
    dragging = true;
    startX = e->x(), startY = e->y();
    // The mode is fixed at the press, from where on the selector it happened, and holds until the
    // release.
    dragMode = SegmentRules::DragMode(e->x(), SegmSelector->width());
    if (dragMode != 2)
      SegmSelector->setCursor(Qt::SizeHorCursor);
    return true;
  case QEvent::MouseMove:
    if (dragging) {
      // x is relative to the selector, which itself moves during the drag; restart tells when the
      // start point must be taken anew.
      const auto r = rules.Drag(dragMode, startX, e->x(), SegmSelector->x(), SegmSelector->width());
      if (r.changed) {
        // The edits follow the pointer without MinEditChange running, so a drag does not segment
        // the image at each move.
        settingEdits = true;
        if (r.setLower)
          MinEdit->setValue(r.lower);
        if (r.setUpper)
          MaxEdit->setValue(r.upper);
        settingEdits = false;
        if (dragMode == 2)
          rules.upper = r.upper;
        SegmSelector->setGeometry(r.left, 0, std::max(r.width, 1), Image1->height());
        if (r.restart)
          startX = e->x(), startY = e->y();
      }
    }
    return true;
  case QEvent::MouseButtonRelease:
    dragging = false;
    SegmSelector->unsetCursor();
    // Statistics, lists and the owner's message are brought up to date once, from the edits the
    // drag has set.
    UpdateSegment();
    return true;
  default:
    return QDialog::eventFilter(watched, event);
  }
}

// Restores thresholds, edits and selector but does not segment; call UpdateSegment afterwards, as
// ResetButtonClick does.
void TSegmentForm::Reset() {
  rules.ResetThresholds();
  SetEdits(rules.lower, rules.upper);
  PlaceSelector();
}

void TSegmentForm::ResetButtonClick() {
  Reset();
  UpdateSegment();
}

void TSegmentForm::EnableMaskingBoxClick() {
  const bool on = EnableMaskingBox->isChecked();
  MaskSegmButton->setEnabled(on);
  MaskNotSegmButton->setEnabled(on);
  CreateBinaryMaskCheckBox->setEnabled(on);
}

void TSegmentForm::maskPixels() {
  ImageList *images = domain ? domain->getActiveImageArray() : nullptr;
  if (!images)
    return;
  SegmentRules::MaskOptions o{MaskSegmButton->isChecked(), CreateBinaryMaskCheckBox->isChecked(),
                              MaskValuetSpinEdit->value()};
  // Takes the thresholds from the edits again, so that the masking matches the values on display.
  rules.lower = static_cast<float>(MinEdit->value());
  rules.upper = static_cast<float>(MaxEdit->value());
  rules.MaskPixels(*images, o);
}

// Unlike maskPixels, needs a current image too, as the mask is taken from it and handed on for the
// whole array.
void TSegmentForm::MaskFromCurrentImg() {
  ImageList *images = domain ? domain->getActiveImageArray() : nullptr;
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  if (!images || !current)
    return;
  SegmentRules::MaskOptions o{MaskSegmButton->isChecked(), CreateBinaryMaskCheckBox->isChecked(),
                              MaskValuetSpinEdit->value()};
  rules.lower = static_cast<float>(MinEdit->value());
  rules.upper = static_cast<float>(MaxEdit->value());
  rules.MaskFromCurrentImg(*images, *current, o);
}

// Closing through the window frame goes straight to closeEvent, without the question and without
// masking.
void TSegmentForm::CloseButtonClick() {
  if (EnableMaskingBox->isChecked()) {
    const int answer = showGeneralMessage(itWarning, dtYesCancelNo,
                                          "You have selected to modify image pixels upon exit. Proceed?", "");
    if (answer == 2 || answer == 0)
      return; // Cancel: the dialog stays open, nothing is masked
    // Yes masks the pixels; No falls through and closes with the pixels unmasked.
    if (answer == 6) {
      if (FixedSegmCheckBox->isChecked())
        MaskFromCurrentImg();
      else
        maskPixels();
    }
  }
  if (domain)
    domain->setModifiedPixelsFlag(true);
  close();
}

void TSegmentForm::ToBufferButtonClick() {
  SendRoiMessage(owner, saveAllSlices ? CM_SEGMENTTOBUFFERALL : CM_SEGMENTTOBUFFER);
}

void TSegmentForm::SaveSegmButtonClick() { SendRoiMessage(owner, CM_SEGMENTSAVE); }

void TSegmentForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 59); }

// The owner is told after the form has left the domain. Deletion follows later, so the lists can
// still be read while the owner handles the message, and the owner pointer is dropped afterwards.
void TSegmentForm::closeEvent(QCloseEvent *event) {
  RoiAttrib::GetInstance()->SaveToFile();
  terminateObserver();
  event->accept();
  SendRoiMessage(owner, CM_SEGMENTCLOSE);
  owner = nullptr;
}
