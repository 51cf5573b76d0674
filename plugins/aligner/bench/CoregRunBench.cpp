// Motion correction of a dynamic series (the intra-modal action's path) and
// the silent inter-modal registration, beside ITK's ImageRegistrationMethodv4
// on the same data (Euler3D, regular-step gradient descent, two levels; mean
// squares for the series, Mattes mutual information for the inter-modal
// pair), one thread each, with the translation error of both sides.

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TVectorD.h"
#include "plugins/aligner/CoregPluginInstance.h"
#include "plugins/aligner/tests/CoregRunSupport.h"

#include <benchmark/benchmark.h>
#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkImageRegistrationMethodv4.h>
#include <itkMattesMutualInformationImageToImageMetricv4.h>
#include <itkMeanSquaresImageToImageMetricv4.h>
#include <itkMultiThreaderBase.h>
#include <itkRegistrationParameterScalesFromPhysicalShift.h>
#include <itkRegularStepGradientDescentOptimizerv4.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 0.017453292519943295;
using Image = itk::Image<float, 3>;

// The seed is fixed, so every run and both sides of the comparison see the same motions.
// Initialisers in braces are evaluated left to right, which fixes the draw that each field gets.
std::vector<Motion> Motions(int n) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> t(-2.0, 2.0), r(-2.0, 2.0);
  std::vector<Motion> out(n);
  for (Motion &m : out)
    m = Motion{t(gen), t(gen), t(gen), r(gen), r(gen), r(gen)};
  return out;
}

// Volume v of a series as an ITK image (origin at the first voxel).
Image::Pointer ToItk(VolumeSeries &s, int v, double dx, double dy, double dz) {
  auto image = Image::New();
  Image::RegionType region;
  region.SetSize({static_cast<unsigned>(s.nx), static_cast<unsigned>(s.ny), static_cast<unsigned>(s.nz)});
  image->SetRegions(region);
  const double spacing[3] = {dx, dy, dz};
  image->SetSpacing(spacing);
  image->Allocate();
  float *out = image->GetBufferPointer();
  for (int k = 0; k < s.nz; ++k) {
    // The list holds the series volume after volume, nz slices each: with nz = 20, slice 3 of
    // volume 2 is item 43. The copy below keeps x fastest, then y, then z, which is the order of
    // ITK's buffer.
    const nImage *im = s.all.getItem(v * s.nz + k);
    for (int i = 0; i < s.nx * s.ny; ++i)
      out[k * s.nx * s.ny + i] = im->pixels[i];
  }
  return image;
}

// One registration of moving onto fixed; the translation of the result at
// the fixed volume's centre.
template <class Metric> itk::Euler3DTransform<double>::Pointer ItkRegister(Image *fixed, Image *moving) {
  using Transform = itk::Euler3DTransform<double>;
  using Optimizer = itk::RegularStepGradientDescentOptimizerv4<double>;
  using Registration = itk::ImageRegistrationMethodv4<Image, Image, Transform>;
  auto metric = Metric::New();
  auto optimizer = Optimizer::New();
  optimizer->SetLearningRate(1.0);
  optimizer->SetRelaxationFactor(0.7);
  optimizer->SetMinimumStepLength(1e-4);
  optimizer->SetNumberOfIterations(300);
  auto scales = itk::RegistrationParameterScalesFromPhysicalShift<Metric>::New();
  scales->SetMetric(metric);
  // Rotations are in radians and translations in millimetres, so one step length cannot suit both.
  // The estimator weighs each parameter by how far it moves points of the image.
  optimizer->SetScalesEstimator(scales);
  auto initial = Transform::New();
  const auto size = fixed->GetLargestPossibleRegion().GetSize();
  itk::ContinuousIndex<double, 3> centre;
  // Voxel centres run from 0 to size - 1, so 128 voxels have their middle at index 63.5.
  for (int i = 0; i < 3; ++i)
    centre[i] = (size[i] - 1) / 2.0;
  Image::PointType c;
  fixed->TransformContinuousIndexToPhysicalPoint(centre, c);
  // Rotating leaves this point in place, so the translation alone tells where it goes. Both ITK
  // benchmarks compare that translation directly with the known motion; another centre would
  // change their errors.
  initial->SetCenter(c);
  auto registration = Registration::New();
  registration->SetMetric(metric);
  registration->SetOptimizer(optimizer);
  registration->SetFixedImage(fixed);
  registration->SetMovingImage(moving);
  registration->SetInitialTransform(initial);
  // In place, the registration optimises the transform it was given, so the `initial` returned
  // below holds the result and not the starting identity.
  registration->InPlaceOn();
  registration->SetNumberOfLevels(2);
  typename Registration::ShrinkFactorsArrayType shrink(2);
  // Coarse to fine: level 0 runs at half resolution after smoothing, and level 1 continues from
  // its result at full resolution without smoothing.
  shrink[0] = 2, shrink[1] = 1;
  typename Registration::SmoothingSigmasArrayType sigmas(2);
  sigmas[0] = 1, sigmas[1] = 0;
  registration->SetShrinkFactorsPerLevel(shrink);
  registration->SetSmoothingSigmasPerLevel(sigmas);
  registration->SetNumberOfWorkUnits(1);
  registration->Update();
  return initial;
}

