/*
 * Shows progress and keeps the program responsive while a loop runs on the main thread. Step and
 * StepBy move the position, then run the waiting events through MessagePump with the main form
 * disabled. A click on Cancel is handled inside that pump and only sets a flag, which the loop has
 * to read with getCanceled. setStatText runs the waiting events too, so handlers can run during
 * it.
 */
#include "utilities/ui/TProgressDialog.h"

#include "utilities/ui/TUiGlobals.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Disables the main form for the lifetime of the guard, so that its input
// waits while a step runs the event loop; enabled again on every way out.
class MainFormLock {
public:
  MainFormLock() : fForm(TUiGlobals::MainForm()) {
    if (fForm)
      fForm->setEnabled(false);
  }
  ~MainFormLock() {
    if (fForm)
      fForm->setEnabled(true);
  }
  MainFormLock(const MainFormLock &) = delete;
  MainFormLock &operator=(const MainFormLock &) = delete;

private:
  QWidget *fForm;
};

} // namespace

std::function<void()> &TProgressDialog::MessagePump() {
  // One pump shared by all dialogs; it is returned by reference, so assigning to the result
  // replaces it.
  static std::function<void()> pump = [] { QApplication::processEvents(); };
  return pump;
}

TProgressDialog::TProgressDialog(QWidget *owner) : QDialog(owner) {
  setWindowTitle("Velmorane");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  QFont f("Tahoma");
  f.setPixelSize(14);
  setFont(f);
  setFixedSize(566, 170);

  BevelFrame = new QFrame(this);
  BevelFrame->setFrameShape(QFrame::Box);
  BevelFrame->setFrameShadow(QFrame::Sunken);
  BevelFrame->setGeometry(22, 16, 535, 105);

  StatusLabel = new QLabel("Progressing...", this);
  StatusLabel->setGeometry(31, 25, 85, 19);
  StatusLabel->setMinimumWidth(85);
  StatusLabel->adjustSize();
  {
    // The system colour of an active window border.
    QPalette p = StatusLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0x64, 0x64, 0x64));
    StatusLabel->setPalette(p);
  }

  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(31, 63, 504, 32);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setGeometry(446, 129, 98, 32);
  CancelBtn->setAutoDefault(false);
  connect(CancelBtn, &QPushButton::clicked, this, &TProgressDialog::CancelBtnClick);
}

void TProgressDialog::setStatText(const QString &text) {
  StatusLabel->setText(text);
  StatusLabel->adjustSize();
  ProgressBar->repaint();
  MessagePump()();
}

QString TProgressDialog::getStatText() const { return StatusLabel->text(); }

void TProgressDialog::setMax(int max) {
  ProgressBar->setMaximum(max);
  ShowPos();
}

int TProgressDialog::getMax() const { return ProgressBar->maximum(); }

void TProgressDialog::setPos(int pos) {
  fPos = pos;
  ShowPos();
}

void TProgressDialog::ShowPos() {
  // fPos itself is not limited, only the value shown, because QProgressBar ignores a value outside
  // its range. With a maximum of 100, position 130 shows as 100; after setMax(200) the bar shows
  // 130.
  ProgressBar->setValue(qBound(ProgressBar->minimum(), fPos, ProgressBar->maximum()));
}

void TProgressDialog::Advance(int by, bool repaint) {
  fPos += by;
  ShowPos();
  MainFormLock lock;
  if (repaint)
    ProgressBar->repaint();
  MessagePump()();
}

void TProgressDialog::Step() { Advance(fStep, true); }

void TProgressDialog::StepBy(int n) { Advance(n, false); }

void TProgressDialog::setCancelVisible(bool visible) {
  if (getCancelVisible() == visible)
    return;
  if (visible) {
    // The height follows the button: 16 + 105 + 32 + 16 = 169 with it, 129 without.
    setFixedHeight(BevelFrame->y() + BevelFrame->height() + CancelBtn->height() + 16);
    CancelBtn->setVisible(true);
  } else {
    CancelBtn->setVisible(false);
    setFixedHeight(BevelFrame->y() + BevelFrame->height() + 8);
  }
}

bool TProgressDialog::getCancelVisible() const { return !CancelBtn->isHidden(); }

void TProgressDialog::CancelBtnClick() {
  // The button is disabled and the flag set before setStatText, which runs waiting events: a
  // second click queued meanwhile finds the button disabled, and handlers already see the cancel.
  CancelBtn->setEnabled(false);
  fCanceled = true;
  setStatText("Canceling...");
}

void TProgressDialog::showEvent(QShowEvent *event) {
  // A dialog shown again starts without the cancel of its previous run.
  fCanceled = false;
  CancelBtn->setEnabled(true);
  QDialog::showEvent(event);
}
