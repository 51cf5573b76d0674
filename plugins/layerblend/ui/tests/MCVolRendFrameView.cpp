// Shows the analysis panel in a window of its own, on the page given as the
// first argument (0 to 8), for a look at its form on a display. On the
// "Dynamic ROI analysis" page the chart opens with a sample curve and marker.

#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "regionkit/ui/RoiChart.h"

#include <QApplication>
#include <QFrame>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QWidget host;
  host.setWindowTitle("Multi-channel analysis panel");
  host.resize(495, 886);
  TMCVolRendFrame *frame = TMCVolRendFrame::getInstance();
  frame->setParent(&host);
  frame->Show();
  const int page = argc > 1 ? std::atoi(argv[1]) : 0;
  frame->TabControl->setCurrentIndex(page);
  if (page == MCPanelControls::pgDynamicRoiAnalysis) {
    frame->ChartPanel->show();
    RoiChart &chart = *frame->ROIIntensityChart;
    const double curve[] = {100, 101, 99, 160, 140, 125, 115, 110, 106, 104};
    for (int i = 0; i < 10; ++i)
      chart.Series(1)->points.emplace_back(2.0 * i, curve[i]);
    chart.Refresh(chart.Series(1));
    chart.Series(0)->points = {QPointF(4, chart.LeftMin()), QPointF(4, chart.LeftMax())};
    chart.Refresh(chart.Series(0));
  }
  host.show();
  // A second argument closes the window after that many milliseconds.
  if (argc > 2)
    QTimer::singleShot(std::atoi(argv[2]), &app, &QApplication::quit);
  const int rc = app.exec();
  TMCVolRendFrame::deleteInstance();
  return rc;
}
