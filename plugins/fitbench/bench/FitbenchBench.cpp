// One kinetic fit of a region curve (descriptors, deconvolution, residue
// fits, linear model, fitted curve) at 60 and 100 samples, beside Eigen doing
// the fit's two decompositions (the SVD of the convolution matrix and the
// three-column least squares); and one T2 curve of 32 echoes beside Eigen's
// Levenberg-Marquardt from the same start.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "plugins/fitbench/TCurveFitFrameRules.h"
#include "plugins/fitbench/TCurveFitReports.h"
#include "plugins/fitbench/TCurveFitUnit.h"
#include "plugins/fitbench/TDataModDomain.h"
#include "plugins/fitbench/ui/TDataModResultsWin.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <QApplication>
#include <QPlainTextEdit>

#include <cmath>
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

// Times whole fits of synthetic curves and prints them as ratios to Eigen or SciPy doing matching
// numeric work. The curves come from fixed seeds, so both sides of a ratio see the same samples
// within a run. Settings live in process-wide singletons, so the benchmarks that build a fitting
// unit first reset the settings of their model. Results are summed into a value handed to
// DoNotOptimize, which keeps the compiler from dropping the work. After all runs, main looks the
// times up by benchmark name, so a renamed benchmark must be renamed there too.
constexpr float kDt = 2.0f;
constexpr int kSkip = 2; // leading samples the deconvolution leaves out

// The population AIF from sample 4 and an extended Tofts curve against it
// (Ktrans 0.25 /min, kep 0.6 /min, Vp 0.05), with a little noise.
struct KineticCurve {
  explicit KineticCurve(int n) {
    // A local default object, not the singleton, so the curve does not depend on settings changed
    // by a benchmark.
    const PermeabilityAttrib s;
    std::mt19937 rng(42);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    aif.assign(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
      x.push_back(kDt * static_cast<float>(i));
      if (i >= 4) {
        // Minutes since the AIF starts: sample 34 gives 2 * 30 / 60 = 1 minute.
        const float t = kDt * static_cast<float>(i - 4) / 60.0f;
        aif[static_cast<size_t>(i)] =
            s.fCARelaxivity * s.fCADose *
            (s.fPopAIF_a1 * std::exp(-s.fPopAIF_m1 * t) + s.fPopAIF_a2 * std::exp(-s.fPopAIF_m2 * t));
      }
    }
    ROIstruct p;
    for (int i = 0; i < n; ++i) {
      // Discrete convolution of the AIF with the exponential. It starts at j = 4 because the AIF
      // is zero before that. The per-minute rates are divided by 60 since kDt is in seconds: 0.6 /
      // 60 * 2 makes the residue fall by exp(-0.02) per sample.
      double c = 0;
      for (int j = 4; j <= i; ++j)
        c += aif[static_cast<size_t>(j)] * std::exp(-0.6 / 60 * kDt * (i - j)) * kDt;
      p.mean = static_cast<float>(0.25 / 60 * c + 0.05 * aif[static_cast<size_t>(i)]) + noise(rng);
      y.push_back(p);
    }
  }
  std::vector<float> x, aif;
  std::vector<ROIstruct> y;
};

// Assigns the whole singleton before changing one field, so nothing left by an earlier benchmark
// reaches the kinetic fit.
void Configure() {
  *PermeabilityAttrib::GetInstance() = PermeabilityAttrib();
  PermeabilityAttrib::GetInstance()->fAutoDetectWashInRange = false;
}

void BM_KineticFit(benchmark::State &state) {
  KineticCurve c(static_cast<int>(state.range(0)));
  double check = 0;
  for (auto _ : state) {
    // Settings, domain and unit are renewed inside the timed loop: their cost counts, and no
    // iteration starts from what the previous one left in them.
    Configure();
    TDataModDomain d;
    d.setModelData(&c.x, &c.y);
    d.setDataModel(dmKinetic);
    d.setXdataRange(5, 15);
    // The constructor already reads the domain (BM_EigenT2 takes samples and start values from a
    // unit it never fits), so data, model and range have to be set before this line.
    TCurveFitUnit u(&d);
    u.fitCurve();
    check += (*u.getFittedCurve())[20].mean;
  }
  benchmark::DoNotOptimize(check);
}

