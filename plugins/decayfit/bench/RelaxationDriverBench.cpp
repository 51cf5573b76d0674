// The plug-in's drivers: the 5D T2 analysis of 128 x 128 x 12 slices x 10
// dynamics x 8 echoes with the log-linear fit (lists, units, output images
// and their copies into the 4D windows included) beside NumPy's lstsq of
// the same stored values (bench/t2_5d_peer.py, one thread); and the T1
// driver on 256 x 256 x 20 slices x 6 TIs beside the relaxation unit alone
// on the same lists, whose difference is the driver's share.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/ImagePar.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/decayfit/RelaxationPluginInstance.h"
#include "plugins/decayfit/RelaxationUnit.h"
#include "plugins/decayfit/bench/LstsqPeer.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A derived window that keeps a copy of every image it is given.
class CopyWindow : public StubWinDomain {
public:
  void addImage(nImage *image, OverlaySpecList *, std::string *, bool) override {
    auto copy = std::make_unique<nImage>(nullptr, image->filePath);
    copy->width = image->width;
    copy->height = image->height;
    copy->pixelCount = image->pixelCount;
    copy->Allocate();
    std::copy(image->pixels.get(), image->pixels.get() + image->pixelCount, copy->pixels.get());
    images.push_back(std::move(copy));
  }
  std::vector<std::unique_ptr<nImage>> images;
};

// ns slices x nd dynamics x ne echoes (ne 1: a T1 series of nd points),
// stored echoes fastest, then slices, then dynamics (the 5D order 0).
class Series : public StubWinDomain {
public:
  Series(int side, int ns_, int nd_, int ne_, const std::vector<float> &x, bool t2)
      : ns(ns_), nd(nd_), ne(ne_) {
    std::mt19937 rng(77);
    std::normal_distribution<double> noise(0.0, 200.0);
    std::uniform_real_distribution<double> truth(0.0, 1.0);
    const int plane = side * side;
    for (int i = 0; i < ns * nd * ne; ++i) {
      auto im = std::make_unique<nImage>(nullptr, "/bench/im" + std::to_string(i));
      im->width = im->height = side;
      im->pixelCount = plane;
      im->parameters = std::make_unique<ImagePar>();
      im->parameters->imagePositionText = "0\\0\\0";
      im->Allocate();
      all.Add(im.get());
      owned.push_back(std::move(im));
    }
    for (int s = 0; s < ns; ++s)
      for (int p = 0; p < plane; ++p) {
        const double u = truth(rng);
        for (int d = 0; d < nd; ++d)
          for (int e = 0; e < ne; ++e) {
            const double xv = x[static_cast<size_t>(t2 ? e : d)];
            const double v = t2 ? 20000 * std::exp(-xv / (40 + 110 * u + 2 * d))
                                : 20000 * std::fabs(1 - 2 * std::exp(-xv / (800 + 800 * u)));
            const double re = v + noise(rng), im = noise(rng);
            image(s, d, e)->pixels[p] = static_cast<int16_t>(
                std::clamp(std::floor(std::sqrt(re * re + im * im) + 0.5), 0.0, 32767.0));
          }
      }
    for (int i = 0; i < all.Count(); ++i)
      all.getItem(i)->parameters->echoTime = t2 ? x[static_cast<size_t>(i % ne)] : 10;
    // The dynamic-scan order of the first slice first.
    for (int s = 0; s < ns; ++s)
      for (int d = 0; d < nd; ++d)
        for (int e = 0; e < ne; ++e)
          dynOrder.Add(image(s, d, e));
    for (int s = 0; s < ns; ++s)
      volume.Add(image(s, 0, 0));
    geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
    geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry.M[i][j] = geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  }
  ~Series() override {
    MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4);
    MathUtils::FreeMatrix(geometry.baseM, 1, 4, 1, 4);
  }
  nImage *image(int s, int d, int e) { return all.getItem(e + ne * (s + ns * d)); }

  ImageList *getAllImageArray() override { return &all; }
  ImageList *getDynScanSortImageArray() override { return &dynOrder; }
  ImageList *getActiveImageArray() override { return &volume; }
  ImageGeometry *getSeriesGeometry() override { return &geometry; }
  int getImageCount() override { return all.Count(); }
  int getSliceCount() override { return ns; }
  int getDynScanCount() override { return nd * ne; }
  int getTeCount() override { return ne; }
  bool getSeqSlices() override { return ne == 1; }
  bool isMultiDim() override { return true; }
  nImage *getCurrentImage() override { return all.getItem(0); }
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i) {
      outputs.push_back(std::make_unique<CopyWindow>());
      list->push_back(outputs.back().get());
    }
    return list;
  }

  // Little-endian raw: int32 curves, n; float32 x[n]; int16 signals[n][curves].
  void Write(const std::string &path, const std::vector<float> &x) {
    std::ofstream out(path, std::ios::binary);
    const int plane = all.getItem(0)->pixelCount;
    const int32_t head[2] = {ns * nd * plane, ne};
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    out.write(reinterpret_cast<const char *>(x.data()),
              static_cast<std::streamsize>(x.size() * sizeof(float)));
    for (int e = 0; e < ne; ++e)
      for (int s = 0; s < ns; ++s)
        for (int d = 0; d < nd; ++d)
          out.write(reinterpret_cast<const char *>(image(s, d, e)->pixels.get()), plane * sizeof(int16_t));
  }

  int ns, nd, ne;
  std::vector<std::unique_ptr<CopyWindow>> outputs;

