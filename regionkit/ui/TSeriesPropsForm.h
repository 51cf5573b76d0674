#pragma once
// "Series Properties": the look of one curve of the curve window, optionally
// kept as the default for new curves.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class RoiChartSeries;

class TSeriesPropsForm : public QDialog {
  Q_OBJECT
public:
  TSeriesPropsForm(QWidget *owner, RoiChartSeries *series);

  QComboBox *LStyleCombo;
  QSpinBox *LWidthSpinEdit;
  QPushButton *LColorEdit; // picks the colour
  QLineEdit *LLegendEdit;
  QComboBox *PStyleCombo;
  QCheckBox *HideMarkersCheckBox;
  QCheckBox *UseAsDefaultCheckBox;
  QPushButton *CloseBitBtn;
  int chosenColour; // 0x00BBGGRR

public slots:
  void CloseBitBtnClick();

private:
  void ShowColour();
  RoiChartSeries *series;
};
