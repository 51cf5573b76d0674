// The batch co-registration over 5 case folders, each a 128 x 128 x 64
// reference of 1.5 x 1.5 x 2.5 mm and its copy moved by 4, -2, 1 mm and 3
// degrees about z, as NIfTI, through the headless host with Aligner's silent
// registration, the save and the log; beside elastix on the same pairs
// (Euler transform, Mattes mutual information of 32 bins and 2,048 random
// samples, 3 resolutions of 250 iterations, one thread). Prints seconds per
// case, the motion both recovered and the ratio (goal: within 1.5x), and
// the resident memory as each case starts: one case's series are held at a
// time, so it stays flat from case 2 on.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/TPluginManagerModule.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/CoregVolumes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kCases = 5;
constexpr double kDegree = 180 / 3.141592653589793;
std::string gBase;

// The main form of a program without windows: it holds the series loaded
// since the last closeAll, the newest one active.
class HeadlessMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    series.push_back(std::make_unique<WinDomain>());
    series.back()->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    series.back()->setContainerName(fs::path(files->Get(0)).parent_path().filename().string(), true);
    files->Clear();
  }
  void runBolusflow() override {}
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override { series.clear(); }
  void runMPRReformat() override {}
  std::vector<std::unique_ptr<WinDomain>> series;
};

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override {
    return mainForm.series.empty() ? nullptr : mainForm.series.back().get();
  }
  WinDomainInterface *getChildDomainIF(int i) override {
    return i < int(mainForm.series.size()) ? mainForm.series[size_t(i)].get() : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override { mainForm.closeAll(); }
  HeadlessMainForm mainForm;
};

Frame gFrame;
batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;
std::string gOurs, gPeer; // the motion each recovered for the first case

std::string Case(int c) { return gBase + "/case" + std::to_string(c); }

// The first case's logged motion of the newest log.
std::string OurMotion() {
  for (const auto &entry : fs::directory_iterator(gBase))
    if (entry.path().filename().string().rfind("CoregBatch_", 0) == 0) {
      std::ifstream in(entry.path());
      std::string line;
      std::getline(in, line);
      std::getline(in, line);
      const auto at = line.find(" ;");
      return at == std::string::npos ? line : line.substr(at + 2);
    }
  return {};
}

bool RegisterOurs() {
  // The newest log is the only one.
  for (const auto &entry : fs::directory_iterator(gBase))
    if (entry.path().filename().string().rfind("CoregBatch_", 0) == 0)
      fs::remove(entry.path());
  gView.resident.clear();
  gPlugin->executeCoreg();
  for (int c = 1; c <= kCases; ++c)
    if (!fs::exists(Case(c) + "/FLAIR/Prefix_flair.nii"))
      return false;
  gOurs = OurMotion();
  return true;
}

// elastix's Euler parameters of the first case: r_x, r_y, r_z (degrees), t_x, t_y, t_z.
std::string PeerMotion(const std::string &folder) {
  std::ifstream in(folder + "/TransformParameters.0.txt");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("(TransformParameters ", 0) == 0) {
      std::istringstream values(line.substr(21));
      double p[6] = {};
      for (double &v : p)
        values >> v;
      char text[160];
      std::snprintf(text, sizeof text, "t = (%.3f, %.3f, %.3f) mm, r = (%.3f, %.3f, %.3f) deg", p[3], p[4],
                    p[5], p[0] * kDegree, p[1] * kDegree, p[2] * kDegree);
      return text;
    }
  return "no transform";
}

bool RunElastix() {
  const std::string parameters = gBase + "/euler.txt";
  for (int c = 1; c <= kCases; ++c) {
    const std::string out = Case(c) + "/peer";
    const std::string command = "rm -rf '" + out + "' && mkdir '" + out + "' && " + VELM_ELASTIX + " -f '" +
                                Case(c) + "/T1/t1.nii' -m '" + Case(c) + "/FLAIR/flair.nii' -p '" +
                                parameters + "' -out '" + out + "' -threads 1 >'" + out + ".log' 2>&1";
    if (std::system(command.c_str()) != 0) {
      std::system(("tail -5 '" + out + ".log' >&2").c_str());
      return false;
    }
  }
  gPeer = PeerMotion(Case(1) + "/peer");
  return true;
}

