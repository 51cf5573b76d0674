#pragma once
// "Loading Analyze data": which volume of a multi-volume Analyze or NIfTI
// file to load, counting from 1, written through the caller's pointer.

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

class TMultiVolDlgForm : public QDialog {
  Q_OBJECT
public:
  TMultiVolDlgForm(QWidget *owner, int volumeCount, int *volume);

  // Stores the chosen volume and closes with OK.
  void OKClick();

  QLabel *DatasetLabel;
  QSpinBox *VolToLoadEdit;
  QPushButton *OK;

private:
  int *volume;
};
