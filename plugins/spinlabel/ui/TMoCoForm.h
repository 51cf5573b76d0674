#pragma once
// "Motion Correction Analysis": the rotations or the translations Aligner
// reported for an ASL motion correction, one line per axis over the volume
// number, with their mean absolute value. "Copy" puts the chart on the
// clipboard as a bitmap.

#include <QDialog>

class ASLProcess;
class QComboBox;
class QLabel;
class QPushButton;
namespace QtCharts {
class QChart;
class QChartView;
class QValueAxis;
} // namespace QtCharts

class TMoCoForm : public QDialog {
  Q_OBJECT
public:
  TMoCoForm(QWidget *owner, ASLProcess *process);

  void DisplayMoCoGraphs();
  void CloseButtonClick(); // "Copy"

  QtCharts::QChart *Chart1 = nullptr;
  QtCharts::QChartView *chartView = nullptr;
  QtCharts::QValueAxis *leftAxis = nullptr, *bottomAxis = nullptr;
  QLabel *MeanLabel = nullptr;
  QComboBox *ComboDisplay = nullptr;
  QPushButton *Button1 = nullptr, *CloseBitBtn = nullptr;

private:
  ASLProcess *process;
};

// Shows the graphs modally at the end of every correction that produced
// motion parameters (installed by the module).
void InstallMotionGraphs();
void RemoveMotionGraphs();
