// The relaxation unit on 128 x 128 x 20 voxels (T2 on 16 echoes, flip angles
// on 4, modulus inversion recovery on 6 TIs), whole (masks, curves, records,
// output images), beside Eigen's Levenberg-Marquardt fitting the same stored
// curves from the same start values; the unit's workers against one thread;
// and the log-linear T2 on 8 echoes beside numpy.linalg.lstsq over all
// voxels at once.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/decayfit/RelaxationUnit.h"
#include "plugins/decayfit/bench/LstsqPeer.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Each benchmark draws its curves from a Series that Data builds on first use and keeps, so the
// unit, Eigen and NumPy fit identical pixels. RunUnit sets the global relaxation attributes
// through Configure and times a fresh unit in each iteration. RunEigen gathers the same curves
// voxel by voxel, takes start values from Start and minimizes a CurveFunctor. Both leave the mean
// fitted time in mean_ms, so a fast run with wrong results shows up. main runs the registered
// benchmarks first and then prints speed ratios, finding the results by benchmark name.
constexpr int kSide = 128, kSlices = 20;
constexpr int kPlane = kSide * kSide;
constexpr long kVoxels = static_cast<long>(kPlane) * kSlices;

// The values index the array of four in Data and offset the random seed, so a new protocol needs a
// larger array and a case in that switch.
enum Protocol { kT2, kFlipAngle, kInversion, kLogLinear };

// The stored series of one protocol: lists of images, one list a slice.
class Series : public StubWinDomain {
public:
  // The seed depends on the protocol alone, so each run rebuilds the same pixels. Lists get bare
  // pointers, while `owned` and `lists` hold the objects for the life of the series.
  Series(Protocol p, const std::vector<float> &values) : protocol(p), x(values) {
    std::mt19937 rng(1234 + p);
    std::normal_distribution<double> noise(0.0, 200.0);
    std::uniform_real_distribution<double> truth(0.0, 1.0);
    for (int s = 0; s < kSlices; ++s) {
      auto list = std::make_unique<ImageList>();
      for (size_t k = 0; k < x.size(); ++k) {
        auto image = std::make_unique<nImage>(nullptr, "/bench/s" + std::to_string(s));
        image->width = image->height = kSide;
        image->pixelCount = kPlane;
        image->parameters = std::make_unique<ImagePar>();
        image->sliceNo = s + 1;
        image->Allocate();
        list->Add(image.get());
        owned.push_back(std::move(image));
      }
      // One draw of u fixes the voxel's true time for the whole curve: T2 is 40 to 150 ms, T1 800
      // to 1600 ms. With u = 0 the T2 signal at 10 ms is 20000 * exp(-0.25), about 15576 before
      // noise.
      for (int i = 0; i < kPlane; ++i) {
        const double u = truth(rng), m0 = 20000;
        for (size_t k = 0; k < x.size(); ++k) {
          double v = 0;
          if (p == kT2 || p == kLogLinear) {
            v = m0 * std::exp(-x[k] / (40 + 110 * u));
          } else if (p == kFlipAngle) {
            // Spoiled gradient echo signal with a TR of 15 ms, the same TR that Configure and
            // CurveFunctor use. For 15 degrees and T1 = 800 ms it gives about 1850.
            const double a = x[k] * M_PI / 180, e = std::exp(-15 / (800 + 800 * u));
            v = m0 * std::sin(a) * (1 - e) / (1 - std::cos(a) * e);
          } else {
            v = m0 * std::fabs(1 - 2 * std::exp(-x[k] / (800 + 800 * u)));
          }
          // Magnitude protocols get noise in both the real and the imaginary part, so readings
          // near zero are lifted above it, as in modulus images. Flip-angle readings take the real
          // part alone and can fall below zero before the clamp.
          const double re = v + noise(rng), im = noise(rng);
          v = p == kFlipAngle ? re : std::sqrt(re * re + im * im);
          // Rounds to the nearest integer and clamps before the cast, because a value above 32767
          // would not fit the 16-bit pixel.
          list->getItem(static_cast<int>(k))->pixels[i] =
              static_cast<int16_t>(std::clamp(std::floor(v + 0.5), 0.0, 32767.0));
        }
      }
      // The active volume holds one image a slice, the first of each list, so its length equals
      // getSliceCount.
      volume.Add(list->First());
      pointers.push_back(list.get());
      lists.push_back(std::move(list));
    }
  }
  ImageList *getActiveImageArray() override { return &volume; }
  bool isMultiDim() override { return true; }
  int getSliceCount() override { return kSlices; }

