// The batch downsampling run with factor 2 over 10 NIfTI case folders of
// 256 x 256 x 256 in the real main window (offscreen), beside a
// NumPy/NiBabel script doing the pairwise slice mean (load each case, mean
// of slices 2j and 2j + 1, save). Prints seconds and the ratio (goal:
// within 3x; image windows and per-image saving cost more than one array),
// and the resident memory at the start of each case: one case's series and
// one derived window are held at a time.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kN = 256;
std::string gBase;
batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  std::vector<char> header(352, 0);
  auto put = [&](size_t at, const auto &v) { std::memcpy(header.data() + at, &v, sizeof v); };
  put(0, int32_t(348));
  const int16_t dim[8] = {3, kN, kN, kN, 1, 1, 1, 1};
  std::memcpy(header.data() + 40, dim, sizeof dim);
  put(70, int16_t(4));
  put(72, int16_t(16));
  const float pixdim[8] = {1, 1, 1, 1, 1, 0, 0, 0};
  std::memcpy(header.data() + 76, pixdim, sizeof pixdim);
  put(108, 352.0f);
  put(112, 1.0f);
  std::memcpy(header.data() + 344, "n+1\0", 4);
  std::ofstream out(folder + "/flair.nii", std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> slice(size_t(kN) * kN);
  for (int z = 0; z < kN; ++z) {
    for (size_t i = 0; i < slice.size(); ++i)
      slice[i] = int16_t((i * 7 + size_t(z) * 13 + size_t(caseNo)) % 4000);
    out.write(reinterpret_cast<const char *>(slice.data()), std::streamsize(slice.size() * 2));
  }
}

std::string Saved(int c) { return gBase + "/case" + std::to_string(c) + "/out"; }

bool RunOurs() {
  gView.resident.clear();
  for (int c = 1; c <= kCases; ++c)
    std::filesystem::remove_all(Saved(c));
  gPlugin->executeArithmAnalysis();
  for (int c = 1; c <= kCases; ++c)
    if (std::filesystem::is_empty(Saved(c)))
      return false;
  return true;
}

bool RunNumpy() {
  const std::string command =
      std::string(VELM_PEER_PYTHON) + " '" + gBase + "/halve.py' '" + gBase + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void BM_DoArithmAnalysis(benchmark::State &state) {
  for (auto _ : state)
    if (!RunOurs())
      state.SkipWithError("a case has no saved series");
}

void BM_Numpy(benchmark::State &state) {
  batch_bench::TimePeer(state, RunNumpy, "the NumPy script failed (python3-nibabel missing?)");
}

BENCHMARK(BM_DoArithmAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Numpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  gBase = velm_bench::ScratchFolder("runqueue-arithm-bench");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::filesystem::create_directories(gBase + "/modules");
  setenv("VELM_PLUGIN_DIR", (gBase + "/modules").c_str(), 1);
  QApplication app(argc, argv);
  for (int c = 1; c <= kCases; ++c) {
    WriteCase(gBase + "/case" + std::to_string(c) + "/FLAIR", c);
    gView.cases.Add(gBase + "/case" + std::to_string(c) + "/FLAIR");
  }
  std::ofstream(gBase + "/halve.py")
      << "import sys, numpy, nibabel\n"
         "base = sys.argv[1]\n"
         "for c in range(1, "
      << kCases
      << " + 1):\n"
         "    img = nibabel.load(f'{base}/case{c}/FLAIR/flair.nii')\n"
         "    v = numpy.asarray(img.dataobj, dtype=numpy.float32)\n"
         "    n = v.shape[2] // 2 * 2\n"
         "    half = v[:, :, :n].reshape(v.shape[0], v.shape[1], n // 2, 2).mean(axis=3)\n"
         "    nibabel.save(nibabel.Nifti1Image(half.astype(numpy.int16), img.affine),\n"
         "                 f'{base}/case{c}/peer_flair.nii')\n";
  TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.arithmIpFileType = 1;
  b.sArithmExt = ".nii";
  b.arithmOpFileType = 1;
  b.sArithmOpSubDir = "out";
  b.sArithmPrefix = "half_";
  b.iImAvg = 2;
  b.bDoMPRReformat = false;
  b.bRunning = true;
  auto form = std::make_unique<TMainForm>();
  form->definePlugins();
  BatchSettingsView::setMaker([](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
    return static_cast<BatchSettingsView *>(&gView);
  });
  auto plugin = std::make_unique<BatchPluginInstance>();
  plugin->init(TPluginManagerModule::peekInstance());
  plugin->performAction(0);
  gPlugin = plugin.get();

  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double ours = rep.Get("BM_DoArithmAnalysis"), peer = rep.Get("BM_Numpy");
  rep.PrintTitle("batch downsampling (factor 2) / NumPy pairwise slice mean, 10 NIfTI cases of 256^3");
  std::printf("  doArithmAnalysis  %.3f s\n  NumPy             %.3f s\n", ours, peer);
  rep.PrintRatio("doArithmAnalysis vs NumPy", "BM_DoArithmAnalysis", "BM_Numpy", "goal: at most 3.00");
  RunOurs();
  if (gView.resident.size() == size_t(kCases))
    std::printf("  resident memory at case 2: %ld KiB, at case 10: %ld KiB (change %+ld KiB)\n",
                gView.resident[1], gView.resident[kCases - 1],
                gView.resident[kCases - 1] - gView.resident[1]);
  plugin.reset();
  BatchSettingsView::setMaker({});
  form->closeAll();
  QApplication::processEvents();
  form.reset();
  std::filesystem::remove_all(gBase);
  return 0;
}
