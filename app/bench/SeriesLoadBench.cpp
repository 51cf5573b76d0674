// Loading one series of 1,000 128 x 128 MR files into a window domain through
// the DICOM handler, beside dcm2niix converting the same folder (no
// compression, no sidecar), run by this program as a user runs it, in the
// same run. Prints the ratio; the goal is at most 1.2.

#include "app/domain/WinDomain.h"
#include "app/fileio/DicomFileIO.h"
#include "app/fileio/FileIOFactory.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "platform/rtl/Classes.h"

#include <benchmark/benchmark.h>

#include <dcmtk/oflog/oflog.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string gFolder;
std::vector<std::string> gFiles;

__attribute__((noinline)) bool LoadOurs() {
  plat::TStringList list;
  for (const std::string &f : gFiles)
    list.Add(f);
  WinDomain domain;
  domain.loadImages(&list, 1, int(gFiles.size()), 1, nullptr, nullptr);
  benchmark::DoNotOptimize(domain.getCurrentImage());
  return domain.getImageCount() == int(gFiles.size());
}

bool RunDcm2niix() {
  const std::string out = gFolder + "/nifti";
  const std::string command = "rm -rf '" + out + "' && mkdir '" + out + "' && " + VELM_DCM2NIIX +
                              " -z n -b n -f series -o '" + out + "' '" + gFolder +
                              "/series' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void BM_LoadImageSeries(benchmark::State &state) {
  for (auto _ : state)
    if (!LoadOurs())
      state.SkipWithError("the series did not load");
}

// The converter's wall time, folder clean-up excluded.
void BM_Dcm2niix(benchmark::State &state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunDcm2niix()) {
      state.SkipWithError("dcm2niix failed or is not installed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

BENCHMARK(BM_LoadImageSeries)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Dcm2niix)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  gFolder = velm_bench::ScratchFolder("app-load-bench");
  gFiles = velm_bench::MakeSeries(gFolder, 1000, 128);
  setupFileHandlers();
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
    LoadOurs(); // for instruction counts under callgrind
  } else {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.PrintTitle("series load time / dcm2niix time, 1000 files of 128 x 128");
    rep.PrintRatio("loadImageSeries vs dcm2niix", "BM_LoadImageSeries", "BM_Dcm2niix", "goal: at most 1.20");
    benchmark::Shutdown();
  }
  FileIOFactory::clearInstance();
  std::system(("rm -rf '" + gFolder + "'").c_str());
  return 0;
}
