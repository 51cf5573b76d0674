// Speed of the per-pixel workhorses of the numeric toolbox, beside FFTW for
// the transforms and std::sort for the histogram limits. Each pair prints
// the ratio ours / peer at the end.

#include "benchsupport/RatioReporter.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/bench/FftwSmoothPeer.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The generator is seeded by the caller, so two benchmarks that pass the same size and seed work
// on identical values; each pair of transforms relies on this.
std::vector<float> Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float &x : v)
    x = u(gen);
  return v;
}

// ---- Complex transforms

// The single and double precision interfaces of FFTW, for one benchmark.
struct FftwFloat {
  using Real = float;
  using Complex = fftwf_complex;
  using Plan = fftwf_plan;
  // The count is in complex elements, not bytes, and the block must go back through release, not
  // free or delete.
  static Complex *alloc(int n) { return fftwf_alloc_complex(n); }
  static Plan plan(int n, Complex *in, Complex *out) {
    // FFTW_MEASURE runs trial transforms that overwrite in and out, so the input has to be copied
    // in after planning.
    return fftwf_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_MEASURE);
  }
  static void execute(Plan p) { fftwf_execute(p); }
  static void destroy(Plan p) { fftwf_destroy_plan(p); }
  static void release(Complex *c) { fftwf_free(c); }
};
// The benchmarks reach these members by name through their template argument, so a member added to
// or renamed in one of the two structs needs the same change in the other.
struct FftwDouble {
  using Real = double;
  using Complex = fftw_complex;
  using Plan = fftw_plan;
  static Complex *alloc(int n) { return fftw_alloc_complex(n); }
  static Plan plan(int n, Complex *in, Complex *out) {
    return fftw_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_MEASURE);
  }
  static void execute(Plan p) { fftw_execute(p); }
  static void destroy(Plan p) { fftw_destroy_plan(p); }
  static void release(Complex *c) { fftw_free(c); }
};

// Both sides transform the same values, copied each time from the same
// source into a buffer from FFTW's allocator; ours is 1-based, so its first
// point sits where FFTW's does, 32 bytes into the block. (A plain vector
// copied from another one of the same size made the copy itself, not the
// transform, the larger part of the time at some sizes.)
template <class Real> Real *AlignedOneBased(Real *block) { return block + 32 / sizeof(Real) - 1; }

template <class F> void BM_FFT1D(benchmark::State &state) {
  using Real = typename F::Real;
  const unsigned long N = state.range(0);
  const std::vector<float> r = Random(2 * N, 1);
  const std::vector<Real> src(r.begin(), r.end());
  // The four extra points cover the 32-byte offset: exactly 32 bytes in single precision and 64 in
  // double. In single precision the data therefore ends flush with the block, and a larger offset
  // would overrun it.
  typename F::Complex *block = F::alloc(int(N) + 4);
  // For float this is block + 7, which puts d[1] at block[8]; for double it is block + 3, which
  // puts d[1] at block[4]. d[0] is inside the block but carries no data.
  Real *d = AlignedOneBased(reinterpret_cast<Real *>(block));
  for (auto _ : state) {
    // The transform works in place, so without a fresh copy each pass would start from the
    // previous result and the unnormalised values would keep growing.
    std::memcpy(d + 1, src.data(), src.size() * sizeof(Real));
    MathUtils::FFT1D(d, N, 1);
    benchmark::DoNotOptimize(d);
  }
  F::release(block);
}

// FFTW's backward sign is our forward one: exp(+2 pi i jk/N).
template <class F> void BM_FFTW(benchmark::State &state) {
  using Real = typename F::Real;
  const int N = int(state.range(0));
  const std::vector<float> r = Random(2 * N, 1);
  const std::vector<Real> src(r.begin(), r.end());
  // This side transforms from one buffer to another, while FFT1D gets a single buffer to work in.
  typename F::Complex *in = F::alloc(N), *out = F::alloc(N);
  typename F::Plan p = F::plan(N, in, out);
  for (auto _ : state) {
    // An out-of-place complex plan leaves its input intact, so this copy is not needed for the
    // result; it keeps the copying cost equal on both sides.
    std::memcpy(in, src.data(), src.size() * sizeof(Real));
    F::execute(p);
    benchmark::DoNotOptimize(out);
  }
  F::destroy(p);
  F::release(in);
  F::release(out);
}

// ---- Packed real transform

