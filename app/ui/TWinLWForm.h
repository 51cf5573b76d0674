#pragma once
// "Change image intensity / contrast": edits the display window of an image
// window's current image (or of a display window held as TAttWin) as
// maximum, minimum, level and width, with six CT presets and the four user
// presets of the general settings. Every value written back is announced to
// the owner window (current image or all images, by the scope); a manual edit
// returns both preset lists to "-- None --".

#include "pixstore/TAttWin.h"
#include "pixstore/nImage.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TWinLWForm : public QDialog {
  Q_OBJECT
public:
  TWinLWForm(QWidget *owner, nImage **image);
  TWinLWForm(QWidget *owner, TAttWin *window);

  void UpdateValues();
  void SetInitialSettings();
  void UpdateControls();
  void UpdateUserDefCombo();
  void UpdateImage();
  void ModifyWinMaxMin();
  void ModifyWinLW();
  void UpdateMinMax();
  void UpdateWinLevel();

  void fCTComboChange(int index);
  void fUserDefComboChange(int index);
  void fRstBtnClick();

  // The decimals shown for a spin step; a step under 0.00001 becomes 10.
  static int DecimalsFor(float &step);

  QDoubleSpinBox *WinMaxLMDSpinEdit;
  QDoubleSpinBox *WinMinLMDSpinEdit;
  QDoubleSpinBox *LevelLMDSpinEdit;
  QDoubleSpinBox *WidthLMDSpinEdit;
  QComboBox *fUserDefCombo;
  QComboBox *fCTCombo;
  QGroupBox *ScopeGroup;
  QRadioButton *fAllBtn;
  QRadioButton *fCurrentBtn;
  QPushButton *fRstBtn;
  QPushButton *fClsBtn;

  float min = 0, max = 0, level = 0, width = 0;
  float initialMax = 0, initialMin = 0;
  float step = 1, limit = 32766;
  int decimals = 0;
  int initialIntercept = 0, intercept = 0;
  nImage **image = nullptr;
  TAttWin *displayWindow = nullptr;
  bool valid = false;
  bool notify = false;
  bool allImages = true;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void Build();
  void Construct();
  float Scale() const;
  void ClearPresets();
  bool loading = false;
};
