#pragma once
// The "Outlier detection" dialog of the ASL window: the per-pair statistics
// it is given, plotted with the global average and the cut-off lines; the
// user finds outliers one at a time or iteratively, and the pair numbers go
// to the caller's list. Closing stores the source choice (raw or perfusion).

#include "plugins/spinlabel/OutlierUnit.h"

#include <QDialog>

#include <list>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
} // namespace QtCharts

class TOutlierForm : public QDialog {
  Q_OBJECT
public:
  TOutlierForm(QWidget *owner, std::list<stats> statistics, std::list<int> *outliers);
  ~TOutlierForm() override;

  void updateCurves();
  float getTvalue(float p) const;
  float getThomsonTau(float t) const;

  // ---- Handlers
  void RemoveButtonClick();
  void Button1Click();
  void MaxRemovedLMDExtSpinEditChange();
  void SourceIsPerfButtonClick();
  void SourceIsRawButtonClick();
  void UseSDCheckBoxClick();
  void pValueChange();

  const OutlierDetection &rules() const { return *detection; }

  QtCharts::QChart *OutlierChart = nullptr;
  QtCharts::QChartView *chartView = nullptr;
  QtCharts::QScatterSeries *Series1 = nullptr;
  QtCharts::QLineSeries *Series2 = nullptr, *Series3 = nullptr, *Series4 = nullptr;
  QtCharts::QValueAxis *bottomAxis = nullptr, *leftAxis = nullptr;
  QSpinBox *MaxRemovedLMDExtSpinEdit = nullptr;
  QCheckBox *IterativeCheckBox = nullptr;
  QDoubleSpinBox *pValue = nullptr;
  QRadioButton *SourceIsPerfButton = nullptr, *SourceIsRawButton = nullptr;
  QCheckBox *UseSDCheckBox = nullptr;
  QPushButton *RemoveButton = nullptr, *Button1 = nullptr, *BitBtn1 = nullptr;
  QLabel *CountLabel = nullptr;

private:
  void SourceChanged();
  std::unique_ptr<OutlierDetection> detection;
};
