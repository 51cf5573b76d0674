// The batch DCE run over 10 NIfTI case folders of 128 x 128 x 20 x 60
// through the headless host, with a stand-in for Ktransmap that makes one
// mean-over-time map per case, beside a NiBabel script doing the same
// (load each case, mean over time, save). Prints seconds and the ratio
// (goal: within 3x; loading into image windows costs more than an array
// read), and the resident memory at the start of each case: one case's
// series and its result window are held at a time.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/TPluginManagerModule.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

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

constexpr int kCases = 10, kX = 128, kY = 128, kZ = 20, kT = 60;
std::string gBase;

void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  const std::vector<char> header = batch_files::Nifti16Header(kX, kY, kZ, kT, 1.0f, 2.0f);
  std::ofstream out(folder + "/dce.nii", std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> volume(size_t(kX) * kY * kZ);
  for (int t = 0; t < kT; ++t) {
    for (size_t i = 0; i < volume.size(); ++i)
      volume[i] = int16_t((i * 7 + size_t(t) * 13 + size_t(caseNo)) % 4000);
    out.write(reinterpret_cast<const char *>(volume.data()), std::streamsize(volume.size() * 2));
  }
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A program without windows: a load replaces the previous case's series;
// "Ktransmap" makes one derived map, the mean over the dynamics of each slice.
class HeadlessMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    derived.reset();
    current.reset();
    current = std::make_unique<WinDomain>();
    current->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    current->setContainerName("", true);
  }
  void runBolusflow() override {}
  void runKtransmap() override {
    ImageList *images = current ? current->getActiveImageArray() : nullptr;
    if (!images)
      return;
    derived.reset(dynamic_cast<WinDomain *>(current->newDerivedDomainIF(false, false, true, nullptr)));
    const int slices = current->getSliceCount(), dynamics = current->getDynScanCount();
    for (int s = 0; s < slices; ++s) {
      nImage *reference = images->getItem(s);
      auto image = std::make_unique<nImage>(nullptr, "MeanMap");
      image->copyImageParams(reference, false);
      if (reference->GetImageParameters())
        image->CopyAttributes(reference->GetImageParameters(), false);
      image->Allocate();
      std::vector<int32_t> sum(size_t(image->pixelCount), 0);
      for (int t = 0; t < dynamics; ++t) {
        const nImage *frame = images->getItem(t * slices + s);
        for (int i = 0; i < image->pixelCount; ++i)
          sum[size_t(i)] += frame->pixels[i];
      }
      for (int i = 0; i < image->pixelCount; ++i)
        image->pixels[i] = int16_t(sum[size_t(i)] / dynamics);
      std::string caption = "MeanMap";
      derived->addImage(image.release(), nullptr, &caption, false);
    }
    derived->setSeriesDescription("MeanMap");
  }
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override {
    derived.reset();
    current.reset();
  }
  void runMPRReformat() override {}
  std::unique_ptr<WinDomain> current, derived;
};

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override { return mainForm.current.get(); }
  WinDomainInterface *getChildDomainIF(int i) override {
    return i == 0 ? mainForm.current.get() : i == 1 ? mainForm.derived.get() : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  HeadlessMainForm mainForm;
};

class CaseView : public BatchSettingsView {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return nullptr; }
  BatchStatusLabel *getStatusLabel() override { return nullptr; }
  void updateListIndex(int) override { resident.push_back(ResidentKiB()); }
  void showWindow() override {}
  plat::TStringList cases, images;
  std::vector<long> resident;
};

Frame gFrame;
CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

bool RunOurs() {
  gView.resident.clear();
  gPlugin->executeDCEAnalysis();
  for (int c = 1; c <= kCases; ++c)
    if (!std::filesystem::exists(gBase + "/case" + std::to_string(c) + "/out/dce_MeanMap.nii"))
      return false;
  return true;
}

bool RunNibabel() {
  const std::string script = gBase + "/mean.py";
  const std::string command =
      std::string(VELM_PEER_PYTHON) + " '" + script + "' '" + gBase + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void BM_DoDCEAnalysis(benchmark::State &state) {
  for (auto _ : state)
    if (!RunOurs())
      state.SkipWithError("a case has no saved map");
}

void BM_Nibabel(benchmark::State &state) {
  batch_bench::TimePeer(state, RunNibabel, "the NiBabel script failed (python3-nibabel missing?)");
}

BENCHMARK(BM_DoDCEAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Nibabel)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
  gBase = velm_bench::ScratchFolder("runqueue-dce-bench");
  for (int c = 1; c <= kCases; ++c) {
    WriteCase(gBase + "/case" + std::to_string(c) + "/DCE", c);
    gView.cases.Add(gBase + "/case" + std::to_string(c) + "/DCE");
  }
  std::ofstream(gBase + "/mean.py")
      << "import sys, numpy, nibabel\n"
         "base = sys.argv[1]\n"
         "for c in range(1, "
      << kCases
      << " + 1):\n"
         "    img = nibabel.load(f'{base}/case{c}/DCE/dce.nii')\n"
         "    mean = numpy.asarray(img.dataobj).mean(axis=3).astype(numpy.int16)\n"
         "    nibabel.save(nibabel.Nifti1Image(mean, img.affine), f'{base}/case{c}/peer_MeanMap.nii')\n";
  setupFileHandlers();
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.dceIpFileType = 1;
  b.sDCEExt = ".nii";
  b.dceOpFileType = 1;
  b.sDCEOpSubDir = "out";
  b.sDCEPrefix = "dce_";
  b.bGaussSmooth = false;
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
  const double ours = rep.Get("BM_DoDCEAnalysis"), peer = rep.Get("BM_Nibabel");
  rep.PrintTitle("batch DCE run / NiBabel mean map, 10 NIfTI cases of 128 x 128 x 20 x 60");
  std::printf("  doDCEAnalysis  %.3f s\n  NiBabel        %.3f s\n", ours, peer);
  rep.PrintRatio("doDCEAnalysis vs NiBabel", "BM_DoDCEAnalysis", "BM_Nibabel", "goal: at most 3.00");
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
