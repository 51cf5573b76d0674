/*
 * Draws one curve per candidate pixel and lets the user drop candidates by hiding their curves.
 * The candidate list belongs to the owner and is edited in place on OK. UpdateCurves adds the
 * series in list order, and OkButtonClick relies on series i being candidate i, so the list must
 * not be reordered without a redraw. Closing passes through closeEvent, which tells the owner, and
 * the window then deletes itself.
 */
#include "plugins/ktransmap/ui/TAIFDispForm.h"

#include "regionkit/ui/RoiChart.h"
#include "utilities/MessageSink.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <cstdio>

TAIFDispForm::TAIFDispForm(QWidget *owner, ClusterAIFList *candidates, const std::vector<float> *times)
    : QDialog(owner), fCandidates(candidates), fTimes(times) {
  setWindowTitle("Arterial Input Function");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto *layout = new QVBoxLayout(this);
  AIFChart = new RoiChart(this);
  AIFChart->SetTitle("Current AIF voxels");
  AIFChart->SetBottomTitle("Time (s)");
  AIFChart->SetLeftTitle("Relative amplitude");
  layout->addWidget(AIFChart, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  OkButton = new QPushButton("OK", this);
  buttons->addWidget(OkButton);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &TAIFDispForm::OkButtonClick);
  resize(500, 400);
}

TAIFDispForm::~TAIFDispForm() = default;

void TAIFDispForm::UpdateCurves(ClusterAIFList *candidates, const std::vector<float> *times) {
  if (candidates)
    fCandidates = candidates;
  if (times)
    fTimes = times;
  while (AIFChart->SeriesCount() > 0)
    AIFChart->RemoveSeries(AIFChart->SeriesCount() - 1);
  if (!fCandidates)
    return;
  for (const auto &a : *fCandidates) {
    char title[64];
    std::snprintf(title, sizeof title, "x=%ld;y=%ld", static_cast<long>(a->PixelX),
                  static_cast<long>(a->PixelY));
    RoiChartSeries *s = AIFChart->AddSeries(title);
    s->colour = AIFChart->NextFreeColour();
    s->lineWidth = 1;
    s->markersVisible = false;
    for (size_t k = 0; k < a->Samples.size(); ++k) {
      // Without a time for this sample its index serves as the time.
      const float t = fTimes && k < fTimes->size() ? (*fTimes)[k] : static_cast<float>(k);
      s->points.emplace_back(t, *a->Samples[k]);
    }
    AIFChart->Refresh(s);
  }
}

void TAIFDispForm::OkButtonClick() {
  if (!fCandidates)
    return;
  // Candidates beyond the drawn series have no tick box, so they neither count here nor get
  // dropped below.
  const int n = std::min(AIFChart->SeriesCount(), static_cast<int>(fCandidates->size()));
  int active = 0;
  for (int i = 0; i < n; ++i)
    active += AIFChart->Series(i)->visible ? 1 : 0;
  if (active == 0) {
    showGeneralMessage(
        itInformation, dtOK, "",
        "All AIF curves have been disabled.\nNeed at least one enabled AIF curve.\nAction cancelled");
    return;
  }
  if (active < n) {
    ClusterAIFList kept;
    // Survivors are moved in their old order; the emptied entries vanish when the list is
    // replaced.
    for (int i = 0; i < static_cast<int>(fCandidates->size()); ++i)
      if (i >= n || AIFChart->Series(i)->visible)
        kept.push_back(std::move((*fCandidates)[static_cast<size_t>(i)]));
    *fCandidates = std::move(kept);
  }
  close();
}

void TAIFDispForm::showEvent(QShowEvent *event) {
  UpdateCurves(nullptr, nullptr);
  QDialog::showEvent(event);
}

void TAIFDispForm::closeEvent(QCloseEvent *event) {
  if (onClose) {
    // Moved out and cleared before the call, so closing again from inside it cannot notify the
    // owner twice.
    auto call = std::move(onClose);
    onClose = nullptr;
    call();
  }
  QDialog::closeEvent(event);
}