void WriteElastixParameters() {
  std::ofstream(gBase + "/euler.txt") << "(FixedInternalImagePixelType \"float\")\n"
                                         "(MovingInternalImagePixelType \"float\")\n"
                                         "(Registration \"MultiResolutionRegistration\")\n"
                                         "(FixedImagePyramid \"FixedSmoothingImagePyramid\")\n"
                                         "(MovingImagePyramid \"MovingSmoothingImagePyramid\")\n"
                                         "(Interpolator \"BSplineInterpolator\")\n"
                                         "(BSplineInterpolationOrder 1)\n"
                                         "(ResampleInterpolator \"FinalBSplineInterpolator\")\n"
                                         "(FinalBSplineInterpolationOrder 3)\n"
                                         "(Resampler \"DefaultResampler\")\n"
                                         "(Optimizer \"AdaptiveStochasticGradientDescent\")\n"
                                         "(Transform \"EulerTransform\")\n"
                                         "(AutomaticScalesEstimation \"true\")\n"
                                         "(AutomaticTransformInitialization \"false\")\n"
                                         "(HowToCombineTransforms \"Compose\")\n"
                                         "(Metric \"AdvancedMattesMutualInformation\")\n"
                                         "(NumberOfHistogramBins 32)\n"
                                         "(NumberOfResolutions 3)\n"
                                         "(MaximumNumberOfIterations 250)\n"
                                         "(ImageSampler \"Random\")\n"
                                         "(NumberOfSpatialSamples 2048)\n"
                                         "(NewSamplesEveryIteration \"true\")\n"
                                         "(DefaultPixelValue 0)\n"
                                         "(WriteResultImage \"false\")\n";
}

void BM_DoCoreg(benchmark::State &state) {
  for (auto _ : state)
    if (!RegisterOurs())
      state.SkipWithError("a case was not registered");
}

void BM_Elastix(benchmark::State &state) {
  if (std::string(VELM_ELASTIX).empty()) {
    state.SkipWithError("elastix is not installed");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunElastix()) {
      state.SkipWithError("elastix failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

BENCHMARK(BM_DoCoreg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Elastix)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  using namespace coreg_volumes;
  gBase = velm_bench::ScratchFolder("runqueue-coreg-bench");
  const Grid grid{128, 128, 64, 1.5, 1.5, 2.5, -95.25, -95.25, -78.75};
  const Motion motion{4, -2, 1, 0, 0, 3};
  for (int c = 1; c <= kCases; ++c) {
    WriteNifti(Case(c) + "/T1/t1.nii", grid, Head);
    WriteNifti(Case(c) + "/FLAIR/flair.nii", grid, Head, motion);
    gView.cases.Add(Case(c));
  }
  WriteElastixParameters();
  setupFileHandlers();
  TPluginManagerModule *host = TPluginManagerModule::getInstance(&gFrame);
  BatchSettingsView::setMaker([](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
    return static_cast<BatchSettingsView *>(&gView);
  });
  auto plugin = std::make_unique<BatchPluginInstance>();
  plugin->init(host);
  plugin->performAction(0);
  gPlugin = plugin.get();
  auto aligner = std::make_unique<CoregPluginInstance>(host);
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = true;
  b.sSearchBaseDir = gBase;
  b.sCoregReferenceFolder = "T1";
  b.pCoregSourceFolders.reset(new plat::TStringList());
  b.pCoregSourceFolders->Add("FLAIR");
  b.sCoregSourceOutput = ".\\";
  b.sCoregFilePrefix = "Prefix_";
  b.iCoregInputNotDicom = b.iCoregOutputNotDicom = 1;

  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double ours = rep.Get("BM_DoCoreg"), peer = rep.Get("BM_Elastix");
  rep.PrintTitle("batch co-registration / elastix, 5 pairs of 128 x 128 x 64 (4, -2, 1 mm, 3 deg)");
  std::printf("  doCoreg  %.3f s a case  logged t_x;t_y;t_z;r_x;r_y;r_z;cost: %s\n", ours / kCases,
              gOurs.c_str());
  std::printf("  elastix  %.3f s a case  %s\n", peer / kCases, gPeer.c_str());
  rep.PrintRatio("doCoreg vs elastix", "BM_DoCoreg", "BM_Elastix", "goal: at most 1.50");
  if (gView.resident.size() == size_t(kCases))
    std::printf("  resident memory at case 2: %ld KiB, at case 5: %ld KiB (change %+ld KiB)\n",
                gView.resident[1], gView.resident[kCases - 1],
                gView.resident[kCases - 1] - gView.resident[1]);
  benchmark::Shutdown();
  b.bRunning = false;
  gFrame.mainForm.closeAll();
  BatchSettingsView::setMaker({});
  aligner.reset();
  plugin.reset();
  TPluginManagerModule::deleteInstance();
  FileIOFactory::clearInstance();
  std::system(("rm -rf '" + gBase + "'").c_str());
  return 0;
}
