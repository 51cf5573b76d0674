// The batch co-registration over 5 case folders, each a 128 x 128 x 64
// reference of 1.5 x 1.5 x 2.5 mm and its copy moved by 4, -2, 1 mm and 3
// degrees about z, as NIfTI, through the headless host with Aligner's silent
// registration, the save and the log; beside elastix on the same pairs
// (Euler transform, Mattes mutual information of 32 bins and 2,048 random
// samples, 3 resolutions of 250 iterations, one thread). Prints seconds per
// case, the motion both recovered and the ratio (goal: within 1.5x), and
// the resident memory as each case starts: one case's series are held at a
// time, so it stays flat from case 2 on.

#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/CoregVolumes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kCases = 5;
constexpr double kDegree = 180 / 3.141592653589793;
std::string gBase;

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
  if (!batch_bench::EveryCase(kCases, [](int c) { return fs::exists(Case(c) + "/FLAIR/Prefix_flair.nii"); }))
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
  if (std::string(VELM_ELASTIX).empty())
    return false;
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

} // namespace

int main(int argc, char **argv) {
  using namespace coreg_volumes;
  batch_bench::Scratch scratch("runqueue-coreg-bench");
  gBase = scratch.path;
  const Grid grid{128, 128, 64, 1.5, 1.5, 2.5, -95.25, -95.25, -78.75};
  const Motion motion{4, -2, 1, 0, 0, 3};
  for (int c = 1; c <= kCases; ++c) {
    WriteNifti(Case(c) + "/T1/t1.nii", grid, Head);
    WriteNifti(Case(c) + "/FLAIR/flair.nii", grid, Head, motion);
    gView.cases.Add(Case(c));
  }
  WriteElastixParameters();
  // The program holds the series loaded since its last closeAll, the newest
  // one active, each named after its folder.
  batch_bench::HeadlessBatch batch(gView);
  batch.frame.mainForm.replaces = [](plat::TStringList &) { return false; };
  batch.frame.mainForm.containerName = [](plat::TStringList &files) {
    return fs::path(files.Get(0)).parent_path().filename().string();
  };
  gPlugin = &batch.rig.plugin;
  CoregPluginInstance aligner(batch.host.host);
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = true;
  b.sSearchBaseDir = gBase;
  b.sCoregReferenceFolder = "T1";
  b.pCoregSourceFolders.reset(new plat::TStringList());
  b.pCoregSourceFolders->Add("FLAIR");
  b.sCoregSourceOutput = ".\\";
  b.sCoregFilePrefix = "Prefix_";
  b.iCoregInputNotDicom = b.iCoregOutputNotDicom = 1;
  batch_bench::Comparison comparison(
      "doCoreg", RegisterOurs, "a case was not registered",
      {"elastix", "BM_Elastix", RunElastix, "elastix failed or is not installed", [] { return gPeer; }},
      "batch co-registration / elastix, 5 pairs of 128 x 128 x 64 (4, -2, 1 mm, 3 deg)",
      "goal: at most 1.50");
  comparison.cases = kCases;
  comparison.iterations = 1;
  comparison.perCase = true;
  comparison.rerun = false;
  comparison.note = [] { return "logged t_x;t_y;t_z;r_x;r_y;r_z;cost: " + gOurs; };
  return batch_bench::Main(argc, argv, comparison, gView);
}
