#pragma once
// "ROI mask": the choices with which the user masks images by their regions;
// OK hands them to the window domain, which has the region editor write the
// masks. The domain keeps the last choices; the next dialog starts from them.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class WinDomainInterface;

class TRoiMaskForm : public QDialog {
  Q_OBJECT
public:
  TRoiMaskForm(QWidget *owner, WinDomainInterface *domain);

  // Rounds half up: a fraction of 0.5 or more goes to the ceiling.
  static int round(float value);

  QGroupBox *GroupBox1;
  QRadioButton *MaskOutsideButton;
  QRadioButton *MaskInsideButton;
  QLabel *Label1;
  QSpinBox *MaskValueSpinEdit;
  QGroupBox *GroupBox2;
  QRadioButton *CurrentImageScopeButton;
  QRadioButton *AllImageScopeButton;
  QCheckBox *MaskCheckBox;
  QPushButton *BitBtn1;
  QPushButton *BitBtn2;

public slots:
  void BitBtn1Click();
  void BitBtn2Click();
  void CancelButtonClick();
  void HelpActionExecute();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  WinDomainInterface *domain;
};