// The first `n` volumes of the motion-correction set.
constexpr int kVolumes = 50;
// One motion fewer than volumes, because volume 0 is the unmoved reference: motion j belongs to
// volume j + 1.
const std::vector<Motion> &SeriesMotions() {
  static const std::vector<Motion> m = Motions(kVolumes - 1);
  return m;
}

// Each benchmark leaves its largest error here, in millimetres, for main to print after the run. A
// later iteration overwrites the value of an earlier one.
double gOurMoCoError = 0, gItkMoCoError = 0, gOurInterError = 0, gItkInterError = 0;

void BM_OurMotionCorrection(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    VolumeSeries s(128, 128, 20, 2.0, 2.0, 5.0, Blobs, SeriesMotions());
    RecordingHost host;
    host.activeDomain = &s;
    CoregPluginInstance plugin;
    plugin.init(&host);
    s.splitMultiDim(0);
    // The cookie hands the action the address of this table, so it must be set before
    // performAction. The vectors found in it afterwards belong to this function, which deletes
    // them once the errors are read.
    std::vector<TVectorD *> table;
    s.setCookie("Translation Vectors", &table);
    state.ResumeTiming();
    plugin.performAction(3);
    state.PauseTiming();
    double worst = 0;
    for (int j = 0; j + 1 < kVolumes && table.size() == 9; ++j) {
      const Motion &m = SeriesMotions()[j];
      // Columns 6 to 8 hold the translations of the correction, which undoes the motion and so has
      // the opposite sign: for a shift of 1.5 mm the table should hold -1.5, and the sum is the
      // error.
      worst = std::max({worst, std::fabs((*table[6])[j + 1] + m.tx), std::fabs((*table[7])[j + 1] + m.ty),
                        std::fabs((*table[8])[j + 1] + m.tz)});
    }
    gOurMoCoError = worst;
    for (TVectorD *v : table)
      delete v;
    state.ResumeTiming();
  }
}

void BM_ItkMotionCorrection(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    VolumeSeries s(128, 128, 20, 2.0, 2.0, 5.0, Blobs, SeriesMotions());
    std::vector<Image::Pointer> volumes;
    for (int v = 0; v < kVolumes; ++v)
      volumes.push_back(ToItk(s, v, 2.0, 2.0, 5.0));
    state.ResumeTiming();
    double worst = 0;
    for (int v = 1; v < kVolumes; ++v) {
      auto t = ItkRegister<itk::MeanSquaresImageToImageMetricv4<Image, Image>>(volumes[0], volumes[v]);
      const Motion &m = SeriesMotions()[v - 1];
      // ITK maps fixed points into the moving volume: the motion itself.
      const auto p = t->GetTranslation();
      worst = std::max({worst, std::fabs(p[0] - m.tx), std::fabs(p[1] - m.ty), std::fabs(p[2] - m.tz)});
    }
    gItkMoCoError = worst;
  }
}

// A T1-like volume of 256 x 256 x 176 at 1 mm, and its inverted copy moved
// by 4 mm and 3 degrees on a grid of 128 x 128 x 40 at 1.8 x 1.8 x 3.5 mm.
struct InterData {
  Motion motion{2.0, -2.5, 2.0, 0.0, 1.0, 3.0};
  std::unique_ptr<VolumeSeries> fixed, moving;
  InterData() {
    // Stretches the blobs over the larger volume: the point x = 100 shows what Blobs has at x =
    // 60.
    auto Big = [](double x, double y, double z) { return Blobs(x * 0.6, y * 0.6, z * 0.3); };
    fixed = std::make_unique<VolumeSeries>(256, 256, 176, 1.0, 1.0, 1.0, Big, std::vector<Motion>{}, "T1");
    // One motion gives two volumes, the unmoved one in slices 0 to 39 and the moved one in slices
    // 40 to 79. Subtracting from 1000 turns bright into dark, so the intensities of the pair no
    // longer match.
    VolumeSeries moved(
        128, 128, 40, 1.8, 1.8, 3.5, [&](double x, double y, double z) { return 1000.0 - Big(x, y, z); },
        std::vector<Motion>{motion}, "Inverted");
    // Blobs is a placeholder content: the loop below overwrites all 40 slices with the moved
    // volume, leaving a series that holds just that one.
    moving =
        std::make_unique<VolumeSeries>(128, 128, 40, 1.8, 1.8, 3.5, Blobs, std::vector<Motion>{}, "Inverted");
    for (int i = 0; i < moving->all.Count(); ++i)
      std::copy(moved.all.getItem(40 + i)->pixels.get(), moved.all.getItem(40 + i)->pixels.get() + 128 * 128,
                moving->all.getItem(i)->pixels.get());
  }
};