private:
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList all, dynOrder, volume;
  ImageGeometry geometry;
};

constexpr int k5DSide = 128, k5DSlices = 12, k5DDynamics = 10, k5DEchoes = 8;
constexpr long k5DCurves = static_cast<long>(k5DSide) * k5DSide * k5DSlices * k5DDynamics;
const std::vector<float> kEchoTimes{10, 20, 30, 40, 50, 60, 70, 80};

Series &FiveD() {
  static Series series(k5DSide, k5DSlices, k5DDynamics, k5DEchoes, kEchoTimes, true);
  return series;
}

void Configure5D() {
  *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
  TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
  t2.bIs5DData = true;
  t2.bDoLogLinFit = true;
  t2.bUseDicomTE = true;
}

void BM_Process5D(benchmark::State &state) {
  setenv("VELM_THREADS", std::to_string(state.range(0)).c_str(), 1);
  Series &series = FiveD();
  RelaxationPluginInstance plugin;
  for (auto _ : state) {
    Configure5D();
    series.outputs.clear();
    plugin.process5DData(&series);
    benchmark::DoNotOptimize(series.outputs.data());
  }
  if (series.outputs.size() != 2 || series.outputs[0]->images.size() != k5DSlices * k5DDynamics)
    state.SkipWithError("the 5D analysis made no maps");
  state.SetItemsProcessed(state.iterations() * k5DCurves);
  unsetenv("VELM_THREADS");
}
BENCHMARK(BM_Process5D)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Resident kilobytes of this process: "VmRSS:" now, "VmHWM:" at its peak.
long StatusKB(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == key) {
      long kb = -1;
      status >> kb;
      return kb;
    }
  return -1;
}

// Starts the peak reading afresh from what is resident now.
bool ResetPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  return refs.good();
}

