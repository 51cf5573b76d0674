// The diffusion fits against their peers on the same data, one thread:
// the tensor fit of 60 slices of 128 x 128 voxels (30 directions and one
// b=0 image, Rician noise at SNR 20) beside DIPY's TensorModel with ordinary
// least squares; the log-linear ADC of a 256 x 256 slice at eight b values
// beside NumPy's polyfit over all its pixels at once; and the segmented
// bi-exponential fit refined by Levenberg-Marquardt on 2,000 pixels beside
// DIPY's IvimModel (trust-region fit). The peers run in one python3 process
// started by this program (bench/diffusion_peer.py) and time themselves,
// so process start and file reading stay out of their figures.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/DWIAttrib.h"
#include "pixstore/nImage.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/DTIUnit.h"
#include "plugins/anisoplug/DiffusionUnit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each tensor slice has 31 images: number 0 is the b=0 image and number i + 1 belongs to direction
// i. The pixel fill, the peer's file and the gradient table all keep this order.
constexpr int kSize = 128, kSlices = 60, kDirections = 30, kImages = kDirections + 1;
constexpr int kDwiSize = 256, kIvimPixels = 2000;
// The noise deviation is 20000 / 20 = 1000. S0 lies more than 12 deviations below 32767, the
// largest value a short can hold.
constexpr double kB = 1000, kS0 = 20000, kSigma = kS0 / 20;
const std::vector<float> kDwiB = {0, 20, 50, 100, 200, 400, 700, 1000};

// Spreads the directions over the half sphere by turning each one by the golden angle while z
// falls in equal steps, for 30 directions from 0.983 to 0.017. r makes every vector unit length.
// The data, the peer's file and the gradient table call this one function, so they cannot
// disagree.
std::array<double, 3> Direction(int i) {
  const double golden = M_PI * (3 - std::sqrt(5.0));
  const double z = 1 - (i + 0.5) / kDirections, r = std::sqrt(1 - z * z);
  return {r * std::cos(golden * i), r * std::sin(golden * i), z};
}

// Magnitude of a signal with independent Gaussian noise in its real and imaginary parts. It is
// never negative, so only the upper end is capped before the cast to short.
short Rician(double v, std::mt19937 &rng) {
  std::normal_distribution<double> n(0, kSigma);
  const double s = std::hypot(v + n(rng), n(rng));
  return static_cast<short>(std::min(32767.0, std::round(s)));
}

// An image of the benchmark, owned by its holder.
std::unique_ptr<nImage> Image(int w, int h) {
  auto im = std::make_unique<nImage>(nullptr, "/bench/image.dcm");
  im->width = w;
  im->height = h;
  im->pixelCount = w * h;
  im->parameters = std::make_unique<ImagePar>();
  im->Allocate();
  return im;
}

// The input shared by all cases. It owns the images, while the image lists of the fits hold plain
// pointers to them, so it must outlive every run.
struct Data {
  std::vector<std::vector<std::unique_ptr<nImage>>> tensorSlices; // [slice][image]
  std::vector<std::unique_ptr<nImage>> dwi, ivim;
  std::string folder;