void BM_realft(benchmark::State &state) {
  const unsigned long n = state.range(0);
  const std::vector<float> src = Random(n, 3);
  // Eight extra floats are the 32 bytes that AlignedOneBased skips, so d[1] to d[n] end exactly at
  // the end of the block.
  float *block = fftwf_alloc_real(n + 8);
  float *d = AlignedOneBased(block);
  for (auto _ : state) {
    std::memcpy(d + 1, src.data(), src.size() * sizeof(float));
    MathUtils::realft(d, n, 1);
    benchmark::DoNotOptimize(d);
  }
  fftwf_free(block);
}

void BM_FFTW_r2c(benchmark::State &state) {
  const int n = int(state.range(0));
  const std::vector<float> src = Random(n, 3);
  float *in = fftwf_alloc_real(n);
  // The real transform yields n/2 + 1 complex bins, two floats more than the n that realft packs
  // in place.
  fftwf_complex *out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan p = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  for (auto _ : state) {
    std::memcpy(in, src.data(), src.size() * sizeof(float));
    fftwf_execute(p);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(p);
  fftwf_free(in);
  fftwf_free(out);
}

// ---- Picture smoothing

// An 8-bit picture of the renderer's size: shapes, edges and noise.
std::vector<unsigned char> Picture(int n) {
  std::mt19937 gen(8);
  std::vector<unsigned char> p(size_t(n) * size_t(n));
  // The terms add up to between 30 and 255 (120 - 90 at the least, 120 + 90 + 30 + 15 at the
  // most), so the clamp only guards against a change of these numbers.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      p[size_t(y) * size_t(n) + size_t(x)] = (unsigned char)std::clamp(
          int(120 + 90 * std::sin(x * 0.03) * std::cos(y * 0.05) + ((x / 40 + y / 40) % 2) * 30 + gen() % 16),
          0, 255);
  return p;
}

void BM_FFTSmooth(benchmark::State &state) {
  const int n = int(state.range(0));
  const std::vector<unsigned char> src = Picture(n);
  std::vector<unsigned char> img(src.size());
  for (auto _ : state) {
    // FFTSmooth overwrites the picture, so each pass restores it first; otherwise later passes
    // would smooth an already smooth image. The peer's loop pays for the same copy.
    std::copy(src.begin(), src.end(), img.begin());
    MathUtils::FFTSmooth(img.data(), n, n, 70, 70, 255, 0, true);
    benchmark::DoNotOptimize(img.data());
  }
}

void BM_FftwSmooth(benchmark::State &state) {
  const int n = int(state.range(0));
  const std::vector<unsigned char> src = Picture(n);
  std::vector<unsigned char> img(src.size()), ours = src;
  // Built before the timed loop, which keeps planning and the window's computation out of the
  // peer's time.
  FftwSmoothPeer peer(n, n, 70, 70);
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), img.begin());
    peer.Smooth(img.data(), 255, 0);
    benchmark::DoNotOptimize(img.data());
  }
  // The two agree to a grey level where a value sits on a whole number.
  MathUtils::FFTSmooth(ours.data(), n, n, 70, 70, 255, 0, true);
  int worst = 0;
  // img still holds the peer's last result here. The comparison runs after the loop and so is not
  // timed.
  for (size_t i = 0; i < img.size(); ++i)
    worst = std::max(worst, std::abs(int(img[i]) - int(ours[i])));
  // The counter is only reported; a large difference does not fail the run.
  state.counters["largest_difference"] = worst;
}

// ---- Curve low-pass

const int kCurve = 60;

// One element more than the curve length, because the curve is held in elements 1 to kCurve.
void BM_LowPassFilter1D(benchmark::State &state) {
  const std::vector<float> src = Random(kCurve + 1, 4);
  std::vector<float> y = src;
  for (auto _ : state) {
    std::memcpy(y.data(), src.data(), src.size() * sizeof(float));
    MathUtils::LowPassFilter1D(y.data(), kCurve, 40);
    benchmark::DoNotOptimize(y.data());
  }
}

