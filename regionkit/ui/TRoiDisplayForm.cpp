/*
 * Shows the statistics of the region on the current image and lets the user change its place,
 * size, source and update scope. Results come in through UpdateRoiValues and positions through
 * SetEdits and ShowPosition; the user's edits go into roiShape first and then to the editor as a
 * message. The current image and the scope are reached through pointers and read at each use, so
 * the window follows changes made elsewhere. A timer keeps ranges and enabled states in step with
 * the region. Two flags, editsSuppressed and hideBoxReacts, keep changes made by the program from
 * being taken for the user's.
 */
#include "regionkit/ui/TRoiDisplayForm.h"

#include "parameters/RoiAttrib.h"
#include "parameters/ScreenSize.h"
#include "regionkit/RoiDisplayRules.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/StringEdit.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

QLineEdit *ValueEdit(QWidget *parent) {
  auto *e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}

// Falls back to a point if the system locale names no decimal mark.
char DecimalMark() {
  const QString point = QLocale::system().decimalPoint();
  return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

} // namespace

// Controls are created first, then connected, then given their starting state. What runs in that
// last step depends on the signal chosen for each control, so a change from clicked to toggled, or
// from activated to an index signal, would make the constructor trigger handlers.
TRoiDisplayForm::TRoiDisplayForm(QWidget *parent, RoiMessageTarget *editor, WinDomainInterface *domain, int *,
                                 RoiUpdateScope *scope, nImage **currentImage, short *displaySize)
    : QDialog(parent), editor(editor), domain(domain), scope(scope), currentImage(currentImage),
      displaySize(displaySize) {
  setWindowTitle("ROI statistics");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // Closing also deletes the window, so it must be created with new, and whoever holds a pointer
  // to it must let go when CM_ROIWINCLOSE arrives.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);

  auto *values = new QGridLayout;
  const char *captions[5] = {"Mean", "Median", "SD", "Max", "Min"};
  // Paired with the captions by index, which is also the grid column, so both lists must keep the
  // same order.
  QLineEdit **edits[5] = {&MeanEdit, &MedianEdit, &SDEdit, &MaxEdit, &MinEdit};
  for (int i = 0; i < 5; ++i) {
    auto *label = new QLabel(captions[i], this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    values->addWidget(label, 0, i);
    *edits[i] = ValueEdit(this);
    values->addWidget(*edits[i], 1, i);
  }
  layout->addLayout(values);

  auto *row = new QHBoxLayout;
  CopyButton = new QPushButton("Copy >>", this);
  ShowMoreLessBitBtn = new QPushButton("Show less...", this);
  TIconManager::SetGlyph(ShowMoreLessBitBtn, 5);
  Label1 = new QLabel("ROI shape: ", this);
  Label2 = new QLabel(this);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(CopyButton);
  row->addWidget(ShowMoreLessBitBtn);
  row->addWidget(Label1);
  row->addWidget(Label2);
  layout->addLayout(row);

  OptionsPanel = new QWidget(this);
  auto *options = new QVBoxLayout(OptionsPanel);
  auto *g4 = new QGroupBox("Options", OptionsPanel);
  auto *g4l = new QGridLayout(g4);
  g4l->addWidget(new QLabel("Number of decimals:", g4), 0, 0);
  DecimalsSpinEdit1 = new QSpinBox(g4);
  DecimalsSpinEdit1->setRange(0, 8);
  DecimalsSpinEdit1->setValue(1);
  g4l->addWidget(DecimalsSpinEdit1, 0, 1);
  AutoDecCheckBox = new QCheckBox("Auto", g4);
  AutoDecCheckBox->setChecked(true);
  g4l->addWidget(AutoDecCheckBox, 0, 2);
  HideRoiCheck = new QCheckBox("Hide Current ROI", g4);
  HideRoiCheck->setToolTip("Hide ROI on current image");
  g4l->addWidget(HideRoiCheck, 1, 0);
  ExcludeZeroValuePixelsCheckBox = new QCheckBox("Exclude zero value pixels", g4);
  ExcludeZeroValuePixelsCheckBox->setToolTip("Exclude pixels with value zero from ROI statistics");
  g4l->addWidget(ExcludeZeroValuePixelsCheckBox, 1, 1, 1, 2);
  auto *g3 = new QGroupBox("ROI Source", g4);
  auto *g3l = new QHBoxLayout(g3);
  UnderlaySourceButton = new QRadioButton("Image underlay", g3);
  UnderlaySourceButton->setToolTip("Get ROI from image pixels ");
  UnderlaySourceButton->setChecked(true);
  OverlaySourceButton = new QRadioButton("Color overlay", g3);
  OverlaySourceButton->setToolTip("Get ROI from image overlay pixels");
  g3l->addWidget(UnderlaySourceButton);
  g3l->addWidget(OverlaySourceButton);
  g4l->addWidget(g3, 2, 0, 1, 3);
  g4l->addWidget(new QLabel("ROI update scope:", g4), 3, 0);
  RoiScopeCombo = new QComboBox(g4);
  RoiScopeCombo->addItems({"All images", "Current image", "Current->last", "Current->first"});
  RoiScopeCombo->setToolTip("Scope for ROI operations");
  g4l->addWidget(RoiScopeCombo, 3, 1, 1, 2);
  options->addWidget(g4);

  auto *g1 = new QGroupBox("ROI Size", OptionsPanel);
  auto *g1l = new QGridLayout(g1);
  ROIAreaText = new QLabel(g1);
  RoiAreaEdit = ValueEdit(g1);
  g1l->addWidget(ROIAreaText, 0, 0);
  g1l->addWidget(RoiAreaEdit, 0, 1);
  auto spin = [](QWidget *p, int lo, int hi, int v) {
    auto *s = new QSpinBox(p);
    // The range must come before the value: a new spin box ends at 99, so the 100 used below would
    // be cut to 99.
    s->setRange(lo, hi);
    s->setValue(v);
    return s;
  };
  RoiWidthEdit = spin(g1, 1, 500, 100);
  RoiHeightEdit = spin(g1, 1, 500, 100);
  g1l->addWidget(new QLabel("Width:", g1), 1, 0);
  g1l->addWidget(RoiWidthEdit, 1, 1);
  g1l->addWidget(new QLabel("Height:", g1), 2, 0);
  g1l->addWidget(RoiHeightEdit, 2, 1);
  WholeImageCheckBox = new QCheckBox("Whole image", g1);
  WholeImageCheckBox->setToolTip("Maximize ROI to whole image");
  g1l->addWidget(WholeImageCheckBox, 3, 0, 1, 2);
  options->addWidget(g1);
  auto *g2 = new QGroupBox("ROI Position ", OptionsPanel);
  auto *g2l = new QGridLayout(g2);
  RoiTopEdit = spin(g2, 0, 500, 100);
  RoiLeftEdit = spin(g2, 0, 500, 100);
  g2l->addWidget(new QLabel("Top:", g2), 0, 0);
  g2l->addWidget(RoiTopEdit, 0, 1);
  g2l->addWidget(new QLabel("Left:", g2), 1, 0);
  g2l->addWidget(RoiLeftEdit, 1, 1);
  options->addWidget(g2);
  layout->addWidget(OptionsPanel);

  auto *buttons = new QHBoxLayout;
  HideRoisButton = new QPushButton("Hide ROIs", this);
  HideRoisButton->setToolTip("Hide ROI in multiple image according to update scope");
  SaveRoiButton = new QPushButton("Save ROI pos...", this);
  SaveRoiButton->setToolTip("Save ROI as .roi file");
  SaveRoiToBufferButton = new QPushButton("Save ROI to buffer", this);
  SaveRoiToBufferButton->setToolTip("Save current ROI to buffer");
  RoiCloseButton = new QPushButton("Close", this);
  for (QPushButton *b : {HideRoisButton, SaveRoiButton, SaveRoiToBufferButton, RoiCloseButton})
    buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(CopyButton, &QPushButton::clicked, this, &TRoiDisplayForm::CopyButtonClick);
  connect(ShowMoreLessBitBtn, &QPushButton::clicked, this, &TRoiDisplayForm::ShowMoreLessBitBtnClick);
  connect(DecimalsSpinEdit1, qOverload<int>(&QSpinBox::valueChanged), this,
          &TRoiDisplayForm::UpdateRoiValues);
  connect(AutoDecCheckBox, &QCheckBox::toggled, this, &TRoiDisplayForm::UpdateRoiValues);
  // toggled also fires when the program sets the box, which is why SetHideCurrentRoi has a flag to
  // silence the handler.
  connect(HideRoiCheck, &QCheckBox::toggled, this, &TRoiDisplayForm::HideRoiCheckClick);
  // clicked fires for the user only, so loading the stored setting further down does not write it
  // back.
  connect(ExcludeZeroValuePixelsCheckBox, &QCheckBox::clicked, this,
          &TRoiDisplayForm::ExcludeZeroValuePixelsCheckBoxClick);
  connect(UnderlaySourceButton, &QRadioButton::clicked, this, &TRoiDisplayForm::UnderlaySourceButtonClick);
  connect(OverlaySourceButton, &QRadioButton::clicked, this, &TRoiDisplayForm::OverlaySourceButtonClick);
  // activated reports only a choice by the user, so Update can set the index without sending a
  // scope message.
  connect(RoiScopeCombo, qOverload<int>(&QComboBox::activated), this, &TRoiDisplayForm::RoiScopeComboChange);
  // valueChanged fires for setValue and for a range that cuts the value as well, hence
  // editsSuppressed around those calls. The event filter adds Enter and Tab, which confirm a value
  // even if it did not change.
  for (QSpinBox *e : {RoiWidthEdit, RoiHeightEdit, RoiTopEdit, RoiLeftEdit}) {
    connect(e, qOverload<int>(&QSpinBox::valueChanged), this, &TRoiDisplayForm::RoiEditChange);
    e->installEventFilter(this);
  }
  connect(WholeImageCheckBox, &QCheckBox::clicked, this, &TRoiDisplayForm::WholeImageCheckBoxClick);
  connect(HideRoisButton, &QPushButton::clicked, this, &TRoiDisplayForm::HideRoisButtonClick);
  connect(SaveRoiButton, &QPushButton::clicked, this, &TRoiDisplayForm::SaveRoiButtonClick);
  connect(SaveRoiToBufferButton, &QPushButton::clicked, this, &TRoiDisplayForm::SaveRoiToBufferButtonClick);
  connect(RoiCloseButton, &QPushButton::clicked, this, &QDialog::close);
  auto *help = new QAction("HelpAction", this);
  help->setShortcut(Qt::Key_F1);
  // The action has no button or menu; its shortcut works only because it is added to the window.
  addAction(help);
  connect(help, &QAction::triggered, this, &TRoiDisplayForm::HelpActionExecute);

  // Construction.
  RoiScopeCombo->setCurrentIndex(scope ? static_cast<int>(*scope) : 0);
  // Starts 10 pixels from the right screen edge: a screen 1920 wide and a window 300 wide give x =
  // 1610. FormShow moves it again if there is an image window to sit by.
  move(primaryScreenSize().width - width() - 10, 10);
  ExcludeZeroValuePixelsCheckBox->setChecked(RoiAttrib::GetInstance()->excludeZeroValuePixels);
  ROIAreaText->setText(QString::fromStdString(regionkit::AreaLabel(currentImage ? *currentImage : nullptr)));
  // Checking this button unchecks the underlay button, as both share a group box. A false leaves
  // the underlay choice made above.
  OverlaySourceButton->setChecked(domain && domain->getShowOverlayRoiData());
  idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &TRoiDisplayForm::UpdateControlsActionUpdate);
  // Asks ten times a second, so nobody has to notify the window when the kind of region or the
  // image changes.
  idle->start(100);
  ready = true;
}