  // The attributes are process-wide singletons shared by all protocols. Both are reset to defaults
  // first, so that nothing set for an earlier benchmark, such as bDoLogLinFit, carries over into
  // this one.
  void Configure() const {
    *TT1RelaxationAttrib::GetInstance() = TT1RelaxationAttrib();
    *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
    TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
    TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
    if (protocol == kT2 || protocol == kLogLinear) {
      t2.fTEList = x;
      t2.bDoLogLinFit = protocol == kLogLinear;
    } else {
      t1.fTIFAList = x;
      t1.fSeqType = protocol == kFlipAngle ? 2 : 0;
      t1.fFATR = 15;
    }
  }
  bool t1Mode() const { return protocol == kFlipAngle || protocol == kInversion; }
  short value(int s, int k, int i) const { return pointers[static_cast<size_t>(s)]->getItem(k)->pixels[i]; }
  // Little-endian raw: int32 voxels, n; float32 x[n]; int16 signals[n][voxels].
  void Write(const std::string &path) const {
    std::ofstream out(path, std::ios::binary);
    const int32_t head[2] = {static_cast<int32_t>(kVoxels), static_cast<int32_t>(x.size())};
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    out.write(reinterpret_cast<const char *>(x.data()),
              static_cast<std::streamsize>(x.size() * sizeof(float)));
    // The point index runs outermost and slices follow each other inside it, so voxel i of slice s
    // is column s * kPlane + i of every row. Eight echoes make 8 rows of 327680 values.
    for (size_t k = 0; k < x.size(); ++k)
      for (int s = 0; s < kSlices; ++s)
        out.write(reinterpret_cast<const char *>(
                      pointers[static_cast<size_t>(s)]->getItem(static_cast<int>(k))->pixels.get()),
                  kPlane * sizeof(int16_t));
  }

  Protocol protocol;
  std::vector<float> x;
  std::vector<ImageList *> pointers;

private:
  // Members are destroyed in reverse order, so the lists go before the images they point to.
  std::vector<std::unique_ptr<nImage>> owned;
  std::vector<std::unique_ptr<ImageList>> lists;
  ImageList volume;
};

std::vector<float> Echoes(int n) {
  std::vector<float> v;
  for (int k = 1; k <= n; ++k)
    v.push_back(10.0f * k);
  return v;
}

// Callers fetch the series before their timed loop, which keeps its construction out of the
// measurements. Echo and inversion times are in ms, flip angles in degrees.
Series &Data(Protocol p) {
  static std::unique_ptr<Series> made[4];
  if (!made[p]) {
    switch (p) {
    case kT2:
      made[p] = std::make_unique<Series>(p, Echoes(16));
      break;
    case kFlipAngle:
      made[p] = std::make_unique<Series>(p, std::vector<float>{3, 8, 15, 25});
      break;
    case kInversion:
      made[p] = std::make_unique<Series>(p, std::vector<float>{100, 200, 400, 800, 1600, 3200});
      break;
    case kLogLinear:
      made[p] = std::make_unique<Series>(p, Echoes(8));
      break;
    }
  }
  return *made[p];
}

// ---- The unit, whole.

