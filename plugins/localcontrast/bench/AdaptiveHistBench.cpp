// The adaptive equalisation of a 12-bit phantom slice (256 x 256 and
// 512 x 512, window size 30, clip factor 300) against OpenCV's CLAHE on
// CV_16U with 32-pixel tiles and the clip matched to the same count per bin,
// single-threaded. OpenCV interpolates between tile mappings where the
// equalisation uses each pixel's own window, so the work differs in kind;
// the ratio shows how far the sliding window is from a tiled peer.

#include "benchsupport/RatioReporter.h"
#include "plugins/localcontrast/TAdaptive.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kWindow = 30, kClip = 300, kTile = 32, kMax = 4095;

// Head, brain, ventricles and a lesion under a bias field, with noise.
const std::vector<int16_t> &Phantom(int side) {
  static std::map<int, std::vector<int16_t>> made;
  std::vector<int16_t> &p = made[side];
  if (!p.empty())
    return p;
  std::mt19937 rng(1361);
  std::normal_distribution<double> noise(0.0, 60.0);
  p.resize(static_cast<size_t>(side) * side);
  const double c = side / 2.0 - 0.5, s = side / 128.0;
  auto in = [&](double x, double y, double ax, double ay, double dx = 0, double dy = 0) {
    const double u = (x - c - dx * s) / (ax * s), v = (y - c - dy * s) / (ay * s);
    return u * u + v * v <= 1.0;
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double v = 0;
      if (in(x, y, 54, 60))
        v = 3300;
      if (in(x, y, 49, 55))
        v = 1500;
      if (in(x, y, 40, 46))
        v = 2150;
      if (in(x, y, 9, 15, -10, -4) || in(x, y, 9, 15, 10, -4))
        v = 550;
      if (in(x, y, 6, 6, 18, 24))
        v = 2800;
      v *= 1.0 + 0.25 * (x - c) / side - 0.15 * (y - c) / side;
      if (v > 0)
        v += noise(rng);
      p[static_cast<size_t>(y) * side + x] = static_cast<int16_t>(std::clamp(std::lround(v), 0L, long{kMax}));
    }
  p[0] = kMax;
  return p;
}

void BM_Adaptive(benchmark::State &state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<int16_t> &in = Phantom(side);
  std::vector<int16_t> out(in.size());
  const int16_t top = *std::max_element(in.begin(), in.end()),
                bottom = *std::min_element(in.begin(), in.end());
  for (auto _ : state) {
    doAdaptiveHistAnalysis(in.data(), out.data(), side, side, top, bottom, kWindow, kClip);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Adaptive)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_OpenCV(benchmark::State &state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<int16_t> &in = Phantom(side);
  cv::Mat src(side, side, CV_16U);
  std::copy(in.begin(), in.end(), src.ptr<uint16_t>());
  // The same clipped count per bin: OpenCV's clip is per 65536 bins of a tile.
  const double limit =
      (static_cast<double>(AdaptiveClipLimit(kWindow, kClip, kMax)) + 0.5) * 65536 / (kTile * kTile);
  cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(limit, cv::Size(side / kTile, side / kTile));
  cv::Mat dst;
  for (auto _ : state) {
    clahe->apply(src, dst);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_OpenCV)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Adaptive equalisation time / OpenCV CLAHE time, 12-bit slice, W 30, c 300");
  rep.PrintRatio("256 x 256", "BM_Adaptive/256", "BM_OpenCV/256", "goal: at most 1.5");
  rep.PrintRatio("512 x 512", "BM_Adaptive/512", "BM_OpenCV/512", "goal: at most 1.2");
  benchmark::Shutdown();
  return 0;
}