// The widget part still exists at this point, so x() and y() give the last position.
TRoiDisplayForm::~TRoiDisplayForm() {
  RoiAttrib *attrib = RoiAttrib::GetInstance();
  attrib->StatisticsPosition[0] = x();
  attrib->StatisticsPosition[1] = y();
  attrib->SaveToFile();
}

void TRoiDisplayForm::SetCaption(const std::string &caption) {
  setWindowTitle(QString::fromStdString(caption));
}

// A window that is already visible gets no new show event, so it comes to the front without being
// moved by FormShow.
void TRoiDisplayForm::Display() {
  setEnabled(true);
  show();
  raise();
  activateWindow();
}

void TRoiDisplayForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

// Places the window by the image, under it if possible. Without a domain, window interface or
// component it stays where it is.
void TRoiDisplayForm::FormShow() {
  Update();
  BaseWinInterface *win = domain ? domain->getBaseWinIF() : nullptr;
  QWidget *image = win ? win->getComponent() : nullptr;
  if (!image)
    return;
  const QPoint p = image->mapToGlobal(QPoint(0, 0));
  const int H = image->frameGeometry().height(), C = image->height();
  // With p.y() = 100 and both heights 512 this gives 622, ten pixels below the image's lower edge
  // at 612. A frame adds its extra height to the distance.
  int top = p.y() + 2 * H - C + 10;
  const QWidget *main = image->window();
  // If that place starts below the main window, the place above the image is taken, but no higher
  // than the top of the main window's client area. With the image at 100 and a window 300 high,
  // -210 is replaced by that top.
  if (main && top > main->y() + main->frameGeometry().height())
    top = std::max(p.y() - height() - 10, main->mapToGlobal(QPoint(0, 0)).y());
  // Its frame wholly on the screen, as near that place as it fits.
  TUiGlobals::MoveInsideWorkArea(this, p.x(), top);
}

