#pragma once
// "Image rescale": edits the pixel mask command's settings in one modal run.
// The rescale switch always starts off; OK writes every switch and value back.

#include "app/RescaleSettings.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;

class TPixelRescaleForm : public QDialog {
  Q_OBJECT
public:
  TPixelRescaleForm(QWidget *owner, RescaleSettingsStruct *settings);

  void OKBitBtnClick();
  // Each row's edits are enabled with its switch.
  void UpdateActionUpdate();

  QCheckBox *fMaxChk;
  QCheckBox *fMinChk;
  QCheckBox *fEqualChk;
  QCheckBox *fRescaleChk;
  QDoubleSpinBox *fMaxEdit;
  QDoubleSpinBox *fMinEdit;
  QDoubleSpinBox *fEqualEdit;
  QDoubleSpinBox *setMaxEdit;
  QDoubleSpinBox *setMinEdit;
  QDoubleSpinBox *setEqualEdit;
  QDoubleSpinBox *RescaleToEdit;

private:
  RescaleSettingsStruct *settings;
};
