// The DICOM browser's scan of 5,000 single-frame MR files in a three-level
// folder tree into rows, beside DCMTK reading only the headers of the same
// files (up to the pixel data), in the same run. Prints the ratio; the goal
// is at most 1.2 (the rows add little to the header read). The goal is read
// off the case that runs both sides in every iteration, one after the other,
// so that a machine whose load changes from second to second slows both
// alike; the cases apart are printed beside it.

#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "seriesdesk/DicomBrowserModel.h"

#include <benchmark/benchmark.h>

#include <dcmtk/oflog/oflog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string gRoot;
std::vector<std::string> gFiles;

void BM_BrowserScan(benchmark::State &state) {
  for (auto _ : state) {
    DicomBrowserModel model;
    model.Scan(gRoot, {}, {});
    if (model.rows.size() != gFiles.size()) {
      state.SkipWithError("the scan missed files");
      return;
    }
    benchmark::DoNotOptimize(model.rows.data());
  }
}

// The files DCMTK read up to their pixel data.
size_t DcmtkHeaders() {
  size_t read = 0;
  for (const auto &entry : fs::recursive_directory_iterator(gRoot)) {
    if (!entry.is_regular_file())
      continue;
    DcmFileFormat file;
    if (file.loadFileUntilTag(entry.path().c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength,
                              ERM_autoDetect, DCM_PixelData)
            .good())
      ++read;
  }
  return read;
}

void BM_DcmtkHeaders(benchmark::State &state) {
  for (auto _ : state)
    if (DcmtkHeaders() != gFiles.size()) {
      state.SkipWithError("DCMTK missed files");
      return;
    }
}

// Both sides in every iteration, each timed apart.
void BM_ScanBesideDcmtk(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DicomBrowserModel model;
    model.Scan(gRoot, {}, {});
    benchmark::DoNotOptimize(model.rows.data());
    const auto t1 = Clock::now();
    const size_t read = DcmtkHeaders();
    const auto t2 = Clock::now();
    if (model.rows.size() != gFiles.size() || read != gFiles.size()) {
      state.SkipWithError("a side missed files");
      return;
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / count;
  state.counters["dcmtk_ms"] = 1e3 * peer / count;
}

BENCHMARK(BM_BrowserScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DcmtkHeaders)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ScanBesideDcmtk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  const std::string folder = velm_bench::ScratchFolder("app-browser-bench");
  const std::vector<std::string> made = velm_bench::MakeSeries(folder, 5000, 64);
  // Three levels: 10 studies of 10 series of 50 files.
  gRoot = folder + "/tree";
  for (size_t i = 0; i < made.size(); ++i) {
    const std::string dir =
        gRoot + "/study" + std::to_string(i / 500) + "/series" + std::to_string(i / 50 % 10) + "/images";
    fs::create_directories(dir);
    const std::string to = dir + "/" + fs::path(made[i]).filename().string();
    fs::rename(made[i], to);
    gFiles.push_back(to);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("browser scan time / DCMTK header read time, 5000 files in a three-level tree");
  rep.PrintRatio("scan vs loadFileUntilTag, in turn", "BM_ScanBesideDcmtk:ours_ms",
                 "BM_ScanBesideDcmtk:dcmtk_ms", "goal: at most 1.20");
  rep.PrintRatio("scan vs loadFileUntilTag, apart", "BM_BrowserScan", "BM_DcmtkHeaders");
  benchmark::Shutdown();
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