// The combo index is the RoiUpdateScope value itself, so the entries must stay in the order of the
// enum. A null scope shows the first entry.
void TRoiDisplayForm::Update() { RoiScopeCombo->setCurrentIndex(scope ? static_cast<int>(*scope) : 0); }

// With no image or no region it returns early, and the fields keep their last texts.
void TRoiDisplayForm::UpdateRoiValues() {
  nImage *image = currentImage ? *currentImage : nullptr;
  if (!image || !image->currentRoi)
    return;
  // Auto follows the image's own number of decimals, so it can change with the current image; the
  // spin box counts only while Auto is off.
  const int d = AutoDecCheckBox->isChecked() ? image->decimals : DecimalsSpinEdit1->value();
  const auto t = regionkit::RoiValues(*image, OverlaySourceButton->isChecked(), d, DecimalMark());
  MeanEdit->setText(QString::fromStdString(t.mean));
  MedianEdit->setText(QString::fromStdString(t.median));
  SDEdit->setText(QString::fromStdString(t.sd));
  MaxEdit->setText(QString::fromStdString(t.max));
  MinEdit->setText(QString::fromStdString(t.min));
  RoiAreaEdit->setText(QString::fromStdString(t.area));
  update();
}

// Each setValue can emit valueChanged. Without the flag, the first would send the shape the new
// width together with the old height and position, and the editor would get up to four messages.
void TRoiDisplayForm::SetEdits(int w, int h, int left, int top) {
  editsSuppressed = true;
  RoiWidthEdit->setValue(w);
  RoiHeightEdit->setValue(h);
  RoiLeftEdit->setValue(left);
  RoiTopEdit->setValue(top);
  editsSuppressed = false;
}

