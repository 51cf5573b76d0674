// The batch FS-segmentation run over 10 NIfTI case folders of 256 x 256 x
// 256 label images through the headless host, beside a NumPy/NiBabel script
// making the same mask of three label ranges (load each case, mask, save).
// Prints seconds and the ratio (goal: within 3x; loading into an image
// window and saving it cost more than one array), and the resident memory
// at the start of each case: one case's series is held at a time.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/TPluginManagerModule.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"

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

// Labels 0 ... 2099 in a pattern that differs per case.
void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  const std::vector<char> header = batch_files::Nifti16Header(kN, kN, kN);
  std::ofstream out(folder + "/aseg.nii", std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> slice(size_t(kN) * kN);
  for (int z = 0; z < kN; ++z) {
    for (size_t i = 0; i < slice.size(); ++i)
      slice[i] = int16_t((i * 7 + size_t(z) * 13 + size_t(caseNo)) % 2100);
    out.write(reinterpret_cast<const char *>(slice.data()), std::streamsize(slice.size() * 2));
  }
}

// A program without windows: a load replaces the previous case's series.
class HeadlessMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    current.reset();
    current = std::make_unique<WinDomain>();
    current->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    current->setContainerName("", true);
  }
  void runBolusflow() override {}
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override { current.reset(); }
  void runMPRReformat() override {}
  std::unique_ptr<WinDomain> current;
};

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override { return mainForm.current.get(); }
  WinDomainInterface *getChildDomainIF(int i) override { return i == 0 ? mainForm.current.get() : nullptr; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  HeadlessMainForm mainForm;
};

Frame gFrame;
batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

std::string Case(int c) { return gBase + "/case" + std::to_string(c) + "/mask"; }

bool RunOurs() {
  gView.resident.clear();
  for (int c = 1; c <= kCases; ++c)
    std::filesystem::remove(Case(c) + "/out/Left-Hippocampus.nii");
  gPlugin->executeMiscAnalysis();
  for (int c = 1; c <= kCases; ++c)
    if (!std::filesystem::exists(Case(c) + "/out/Left-Hippocampus.nii"))
      return false;
  return true;
}

bool RunNumpy() {
  const std::string command =
      std::string(VELM_PEER_PYTHON) + " '" + gBase + "/mask.py' '" + gBase + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void BM_DoMiscAnalysis(benchmark::State &state) {
  for (auto _ : state)
    if (!RunOurs())
      state.SkipWithError("a case has no saved mask");
}

void BM_Numpy(benchmark::State &state) {
  batch_bench::TimePeer(state, RunNumpy, "the NumPy script failed (python3-nibabel missing?)");
}

BENCHMARK(BM_DoMiscAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Numpy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
  gBase = velm_bench::ScratchFolder("runqueue-misc-bench");
  for (int c = 1; c <= kCases; ++c) {
    WriteCase(Case(c), c);
    gView.cases.Add(Case(c));
  }
  std::ofstream(gBase + "/mask.py")
      << "import sys, numpy, nibabel\n"
         "base = sys.argv[1]\n"
         "for c in range(1, "
      << kCases
      << " + 1):\n"
         "    img = nibabel.load(f'{base}/case{c}/mask/aseg.nii')\n"
         "    v = numpy.floor(numpy.asarray(img.dataobj, dtype=numpy.float32) + 0.5)\n"
         "    m = ((v >= 17) & (v < 18)) | ((v >= 20) & (v < 25)) | ((v >= 1002) & (v < 1036))\n"
         "    nibabel.save(nibabel.Nifti1Image(m.astype(numpy.int16), img.affine),\n"
         "                 f'{base}/case{c}/mask/peer_mask.nii')\n";
  setupFileHandlers();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.sMiscIpFileName = "aseg";
  b.sMiscOpDir = "out";
  b.sMiscOpFileName = "Left-Hippocampus.nii";
  b.iRange1Min = 17;
  b.iRange1 = 1;
  b.bUseRange2 = b.bUseRange3 = true;
  b.iRange2Min = 20;
  b.iRange2 = 5;
  b.iRange3Min = 1002;
  b.iRange3 = 34;
  b.bMinimizeWin = false;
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
  const double ours = rep.Get("BM_DoMiscAnalysis"), peer = rep.Get("BM_Numpy");
  rep.PrintTitle("batch FS-segmentation run / NumPy range mask, 10 NIfTI cases of 256 x 256 x 256");
  std::printf("  doMiscAnalysis  %.3f s\n  NumPy           %.3f s\n", ours, peer);
  rep.PrintRatio("doMiscAnalysis vs NumPy", "BM_DoMiscAnalysis", "BM_Numpy", "goal: at most 3.00");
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