// The same two decompositions in Eigen: the SVD of the lower-triangular
// convolution matrix of the AIF from the skipped samples on, and the
// least squares of the three-column design.
void BM_EigenDecompositions(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  KineticCurve c(n);
  const int m = n - kSkip;
  // Zero-filled first, because the loops below write only the lower triangle.
  Eigen::MatrixXd conv = Eigen::MatrixXd::Zero(m, m);
  // Each entry depends on r - k alone: row 3, column 1 takes aif[2 + 3 - 1] = aif[4], the first
  // non-zero sample. The diagonal holds aif[2], which is 0, so the matrix is singular; an SVD
  // copes with that where a plain inverse would not.
  for (int r = 0; r < m; ++r)
    for (int k = 0; k <= r; ++k)
      conv(r, k) = c.aif[static_cast<size_t>(kSkip + r - k)];
  const int first = 4, rows = n - first;
  Eigen::MatrixXd design(rows, 3);
  Eigen::VectorXd rhs(rows);
  double icp = 0, ict = 0;
  for (int j = 0; j < rows; ++j) {
    const double cp = c.aif[static_cast<size_t>(first + j)], ct = c.y[static_cast<size_t>(first + j)].mean;
    // Running integral whose first sample counts half: cp values 1 and 2 at a 2 s step give 1,
    // then 5.
    icp += j == 0 ? 0.5 * cp * kDt : cp * kDt;
    ict += j == 0 ? 0.5 * ct * kDt : ct * kDt;
    design(j, 0) = icp;
    // Linear form of the extended Tofts model: ct = (Ktrans + kep Vp) * integral of cp - kep *
    // integral of ct + Vp * cp. The minus sign makes the second coefficient come out as kep
    // itself.
    design(j, 1) = -ict;
    design(j, 2) = cp;
    rhs(j) = ct;
  }
  double check = 0;
  for (auto _ : state) {
    // The matrices are filled before the loop, so only the decompositions and the solve are timed.
    Eigen::BDCSVD<Eigen::MatrixXd> svd(conv, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::BDCSVD<Eigen::MatrixXd> ls(design, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd p = ls.solve(rhs);
    check += svd.singularValues()(0) + p(0);
  }
  benchmark::DoNotOptimize(check);
}

BENCHMARK(BM_KineticFit)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_EigenDecompositions)
    ->Arg(60)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// ---- One T2 curve of 32 echoes with offset.

struct T2Curve {
  T2Curve() {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    ROIstruct p;
    // Echo times run from 10 to 320. At 70 the noiseless signal is 1200 / e + 80, about 521.
    for (int k = 1; k <= 32; ++k) {
      te.push_back(10.0f * static_cast<float>(k));
      p.mean = 1200.0f * std::exp(-te.back() / 70.0f) + 80.0f + noise(rng);
      y.push_back(p);
    }
  }
  std::vector<float> te;
  std::vector<ROIstruct> y;
};

void ConfigureT2() {
  *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
  // Makes the offset a third parameter, so the unit solves the same problem as MonoExpFunctor. The
  // round trip and the SciPy benchmark keep the default and fit two parameters.
  TT2RelaxationAttrib::GetInstance()->bR2BaselineCorrect = true;
}

void BM_UnitT2(benchmark::State &state) {
  T2Curve c;
  ConfigureT2();
  double check = 0;
  for (auto _ : state) {
    TDataModDomain d;
    d.setModelData(&c.te, &c.y);
    d.setDataModel(dmT2);
    // Both ends are inclusive: 0 to 31 covers the 32 echoes.
    d.setXdataRange(0, 31);
    TCurveFitUnit u(&d);
    u.fitCurve();
    // The parameter array counts from 1, so a()[2] is the decay rate, the same quantity BM_EigenT2
    // sums as a[1].
    check += (*u.getFittedCurve())[5].mean + u.a()[2];
  }
  benchmark::DoNotOptimize(check);
}

struct MonoExpFunctor : Eigen::DenseFunctor<double> {
  // The base is initialised before the members, so xs.size() is read before xs is moved from.
  MonoExpFunctor(std::vector<double> xs, std::vector<double> ys)
      : Eigen::DenseFunctor<double>(3, static_cast<int>(xs.size())), x(std::move(xs)), y(std::move(ys)) {}
  // Residuals as model minus data. df must keep the same sign, since it differentiates this
  // expression; a negative return would make Eigen stop the minimisation.
  int operator()(const InputType &a, ValueType &f) const {
    for (size_t k = 0; k < x.size(); ++k)
      f[static_cast<Eigen::Index>(k)] = a[0] * std::exp(-a[1] * x[k]) + a[2] - y[k];
    return 0;
  }
  // Analytic derivatives, one row per sample: a = (100, 0.01, c) at x = 100 gives about 0.368,
  // -3679 and 1.
  int df(const InputType &a, JacobianType &j) const {
    for (size_t k = 0; k < x.size(); ++k) {
      const double e = std::exp(-a[1] * x[k]);
      const auto r = static_cast<Eigen::Index>(k);
      j(r, 0) = e;
      j(r, 1) = -a[0] * x[k] * e;
      j(r, 2) = 1;
    }
    return 0;
  }
  std::vector<double> x, y;
};

void BM_EigenT2(benchmark::State &state) {
  T2Curve c;
  ConfigureT2();
  // The unit's transformed samples and start values.
  TDataModDomain d;
  d.setModelData(&c.te, &c.y);
  d.setDataModel(dmT2);
  TCurveFitUnit u(&d);
  // The unit's arrays count from 1, so the range +1 to +33 copies exactly 32 samples.
  std::vector<double> xs(u.x() + 1, u.x() + 33), ys(u.y() + 1, u.y() + 33);
  Eigen::VectorXd start(3);
  start << u.a()[1], u.a()[2], u.a()[3];
  MonoExpFunctor f(xs, ys);
  double check = 0;
  for (auto _ : state) {
    Eigen::LevenbergMarquardt<MonoExpFunctor> lm(f);
    // A fresh copy each time, because minimize overwrites its argument and would otherwise start
    // the next iteration at the solution.
    Eigen::VectorXd a = start;
    lm.minimize(a);
    check += a[1];
  }
  benchmark::DoNotOptimize(check);
}

BENCHMARK(BM_UnitT2)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_EigenT2)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// ---- "Fit Curve" from the frame's rules: settings, the request answered by
// a stand-in curve window (aspects 1 and 2), the fit, its curve and report.