// Centres in millimetres, (n - 1) * spacing / 2 on each axis: along x of the moving volume 127 *
// 1.8 / 2 = 114.3.
const double kFixedCentre[3] = {255 * 0.5, 255 * 0.5, 175 * 0.5};
const double kMovingCentre[3] = {127 * 0.9, 127 * 0.9, 39 * 1.75};

InterData &Inter() {
  static InterData d;
  return d;
}

void BM_OurInterModal(benchmark::State &state) {
  // Fetched before the loop, so that building the volumes on the first call is not timed.
  InterData &d = Inter();
  for (auto _ : state) {
    RecordingHost host;
    CoregPluginInstance plugin;
    plugin.init(&host);
    host.currentDomain = d.fixed.get();
    d.fixed->addContainedDomainIF(d.moving.get());
    plugin.performAction(14);
    state.PauseTiming();
    TGeomTransformation T = plugin.GetCoregResult();
    // Each volume holds the object about its own centre: the moved object's
    // centre must land on the fixed volume's centre.
    const TMatrixD M = T.GetMatrix();
    double worst = 0;
    // The moved object's centre in the moving volume, (116.3, 111.8, 70.25) mm. The matrix should
    // take it to (127.5, 127.5, 87.5).
    const double q[3] = {kMovingCentre[0] + d.motion.tx, kMovingCentre[1] + d.motion.ty,
                         kMovingCentre[2] + d.motion.tz};
    for (int i = 0; i < 3; ++i)
      worst = std::max(
          worst, std::fabs(M(i, 0) * q[0] + M(i, 1) * q[1] + M(i, 2) * q[2] + M(i, 3) - kFixedCentre[i]));
    gOurInterError = worst;
    state.ResumeTiming();
  }
}

void BM_ItkInterModal(benchmark::State &state) {
  InterData &d = Inter();
  auto fixed = ToItk(*d.fixed, 0, 1.0, 1.0, 1.0);
  auto moving = ToItk(*d.moving, 0, 1.8, 1.8, 3.5);
  for (auto _ : state) {
    using Metric = itk::MattesMutualInformationImageToImageMetricv4<Image, Image>;
    auto t = ItkRegister<Metric>(fixed, moving);
    state.PauseTiming();
    // ITK's transform takes the fixed centre onto the moved object's centre.
    const auto p = t->GetTranslation();
    const double shift[3] = {d.motion.tx, d.motion.ty, d.motion.tz};
    double worst = 0;
    // The rotation centre is the fixed centre, so the expected translation is the moved centre
    // less the fixed one: along x 114.3 + 2 - 127.5 = -11.2 mm.
    for (int i = 0; i < 3; ++i)
      worst = std::max(worst, std::fabs(p[i] - (kMovingCentre[i] + shift[i] - kFixedCentre[i])));
    gItkInterError = worst;
    state.ResumeTiming();
  }
}

BENCHMARK(BM_OurMotionCorrection)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ItkMotionCorrection)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OurInterModal)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ItkInterModal)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  // The runs load and save their settings: a scratch folder keeps the user's.
  const std::string scratch =
      std::filesystem::temp_directory_path() / ("coreg-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  // Set before any plugin exists, so that settings are looked up in the scratch folder from the
  // start. The 1 replaces a value that is already set.
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  setenv("VELM_COMMON_DIR", (scratch + "/common/").c_str(), 1);
  setenv("HOME", scratch.c_str(), 1);
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Our time / ITK ImageRegistrationMethodv4 time, one thread");
  rep.PrintRatio("motion correction, 50 x 128x128x20", "BM_OurMotionCorrection", "BM_ItkMotionCorrection",
                 "goal: at most 0.1");
  rep.PrintRatio("inter-modal, 256x256x176 onto 128x128x40", "BM_OurInterModal", "BM_ItkInterModal",
                 "goal: at most 0.2");
  std::printf("Largest translation error (mm): motion correction ours %.3f, ITK %.3f; inter-modal ours %.3f, "
              "ITK %.3f\n",
              gOurMoCoError, gItkMoCoError, gOurInterError, gItkInterError);
  rusage usage{};
  // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process, so both sides and the
  // test data count together.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("Peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch);
  return 0;
}
