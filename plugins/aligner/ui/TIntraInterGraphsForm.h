#pragma once
// "Co-registration results": the estimated parameters of every registered
// volume of a corrected dynamic series as line graphs, one group at a time
// (rotations, translations, or shear and scale), and the same values as the
// batch's text table.

#include <QWidget>

#include <string>

class QComboBox;
class QPushButton;
class WinDomainInterface;
namespace QtCharts {
class QChart;
class QChartView;
} // namespace QtCharts
namespace plat {
class TStringList;
}

class TIntraInterGraphsForm : public QWidget {
  Q_OBJECT
public:
  TIntraInterGraphsForm(QWidget *owner, WinDomainInterface *series, bool display);

  // A window of its own that frees itself when closed.
  static TIntraInterGraphsForm *Open(WinDomainInterface *series);

  void UpdateComboDisplay();
  void DisplayGraphs();
  void getMoCoResults(plat::TStringList *lines, float *summary);

  QtCharts::QChartView *Chart1;
  QComboBox *ComboBox1;
  QPushButton *HelpBtn;

public slots:
  void ComboBox1Change();
  void HelpBtnClick();

private:
  WinDomainInterface *series;
};
