#pragma once
// The settings page's group box for the receiving service: whether it runs
// (On/Off), starting and stopping it through the admin program, and its
// reset. Being "On" is the window's one notion of a running service: no
// command goes out while it is unchecked.

#include "plugins/studybase/maintenance/TReceptorControl.h"

#include <QGroupBox>

#include <string>

class QAction;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TReceptorBox : public QGroupBox {
  Q_OBJECT
public:
  // programFolder: where sysaide and receptor lie ("" the program's own).
  explicit TReceptorBox(QWidget *parent, const std::string &programFolder = std::string());

  QRadioButton *ReceptorOnButton;
  QRadioButton *ReceptorOffButton;
  QPushButton *ReceptorResetButton;
  QAction *ReceptorResetEnabledAction;
  // The window's progress bar, which the reset steps (may stay null).
  QProgressBar *StatusBar = nullptr;

  // Milliseconds waited after starting or stopping, and after a reset.
  int StartStopWaitMs = 2000;
  int ResetWaitMs = 500;

  bool IsOn() const;
  void ReceptorStatus();
  void TurnReceptorOn();
  void TurnReceptorOff();
  // Raises when the service cannot be reached.
  void SendCommand(const std::string &command);
  void StopCurrentTransfer() { SendCommand("STOP"); }
  void ContinueTransfer() { SendCommand("CONTINUE"); }
  void ResetTransfers() { SendCommand("RESET"); }
  const studybase::TReceptorControl &Control() const { return fControl; }

public slots:
  // Shows a failure to reach the service itself.
  void ReceptorResetButtonClick();
  void ReceptorResetEnabledActionUpdate();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Turn(bool on);
  void Check(QRadioButton *button);

  studybase::TReceptorControl fControl;
};
