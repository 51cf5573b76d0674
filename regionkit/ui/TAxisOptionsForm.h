#pragma once
// "Axis options": the ranges of both chart axes, the y conversion with its
// baseline range and, above all, what the x values are. The dialog works on
// copies of the caller's x values and spacing settings: OK hands them back,
// Cancel leaves them as they were.

#include "pixstore/nImage.h"
#include "regionkit/AxisOptions.h"
#include "regionkit/RoiCurves.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RoiChart;

class TAxisOptionsForm : public QDialog {
  Q_OBJECT
public:
  // yScale and xScale are both given or both null.
  TAxisOptionsForm(QWidget *owner, RoiChart *chart, std::vector<float> *xValues, ImageList *images,
                   YAxisScale *yScale, XAxisScale *xScale);

  void UpdateLineProps();
  // The x values the dialog works on.
  const std::vector<float> &WorkingValues() const { return workX; }
  const regionkit::XSpacingSettings &WorkingSettings() const { return workSettings; }

  QRadioButton *AutoYscaleButton, *ManualYscaleButton, *AutoXscaleButton, *ManualXscaleButton;
  QDoubleSpinBox *MinYEdit, *MaxYEdit, *MinXEdit, *MaxXEdit, *MinXvalEdit, *DeltaXvalEdit;
  QComboBox *YScaleTypeComboBox, *XScaleTypeComboBox;
  QSpinBox *BaselineMinSpinEdit, *BaselineMaxSpinEdit;
  QRadioButton *UseDicomXButton, *ConstXvalSpaceButton;
  QLabel *Label7, *Label8;
  QPushButton *UpdateButton, *EditXvalButton, *OKButton, *CancelButton, *HelpButton;

public slots:
  void XScaleTypeComboBoxChange(bool byUser);
  void YScaleTypeComboBoxChange();
  void UpdateButtonClick();
  void EditXvalButtonClick();
  void OKButtonClick();
  void AxisOptionsActionUpdate();

private:
  void ShowXRange();

  RoiChart *chart;
  std::vector<float> *xValues;
  ImageList *images;
  YAxisScale *yScale;
  XAxisScale *xScale;
  std::vector<float> workX;
  regionkit::XSpacingSettings workSettings;
};
