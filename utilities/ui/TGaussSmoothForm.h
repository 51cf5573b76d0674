#pragma once
// The Gaussian smoothing dialog: the widths at half height and 2-D or 3-D mode,
// checked against the voxel size before the image window smooths.

#include "utilities/geometry/GaussSmoothStruct.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The smoothing dialog's checks without widgets.
struct TGaussSmoothRules {
  // Three and two voxels, rounded to whole millimetres.
  static void InitialWidths(const GaussSmoothStruct &s, float &x, float &y, float &z);
  // "%4.1f"
  static std::string Show(float value);
  // Checks the three texts in the order x, y, z: "" when all are valid (and
  // then out holds them), else the message of the first refused one.
  static std::string Validate(const std::string texts[3], const float voxel[3], float out[3]);
};

class TGaussSmoothForm : public QDialog {
  Q_OBJECT
public:
  TGaussSmoothForm(QWidget *owner, GaussSmoothStruct *smoothParams, bool *is3D);

  QLineEdit *FWHH_X;
  QLineEdit *FWHH_Y;
  QLineEdit *FWHH_Z;
  QLabel *X_res;
  QLabel *Y_res;
  QLabel *Z_res;
  QRadioButton *Button2D;
  QRadioButton *Button3D;
  QPushButton *GoButton;
  QPushButton *CancelButton;

  float fwhhX = 0, fwhhY = 0, fwhhZ = 0;

public slots:
  // A refused width leaves the dialog open for correction.
  void GoButtonClick();
  void Button2DClick();
  void Button3DClick();
  void HelpActionExecute();

private:
  GaussSmoothStruct *smoothParams;
  bool *is3D;
};
