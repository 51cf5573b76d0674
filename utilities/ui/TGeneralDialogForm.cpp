/*
 * Shows a modal message box from inside its own constructor and keeps the pressed button's value
 * for the caller. The constructor builds the widgets, fills the buttons from the caption rules and
 * enters the event loop; the show event then sizes, centres and raises the window. A click looks
 * up its value by the button's caption, stores it and ends the loop, so widgets and captions must
 * be complete before the loop starts. The sizing and caption rules take plain strings, numbers and
 * measuring functions and need no window.
 */
#include "utilities/ui/TGeneralDialogForm.h"

#include "utilities/ui/TIconPainter.h"
#include "utilities/ui/TUiGlobals.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// ---- rules

TGeneralDialogRules::Captions TGeneralDialogRules::CaptionsFor(int dialogType) {
  // The three strings fill OKBtn, CancelBtn and IgnoreBtn in that order. For dtYesCancelNo the
  // "No" sits in the ignore slot, so IgnoreValue has to know that caption as well as CancelValue.
  switch (dialogType) {
  case dtOKCancel:
    return {"OK", "Cancel", ""};
  case dtYesNo:
    return {"Yes", "No", ""};
  case dtRetryAbortIgnore:
    return {"Retry", "Abort", "Ignore"};
  case dtYesCancelNo:
    return {"Yes", "Cancel", "No"};
  default:
    return {"OK", "", ""};
  }
}

// Goes by the caption text rather than the dialog type, so a caption changed in CaptionsFor must
// be changed here too, or the click records mrNone.
int TGeneralDialogRules::OKValue(const std::string &caption) {
  if (caption == "OK")
    return mrOk;
  if (caption == "Yes")
    return mrYes;
  if (caption == "Retry")
    return mrRetry;
  return mrNone;
}

int TGeneralDialogRules::CancelValue(const std::string &caption) {
  if (caption == "Cancel")
    return mrCancel;
  if (caption == "No")
    return mrNo;
  if (caption == "Abort")
    return mrAbort;
  return mrNone;
}

int TGeneralDialogRules::IgnoreValue(const std::string &caption) {
  if (caption == "Ignore")
    return mrIgnore;
  if (caption == "No")
    return mrNo;
  return mrNone;
}

int TGeneralDialogRules::PictureFor(int iconType) {
  return iconType == itWarning || iconType == itError ? iconType : itInformation;
}

// Fixes the headline width first, derives the window and message widths from it, and takes the
// height last, because a wrapped height is known once its width is. A headline 200 wide and 20
// high is widened to 304; the window becomes 366 wide and the message 334 wide at top 34. A
// message 15 high would need 34 + 15 + 41 = 90, so the height stays at 120.
TGeneralDialogRules::Geometry TGeneralDialogRules::Layout(const Text &head, const Text &info) {
  Geometry g{};
  g.width = 385; // designed client size
  g.height = kMinHeight;
  g.headlineTop = 8;
  // The headline measures itself on one line first.
  g.headlineWidth = head.naturalWidth;
  const int before = head.heightAt(head.naturalWidth);
  if (g.headlineWidth > kMaxLabelWidth - 30)
    g.headlineWidth = kMaxLabelWidth - 30;
  else if (g.headlineWidth < kMinLabelWidth)
    g.headlineWidth = kMinLabelWidth;
  // The 62 pixels hold the left margin of 16, a gap of 14, the 24-pixel icon and its right margin
  // of 8.
  g.width = g.headlineWidth + 62;
  g.headlineHeight = head.heightAt(g.headlineWidth);
  g.height += g.headlineHeight - before;
  g.infoTop = g.headlineTop + g.headlineHeight + 6;
  // The message is anchored 16 pixels from both sides, so it follows the
  // width the headline gave the dialog.
  g.infoWidth = g.width - 32;
  if (g.infoWidth > kMaxLabelWidth)
    g.infoWidth = kMaxLabelWidth;
  else if (g.infoWidth < kMinLabelWidth)
    g.infoWidth = kMinLabelWidth;
  g.width = g.infoWidth + 32;
  g.infoHeight = info.heightAt(g.infoWidth);
  // The 41 pixels below the message hold a gap of 8, the 25-pixel button row and a bottom margin
  // of 8; resizeEvent places the row to match.
  g.height = std::max(g.infoTop + g.infoHeight + 41, static_cast<int>(kMinHeight));
  return g;
}

// ---- widget

namespace {

const QColor kFill(0x1B, 0x1B, 0x1B);
const QColor kShadow(0xB9, 0xD1, 0xEA);

// The faint dark layer over the main form; a click on it brings the dialog
// back to the front.
class DialogBackdrop : public QWidget {
public:
  // Qt::Window makes this a top-level window although the dialog is its parent; the parent link
  // frees it with the dialog and keeps it clickable while the dialog is modal.
  DialogBackdrop(QWidget *owner, std::function<void()> onClick)
      : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), fOnClick(std::move(onClick)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(25.0 / 255.0);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
  }

protected:
  void mousePressEvent(QMouseEvent *) override { fOnClick(); }

private:
  std::function<void()> fOnClick;
};

