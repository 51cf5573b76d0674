#pragma once
// The one progress window of the system: a status text, a bar and an optional
// Cancel button. Long loops on the main thread advance it with Step() and ask
// getCanceled() between their units; the dialog runs the waiting events
// meanwhile, which is when a click on Cancel arrives.

#include <QDialog>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TProgressDialog : public QDialog {
  Q_OBJECT
public:
  // owner may be null; callers pass none or the main form.
  explicit TProgressDialog(QWidget *owner = nullptr);

  void setStatText(const QString &text);
  QString getStatText() const;
  void setMax(int max);
  int getMax() const;
  void setPos(int pos);
  int getPos() const { return fPos; }
  void setStep(int step) { fStep = step; }
  int getStep() const { return fStep; }

  // Advance the bar and run the waiting events with the main form disabled;
  // the main form is enabled again also when an event handler throws.
  void Step();
  void StepBy(int n);

  void setCancelVisible(bool visible);
  bool getCancelVisible() const;
  bool getCanceled() const { return fCanceled; }

  // Runs the waiting events; replaceable so that tests can make it throw.
  static std::function<void()> &MessagePump();

  // Components, named as the form designs them.
  QProgressBar *ProgressBar;
  QPushButton *CancelBtn;
  QFrame *BevelFrame;
  QLabel *StatusLabel;

public slots:
  void CancelBtnClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Advance(int by, bool repaint);
  void ShowPos();

  bool fCanceled = false;
  int fPos = 0;
  int fStep = 10;
};
