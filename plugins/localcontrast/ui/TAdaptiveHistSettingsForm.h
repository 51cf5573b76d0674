#pragma once
// "Adaptive hist. settings": the clip factor and window size of one run of
// the equalisation, written through the pointers given only when OK is
// clicked, each truncated toward zero. OK refuses, with a message, values
// that make no result (AdaptiveSettingsRefusal); Cancel ends without a run.

#include "plugins/localcontrast/TAdaptive.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

class TAdaptiveHistSettingsForm : public QDialog, public AdaptiveSettingsDialog {
  Q_OBJECT
public:
  TAdaptiveHistSettingsForm(QWidget *owner, int *clipFactor, int *windowSize);

  bool ask() override { return exec() == QDialog::Accepted; }

  QLabel *Label1, *Label2;
  QDoubleSpinBox *ClipFactorEdit, *WinSizeEdit;
  QPushButton *OKBitBtn, *CancelBitBtn;

  void OKBitBtnClick();

private:
  int *clipFactor;
  int *windowSize;
};

// Installs (or with false removes) the maker of the equalisation's settings
// dialog, shown modally with no owner.
void InstallAdaptiveHistSettingsDialog(bool install);