// A shape's width or height can be negative, while the fields hold sizes: -40 is shown as 40. Left
// and Top are shown as they are.
void TRoiDisplayForm::UpdateRoiPos() {
  if (roiShape)
    SetEdits(std::abs(roiShape->Width), std::abs(roiShape->Height), roiShape->Left, roiShape->Top);
}

// For a region that moved without changing size; the width and height fields are not touched.
void TRoiDisplayForm::ShowPosition(int left, int top) {
  editsSuppressed = true;
  RoiLeftEdit->setValue(left);
  RoiTopEdit->setValue(top);
  editsSuppressed = false;
}

// setChecked emits its signal before it returns, so the flag needs to be down only for this one
// call. With react false, the box shows the state without sending CM_TOGGLEHIDEROI.
void TRoiDisplayForm::SetHideCurrentRoi(bool checked, bool react) {
  hideBoxReacts = react;
  HideRoiCheck->setChecked(checked);
  hideBoxReacts = true;
}

bool TRoiDisplayForm::HideCurrentRoi() const { return HideRoiCheck->isChecked(); }

// Runs from the timer, and must therefore change nothing the user did not ask for. A missing
// domain counts as kind -1.
void TRoiDisplayForm::UpdateControlsActionUpdate() {
  if (!ready)
    return;
  const int kind = domain ? domain->getActiveRoiType() : -1;
  Label2->setText(QString::fromStdString(regionkit::RoiKindName(kind)));
  nImage *image = currentImage ? *currentImage : nullptr;
  const auto rules = regionkit::RoiEditRules(kind, image, roiShape != nullptr, DisplaySize());
  // A negative value means the rules have no say, and the button keeps its state.
  if (rules.savePosEnabled >= 0)
    SaveRoiButton->setEnabled(rules.savePosEnabled == 1);
  // A narrower range can cut a value and emit valueChanged: with a new maximum of 255, a Left of
  // 300 becomes 255. Without the flag this check alone would move the region.
  editsSuppressed = true;
  for (QSpinBox *e : {RoiWidthEdit, RoiHeightEdit, RoiTopEdit, RoiLeftEdit})
    e->setEnabled(rules.sizeEditable);
  RoiTopEdit->setRange(rules.minPos, rules.maxPos);
  RoiLeftEdit->setRange(rules.minPos, rules.maxPos);
  RoiWidthEdit->setRange(rules.minSize, rules.maxSize);
  RoiHeightEdit->setRange(rules.minSize, rules.maxSize);
  editsSuppressed = false;
  WholeImageCheckBox->setEnabled(rules.wholeImageEnabled);
  OverlaySourceButton->setEnabled(rules.overlayEnabled);
  // The overlay can stop being available while it is the chosen source. setChecked does not emit
  // clicked, so UnderlaySourceButtonClick will not run and the domain has to be told here.
  if (!rules.overlayEnabled && OverlaySourceButton->isChecked()) {
    UnderlaySourceButton->setChecked(true);
    if (domain)
      domain->setShowOverlayRoiData(false);
  }
  DecimalsSpinEdit1->setEnabled(!AutoDecCheckBox->isChecked());
}