  Data() {
    // The fixed seed gives the same sequence of draws at each start. One generator feeds
    // everything below, so an added or moved draw changes all the data after it.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> n;
    for (int z = 0; z < kSlices; ++z) {
      std::vector<std::unique_ptr<nImage>> slice;
      for (int i = 0; i < kImages; ++i)
        slice.push_back(Image(kSize, kSize));
      for (int p = 0; p < kSize * kSize; ++p) {
        // White-matter-like and isotropic tissue in random orientations.
        const double l1 = u(rng) < 0.5 ? 1.7e-3 : 0.8e-3, l2 = l1 > 1e-3 ? 0.3e-3 : 0.8e-3;
        // Four Gaussian draws scaled to unit length are a uniformly distributed rotation
        // quaternion. e is the first column of its matrix, the main axis of the tensor: q = (1, 0,
        // 0, 0) gives e = (1, 0, 0).
        double q[4] = {n(rng), n(rng), n(rng), n(rng)};
        const double qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (double &c : q)
          c /= qn;
        const double e[3] = {1 - 2 * (q[2] * q[2] + q[3] * q[3]), 2 * (q[1] * q[2] + q[0] * q[3]),
                             2 * (q[1] * q[3] - q[0] * q[2])};
        slice[0]->pixels[p] = Rician(kS0, rng);
        for (int i = 0; i < kDirections; ++i) {
          const std::array<double, 3> g = Direction(i);
          const double c = g[0] * e[0] + g[1] * e[1] + g[2] * e[2];
          // Diffusion along g for a tensor symmetric about e. With l1 = 1.7e-3 a direction along e
          // gives 20000 * exp(-1.7) = 3654 before noise, one across it 20000 * exp(-0.3) = 14816.
          // Where l1 equals l2 the angle drops out.
          const double adc = l2 + (l1 - l2) * c * c;
          slice[i + 1]->pixels[p] = Rician(kS0 * std::exp(-kB * adc), rng);
        }
      }
      tensorSlices.push_back(std::move(slice));
    }
    // Bi-exponential decay for both the ADC slice and the IVIM pixels. The noise here is plain
    // Gaussian with deviation 250 and needs no cap: the weakest mean signal, f = 0.15 and slow =
    // 1.2e-3 at b = 1000, is still about 5120, some 20 deviations above zero.
    auto series = [&](std::vector<std::unique_ptr<nImage>> &images, int w, int h) {
      for (float b : kDwiB) {
        images.push_back(Image(w, h));
        (void)b;
      }
      for (int p = 0; p < w * h; ++p) {
        const double f = 0.05 + 0.1 * u(rng), fast = 10e-3 + 20e-3 * u(rng), slow = 0.5e-3 + 0.7e-3 * u(rng);
        for (size_t k = 0; k < kDwiB.size(); ++k) {
          const double s = kS0 * (f * std::exp(-kDwiB[k] * fast) + (1 - f) * std::exp(-kDwiB[k] * slow));
          images[k]->pixels[p] = static_cast<short>(std::round(s + n(rng) * kSigma / 4));
        }
      }
    };
    series(dwi, kDwiSize, kDwiSize);
    series(ivim, 50, kIvimPixels / 50);
    // Written at the end of construction, so whoever gets the object from TheData finds the files
    // complete.
    WritePeerFiles();
  }
  ~Data() {
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void WritePeerFiles() {
    const char *tmp = std::getenv("TMPDIR");
    // The process id keeps the folders of benchmarks running at the same time apart. An empty
    // TMPDIR counts as unset.
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_diffusion_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    {
      std::ofstream out(folder + "/tensor.bin", std::ios::binary);
      // Layout of tensor.bin: four 32-bit sizes, 31 b values, 31 direction triples as floats, then
      // the 16-bit voxels image by image within each slice. The reader has to follow the same
      // order and types, as the file carries no description of itself.
      const int32_t head[4] = {kSize, kSize, kSlices, kImages};
      out.write(reinterpret_cast<const char *>(head), sizeof head);
      for (int i = 0; i < kImages; ++i) {
        const float b = i ? static_cast<float>(kB) : 0.0f;
        out.write(reinterpret_cast<const char *>(&b), 4);
      }
      for (int i = 0; i < kImages; ++i) {
        const std::array<double, 3> g = i ? Direction(i - 1) : std::array<double, 3>{0, 0, 0};
        const float f[3] = {static_cast<float>(g[0]), static_cast<float>(g[1]), static_cast<float>(g[2])};
        out.write(reinterpret_cast<const char *>(f), sizeof f);
      }
      for (const auto &slice : tensorSlices)
        for (const auto &im : slice)
          out.write(reinterpret_cast<const char *>(im->pixels.get()), 2 * im->pixelCount);
    }
    auto series = [&](const char *name, const std::vector<std::unique_ptr<nImage>> &images) {
      std::ofstream out(folder + "/" + name, std::ios::binary);
      // The header gives pixels per image and the number of b values, 65536 and 8 for the ADC
      // slice. The b values and then one whole image per b value follow.
      const int32_t head[2] = {images[0]->pixelCount, static_cast<int32_t>(kDwiB.size())};
      out.write(reinterpret_cast<const char *>(head), sizeof head);
      out.write(reinterpret_cast<const char *>(kDwiB.data()), 4 * kDwiB.size());
      for (const auto &im : images)
        out.write(reinterpret_cast<const char *>(im->pixels.get()), 2 * im->pixelCount);
    };
    series("dwi.bin", dwi);
    series("ivim.bin", ivim);
  }
};

// Built on the first call and kept until exit, so the costly synthesis happens once.
Data &TheData() {
  static Data d;
  return d;
}

void BM_TensorFit(benchmark::State &state) {
  Data &d = TheData();
  DTIAttrib &s = *DTIAttrib::GetInstance();
  s.fDoDTImap = s.fDoDTI_FA_map = s.fDoDTI_TraceW_map = s.fDoDTI_meandiff_map = s.fDoDTI_eigenvalues_map =
      true;
  s.NoiseLevel = 40;
  DTIGradientsHandler &table = *DTIGradientsHandler::GetInstance();
  // The table is a singleton, so earlier content is cleared first. The b=0 entry and the
  // directions are then added in the order of the images in a slice.
  table.ResetTable();
  table.AddbZero();
  for (int i = 0; i < kDirections; ++i) {
    const std::array<double, 3> g = Direction(i);
    float f[3] = {static_cast<float>(g[0]), static_cast<float>(g[1]), static_cast<float>(g[2])};
    table.AddDirection(f);
  }
  table.SetBvalue(static_cast<int>(kB));
  table.SetCurrentConfiguration("bench");
  table.UpdateTableInfo();
  table.InitTransformationMatrix();
  table.InitRotationMatrix();
  const bool reverse[3] = {false, false, false};
  double outputBytes = 0, fa = 0;
  long fitted = 0;
  for (auto _ : state) {
    ImageList input;
    for (const auto &im : d.tensorSlices[0])
      input.Add(im.get());
    DTIUnit unit(nullptr, &input, kSlices, 1, reverse, true);
    // Sums FA over every fit of every iteration. The mean reported below is a check that both
    // sides solve the same problem, to be held against the peer's mean_FA.
    unit.pixelHook = [&](const DTIPixelFit &f) {
      fa += f.FA;
      ++fitted;
    };
    unit.CalculateMatrices();
    for (int z = 0; z < kSlices; ++z) {
      // The unit was built with the address of this list, so refilling it hands over the next
      // slice. ClearArrays ends each slice before the list changes again.
      input.Clear();
      for (const auto &im : d.tensorSlices[z])
        input.Add(im.get());
      unit.SortAndAverage();
      unit.InterpolateImages(0);
      unit.CalculateDiffusionTensor(7, z);
      unit.ClearArrays();
    }
    // Restarted in each iteration, so the counter reports the maps of one run: two bytes a pixel,
    // three times that for a colour map.
    outputBytes = 0;
    ImageList *maps = unit.getOutputMaps();
    for (int i = 0; i < maps->Count(); ++i)
      outputBytes += 2.0 * maps->getItem(i)->pixelCount * (maps->getItem(i)->isColour ? 3 : 1);
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize * kSlices);
  state.counters["outputMaps_MB"] = outputBytes / (1024 * 1024);
  state.counters["mean_FA"] = fitted ? fa / fitted : 0;
}
BENCHMARK(BM_TensorFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Model 1 takes the bi-exponential path and its slow component, model 0 the single ADC. The
// settings are a singleton shared by both cases, so each run sets every field that differs between
// them.
void RunDwi(benchmark::State &state, std::vector<std::unique_ptr<nImage>> &images, int model, bool expFit) {
  DWIAttrib &s = *DWIAttrib::GetInstance();
  s.bValues = kDwiB;
  s.ExpModel = model;
  s.fDoExpFit = expFit;
  s.doSmooth = false;
  s.fDo_DWI_ADC_map = true;
  s.fDo_DWI_sADC_map = s.fDo_DWI_FastFract_map = model == 1;
  ImageList list;
  for (const auto &im : images)
    list.Add(im.get());
  DiffusionUnit unit(nullptr, &list, 3, nullptr);
  double adc = 0;
  for (auto _ : state) {
    // The results are read before CleanUpTempParameters. Reading them lies inside the timed loop,
    // and the sum starts anew each time so that it covers one pass.
    unit.MakeDiffusionMaps(&list, nullptr);
    adc = 0;
    for (int p = 0; p < list.First()->pixelCount; ++p)
      adc += model == 1 ? unit.getPixelResult(p).adcSlow[0] : unit.getPixelResult(p).adc[0];
    unit.CleanUpTempParameters();
  }
  state.SetItemsProcessed(state.iterations() * list.First()->pixelCount);
  state.counters["mean_ADC"] = adc / list.First()->pixelCount;
}

void BM_DwiLogLinear(benchmark::State &state) { RunDwi(state, TheData().dwi, 0, false); }
BENCHMARK(BM_DwiLogLinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DwiBiExpLM(benchmark::State &state) { RunDwi(state, TheData().ivim, 1, true); }
BENCHMARK(BM_DwiBiExpLM)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The python peers

class Peer {
public:
  static Peer *Get() {
    // A failed start is remembered as null and not tried again, so each peer case is skipped at
    // once.
    static std::unique_ptr<Peer> peer = Start();
    return peer.get();
  }
  // The peer's own seconds for one fit and its check value; negative when it failed.
  double Run(const char *what, double &check) {
    std::string answer;
    double seconds = -1;
    // The answer must hold two numbers: "1.25 0.41" gives 1.25 seconds and the check value 0.41.
    // Anything shorter counts as a failure.
    if (!python->Ask(what, answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &check) != 2)
      return -1;
    return seconds;
  }

private:
  static std::unique_ptr<Peer> Start() {
    // Asking for the data first also fixes the order at exit: the data is complete before the
    // static peer is, so it is destroyed after it and the folder outlasts the process reading it.
    Data &d = TheData();
    auto peer = std::unique_ptr<Peer>(new Peer());
    // One thread on the peer's side too.
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    // Quiet: the peers' progress bars stay out of the report.
    peer->python = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, d.folder}, true);
    if (!peer->python)
      return nullptr; // no DIPY: the script stopped at its import
    return peer;
  }
  Peer() = default;

  std::unique_ptr<PythonPeer> python;
};

void RunPeer(benchmark::State &state, const char *what, const char *counter, long items) {
  Peer *peer = Peer::Get();
  if (!peer) {
    state.SkipWithError("python3 with DIPY is not available");
    return;
  }
  double check = 0;
  for (auto _ : state) {
    const double seconds = peer->Run(what, check);
    if (seconds < 0) {
      state.SkipWithError("the DIPY peer stopped");
      return;
    }
    // The peer's own figure replaces the measured time, which works only for cases registered with
    // UseManualTime.
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters[counter] = check;
}

void BM_DipyTensorOLS(benchmark::State &state) {
  RunPeer(state, "tensor", "mean_FA", static_cast<long>(kSize) * kSize * kSlices);
}
BENCHMARK(BM_DipyTensorOLS)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_NumPyPolyfit(benchmark::State &state) {
  RunPeer(state, "polyfit", "mean_ADC", static_cast<long>(kDwiSize) * kDwiSize);
}
BENCHMARK(BM_NumPyPolyfit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DipyIvimTRR(benchmark::State &state) { RunPeer(state, "ivim", "mean_D", kIvimPixels); }
BENCHMARK(BM_DipyIvimTRR)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  // A peer that died must fail its case, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Voxels per second against the python peers on the same data, one thread");
  // The ratios are looked up by case name, peer first, so a renamed benchmark must be renamed here
  // too.
  rep.PrintRatio("tensor fit, 128 x 128 x 60, 30 directions", "BM_DipyTensorOLS", "BM_TensorFit",
                 "goal: at least 1.2 (DIPY TensorModel OLS)");
  rep.PrintRatio("log-linear ADC, 256 x 256, 8 b values", "BM_NumPyPolyfit", "BM_DwiLogLinear",
                 "goal: at least 1.4 (NumPy polyfit)");
  rep.PrintRatio("segmented bi-exponential with LM, 2,000 pixels", "BM_DipyIvimTRR", "BM_DwiBiExpLM",
                 "goal: at least 1000 (DIPY IvimModel trr)");
  benchmark::Shutdown();
  return 0;
}