// The same filter (edge padding to twice the power of two, Gaussian weights,
// modulus) built on FFTW plans made once.
void BM_FFTW_LowPass(benchmark::State &state) {
  const std::vector<float> src = Random(kCurve + 1, 4);
  // For 60 samples P becomes 64 and L 128.
  int P = 1;
  while (P < kCurve)
    P <<= 1;
  const int L = 2 * P;
  fftwf_complex *buf = fftwf_alloc_complex(L);
  // Both plans work in place on buf, so each pass has to refill all of it, padding and imaginary
  // parts included.
  fftwf_plan fwd = fftwf_plan_dft_1d(L, buf, buf, FFTW_BACKWARD, FFTW_MEASURE);
  fftwf_plan inv = fftwf_plan_dft_1d(L, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
  // The 40 given to LowPassFilter1D appears here as 0.4. L cancels up to rounding, leaving b = 0.6
  // * 60 = 36, the frequency at which the weight has dropped to exp(-1), about 0.37.
  const float b = float(L) * (float((1.0 - 0.4) * kCurve) / float(L));
  std::vector<float> w(L);
  for (int k = 0; k < L; ++k) {
    // Bins above L/2 are negative frequencies; folding gives each the weight of its positive twin,
    // so bin 127 of 128 is weighted as frequency 1.
    const int f = k <= L / 2 ? k : L - k;
    w[k] = float(std::exp(-double(f) * f / (double(b) * b)));
  }
  std::vector<float> y(kCurve + 1);
  // Here s is 34: the curve occupies k = 34 to 93, smaller k repeat its first sample and larger
  // ones its last.
  const int s = std::max(1, (L - kCurve) / 2);
  for (auto _ : state) {
    for (int k = 1; k <= L; ++k) {
      buf[k - 1][0] = src[std::clamp(k - s + 1, 1, kCurve)];
      buf[k - 1][1] = 0.0f;
    }
    fftwf_execute(fwd);
    for (int k = 0; k < L; ++k) {
      buf[k][0] *= w[k];
      buf[k][1] *= w[k];
    }
    fftwf_execute(inv);
    // Reads back just the curve's window, so k = 34 goes to y[1] and k = 93 to y[60]. Dividing by
    // L undoes the gain of FFTW's unnormalised pair.
    for (int k = s; k < s + kCurve; ++k)
      y[k - s + 1] = std::hypot(buf[k - 1][0], buf[k - 1][1]) / float(L);
    benchmark::DoNotOptimize(y.data());
  }
  fftwf_destroy_plan(fwd);
  fftwf_destroy_plan(inv);
  fftwf_free(buf);
}

// ---- Volume sampling

struct Volume {
  // The extents must stay in step with the plane's centre (127.5, 127.5, 29.5) in the constructor,
  // which is half of each extent less one.
  int nx = 256, ny = 256, nz = 60;
  std::vector<short> v;
  std::vector<FloatPoint> points;
  Volume() {
    std::mt19937 gen(5);
    v.resize(size_t(nx) * ny * nz);
    for (short &x : v)
      x = short(gen() % 4096);
    // The positions of a reslice: an oblique 256 x 256 plane through the
    // middle of the volume, visited row by row.
    const double a = 0.2, b = 0.15;
    for (int j = 0; j < 256; ++j)
      for (int i = 0; i < 256; ++i) {
        // All points stay inside the volume: x runs from about 2.5 to 252.5, y from 1.4 to 253.6
        // and z from 20.6 to 38.4. Even the four neighbours per axis of a cubic kernel exist, so
        // positions outside the volume are not measured. The local v hides the voxel vector of the
        // same name.
        const double u = i - 127.5, v = j - 127.5;
        points.push_back({float(127.5 + u * std::cos(a)), float(127.5 + v * std::cos(b)),
                          float(29.5 + u * std::sin(a) * 0.2 + v * std::sin(b) * 0.2)});
      }
  }
};
// Built on the first call and then shared by both sampling benchmarks, so they read the same
// voxels at the same points.
const Volume &TheVolume() {
  static const Volume vol;
  return vol;
}

template <bool Cubic> void BM_Sample(benchmark::State &state) {
  const Volume &vol = TheVolume();
  // The samplers take a non-const pointer, but the volume is a const object; a write through it
  // would be undefined behaviour and would change the other benchmark's input.
  short *data = const_cast<short *>(vol.v.data());
  for (auto _ : state) {
    // Summing the samples gives every call a use, so the compiler cannot drop the sampling.
    float sum = 0;
    for (const FloatPoint &p : vol.points)
      sum += Cubic ? MathUtils::TriCubic(p, data, vol.nx, vol.ny, vol.nz)
                   : MathUtils::TriLinear(p, data, vol.nx, vol.ny, vol.nz, 0.0f);
    benchmark::DoNotOptimize(sum);
  }
  // One iteration is 65536 points; this lets the report give samples per second rather than
  // planes.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vol.points.size()));
}

// ---- Histogram limits

// Images of the limits' callers: a 512 x 512 picture, a 256 x 256 map that is
// mostly background zeros, and values over the whole 16-bit range.
std::vector<short> LimitsImage(int kind) {
  std::mt19937 gen(6);
  std::vector<short> img(kind == 0 ? 512 * 512 : 256 * 256);
  // Kind 0 spans -100 to 2899, so it exercises the negative branch of the limits. Kind 1 is zero
  // for about two pixels in three and otherwise 0 to 4999. Any other kind takes the low 16 bits of
  // the generator.
  for (short &x : img)
    x = kind == 0   ? short(gen() % 3000) - 100
        : kind == 1 ? short(gen() % 3 ? 0 : gen() % 5000)
                    : short(gen());
  return img;
}

// The limits as they were first computed, by a sort of a copy: the kernel
// the selection replaced, kept here to measure it against.
void SortedLimits(const short *img, unsigned n, short &high, short &low, float frac, bool skipZeros) {
  // The fraction is kept off 0 and 1, and n must be at least 1 because v[1] is read
  // unconditionally.
  frac = std::clamp(frac, 0.01f, 0.99f);
  std::vector<int> v(n + 1);
  for (unsigned j = 0; j < n; ++j)
    v[j + 1] = img[j];
  MathUtils::isort(n, v.data());
  // A threshold of 1 leaves zeros and negative values out of the upper limit's count; 0 leaves out
  // only the negative ones.
  const int threshold = skipZeros ? 1 : 0;
  long i = 1;
  while (i <= long(n) && v[i] < threshold)
    ++i;
  // Position within the kept values, counted from 1 over the whole array. With n = 10, four values
  // skipped and frac 0.5, i is 5 and pos is 4 + 3 = 7. When nothing is kept, i is n + 1 and pos is
  // n, the largest value.
  long pos = i - 1 + long(std::floor((long(n) - i + 1) * double(frac) + 0.5));
  // pos can round down to 0, as for ten kept values at 0.01, and slot 0 holds no pixel.
  high = short(v[std::max(pos, 1L)]);
  low = short(v[1]);
  // Only a negative minimum is trimmed, by a rank among the m negative values: m = 101 and frac
  // 0.98 give p = 3, the third smallest. Without negative values the plain minimum stands.
  if (low < 0) {
    long m = 0;
    while (m < long(n) && v[m + 1] < 0)
      ++m;
    long p = long(std::floor((m - 1) * (1.0 - double(frac)) + 0.5)) + 1;
    low = short(v[p <= 0 || p > long(n) ? 1 : p]);
    if (low > high)
      low = short(high - 1);
  }
}

void BM_findImgHistLimits(benchmark::State &state) {
  const std::vector<short> img = LimitsImage(int(state.range(0)));
  short hi, lo;
  for (auto _ : state) {
    // The image is read through a const pointer, so the loop needs no fresh copy. SortedLimits
    // makes its own inside the call, and its time includes that allocation.
    MathUtils::findImgHistLimits(img.data(), unsigned(img.size()), hi, lo, 0.98f, true);
    benchmark::DoNotOptimize(hi);
  }
}

void BM_SortedLimits(benchmark::State &state) {
  const std::vector<short> img = LimitsImage(int(state.range(0)));
  short hi, lo;
  for (auto _ : state) {
    SortedLimits(img.data(), unsigned(img.size()), hi, lo, 0.98f, true);
    benchmark::DoNotOptimize(hi);
  }
}

void BM_StdSortLimits(benchmark::State &state) {
  const std::vector<short> img = LimitsImage(int(state.range(0)));
  std::vector<int> v(img.size());
  short hi, lo;
  for (auto _ : state) {
    // std::sort works in place, so the unsorted values must be restored each time, or later passes
    // would sort sorted data. Unlike in SortedLimits, the vector is allocated once, outside the
    // loop.
    std::copy(img.begin(), img.end(), v.begin());
    std::sort(v.begin(), v.end());
    // The first value of at least 1, matching the skipped zeros of the other two.
    const auto first = std::lower_bound(v.begin(), v.end(), 1);
    const size_t i = size_t(first - v.begin());
    const size_t pos = i + size_t(std::floor(double(v.size() - i) * 0.98 + 0.5));
    // pos counts from 1, hence the subtraction: 100 values with 40 below 1 give pos = 40 + 59 =
    // 99, element 98.
    hi = short(v[std::max<size_t>(pos, 1) - 1]);
    // The lower limit is the plain minimum, without the rank among negative values that
    // SortedLimits takes.
    lo = short(v.front());
    benchmark::DoNotOptimize(hi);
    benchmark::DoNotOptimize(lo);
  }
}

} // namespace

