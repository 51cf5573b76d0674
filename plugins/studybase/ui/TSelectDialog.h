#pragma once
// "Select Remote Entity": the destination and priority of a send job. The
// entities with a storage AE title are listed by name in the caller's query;
// the row left current is the destination, and the priority (0 "Low",
// 1 "Normal", 2 "High") is written straight into the caller's variable.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TIBQueryCursor;
class TSDBGrid;

class TSelectDialog : public QDialog {
  Q_OBJECT
public:
  // Neither the entity source nor the variable is owned; the variable is 1 from here on.
  TSelectDialog(QWidget *owner, TIBQueryCursor *entitySource, int *priorityOut);
  ~TSelectDialog() override;

  // The uid of the current entity of the source, 0 when there is none.
  static int Destination(const TIBQueryCursor &entitySource);

  TSDBGrid *EntitiesGrid;
  QLabel *PriorityLabel;
  QComboBox *PriorityCombo;
  QPushButton *OKBtn, *CancelBtn;

  // Reloads the list.
  void FormShow();
  void PriorityComboChange();

protected:
  void showEvent(QShowEvent *event) override;

private:
  TIBQueryCursor *entitySource;
  int *priorityOut;
};
