// The batch ROI run over 10 NIfTI cases of 256 x 256 x 176 with a
// 128 x 128 x 96 box mask (1.57 million selected values per case) and the
// default statistics with the histogram, through a headless host, beside a
// NumPy/NiBabel script doing the same statistics (sort, mean, SD, median,
// quartiles, extremes, percentiles, 100-bin histogram). Prints seconds and
// the ratio (goal: no slower than NumPy), and the resident memory at the
// start of each case: one image, its mask and one value array at a time.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/TPluginManagerModule.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/BatchRoiStats.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "utilities/Clipboard.h"

#include <functional>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kX = 256, kY = 256, kZ = 176;
std::string gBase;

void WriteVolume(const std::string &path, const std::function<int16_t(int, int, int)> &value) {
  std::vector<char> header(352, 0);
  auto put = [&](size_t at, const auto &v) { std::memcpy(header.data() + at, &v, sizeof v); };
  put(0, int32_t(348));
  const int16_t dim[8] = {3, kX, kY, kZ, 1, 1, 1, 1};
  std::memcpy(header.data() + 40, dim, sizeof dim);
  put(70, int16_t(4));
  put(72, int16_t(16));
  const float pixdim[8] = {1, 1, 1, 1, 1, 0, 0, 0};
  std::memcpy(header.data() + 76, pixdim, sizeof pixdim);
  put(108, 352.0f);
  put(112, 1.0f);
  std::memcpy(header.data() + 344, "n+1\0", 4);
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

// A program without windows: every load makes a new window; loading the
// first file of a case folder (its image) lets the previous case's go.
class HeadlessMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    if (files->Count() > 0 && std::filesystem::path(files->Get(0)).filename() == "rCBV.nii")
      windows.clear();
    windows.push_back(std::make_unique<WinDomain>());
    windows.back()->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    windows.back()->setContainerName("", true);
  }
  void runBolusflow() override {}
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override { windows.clear(); }
  void runMPRReformat() override {}
  std::vector<std::unique_ptr<WinDomain>> windows;
};

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override {
    return mainForm.windows.empty() ? nullptr : mainForm.windows.back().get();
  }
  WinDomainInterface *getChildDomainIF(int i) override {
    return i >= 0 && size_t(i) < mainForm.windows.size() ? mainForm.windows[size_t(i)].get() : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  HeadlessMainForm mainForm;
};

Frame gFrame;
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
  const std::string command = std::string(VELM_PEER_PYTHON) + " '" + VELM_PEER_SCRIPT + "' '" + gBase + "' " +
                              std::to_string(kCases) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void BM_DoROIMaskAnalysis(benchmark::State &state) {
  for (auto _ : state)
    if (!RunOurs())
      state.SkipWithError("the table lacks a case");
}

void BM_Numpy(benchmark::State &state) {
  batch_bench::TimePeer(state, RunNumpy, "the NumPy script failed (python3-nibabel missing?)");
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

BENCHMARK(BM_DoROIMaskAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Numpy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_ComputeRoiStats)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  gBase = velm_bench::ScratchFolder("runqueue-roi-bench");
  for (int c = 1; c <= kCases; ++c) {
    const std::string folder = gBase + "/case" + std::to_string(c);
    WriteCase(folder, c);
    gView.images.Add(folder + "/rCBV.nii");
  }
  setupFileHandlers();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.sRoiBrainMask = "mask.nii";
  b.sVesselMask.clear();
  b.bResampleMask = b.bResampleExclMask = false;
  b.saveRoiDataToFile = b.bExportPixelValues = false;
  b.fStatSettings = StatSettings();
  b.bRunning = true;
  TPluginManagerModule *host = TPluginManagerModule::getInstance(&gFrame);
  BatchSettingsView::setMaker([](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
    return static_cast<BatchSettingsView *>(&gView);
  });
  auto plugin = std::make_unique<BatchPluginInstance>();
  plugin->init(host);
  plugin->performAction(0);
  gPlugin = plugin.get();

  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double ours = rep.Get("BM_DoROIMaskAnalysis"), peer = rep.Get("BM_Numpy");
  rep.PrintTitle(
      "batch ROI run / NumPy statistics, 10 NIfTI cases of 256 x 256 x 176, 128 x 128 x 96 box mask");
  std::printf("  doROIMaskAnalysis  %.3f s\n  NumPy/NiBabel      %.3f s\n", ours, peer);
  rep.PrintRatio("doROIMaskAnalysis vs NumPy", "BM_DoROIMaskAnalysis", "BM_Numpy", "goal: at most 1.00");
  RunOurs();
  if (gView.resident.size() == size_t(kCases))
    std::printf("  resident memory at case 2: %ld KiB, at case 10: %ld KiB (change %+ld KiB)\n",
                gView.resident[1], gView.resident[kCases - 1],
                gView.resident[kCases - 1] - gView.resident[1]);
  plugin.reset();
  gFrame.mainForm.closeAll();
  TPluginManagerModule::deleteInstance();
  FileIOFactory::clearInstance();
  std::filesystem::remove_all(gBase);
  return 0;
}