void RunUnit(benchmark::State &state, Protocol p, const char *threads, bool outputs = true) {
  Series &d = Data(p);
  setenv("VELM_THREADS", threads, 1);
  const std::vector<int> codes{rmT1, rmR1, rmT2, rmR2, rmChiSquare, rmM0};
  double check = 0;
  for (auto _ : state) {
    // Configuring and constructing the unit are both inside the timed loop. With `outputs` false,
    // the records are read straight after construction, with no map made.
    d.Configure();
    RelaxationUnit unit(&d, &d.pointers, &codes, d.t1Mode());
    for (int s = 0; outputs && s < kSlices; ++s) {
      benchmark::DoNotOptimize(unit.CreateOutputMaps(s));
      unit.CleanUpTempParameters();
    }
    // Reading every record is part of the timed work. The sum restarts in each iteration, so
    // mean_ms describes the last one; the true values average about 95 ms for T2 and 1200 ms for
    // T1.
    check = 0;
    for (long i = 0; i < kVoxels; ++i)
      check += d.t1Mode() ? unit.getRecords()[i].t1 : unit.getRecords()[i].t2;
  }
  state.SetItemsProcessed(state.iterations() * kVoxels);
  state.counters["mean_ms"] = check / kVoxels;
}

void BM_UnitT2(benchmark::State &s) { RunUnit(s, kT2, "1"); }
void BM_UnitT2Workers(benchmark::State &s) { RunUnit(s, kT2, "8"); }
void BM_UnitFlipAngle(benchmark::State &s) { RunUnit(s, kFlipAngle, "1"); }
void BM_UnitFlipAngleWorkers(benchmark::State &s) { RunUnit(s, kFlipAngle, "8"); }
void BM_UnitInversion(benchmark::State &s) { RunUnit(s, kInversion, "1"); }
void BM_UnitInversionWorkers(benchmark::State &s) { RunUnit(s, kInversion, "8"); }
void BM_UnitLogLinearT2(benchmark::State &s) { RunUnit(s, kLogLinear, "1"); }
// The unit without its output images: masks, curves and records.
void BM_UnitLogLinearT2Records(benchmark::State &s) { RunUnit(s, kLogLinear, "1", false); }
void BM_UnitLogLinearT2Workers(benchmark::State &s) { RunUnit(s, kLogLinear, "8"); }
// Wall-clock time is needed here: the default, CPU time of the main thread, would miss the work
// done by the unit's workers.
BENCHMARK(BM_UnitLogLinearT2Records)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnitLogLinearT2Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnitT2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UnitT2Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnitFlipAngle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UnitFlipAngleWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnitInversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UnitInversionWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnitLogLinearT2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Eigen's Levenberg-Marquardt on the same curves from the same starts.

struct CurveFunctor : Eigen::DenseFunctor<double> {
  CurveFunctor(Protocol p, const std::vector<double> &xs)
      : DenseFunctor<double>(2, static_cast<int>(xs.size())), protocol(p), x(xs), y(xs.size()) {}
  // The model and its derivatives by the two fitted parameters at x[k].
  void Model(const InputType &a, size_t k, double &v, double &d1, double &d2) const {
    const double xk = x[k];
    if (protocol == kT2) {
      const double e = std::exp(-a[1] * xk);
      v = a[0] * e;
      d1 = e;
      d2 = -a[0] * xk * e;
    } else if (protocol == kFlipAngle) {
      const double e = std::exp(-tr * a[1]), s = std::sin(xk), c = std::cos(xk), den = 1 - e * c;
      v = a[0] * s * (1 - e) / den;
      d1 = s * (1 - e) / den;
      // The derivative of (1 - e) / (1 - e * c) by e is (c - 1) / den², and that of e by the rate
      // is -tr * e; the two minus signs cancel.
      d2 = a[0] * s * tr * e * (1 - c) / (den * den);
    } else {
      // The modulus folds the curve at its null, so the derivative by the rate changes sign there.
      // Exactly at the null, sign is taken as 1.
      const double e = std::exp(-a[1] * xk), t = 1 - 2 * e, sign = t < 0 ? -1 : 1;
      v = a[0] * std::fabs(t);
      d1 = std::fabs(t);
      d2 = a[0] * 2 * xk * e * sign;
    }
  }
  int operator()(const InputType &a, ValueType &f) const {
    double v, d1, d2;
    for (size_t k = 0; k < x.size(); ++k) {
      Model(a, k, v, d1, d2);
      // The residual is model minus data, so df can return the model's derivatives unchanged.
      // Returning 0 tells the solver to go on; a negative value would stop it.
      f[static_cast<Eigen::Index>(k)] = v - y[k];
    }
    return 0;
  }
  int df(const InputType &a, JacobianType &j) const {
    double v, d1, d2;
    for (size_t k = 0; k < x.size(); ++k) {
      Model(a, k, v, d1, d2);
      j(static_cast<Eigen::Index>(k), 0) = d1;
      j(static_cast<Eigen::Index>(k), 1) = d2;
    }
    return 0;
  }
  Protocol protocol;
  std::vector<double> x, y;
  double tr = 0.015;
};

