// The batch ROI run over 10 NIfTI cases of 256 x 256 x 176 with a
// 128 x 128 x 96 box mask (1.57 million selected values per case) and the
// default statistics with the histogram, through a headless host, beside a
// NumPy/NiBabel script doing the same statistics (sort, mean, SD, median,
// quartiles, extremes, percentiles, 100-bin histogram). Prints seconds and
// the ratio (goal: no slower than NumPy), and the resident memory at the
// start of each case: one image, its mask and one value array at a time.

#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRoiStats.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"
#include "utilities/Clipboard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kX = 256, kY = 256, kZ = 176;
std::string gBase;

void WriteVolume(const std::string &path, const std::function<int16_t(int, int, int)> &value) {
  const std::vector<char> header = batch_files::Nifti16Header(kX, kY, kZ);
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> slice(size_t(kX) * kY);
  for (int z = 0; z < kZ; ++z) {
    for (int y = 0; y < kY; ++y)
      for (int x = 0; x < kX; ++x)
        slice[size_t(y) * kX + size_t(x)] = value(x, y, z);
    out.write(reinterpret_cast<const char *>(slice.data()), std::streamsize(slice.size() * 2));
  }
}

void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  std::mt19937 random{unsigned(caseNo)};
  std::normal_distribution<float> noise(1200.0f, 250.0f);
  WriteVolume(folder + "/rCBV.nii", [&](int, int, int) { return int16_t(std::max(0.0f, noise(random))); });
  WriteVolume(folder + "/mask.nii", [](int x, int y, int z) {
    return int16_t(x >= 64 && x < 192 && y >= 64 && y < 192 && z >= 40 && z < 136);
  });
}

batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

bool RunOurs() {
  gView.resident.clear();
  clipboard().setText("");
  gPlugin->executeROIAnalysis();
  // The header and one row per case.
  const std::string table = clipboard().getText();
  size_t lines = 0;
  for (size_t at = table.find("\r\n"); at != std::string::npos; at = table.find("\r\n", at + 2))
    ++lines;
  return lines == size_t(kCases) + 1;
}

bool RunNumpy() {
  return batch_bench::RunPython(VELM_PEER_SCRIPT, "'" + gBase + "' " + std::to_string(kCases));
}

// The statistics step alone on one case's 1.57 million values.
void BM_ComputeRoiStats(benchmark::State &state) {
  std::mt19937 random(1);
  std::normal_distribution<float> noise(1200.0f, 250.0f);
  std::vector<float> values(128 * 128 * 96);
  for (float &v : values)
    v = noise(random);
  StatSettings settings;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> copy = values;
    Stats stats;
    state.ResumeTiming();
    batchroi::computeRoiStats(copy, stats, false, settings);
    batchroi::freeHistogram(stats);
  }
}

BENCHMARK(BM_ComputeRoiStats)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  batch_bench::Scratch scratch("runqueue-roi-bench");
  gBase = scratch.path;
  for (int c = 1; c <= kCases; ++c) {
    const std::string folder = gBase + "/case" + std::to_string(c);
    WriteCase(folder, c);
    gView.images.Add(folder + "/rCBV.nii");
  }
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.sRoiBrainMask = "mask.nii";
  b.sVesselMask.clear();
  b.bResampleMask = b.bResampleExclMask = false;
  b.saveRoiDataToFile = b.bExportPixelValues = false;
  b.fStatSettings = StatSettings();
  b.bRunning = true;
  // Every load makes a new window; loading the first file of a case folder
  // (its image) lets the previous case's go.
  batch_bench::HeadlessBatch batch(gView);
  batch.frame.mainForm.replaces = [](plat::TStringList &files) {
    return files.Count() > 0 && std::filesystem::path(files.Get(0)).filename() == "rCBV.nii";
  };
  gPlugin = &batch.rig.plugin;
  return batch_bench::Main(
      argc, argv,
      {"doROIMaskAnalysis", RunOurs, "the table lacks a case",
       batch_bench::ScriptPeer("NumPy/NiBabel", "BM_Numpy", RunNumpy),
       "batch ROI run / NumPy statistics, 10 NIfTI cases of 256 x 256 x 176, 128 x 128 x 96 box mask",
       "goal: at most 1.00"},
      gView);
}
