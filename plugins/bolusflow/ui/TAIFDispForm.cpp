/*
 * Draws one line per chosen AIF pixel and lets the user drop pixels through the legend boxes.
 * Showing the window rebuilds the lines from the candidate list, and OK passes the visible flags
 * back before closing. The list and images are borrowed pointers and must outlive the window's use
 * of them.
 */
#include "plugins/bolusflow/ui/TAIFDispForm.h"

#include "plugins/bolusflow/TAIFDispRules.h"
#include "plugins/bolusflow/ui/TAIFForm.h"

#include "regionkit/ui/RoiChart.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

TAIFDispForm::TAIFDispForm(TAIFForm *o, ClusterCandidates *list, ImageList *imageList, float step)
    : QWidget(o, Qt::Window | Qt::WindowStaysOnTopHint), owner(o), candidates(list), images(imageList),
      timeStep(step) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Arterial Input Function");
  setObjectName("AIFDispForm");
  resize(523, 347);
  auto *box = new QVBoxLayout(this);
  AIFChart = new RoiChart(this);
  AIFChart->SetTitle("Current AIF voxels");
  AIFChart->SetBottomTitle("Time (s)");
  AIFChart->SetLeftTitle("Relative amplitude");
  box->addWidget(AIFChart, 1);
  auto *panel = new QHBoxLayout();
  panel->addStretch();
  OkButton = new QPushButton("OK", this);
  OkButton->setFixedSize(75, 25);
  panel->addWidget(OkButton);
  box->addLayout(panel);
  connect(OkButton, &QPushButton::clicked, this, &TAIFDispForm::OkButtonClick);
}

void TAIFDispForm::UpdateCurves(ImageList *imageList, ClusterCandidates *list, float step) {
  if (imageList)
    images = imageList;
  if (list)
    candidates = list;
  if (step > 0)
    timeStep = step;
  while (AIFChart->SeriesCount() > 0)
    AIFChart->RemoveSeries(AIFChart->SeriesCount() - 1);
  if (!candidates)
    return;
  for (const bolusflow::AIFPixelCurve &curve :
       bolusflow::BuildAIFPixelCurves(*candidates, images, timeStep)) {
    RoiChartSeries *s = AIFChart->AddSeries(QString::fromStdString(curve.title));
    s->colour = s->markerColour = AIFChart->NextFreeColour();
    s->lineWidth = 1;
    s->markersVisible = false;
    for (const auto &p : curve.points)
      s->points.emplace_back(p.first, p.second);
    AIFChart->Refresh(s);
  }
}

void TAIFDispForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Null, null and 0 keep the stored list, images and step, so this is a plain redraw.
  UpdateCurves(nullptr, nullptr, 0);
}

void TAIFDispForm::OkButtonClick() {
  // Flags are matched by position with the order in which UpdateCurves added the series: three
  // curves with the second cleared give true, false, true.
  std::vector<bool> active;
  for (int i = 0; i < AIFChart->SeriesCount(); ++i)
    active.push_back(AIFChart->Series(i)->visible);
  if (candidates)
    bolusflow::ApplyAIFCurveSelection(*candidates, active);
  close();
}

void TAIFDispForm::closeEvent(QCloseEvent *event) {
  TAIFForm *o = owner;
  // Cleared before the call back, so a second close event ahead of the deferred deletion does not
  // notify the owner again.
  owner = nullptr;
  QWidget::closeEvent(event);
  if (o)
    o->AifWinClose();
}