// The font metrics and the text are captured by value, so the returned function can measure
// several widths without touching the label. The natural width comes from a call without word
// wrap, where explicit line breaks still count and the widest line decides.
TGeneralDialogRules::Text Measure(const QLabel *label) {
  const QFontMetrics fm(label->font());
  const QString text = label->text();
  const int natural = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, text).width();
  return {natural, [fm, text](int width) {
            return fm.boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap, text).height();
          }};
}

QPushButton *MakeButton(QWidget *parent, int picture) {
  auto *b = new QPushButton(parent);
  b->setFixedSize(75, 25);
  b->setFlat(true);
  b->setAutoDefault(false);
  b->setIcon(QIcon(QPixmap::fromImage(TIconPainter::PaintDialogPicture(picture, 24))));
  b->setIconSize(QSize(16, 16));
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  b->setFont(f);
  b->setStyleSheet("QPushButton { color: white; background: transparent; border: 1px solid #1B1B1B; }"
                   "QPushButton:hover { border: 1px solid #808080; }");
  b->hide();
  return b;
}

} // namespace

std::function<bool()> &TGeneralDialogForm::CompositingHook() {
  static std::function<bool()> hook;
  return hook;
}

bool TGeneralDialogForm::WindowSystemComposites() {
  if (CompositingHook())
    return CompositingHook()();
  // Other window systems always compose their windows; on X a compositing
  // manager holds the selection _NET_WM_CM_S<screen>.
  if (QGuiApplication::platformName() != "xcb")
    return true;
  int screen = 0;
  // This is a short connection of its own, apart from Qt's. xcb_connect also stores the display's
  // preferred screen, so display ":0.1" yields screen 1 and the name "_NET_WM_CM_S1".
  xcb_connection_t *x = xcb_connect(nullptr, &screen);
  bool composited = false;
  if (x && !xcb_connection_has_error(x)) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 1 asks for an existing atom. If no client has created the name, the reply holds
    // XCB_ATOM_NONE and the answer stays false.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
      xcb_get_selection_owner_reply_t *owner =
          xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, atom->atom), nullptr);
      composited = owner && owner->owner != XCB_WINDOW_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  if (x)
    xcb_disconnect(x);
  return composited;
}

std::function<void(TGeneralDialogForm &)> &TGeneralDialogForm::ModalHook() {
  static std::function<void(TGeneralDialogForm &)> hook;
  return hook;
}

TGeneralDialogForm::TGeneralDialogForm(QWidget *owner, EIconType icon, EDialogType type,
                                       const QString &headlineText, const QString &text)
    : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // The headline names the window where the system lists windows (task bars, accessibility).
  setWindowTitle(headlineText.isEmpty() ? QString("Velmorane") : headlineText);
  // The fuchsia ground of the design is see-through: only the shape shows.
  setAttribute(Qt::WA_TranslucentBackground);
  QFont base("MS Sans Serif");
  base.setPixelSize(11);
  setFont(base);
  // While the widget is hidden, Qt holds the resize event back until it is shown. resizeEvent uses
  // ActionBtn and ButtonPanel, which do not exist yet at this point.
  resize(385, 120);

  ActionBtn = new QLabel(this);
  ActionBtn->setGeometry(353, 8, 24, 24);
  ActionBtn->setPixmap(
      QPixmap::fromImage(TIconPainter::PaintDialogPicture(TGeneralDialogRules::PictureFor(icon), 24)));
  // A QLabel has no clicked signal, so its mouse presses are caught in eventFilter.
  ActionBtn->installEventFilter(this);

  headline = new QLabel(headlineText, this);
  headline->setWordWrap(true);
  headline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont hf("Calibri");
  hf.setPixelSize(16);
  hf.setBold(true);
  headline->setFont(hf);
  headline->setStyleSheet("color: white;");
  auto *shadow = new QGraphicsDropShadowEffect(headline);
  shadow->setOffset(2, 2);
  shadow->setBlurRadius(0);
  shadow->setColor(kShadow);
  headline->setGraphicsEffect(shadow);
  headline->move(16, 8);

  information = new QLabel(text, this);
  information->setWordWrap(true);
  information->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont inf("Calibri");
  inf.setPixelSize(13);
  information->setFont(inf);
  information->setStyleSheet("color: white;");
  information->move(16, 35);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setGeometry(112, 87, 257, 25);
  auto *row = new QHBoxLayout(ButtonPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The stretch takes the free space on the left and hidden buttons take none, so the visible ones
  // close up against the right edge.
  row->addStretch(1);
  IgnoreBtn = MakeButton(ButtonPanel, 5);
  OKBtn = MakeButton(ButtonPanel, 3);
  CancelBtn = MakeButton(ButtonPanel, 4);
  row->addWidget(IgnoreBtn);
  row->addWidget(OKBtn);
  row->addWidget(CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, &TGeneralDialogForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TGeneralDialogForm::CancelBtnClick);
  connect(IgnoreBtn, &QPushButton::clicked, this, &TGeneralDialogForm::IgnoreBtnClick);

  const auto captions = TGeneralDialogRules::CaptionsFor(type);
  const std::pair<QPushButton *, const std::string *> buttons[] = {
      {OKBtn, &captions.ok}, {CancelBtn, &captions.cancel}, {IgnoreBtn, &captions.ignore}};
  for (auto [button, caption] : buttons) {
    button->setText(QString::fromStdString(*caption));
    button->setVisible(!caption->empty());
  }
  fBtnClick = 0;
  // Blocks until the dialog is closed. The class is final, so events arriving during this call
  // inside the constructor already reach the last overrides.
  FormCreate();
}

