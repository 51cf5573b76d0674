/*
 * Shows whether the receiving service runs and lets the user start, stop and reset it. A mouse
 * press on a radio button is caught by the event filter and handed to Turn, which runs the admin
 * program, waits and then calls ReceptorStatus, so the radios end up showing the state that was
 * read and not the one asked for. Check is the one place that sets the radios, and it updates the
 * reset action with them. The waits block the calling thread, so anything that must be seen during
 * them has to be painted first.
 */
#include "plugins/studybase/ui/TReceptorBox.h"

#include "utilities/MessageSink.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <thread>

namespace {

// Zero or a negative time returns at once, so setting StartStopWaitMs or ResetWaitMs to 0 removes
// the wait.
void Sleep(int ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TReceptorBox::TReceptorBox(QWidget *parent, const std::string &programFolder)
    : QGroupBox("Relaycast", parent), fControl(programFolder) {
  setObjectName("ReceptorBox");
  setToolTip(
      "Control the running status of Receptor - Relaycast\r\nThis service handles the Dicom communication\r\n"
      "to and from the local database.");
  ReceptorOnButton = new QRadioButton("On", this);
  ReceptorOnButton->setObjectName("ReceptorOnButton");
  ReceptorOnButton->setToolTip("Turn Receptor service on.");
  ReceptorOffButton = new QRadioButton("Off", this);
  ReceptorOffButton->setObjectName("ReceptorOffButton");
  ReceptorOffButton->setToolTip("Turn Receptor service off.");
  // Neither is checked until the state has been read.
  ReceptorOnButton->setAutoExclusive(false);
  ReceptorOffButton->setAutoExclusive(false);
  ReceptorResetButton = new QPushButton("Reset Receptor", this);
  ReceptorResetButton->setObjectName("ReceptorResetButton");
  ReceptorResetButton->setToolTip("Reset the Receptor service.");
  ReceptorResetEnabledAction = new QAction("Reset Receptor", this);
  ReceptorResetEnabledAction->setObjectName("ReceptorResetEnabledAction");
  connect(ReceptorResetEnabledAction, &QAction::triggered, this, &TReceptorBox::ReceptorResetButtonClick);
  connect(ReceptorResetButton, &QPushButton::clicked, ReceptorResetEnabledAction, &QAction::trigger);
  // The button has no enabled state of its own: it copies the action's on every change, so code
  // should enable or disable the action only.
  connect(ReceptorResetEnabledAction, &QAction::changed, this,
          [this] { ReceptorResetButton->setEnabled(ReceptorResetEnabledAction->isEnabled()); });

  auto *radios = new QHBoxLayout;
  radios->addWidget(ReceptorOnButton);
  radios->addWidget(ReceptorOffButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(radios);
  layout->addWidget(ReceptorResetButton);

  // The buttons act on the press, before they would toggle themselves: the
  // state they show is the state read afterwards.
  ReceptorOnButton->installEventFilter(this);
  ReceptorOffButton->installEventFilter(this);
  // Nor may the keyboard toggle them past the service.
  ReceptorOnButton->setFocusPolicy(Qt::NoFocus);
  ReceptorOffButton->setFocusPolicy(Qt::NoFocus);
  // With neither radio checked yet, this disables the reset until a status read finds the service
  // running.
  ReceptorResetEnabledActionUpdate();
}

// Answers from the radio button and not from the service, so it is only as fresh as the last
// Check, and false before the first one.
bool TReceptorBox::IsOn() const { return ReceptorOnButton->isChecked(); }

// Sets both radios explicitly because auto-exclusion is off and checking one would not clear the
// other.
void TReceptorBox::Check(QRadioButton *button) {
  ReceptorOnButton->setChecked(button == ReceptorOnButton);
  ReceptorOffButton->setChecked(button == ReceptorOffButton);
  ReceptorResetEnabledActionUpdate();
}

void TReceptorBox::ReceptorResetEnabledActionUpdate() { ReceptorResetEnabledAction->setEnabled(IsOn()); }

bool TReceptorBox::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == ReceptorOnButton || watched == ReceptorOffButton) &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
       event->type() == QEvent::MouseButtonRelease)) {
    if (event->type() == QEvent::MouseButtonPress && isEnabled())
      Turn(watched == ReceptorOnButton);
    // Swallows release and double-click as well as press, so the button never sees a click it
    // could toggle on. A double-click arrives as press, release, double-click, release and
    // therefore calls Turn once.
    return true;
  }
  return QGroupBox::eventFilter(watched, event);
}

void TReceptorBox::ReceptorStatus() {
  // A disabled box is not polled. As the unreachable case below disables it, its message is not
  // repeated on later calls until the box is enabled again.
  if (!isEnabled())
    return;
  const studybase::TReceptorState s = fControl.ReadState();
  switch (s.kind) {
  case studybase::TReceptorState::Running:
    Check(ReceptorOnButton);
    return;
  case studybase::TReceptorState::Stopped:
    Check(ReceptorOffButton);
    return;
  case studybase::TReceptorState::Unreachable:
    showGeneralMessage(itInformation, dtOK, "Receptor - Status", s.message);
    setToolTip(studybase::TReceptorControl::DisabledHint);
    setEnabled(false);
    ReceptorResetEnabledActionUpdate();
    return;
  }
}

void TReceptorBox::Turn(bool on) {
  QRadioButton *pressed = on ? ReceptorOnButton : ReceptorOffButton;
  // Pressing the state already shown does nothing: no admin program, no wait.
  if (pressed->isChecked())
    return;
  Check(pressed);
  // Paints the new choice now, since the wait below keeps the event loop from doing it.
  pressed->repaint();
  if (const int error = fControl.RunSysaide(on); error != 0)
    showGeneralMessage(itInformation, dtOK, "Velmorane", studybase::TReceptorControl::SystemMessage(error));
  // A failed start or stop is waited for and read back too, which returns the radios to the real
  // state after the message.
  Sleep(StartStopWaitMs);
  ReceptorStatus();
}

void TReceptorBox::TurnReceptorOn() { Turn(true); }
void TReceptorBox::TurnReceptorOff() { Turn(false); }

void TReceptorBox::SendCommand(const std::string &command) {
  studybase::TReceptorControl::SendCommand(command);
}

// Runs from the action, which is enabled only while the box shows "On". Unlike a direct
// SendCommand, it catches the exception and shows it.
void TReceptorBox::ReceptorResetButtonClick() {
  if (StatusBar) {
    StatusBar->setValue(0);
    StatusBar->setMaximum(100);
    StatusBar->setEnabled(true);
    StatusBar->setValue(50);
  }
  try {
    SendCommand("RESET");
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "ERROR", e.what());
    return;
  }
  if (StatusBar)
    StatusBar->setValue(100);
  // Leaves the full bar on screen for a moment before it is cleared.
  Sleep(ResetWaitMs);
  if (StatusBar) {
    StatusBar->setValue(0);
    StatusBar->setEnabled(false);
  }
}