// Sets all four bounds in one call and sends no message; callers that want the editor to react
// send it themselves.
void TRoiDisplayForm::TakeEditsIntoShape() {
  if (!roiShape)
    return;
  roiShape->SetBounds(RoiLeftEdit->value(), RoiTopEdit->value(), RoiWidthEdit->value(),
                      RoiHeightEdit->value());
}

// The shape must have its new bounds before the message goes out, since the message itself carries
// none.
void TRoiDisplayForm::RoiEditChange() {
  if (editsSuppressed || !roiShape)
    return;
  TakeEditsIntoShape();
  SendRoiMessage(editor, CM_ROIWINUPDATE);
}

// The numbers stand for Enter and Tab as eventFilter passes them. Unlike RoiEditChange, this sends
// the update even when no value changed.
void TRoiDisplayForm::RoiEditKeyDown(int key) {
  if ((key == 13 || key == 9) && roiShape) {
    TakeEditsIntoShape();
    SendRoiMessage(editor, CM_ROIWINUPDATE);
  }
}

bool TRoiDisplayForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
      RoiEditKeyDown(13);
    else if (key == Qt::Key_Tab)
      RoiEditKeyDown(9);
  }
  // The key is only observed, not used up, so Tab still moves the focus.
  return QDialog::eventFilter(watched, event);
}