TGeneralDialogForm::~TGeneralDialogForm() = default;

void TGeneralDialogForm::FormCreate() {
  if (ModalHook()) {
    // Queued before exec(), which blocks; the timer then fires from inside its loop.
    QTimer::singleShot(0, this, [this] {
      ModalHook()(*this);
      if (isVisible())
        done(0);
    });
  }
  exec();
  // The backdrop is a window of its own and would keep dimming the main form until the dialog
  // object is destroyed.
  if (fBackdrop)
    fBackdrop->hide();
}

void TGeneralDialogForm::UpdateDialogHeight() {
  const auto g = TGeneralDialogRules::Layout(Measure(headline), Measure(information));
  headline->setGeometry(16, g.headlineTop, g.headlineWidth, g.headlineHeight);
  information->setGeometry(16, g.infoTop, g.infoWidth, g.infoHeight);
  resize(g.width, g.height);
}

// The order matters: centring needs the final size, and the closing raise() brings the dialog
// above a backdrop that was shown after it.
void TGeneralDialogForm::FormShow() {
  UpdateDialogHeight();
  TUiGlobals::CentreOnMainForm(this);
  QWidget *main = TUiGlobals::MainForm();
  if (main && WindowSystemComposites()) {
    if (!fBackdrop)
      fBackdrop = new DialogBackdrop(this, [this] { ActionBtnClick(); });
    fBackdrop->setGeometry(main->frameGeometry());
    fBackdrop->show();
  }
  raise();
}

void TGeneralDialogForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

void TGeneralDialogForm::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // Anchors of the design: the icon top-right, the buttons bottom-right.
  ActionBtn->move(width() - 32, 8);
  ButtonPanel->move(width() - 16 - ButtonPanel->width(), height() - 8 - ButtonPanel->height());
}

void TGeneralDialogForm::enterEvent(QEvent *event) {
  QDialog::enterEvent(event);
  update();
}

bool TGeneralDialogForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ActionBtn && event->type() == QEvent::MouseButtonPress) {
    ActionBtnClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TGeneralDialogForm::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(kFill);
  // The 2-pixel pen is centred on the outline, so the rectangle moves in by 1 to keep the whole
  // border inside the widget. Nothing is painted outside the rounded corners, which leaves them
  // see-through.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}

void TGeneralDialogForm::ActionBtnClick() {
  raise();
  activateWindow();
  setFocus();
}

// Stores the value before done() ends the loop in exec(). Closing with Escape goes past this
// method, so fBtnClick then stays 0.
void TGeneralDialogForm::Record(int value) {
  fBtnClick = value;
  done(value);
}

// Reads the caption at the moment of the click: with dtYesNo the button says "Yes" and 6 is
// recorded.
void TGeneralDialogForm::OKBtnClick() { Record(TGeneralDialogRules::OKValue(OKBtn->text().toStdString())); }

void TGeneralDialogForm::CancelBtnClick() {
  Record(TGeneralDialogRules::CancelValue(CancelBtn->text().toStdString()));
}

void TGeneralDialogForm::IgnoreBtnClick() {
  Record(TGeneralDialogRules::IgnoreValue(IgnoreBtn->text().toStdString()));
}

namespace {

class GeneralDialogSink : public MessageSink {
public:
  int showMessage(EIconType icon, EDialogType buttons, const std::string &head,
                  const std::string &info) override {
    TGeneralDialogForm dialog(nullptr, icon, buttons, QString::fromStdString(head),
                              QString::fromStdString(info));
    return dialog.GetBtnClick();
  }
};

} // namespace

void TGeneralDialogForm::InstallAsMessageSink() {
  static GeneralDialogSink sink;
  setMessageSink(&sink);
}
