#pragma once
// "Adaptive hist. settings": the clip factor and window size of one run of
// the equalisation, written through the pointers given only when OK is
// clicked, each truncated toward zero.

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

class TAdaptiveHistSettingsForm : public QDialog {
  Q_OBJECT
public:
  TAdaptiveHistSettingsForm(QWidget *owner, int *clipFactor, int *windowSize);

  QLabel *Label1, *Label2;
  QDoubleSpinBox *ClipFactorEdit, *WinSizeEdit;
  QPushButton *OKBitBtn;

  void OKBitBtnClick();

private:
  int *clipFactor;
  int *windowSize;
};

// Installs (or with false removes) the dialog as the equalisation's settings
// dialog, shown modally with no owner.
void InstallAdaptiveHistSettingsDialog(bool install);
