#pragma once
// "Histogram Options": the axis limits, logarithmic y axis, chart type, bins
// and background colour of a histogram chart. OK writes the axes straight
// into the chart and the rest into the owner's record.

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RoiChart;

// The owner's histogram settings; the dialog edits them in place.
struct ChartOptions {
  int32_t chartType = 0; // 0 histogram, 1 line
  int32_t binCount = 1;
  bool continuous = false;
  uint32_t backgroundColor = 0xFFFFFF; // 0x00BBGGRR
};

class THistogramChartOptionsForm : public QDialog {
  Q_OBJECT
public:
  THistogramChartOptionsForm(QWidget *owner, RoiChart *chart, ChartOptions *options);

  QRadioButton *AutoYscaleButton, *ManualYscaleButton, *AutoXscaleButton, *ManualXscaleButton;
  QLineEdit *MinYEdit, *MaxYEdit, *MinXEdit, *MaxXEdit;
  QCheckBox *LogYscaleCheckBox, *ContinousCheckBox;
  QSpinBox *BinCountEdit;
  QRadioButton *HistogramRadioButton, *LinearRadioButton;
  QFrame *ColorShape;
  QPushButton *ColorButton, *OKButton, *CancelButton;

  // The colour dialog; tests answer it here (true when a colour was chosen).
  using ColourHook = std::function<bool(QColor &colour)>;
  static ColourHook &ColourDialogHook();

  // An axis limit as the edits show it: one decimal, at most four significant
  // digits, scientific beyond four integer digits.
  static QString FormatLimit(double value);

public slots:
  void OKButtonClick();
  void CancelButtonClick();
  void ColorButtonClick();
  void UpdateActionUpdate();

private:
  void ShowColour(uint32_t bgr);
  RoiChart *chart;
  ChartOptions *options;
};