// One 5D run with one worker: how far resident memory rises above what was
// there before (the series), how much of that the result windows keep (their
// copies), and the rest, the analysis' own working memory, beside what it
// may take: one slice's records, the unit's float map buffers, and one
// 16-bit image per map while a list's maps are copied.
void BM_Process5DMemory(benchmark::State &state) {
  setenv("VELM_THREADS", "1", 1);
  Series &series = FiveD();
  RelaxationPluginInstance plugin;
  // A first run pages in the code and the allocator's arenas, which would
  // otherwise count as the analysis' own.
  Configure5D();
  plugin.process5DData(&series);
  long peakKB = 0, keptKB = 0;
  for (auto _ : state) {
    Configure5D();
    series.outputs.clear();
    malloc_trim(0);
    const long before = StatusKB("VmRSS:");
    if (before < 0 || !ResetPeak()) {
      state.SkipWithError("no resident-memory reading in /proc/self");
      break;
    }
    plugin.process5DData(&series);
    peakKB = StatusKB("VmHWM:") - before;
    malloc_trim(0);
    keptKB = StatusKB("VmRSS:") - before;
  }
  const double plane = static_cast<double>(k5DSide) * k5DSide, maps = 2, mb = 1024.0 * 1024.0;
  const double records = sizeof(rlxModelParam) * plane * k5DDynamics / mb;
  const double buffers = maps * plane * sizeof(float) / mb;
  const double copying = maps * plane * sizeof(int16_t) / mb;
  state.counters["peak_MB"] = peakKB / 1024.0;
  state.counters["kept_MB"] = keptKB / 1024.0;
  state.counters["working_MB"] = (peakKB - keptKB) / 1024.0;
  state.counters["records_MB"] = records;
  state.counters["allowed_MB"] = records + buffers + copying;
  unsetenv("VELM_THREADS");
}
BENCHMARK(BM_Process5DMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_NumPy5D(benchmark::State &state) {
  static std::unique_ptr<PythonPeer> peer;
  RunLstsqPeer(
      state, peer, [](const std::string &file) { FiveD().Write(file, kEchoTimes); }, k5DCurves);
}
BENCHMARK(BM_NumPy5D)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- T1: the driver against the unit alone on the same lists.

constexpr int kT1Side = 256, kT1Slices = 20;
const std::vector<float> kInversionTimes{100, 200, 400, 800, 1600, 3200};

Series &T1Series() {
  static Series series(kT1Side, kT1Slices, static_cast<int>(kInversionTimes.size()), 1, kInversionTimes,
                       false);
  return series;
}

void ConfigureT1() {
  *TT1RelaxationAttrib::GetInstance() = TT1RelaxationAttrib();
  TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  t1.fSeqType = 0;
  t1.fTIFAList = kInversionTimes;
}

// One worker each, so that the share is not lost in the machine's load.
void BM_T1Driver(benchmark::State &state) {
  setenv("VELM_THREADS", "1", 1);
  Series &series = T1Series();
  RelaxationPluginInstance plugin;
  for (auto _ : state) {
    ConfigureT1();
    series.outputs.clear();
    plugin.makeT1Maps(&series);
  }
  if (series.outputs.size() != 2 || series.outputs[0]->images.size() != kT1Slices)
    state.SkipWithError("the T1 driver made no maps");
  state.SetItemsProcessed(state.iterations() * kT1Side * kT1Side * kT1Slices);
  unsetenv("VELM_THREADS");
}
BENCHMARK(BM_T1Driver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_T1UnitAlone(benchmark::State &state) {
  setenv("VELM_THREADS", "1", 1);
  Series &series = T1Series();
  const std::vector<std::unique_ptr<ImageList>> owned = RelaxationPluginInstance::T1Lists(&series);
  std::vector<ImageList *> lists;
  for (const auto &l : owned)
    lists.push_back(l.get());
  const std::vector<int> codes{rmT1, rmR1};
  for (auto _ : state) {
    ConfigureT1();
    RelaxationUnit unit(&series, &lists, &codes, true);
    for (size_t j = 0; j < lists.size(); ++j) {
      benchmark::DoNotOptimize(unit.CreateOutputMaps(static_cast<int>(j)));
      unit.CleanUpTempParameters();
    }
  }
  state.SetItemsProcessed(state.iterations() * kT1Side * kT1Side * kT1Slices);
  unsetenv("VELM_THREADS");
}
BENCHMARK(BM_T1UnitAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("5D T2, 128 x 128 x 12 slices x 10 dynamics x 8 echoes, log-linear: curves per second "
                 "against NumPy's lstsq (one thread)");
  rep.PrintRatio("the whole analysis, one thread", "BM_NumPy5D", "BM_Process5D/1", "goal: at least 1.5");
  rep.PrintRatio("the whole analysis, 4 workers", "BM_NumPy5D", "BM_Process5D/4");
  rep.PrintTitle("T1 on 256 x 256 x 20 x 6 TIs: the driver's run against the unit alone (its share is the "
                 "excess over 1)");
  rep.PrintRatio("driver / unit", "BM_T1Driver", "BM_T1UnitAlone", "goal: below 1.1");
  benchmark::Shutdown();
  return 0;
}