class AnsweringWindow : public Observer {
public:
  AnsweringWindow(TDataModDomain &d, T2Curve &c) : dm(d), curve(c) { d.attach(this); }
  void obsUpdate(Observable *, unsigned long long aspects) override {
    // Aspect 1 is sent before the fit and is the moment to supply the lists; the domain keeps only
    // pointers to them, so the curve has to outlive the fit.
    if (Domain::containsAspect(aspects, 1)) {
      dm.setModelData(&curve.te, &curve.y);
      dm.setXaxisScale(xsEchoTime);
      dm.setXdataRange(0, 31);
    }
    // The fitted curve belongs to the unit and is gone after the fit, so a value is copied out
    // during the notification.
    if (Domain::containsAspect(aspects, 2) && dm.getFittedCurve())
      last = (*dm.getFittedCurve())[5].mean;
  }
  TDataModDomain &dm;
  T2Curve &curve;
  float last = 0;
};

class ReportLines : public DataModReportSink {
public:
  void fitReport(TDataModDomain &, TCurveFitUnit &unit) override {
    lines.clear();
    DisplayCurveFitResults(unit, lines);
  }
  std::vector<std::string> lines;
};

void BM_FitCurveRoundTrip(benchmark::State &state) {
  T2Curve c;
  *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
  // Built after the settings are reset, because the constructor loads its controls from them.
  TCurveFitFrameRules rules;
  rules.controls.page = cpExponential;
  AnsweringWindow window(*rules.domain(), c);
  ReportLines reports;
  DataModReportSink *previous = setDataModReportSink(&reports);
  double check = 0;
  for (auto _ : state) {
    rules.FitCurve();
    check += window.last + static_cast<double>(reports.lines.size());
  }
  // The sink is held by pointer and reports is a local, so the previous sink goes back before this
  // function returns.
  setDataModReportSink(previous);
  benchmark::DoNotOptimize(check);
}

