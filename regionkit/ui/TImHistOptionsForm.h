#pragma once
// "Image Histogram Options": the histogram settings and the axes of the
// histogram chart. Nothing changes unless OK accepts the four range texts.
// Other histograms hand in their own caption and settings record.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RoiChart;

// The settings the dialog edits, as pointers into their record; the last
// three are null where a histogram has no such setting (their controls hide).
struct HistOptionsSettings {
  int32_t *binCount = nullptr;
  bool *continuous = nullptr, *autoX = nullptr, *relFreq = nullptr;
  float *xMax = nullptr, *xMin = nullptr;
  bool *multiSlice = nullptr;
  int32_t *chartType = nullptr;
  // Bars in the overlay palette's colour of their value rather than red.
  bool *usePalColors = nullptr;
  // The image histogram's record, RoiAttrib.
  static HistOptionsSettings OfRoiAttrib();
};

class TImHistOptionsForm : public QDialog {
  Q_OBJECT
public:
  // The image histogram's dialog over RoiAttrib.
  TImHistOptionsForm(QWidget *owner, RoiChart *chart);
  TImHistOptionsForm(QWidget *owner, RoiChart *chart, const QString &caption,
                     const HistOptionsSettings &settings);

  QRadioButton *AutoYscaleButton, *ManualYscaleButton, *AutoXscaleButton, *ManualXscaleButton;
  QLineEdit *MinYEdit, *MaxYEdit, *MinXEdit, *MaxXEdit;
  QComboBox *YScaleComboBox;
  QSpinBox *BinCountEdit;
  QCheckBox *ContinousCheckBox, *CumHistBox, *UsePalColorsCheckBox;
  QRadioButton *HistogramRadioButton, *LinearRadioButton, *AreaRadioButton;
  QPushButton *CancelButton, *OKButton, *HelpButton;

public slots:
  void OKButtonClick();
  void ManualXscaleButtonClick();
  void UpdateActionUpdate();

private:
  RoiChart *chart;
  HistOptionsSettings s;
};
