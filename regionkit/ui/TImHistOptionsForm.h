#pragma once
// "Image Histogram Options": the histogram settings and the axes of the
// histogram chart. Nothing changes unless OK accepts the four range texts.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RoiChart;

class TImHistOptionsForm : public QDialog {
  Q_OBJECT
public:
  TImHistOptionsForm(QWidget *owner, RoiChart *chart);

  QRadioButton *AutoYscaleButton, *ManualYscaleButton, *AutoXscaleButton, *ManualXscaleButton;
  QLineEdit *MinYEdit, *MaxYEdit, *MinXEdit, *MaxXEdit;
  QComboBox *YScaleComboBox;
  QSpinBox *BinCountEdit;
  QCheckBox *ContinousCheckBox, *CumHistBox;
  QRadioButton *HistogramRadioButton, *LinearRadioButton, *AreaRadioButton;
  QPushButton *CancelButton, *OKButton, *HelpButton;

public slots:
  void OKButtonClick();
  void ManualXscaleButtonClick();
  void UpdateActionUpdate();

private:
  RoiChart *chart;
};
