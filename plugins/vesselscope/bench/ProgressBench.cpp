// The VAI analysis panel's progress bar: 10^4 progress steps of the
// pipeline's running task, offscreen, beside the same Qt calls made directly
// on the same panel (the bar's value, its repaint, the panel's focus and
// repaint).

#include "benchsupport/RatioReporter.h"
#include "plugins/vesselscope/tests/VesselFakes.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <QApplication>
#include <QProgressBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Steps per pass in both benchmarks, and the upper end of the bar's range, so a full pass from 0
// ends exactly at the maximum.
constexpr int kSteps = 10000;

// Members are built top down: window takes the address of mc, so mc has to come first. The widgets
// need a living QApplication.
struct Panel {
  StubMCDomain mc;
  HostWindow window{&mc};
  QWidget area;
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  Task task{"InterCoreg", 0, nullptr, nullptr};
  Panel() {
    area.resize(540, 700);
    frame->setParent(&area);
    frame->SetWinDomain(&window);
    frame->Show();
    area.show();
    PipeLineController::getInstance()->SetCurrentTask(&task);
  }
  // The controller was given a bare pointer to task. The body runs before the members are
  // destroyed, so the pointer is cleared while task still exists.
  ~Panel() { PipeLineController::getInstance()->SetCurrentTask(nullptr); }
};

// Made on first use, freed before the application goes.
std::unique_ptr<Panel> gPanel;

Panel &Shown() {
  if (!gPanel)
    gPanel = std::make_unique<Panel>();
  return *gPanel;
}

void BM_PipelineSteps(benchmark::State &state) {
  Panel &p = Shown();
  for (auto _ : state) {
    p.task.InitProgress("Co-registration", 0, kSteps);
    for (int i = 0; i < kSteps; ++i)
      p.task.StepProgress();
  }
  // Looks at the bar after the last pass only. Steps that never reached it would otherwise pass
  // for a very fast time.
  if (p.frame->ProgressBar->value() != kSteps)
    state.SkipWithError("the bar did not follow the task");
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_PipelineSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DirectQtSteps(benchmark::State &state) {
  Panel &p = Shown();
  QProgressBar *bar = p.frame->ProgressBar;
  for (auto _ : state) {
    bar->setRange(0, kSteps);
    bar->setValue(0);
    // Qt skips repaint() on a hidden widget, so the bar has to be visible for its painting to be
    // timed.
    bar->setVisible(true);
    bar->repaint();
    for (int i = 0; i < kSteps; ++i) {
      bar->setValue(bar->value() + 1);
      // repaint() paints at once, where update() would merge requests, so all 10000 steps pay for
      // their painting.
      bar->repaint();
      p.frame->setFocus();
      p.frame->repaint();
    }
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_DirectQtSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt picks its platform while the application is constructed, so the variable has to be set
  // before this line.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Our time / the direct Qt calls");
  rep.PrintRatio("10^4 progress steps of the running task, offscreen", "BM_PipelineSteps", "BM_DirectQtSteps",
                 "goal: at most 1.2");
  gPanel.reset();
  TVAIVolRendFrame::deleteInstance();
  benchmark::Shutdown();
  return 0;
}