// main looks results up by these names followed by a slash and the argument, as in
// BM_FFT1D_float/128, so names and sizes must change in both places.
BENCHMARK_TEMPLATE(BM_FFT1D, FftwFloat)->Name("BM_FFT1D_float")->Arg(128)->Arg(256)->Arg(512);
BENCHMARK_TEMPLATE(BM_FFTW, FftwFloat)->Name("BM_FFTW_float")->Arg(128)->Arg(256)->Arg(512);
BENCHMARK_TEMPLATE(BM_FFT1D, FftwDouble)->Name("BM_FFT1D_double")->Arg(128)->Arg(256)->Arg(512);
BENCHMARK_TEMPLATE(BM_FFTW, FftwDouble)->Name("BM_FFTW_double")->Arg(128)->Arg(256)->Arg(512);
BENCHMARK(BM_realft)->Arg(128)->Arg(256)->Arg(512);
BENCHMARK(BM_FFTW_r2c)->Arg(128)->Arg(256)->Arg(512);
BENCHMARK(BM_FFTSmooth)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwSmooth)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowPassFilter1D);
BENCHMARK(BM_FFTW_LowPass);
// The two samplers have no peer and enter none of the ratios; their times are only listed.
BENCHMARK_TEMPLATE(BM_Sample, false)->Name("BM_TriLinear");
BENCHMARK_TEMPLATE(BM_Sample, true)->Name("BM_TriCubic");
// The arguments 0, 1 and 2 are the kinds of LimitsImage.
BENCHMARK(BM_findImgHistLimits)->DenseRange(0, 2);
BENCHMARK(BM_SortedLimits)->DenseRange(0, 2);
BENCHMARK(BM_StdSortLimits)->DenseRange(0, 2);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter receives the results during the run and is queried by name afterwards, so the
  // ratios have to come after RunSpecifiedBenchmarks.
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const char *pairs[][2] = {{"BM_FFT1D_float", "BM_FFTW_float"},
                            {"BM_FFT1D_double", "BM_FFTW_double"},
                            {"BM_realft", "BM_FFTW_r2c"}};
  rep.PrintTitle("Our time / peer time");
  for (const auto &pr : pairs)
    for (int n : {128, 256, 512}) {
      const std::string a = std::string(pr[0]) + "/" + std::to_string(n),
                        b = std::string(pr[1]) + "/" + std::to_string(n);
      rep.PrintRatio(a + " vs " + b, a, b, "goal: at most 3");
    }
  // Registered without an argument, so these names carry no size suffix.
  rep.PrintRatio("BM_LowPassFilter1D vs BM_FFTW_LowPass", "BM_LowPassFilter1D", "BM_FFTW_LowPass");
  rep.PrintTitle("Picture smoothing: FFTSmooth / FFTW's real transforms with the same window");
  for (int n : {256, 512})
    rep.PrintRatio(std::to_string(n) + " x " + std::to_string(n) + ", 8 bits",
                   "BM_FFTSmooth/" + std::to_string(n), "BM_FftwSmooth/" + std::to_string(n),
                   "goal: at most 2.0");
  rep.PrintTitle("Display limits: ours / the sort they replaced, ours / std::sort");
  // The order must follow the kinds of LimitsImage, since k serves both as the index here and as
  // the benchmark's argument.
  const char *images[] = {"512 x 512 picture", "256 x 256 map, mostly zeros", "256 x 256, 16-bit range"};
  for (int k = 0; k < 3; ++k) {
    const std::string arg = "/" + std::to_string(k);
    rep.PrintRatio(std::string(images[k]) + ", before", "BM_findImgHistLimits" + arg,
                   "BM_SortedLimits" + arg);
    rep.PrintRatio(std::string(images[k]) + ", std::sort", "BM_findImgHistLimits" + arg,
                   "BM_StdSortLimits" + arg);
  }
  benchmark::Shutdown();
  return 0;
}
