#pragma once
// The small windows' charts use the dialog font for titles and labels, so
// the curve keeps most of their little room.

#include "regionkit/ui/RoiChart.h"

#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

namespace actmap::detail {

inline void UseSmallChartFonts(RoiChart *chart, const QFont &font) {
  auto *view = qobject_cast<QtCharts::QChartView *>(chart->View());
  if (!view)
    return;
  QFont title = font;
  title.setBold(true);
  view->chart()->setTitleFont(title);
  view->chart()->setMargins(QMargins(2, 2, 2, 2));
  for (QtCharts::QAbstractAxis *axis : view->chart()->axes()) {
    axis->setLabelsFont(font);
    axis->setTitleFont(font);
  }
}

} // namespace actmap::detail
