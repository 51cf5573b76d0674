/*
 * Shows one residue curve in a window of its own and copies its text to the clipboard. UpdateCurve
 * fills the chart and stores the text lines together, so a later copy matches the curve on screen.
 * On closing, the window tells its owner, unless forgetOwner has cut that link.
 */
#include "plugins/bolusflow/ui/TResFuncForm.h"

#include "plugins/bolusflow/ResidueFunction.h"
#include "plugins/bolusflow/ui/TAIFForm.h"

#include "regionkit/ui/RoiChart.h"
#include "utilities/StringEdit.h"

#include <QAction>
#include <QCloseEvent>
#include <QVBoxLayout>

TResFuncForm::TResFuncForm(TAIFForm *o) : QWidget(o, Qt::Window | Qt::WindowStaysOnTopHint), owner(o) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Current Residue");
  setObjectName("ResFuncForm");
  resize(480, 360);
  auto *box = new QVBoxLayout(this);
  SVDChart = new RoiChart(this);
  SVDChart->SetTitle("SVD Residue Function");
  SVDChart->SetBottomTitle("Time (sec)");
  SVDChart->SetLegendVisible(false);
  RoiChartSeries *s = SVDChart->AddSeries("Residue");
  s->colour = s->markerColour = 0xFF;
  box->addWidget(SVDChart);
  EditCopy1 = new QAction("&Copy Residue", this);
  EditCopy1->setShortcut(QKeySequence("Ctrl+C"));
  EditCopy1->setToolTip("Copy|Copies the selection and puts it on the Clipboard");
  SVDChart->addAction(EditCopy1);
  SVDChart->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The chart's copy of the action feeds its context menu; adding it to the window as well lets
  // the shortcut work when the focus is outside the chart.
  addAction(EditCopy1);
  connect(EditCopy1, &QAction::triggered, this, &TResFuncForm::EditCopy1Execute);
}

void TResFuncForm::UpdateCurve(const ResidueFunction &residue) {
  RoiChartSeries *s = SVDChart->Series(0);
  s->points.clear();
  for (const auto &p : residue.Points())
    s->points.emplace_back(p.first, p.second);
  SVDChart->Refresh(s);
  SVDChart->SetTitle(QString::fromStdString(residue.Title()));
  lines.clear();
  for (const std::string &line : residue.CopyLines())
    lines << QString::fromStdString(line);
}

void TResFuncForm::EditCopy1Execute() {
  StringEdit text;
  for (const QString &line : lines)
    text.add(line.toStdString());
  text.copyToClipboard();
}

void TResFuncForm::closeEvent(QCloseEvent *event) {
  TAIFForm *o = owner;
  // Clearing the member first means a repeated close event cannot notify the owner twice; the
  // local copy serves this one call.
  owner = nullptr;
  QWidget::closeEvent(event);
  if (o)
    o->ResFuncWinClose();
}
