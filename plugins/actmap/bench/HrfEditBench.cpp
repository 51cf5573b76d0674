// One accepted edit in the response-function window, offscreen: the edit sets
// the duration, the response is recomputed (the BOLD window's part), the
// design matrix of four conditions over 300 volumes at TR 2 s and 100
// samples per second is rebuilt, and the curve is redrawn. Beside it the
// rebuild alone and scipy's fftconvolve of the same stimulus columns with the
// same response (run by fftconvolve_peer.py in a python3 process that times
// itself).

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/bench/FilePeer.h"
#include "plugins/actmap/ui/TBoldHrfForm.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using actmap_bench::RunFilePeer;
using actmap_bench::TempPath;

constexpr int kVolumes = 300;

class Series : public StubWinDomain {
public:
  int getDynScanCount() override { return kVolumes; }
  int getSliceCount() override { return 1; }
};

// The design is built from the response function, and both from the series. Members are destroyed
// in reverse order, so each goes before what it points to; reordering them would break that.
struct Data {
  Series series;
  std::unique_ptr<BoldResponseFunction> hrf;
  std::unique_ptr<CBOLDDesign> design;

  Data() {
    const std::string path = TempPath("velm_hrf_bench_") + ".des";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before ReadXMLFromFile opens it.
    std::ofstream(path)
        << "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><DesignFile><Settings><Volumes> 300 "
           "</Volumes><RepetitionTime> 2 </RepetitionTime></Settings><Process> </Process>"
           "<Design inSeconds=\"True\">1 0 30 1, 1 120 30 1, 1 240 30 1, 1 360 30 1, 2 40 20 1, "
           "2 160 20 1, 2 300 20 1, 3 80 10 1, 3 200 10 1, 3 340 10 1, 3 500 10 1, "
           "4 100 15 1, 4 420 15 1, 4 560 15 1</Design><Contrasts> </Contrasts></DesignFile>";
    hrf = std::make_unique<BoldResponseFunction>(nullptr, &series);
    design = std::make_unique<CBOLDDesign>(nullptr, &series, hrf.get());
    if (!design->ReadXMLFromFile(nullptr, path))
      std::abort();
    std::remove(path.c_str());
    // Leaves a filled design matrix behind, whichever benchmark happens to run first under a
    // filter.
    design->CalcDesignMatrix();
  }
};

// Built on the first call and then shared by the benchmarks, so one that changes the duration has
// to put it back before it returns.
Data &TheData() {
  static Data d;
  return d;
}

// Sum of the first condition's column over the volumes, reported as a counter so that a changed
// result shows up beside a changed time.
double Column0Sum() {
  const TMatrixD &x = *TheData().design->GetDesignMatrix();
  double sum = 0;
  for (int t = 0; t < x.GetNrows(); ++t)
    sum += x(t, 0);
  return sum;
}

void BM_HrfEdit(benchmark::State &state) {
  Data &d = TheData();
  auto *form = new TBoldHrfForm(nullptr, d.hrf.get(), d.design.get(), &d.series);
  form->SetDesignStat(true);
  form->show();
  bool shorter = false;
  for (auto _ : state) {
    // Alternating 31 and 32 makes the text differ from the previous one in each round, so no round
    // sets a value that is already there.
    shorter = !shorter;
    form->LengthEdit->setText(shorter ? "31" : "32");
    // In Qt, setText does not count as finished editing, so the exit handler is called directly to
    // take the new text over.
    form->LengthEditExit();
    d.hrf->ComputeResponseFunction(0);
    d.design->CalcDesignMatrix();
    form->VisualizeHRF();
    // repaint draws at once. update would only queue a paint event, and no event loop runs here to
    // deliver it within the timed round.
    form->repaint();
  }
  // 300 volumes * 2 s * 100 samples are 60000 rows; with 4 columns of 8-byte doubles that makes
  // about 1.83 MB.
  state.counters["stim_matrix_MB"] =
      d.design->GetStimMatrix()->GetNoElements() * sizeof(double) / (1024.0 * 1024.0);
  delete form; // sets the duration back to 32
  // The response and the matrix still belong to the last edit, so both are recomputed for the
  // benchmarks that follow on the shared data.
  d.hrf->ComputeResponseFunction(0);
  d.design->CalcDesignMatrix();
}
BENCHMARK(BM_HrfEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_CalcDesignMatrix(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state)
    d.design->CalcDesignMatrix();
  state.counters["column0_sum"] = Column0Sum();
}
BENCHMARK(BM_CalcDesignMatrix)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The parts of an edit apart: the response's samples, and the curve.
void BM_ComputeResponse(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state)
    d.hrf->ComputeResponseFunction(0);
}
BENCHMARK(BM_ComputeResponse)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_RedrawCurve(benchmark::State &state) {
  Data &d = TheData();
  auto *form = new TBoldHrfForm(nullptr, d.hrf.get(), d.design.get(), &d.series);
  form->show();
  for (auto _ : state) {
    form->VisualizeHRF();
    form->repaint();
  }
  delete form;
}
BENCHMARK(BM_RedrawCurve)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// scipy's fftconvolve in its own process; its median over five rounds.
void BM_ScipyFftconvolve(benchmark::State &state) {
  Data &d = TheData();
  const TMatrixD &stim = *d.design->GetStimMatrix();
  const TVectorD &response = *d.hrf->GetResponseFunction();
  const std::string file = TempPath("velm_hrf_fftconvolve_");
  {
    // The inner block closes the stream, so the data is flushed before the peer opens the file.
    std::ofstream out(file, std::ios::binary);
    // The layout shared with the peer script: three native 32-bit integers (rows, columns,
    // response length), then the matrix as it lies in memory, then the response, both as doubles.
    const int32_t header[3] = {stim.GetNrows(), stim.GetNcols(), response.GetNrows()};
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    out.write(reinterpret_cast<const char *>(stim.GetMatrixArray()), sizeof(double) * stim.GetNoElements());
    out.write(reinterpret_cast<const char *>(response.GetMatrixArray()),
              sizeof(double) * response.GetNrows());
  }
  double firstSum = 0;
  const double seconds = RunFilePeer(VELM_PEER_SCRIPT, file, 5, firstSum);
  if (seconds < 0) {
    state.SkipWithError("python3 with scipy is not available");
    return;
  }
  // The peer has already timed itself, so the single iteration only hands its median over as
  // manual time.
  for (auto _ : state)
    state.SetIterationTime(seconds);
  state.counters["column0_sum_samples"] = firstSum;
}
BENCHMARK(BM_ScipyFftconvolve)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Response-function edit: 4 conditions, 300 volumes at TR 2 s, 100 samples/s");
  rep.PrintRatio("convolution: scipy fftconvolve time / CalcDesignMatrix time", "BM_ScipyFftconvolve",
                 "BM_CalcDesignMatrix", "goal: at least 1");
  std::printf("  one edit: %.2f ms (goal: under 30 ms)\n", rep.Get("BM_HrfEdit") * 1000.0);
  benchmark::Shutdown();
  return 0;
}