void BM_SciPyCurveFitT2(benchmark::State &state) {
  // The library calls this function several times, for estimating iterations and for repetitions;
  // the static peer is started once and kept.
  static std::unique_ptr<PythonPeer> peer;
  if (!peer) {
    // Set before the peer starts, since a child process inherits the environment: SciPy then runs
    // on one thread.
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    T2Curve c;
    *TT2RelaxationAttrib::GetInstance() = TT2RelaxationAttrib();
    TDataModDomain d;
    d.setModelData(&c.te, &c.y);
    d.setDataModel(dmT2);
    d.setXdataRange(0, 31);
    TCurveFitUnit u(&d);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("fitbench_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    {
      // The enclosing block closes and thereby flushes the file before the peer is started on it.
      std::ofstream f(file, std::ios::binary);
      // A exp(-R2 t): the offset and the fourth parameter stay 0.
      const int32_t head[2] = {u.n(), 2};
      // Layout: two 32-bit counts, then doubles in native byte order: the x values, the y values
      // and two start values. With 32 samples that is 8 + 66 * 8 = 536 bytes.
      f.write(reinterpret_cast<const char *>(head), sizeof head);
      std::vector<double> values;
      for (int i = 1; i <= u.n(); ++i)
        values.push_back(u.x()[i]);
      for (int i = 1; i <= u.n(); ++i)
        values.push_back(u.y()[i]);
      values.push_back(u.a()[1]);
      values.push_back(u.a()[2]);
      f.write(reinterpret_cast<const char *>(values.data()), static_cast<std::streamsize>(values.size() * 8));
    }
    peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, file}, true);
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with SciPy is not available");
    return;
  }
  for (auto _ : state) {
    std::string answer;
    double seconds = -1, rate = 0;
    // Both numbers must parse, though only the first is used, so a cut-off answer ends the
    // benchmark instead of being timed.
    if (!peer->Ask("fit", answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &rate) != 2) {
      state.SkipWithError("the SciPy peer stopped");
      return;
    }
    // The time comes from the peer's answer, so the exchange with the other process is not
    // measured here. This needs UseManualTime at the registration.
    state.SetIterationTime(seconds);
  }
}

// One report of 25 lines appended to the results window's memo and drawn,
// the memo keeping the earlier reports (up to 200 of them).
void BM_ResultsMemoAppend(benchmark::State &state) {
  // QApplication keeps references to argc and argv, so these have to live as long as the
  // application, which is never deleted.
  static int argc = 1;
  static char name[] = "fitbench_bench";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    // The last argument 0 leaves a platform already chosen in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
  }
  std::vector<std::string> lines;
  for (int i = 0; i < 25; ++i)
    lines.push_back("Sum of squared residuals (SSE); " + std::to_string(1234.5 + i));
  TDataModResultsWin window;
  QApplication::processEvents();
  int shown = 0;
  for (auto _ : state) {
    // Empties the memo with the clock stopped, so its length, and with it the cost of an append,
    // stays bounded however many iterations run.
    if (++shown == 200) {
      state.PauseTiming();
      window.UpdateInfo({});
      shown = 0;
      state.ResumeTiming();
    }
    window.AddLines(lines);
    // repaint draws at once, where update would only queue the drawing and leave it outside the
    // measured time.
    window.DataModInfo->viewport()->repaint();
  }
}

BENCHMARK(BM_FitCurveRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_SciPyCurveFitT2)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(5);
BENCHMARK(BM_ResultsMemoAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("One kinetic fit, whole, against Eigen's two decompositions alone");
  rep.PrintRatio("60 samples", "BM_KineticFit/60", "BM_EigenDecompositions/60", "goal: at most 1.2");
  rep.PrintRatio("100 samples", "BM_KineticFit/100", "BM_EigenDecompositions/100", "goal: at most 1.6");
  rep.PrintTitle("One T2 curve of 32 echoes: fits per second against Eigen's LevenbergMarquardt");
  // From here the peer is named first, so a larger ratio is better: 30 us for Eigen against 20 us
  // for the unit reads 1.5. The kinetic ratios above go the other way round.
  rep.PrintRatio("T2 with offset", "BM_EigenT2", "BM_UnitT2", "goal: at least 1.5");
  rep.PrintTitle("\"Fit Curve\" on a 32-echo T2 curve: round trips per SciPy curve_fit");
  rep.PrintRatio("T2 mono-exponential", "BM_SciPyCurveFitT2", "BM_FitCurveRoundTrip", "goal: at least 10");
  std::printf("  report append to the memo: %.3f ms (goal: under 3 ms)\n",
              rep.Get("BM_ResultsMemoAppend") * 1000.0);
  benchmark::Shutdown();
  return 0;
}