// The unit's start values of one curve (1-based y as the unit holds it).
Eigen::VectorXd Start(Protocol p, const std::vector<float> &xs, const std::vector<float> &y) {
  // Element 0 of both vectors is unused, hence one point fewer than their size.
  const int n = static_cast<int>(xs.size()) - 1;
  Eigen::VectorXd a(2);
  if (p == kT2) {
    std::vector<float> z(static_cast<size_t>(n) + 1), sig(static_cast<size_t>(n) + 1, 1.0f);
    for (int i = 1; i <= n; ++i)
      z[i] = y[i] > 0 ? std::log(y[i]) : 0.0f;
    float b = 0, c = 0;
    MathUtils::lin_fit(const_cast<float *>(xs.data()), z.data(), n, sig.data(), &b, &c, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The line through ln y gives the amplitude as exp(intercept) and the rate as minus the slope:
    // a slope of -12.5 starts T2 at 80 ms. A curve that does not fall starts at a rate of 10, or
    // 100 ms.
    a << std::exp(c), b < 0 ? -b : 10.0;
    return a;
  }
  // Finds the points of largest and smallest magnitude; ties keep the earlier point. If no reading
  // is below 10000, mn stays at 1.
  int mx = 1, mn = 1;
  float high = 0, low = 10000;
  for (int k = 1; k <= n; ++k) {
    if (std::fabs(y[k]) > high) {
      high = std::fabs(y[k]);
      mx = k;
    }
    if (low > std::fabs(y[k])) {
      low = std::fabs(y[k]);
      mn = k;
    }
  }
  if (p == kFlipAngle) {
    const double tr = 0.015f, cm = std::cos(xs[mx]);
    // Takes the angle of the strongest signal as the Ernst angle, where cos(angle) = exp(-TR *
    // rate). A peak at 8 degrees gives -ln(0.9903) / 0.015, about 0.65 per second or a T1 near
    // 1530 ms. The amplitude then follows by dividing that reading by the model's value for
    // amplitude 1.
    double a2 = -(cm > 0 ? std::log(cm) : 0.1745329277777778) / tr;
    if (a2 <= 0)
      a2 = 1;
    const double e = std::exp(-tr * a2);
    double d = 1 - e * cm;
    if (d == 0)
      d = 1;
    const double f = std::sin(xs[mx]) * (1 - e) / d;
    a << (f > 0 ? y[mx] / f : y[mx]), a2;
    return a;
  }
  // The smallest reading lies nearest the null, where exp(-rate * TI) = 1/2 and the rate is ln 2 /
  // TI, rounded here to 0.7 / TI. A minimum at 0.8 s gives 0.875 per second, a T1 of about 1143
  // ms. The amplitude starts a little above the larger of the two end readings, since neither end
  // has quite reached full signal.
  a << 1.2 * std::max(std::fabs(y[1]), std::fabs(y[n])), 0.7 / std::fabs(xs[mn]);
  return a;
}

void RunEigen(benchmark::State &state, Protocol p) {
  Series &d = Data(p);
  const int n = static_cast<int>(d.x.size());
  std::vector<float> xs(static_cast<size_t>(n) + 1);
  std::vector<double> xd(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Converts degrees to radians and ms to seconds, matching the functor's `tr` of 0.015 s. `xs`
    // is 1-based for Start and `xd` 0-based for the functor, both from the same float values.
    xs[static_cast<size_t>(k) + 1] = p == kFlipAngle ? d.x[k] * 0.017453292f : d.x[k] / 1000.0f;
    xd[static_cast<size_t>(k)] = xs[static_cast<size_t>(k) + 1];
  }
  CurveFunctor f(p, xd);
  // The solver keeps a reference to `f`, so the readings written into f.y below reach the next
  // minimize call, and `f` must outlive `lm`.
  Eigen::LevenbergMarquardt<CurveFunctor> lm(f);
  std::vector<float> y(static_cast<size_t>(n) + 1);
  double check = 0;
  for (auto _ : state) {
    check = 0;
    for (int s = 0; s < kSlices; ++s)
      for (int i = 0; i < kPlane; ++i) {
        for (int k = 0; k < n; ++k) {
          y[static_cast<size_t>(k) + 1] = d.value(s, k, i);
          f.y[static_cast<size_t>(k)] = y[static_cast<size_t>(k) + 1];
        }
        // Start values are computed inside the timed loop, and minimize overwrites them with the
        // fitted parameters. No mask is applied: every voxel is fitted.
        Eigen::VectorXd a = Start(p, xs, y);
        lm.minimize(a);
        // Turns the rate into ms, so 10 per second counts as 100; a rate that is not positive adds
        // 0.
        check += a[1] > 0 ? 1000.0 / a[1] : 0.0;
      }
  }
  state.SetItemsProcessed(state.iterations() * kVoxels);
  state.counters["mean_ms"] = check / kVoxels;
}

void BM_EigenT2(benchmark::State &s) { RunEigen(s, kT2); }
void BM_EigenFlipAngle(benchmark::State &s) { RunEigen(s, kFlipAngle); }
void BM_EigenInversion(benchmark::State &s) { RunEigen(s, kInversion); }
BENCHMARK(BM_EigenT2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EigenFlipAngle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EigenInversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- numpy.linalg.lstsq of ln S over all voxels at once.

void BM_NumPyLstsqT2(benchmark::State &state) {
  // Static, so that the Python process and its loaded data survive if the library calls this
  // function again.
  static std::unique_ptr<PythonPeer> peer;
  RunLstsqPeer(
      state, peer, [](const std::string &file) { Data(kLogLinear).Write(file); }, kVoxels);
}
// Manual time takes the seconds the peer reports, leaving the exchange with the Python process out
// of the result.
BENCHMARK(BM_NumPyLstsqT2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
  // If the peer has exited, writing to its pipe then fails with an error instead of killing the
  // whole benchmark.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "Voxels per second, 128 x 128 x 20 voxels: the whole unit against Eigen's fits alone, one thread");
  // The first benchmark named is the baseline for the second, so these names must match the
  // registered functions.
  rep.PrintRatio("T2, 16 echoes", "BM_EigenT2", "BM_UnitT2", "goal: at least 1.5 (Eigen LevenbergMarquardt)");
  rep.PrintRatio("flip angles, 4", "BM_EigenFlipAngle", "BM_UnitFlipAngle", "goal: at least 1.5");
  rep.PrintRatio("modulus inversion recovery, 6 TIs", "BM_EigenInversion", "BM_UnitInversion",
                 "goal: at least 1.5");
  rep.PrintTitle("The unit's 8 workers against one thread");
  rep.PrintRatio("T2", "BM_UnitT2", "BM_UnitT2Workers", "goal: at least 6");
  rep.PrintRatio("flip angles", "BM_UnitFlipAngle", "BM_UnitFlipAngleWorkers", "goal: at least 6");
  rep.PrintRatio("inversion recovery", "BM_UnitInversion", "BM_UnitInversionWorkers", "goal: at least 6");
  rep.PrintTitle("Log-linear T2, 8 echoes, against numpy.linalg.lstsq of all voxels at once (one thread)");
  rep.PrintRatio("the whole unit, one thread", "BM_NumPyLstsqT2", "BM_UnitLogLinearT2", "goal: at least 1.5");
  rep.PrintRatio("masks, curves and records, one thread", "BM_NumPyLstsqT2", "BM_UnitLogLinearT2Records");
  rep.PrintRatio("the whole unit, 8 workers", "BM_NumPyLstsqT2", "BM_UnitLogLinearT2Workers");
  benchmark::Shutdown();
  return 0;
}