// A display size of 512 gives a region of 511 by 511 at 0, 0. Unchecking does not bring back the
// earlier region but sets 20 by 20 at 100, 100.
void TRoiDisplayForm::WholeImageCheckBoxClick() {
  const int S = DisplaySize();
  if (WholeImageCheckBox->isChecked())
    SetEdits(S - 1, S - 1, 0, 0);
  else
    SetEdits(20, 20, 100, 100);
  // SetEdits suppressed the signals, so the shape is updated here, with one message for all four
  // values.
  RoiEditChange();
}

// The fields go into the shape first, so that the position being saved is the one on display.
void TRoiDisplayForm::SaveRoiButtonClick() {
  TakeEditsIntoShape();
  if (domain)
    domain->saveRoiPos(true);
}

void TRoiDisplayForm::SaveRoiToBufferButtonClick() {
  TakeEditsIntoShape();
  if (domain)
    domain->roiToBuffer(0xFFFFFF);
}

void TRoiDisplayForm::HideRoiCheckClick() {
  if (hideBoxReacts)
    SendRoiMessage(editor, CM_TOGGLEHIDEROI, 0);
}

// The last argument tells the two hide requests apart: 1 from this button, 0 from the check box
// for the current image.
void TRoiDisplayForm::HideRoisButtonClick() { SendRoiMessage(editor, CM_TOGGLEHIDEROI, 1); }

// Only the setting changes here; the figures on display are not refilled.
void TRoiDisplayForm::ExcludeZeroValuePixelsCheckBoxClick() {
  RoiAttrib::GetInstance()->excludeZeroValuePixels = ExcludeZeroValuePixelsCheckBox->isChecked();
}

// The button is already checked when clicked arrives, so UpdateRoiValues reads the new source from
// it.
void TRoiDisplayForm::OverlaySourceButtonClick() {
  if (domain)
    domain->setShowOverlayRoiData(true);
  UpdateRoiValues();
}

void TRoiDisplayForm::UnderlaySourceButtonClick() {
  if (domain)
    domain->setShowOverlayRoiData(false);
  UpdateRoiValues();
}

// The new scope is stored before the message, so a receiver that reads it sees the new value.
void TRoiDisplayForm::RoiScopeComboChange() {
  if (scope)
    *scope = static_cast<RoiUpdateScope>(RoiScopeCombo->currentIndex());
  SendRoiMessage(editor, CM_ROIUPDATESCOPE);
}

// Copies a heading line and a value line. Semicolons keep the columns apart even where the decimal
// mark is a comma, as in 12,5;12;3,1;20;4;150. The last heading is the area label, whose text
// depends on the image.
void TRoiDisplayForm::CopyButtonClick() {
  StringEdit lines;
  lines.add("Mean;Median;SD;Max;Min;" + ROIAreaText->text().toStdString());
  lines.add((MeanEdit->text() + ";" + MedianEdit->text() + ";" + SDEdit->text() + ";" + MaxEdit->text() +
             ";" + MinEdit->text() + ";" + RoiAreaEdit->text())
                .toStdString());
  lines.copyToClipboard();
}

// The same height is taken off and put back: with 600 and a panel of 350, the window is asked to
// be 250 and later 600 again. isHidden looks at the panel's own state, whether or not the window
// is on screen.
void TRoiDisplayForm::ShowMoreLessBitBtnClick() {
  const int h = OptionsPanel->sizeHint().height();
  if (!OptionsPanel->isHidden()) {
    OptionsPanel->hide();
    resize(width(), height() - h);
    ShowMoreLessBitBtn->setText("Show more...");
    TIconManager::SetGlyph(ShowMoreLessBitBtn, 2);
  } else {
    OptionsPanel->show();
    resize(width(), height() + h);
    ShowMoreLessBitBtn->setText("Show Less...");
    TIconManager::SetGlyph(ShowMoreLessBitBtn, 5);
  }
}

void TRoiDisplayForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 61); }

// Qt deletes the window later, not within this call, so the timer is stopped to end the polling at
// once. The editor is told while the pointer is still set, and the pointer is cleared afterwards.
void TRoiDisplayForm::closeEvent(QCloseEvent *event) {
  event->accept();
  idle->stop();
  SendRoiMessage(editor, CM_ROIWINCLOSE);
  editor = nullptr;
}
