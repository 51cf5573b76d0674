// The brain extraction engine on a 256 x 256 x 176 head of 1 mm voxels:
// the volume's measurements, the placed sphere, 1000 deformation steps and
// the masked output volume, each alone and all together. The steps are
// compared with the same step vectorised in NumPy (bench/bet_step.py, one
// thread), which also reports how far its vertices end from ours.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "plugins/skullstrip/TBETVolume.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "plugins/skullstrip/tests/HeadPhantom.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using A = TSegmentationAttrib;
constexpr int kNX = 256, kNY = 256, kNZ = 176, kSteps = 1000;

// The order of the members matters: series reads voxels through head, so head must be built first.
// The lambda captures this, so an Input must stay where it was built, which the static in TheInput
// ensures.
struct Input {
  bet_test::Head head = bet_test::MakeHead(kNX, kNY, kNZ, 1.0f, 1.0f, 1.0f, 20.0, 1234);
  Series series{kNX, kNY, kNZ, [this](int x, int y, int z) { return head.At(x, y, z); }};
  Geometry geometry{1.0f, 1.0f, 1.0f};
  // The fractions are set here but Init is left to the caller, so that a benchmark can time the
  // measurement itself.
  std::unique_ptr<TBETVolume> NewVolume() {
    auto v = std::make_unique<TBETVolume>(&series.list, &geometry.g);
    v->SetLowerCumulativeFrac(A::fgLowCumulativeFrac);
    v->SetUpperCumulativeFrac(A::fgUpCumulativeFrac);
    return v;
  }
};

Input &TheInput() {
  static Input input;
  return input;
}

// Measured once and then shared by the benchmarks that time only the mesh, so the cost of Init
// stays out of their figures. The volume lives until the process ends, longer than any mesh that
// points to it.
TBETVolume &Measured() {
  static std::unique_ptr<TBETVolume> v = [] {
    auto made = TheInput().NewVolume();
    made->Init();
    return made;
  }();
  return *v;
}

// The mesh, its vertex and triangle objects and their lists, in bytes.
double MeshBytes(const TBETMesh &m) {
  // Capacity rather than size is counted, because reserved but unused slots take memory too. The
  // allocator's own overhead is not included.
  double bytes = sizeof(TBETMesh) + m.GetPoints().capacity() * sizeof(void *) +
                 m.GetTriangles().capacity() * sizeof(void *);
  for (const TBETVector *p : m.GetPoints())
    bytes += sizeof(TBETVector) + p->GetNeighbours().capacity() * sizeof(void *) +
             p->GetTriangles().capacity() * sizeof(void *);
  for (const TBETTriangle *t : m.GetTriangles())
    bytes += sizeof(TBETTriangle) + t->GetData().capacity() * sizeof(double);
  return bytes;
}

void BM_VolumeInit(benchmark::State &state) {
  Input &in = TheInput();
  for (auto _ : state) {
    // Creating and freeing the volume happen inside the timed loop, so they count along with Init.
    auto v = in.NewVolume();
    v->Init();
    benchmark::DoNotOptimize(v->GetT());
  }
}
BENCHMARK(BM_VolumeInit)->Unit(benchmark::kMillisecond);

void BM_MeshInit(benchmark::State &state) {
  TBETVolume &v = Measured();
  for (auto _ : state) {
    TBETMesh mesh(&v);
    mesh.Init();
    benchmark::DoNotOptimize(mesh.GetNPoints());
    state.counters["mesh_MB"] = MeshBytes(mesh) / 1e6;
  }
}
BENCHMARK(BM_MeshInit)->Unit(benchmark::kMillisecond);

void BM_Steps(benchmark::State &state) {
  TBETVolume &v = Measured();
  TBETMesh placed(&v);
  placed.Init();
  for (auto _ : state) {
    state.PauseTiming();
    // Stepping moves the vertices, so every iteration starts from a fresh copy of the placed
    // sphere, made while the clock is paused.
    TBETMesh mesh(placed);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i)
      mesh.Step(i, 0.0);
    // Reading a result through DoNotOptimize keeps the compiler from dropping the work that led to
    // it.
    benchmark::DoNotOptimize(mesh.GetPoints()[0]->x);
  }
  // A rate counter is divided by the measured time: 5 iterations of 1000 steps in 4 s show as 1250
  // steps per second.
  state.counters["steps_per_s"] =
      benchmark::Counter(kSteps * state.iterations(), benchmark::Counter::kIsRate);
}
// Wall-clock time is used because CPU time of the main thread would miss work done on other
// threads.
BENCHMARK(BM_Steps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutputVolume(benchmark::State &state) {
  TBETVolume &v = Measured();
  TBETMesh fitted(&v);
  fitted.Init();
  for (int i = 0; i < kSteps; ++i)
    fitted.Step(i, 0.0);
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy per iteration keeps anything the call may change in the mesh from reaching the
    // next one.
    TBETMesh mesh(fitted);
    state.ResumeTiming();
    // The raw pointer is handed over to the caller, so it is wrapped at once to be freed at the
    // end of the iteration.
    std::unique_ptr<TBETVolume> out(mesh.GetOutputVolume());
    benchmark::DoNotOptimize(out->GetValue(128, 128, 88));
  }
}
BENCHMARK(BM_OutputVolume)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Engine(benchmark::State &state) {
  Input &in = TheInput();
  for (auto _ : state) {
    // Nothing comes from Measured here, so the volume's Init is part of the total. The mesh is
    // declared after the volume it points to and is therefore destroyed before it.
    auto v = in.NewVolume();
    v->Init();
    TBETMesh mesh(v.get());
    mesh.Init();
    for (int i = 0; i < kSteps; ++i)
      mesh.Step(i, 0.0);
    std::unique_ptr<TBETVolume> out(mesh.GetOutputVolume());
    benchmark::DoNotOptimize(out->GetValue(128, 128, 88));
  }
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The placed mesh, the volume and the settings in files for the peer.
std::string WritePeerInput(const TBETMesh &mesh, const TBETVolume &v) {
  const char *tmp = std::getenv("TMPDIR");
  // The process id keeps two benchmark runs at the same time from overwriting each other's files.
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_bet_bench_" + std::to_string(getpid());
  {
    std::ofstream head(path);
    // The peer gets these values by position, without names, so their order may change only
    // together with the script.
    head << kNX << ' ' << kNY << ' ' << kNZ << ' ' << mesh.GetNPoints() << ' ' << mesh.GetNTriangles() << ' '
         << kSteps << " 1 1 1 ";
    // 17 significant digits are enough to read a double back exactly; fewer would let the two
    // sides start from different settings.
    head.precision(17);
    head << v.GetT() << ' ' << v.GetLowCumulativeThr() << ' ' << v.GetTM() << ' ' << v.GetRadius() << ' '
         << mesh.GetCentre()->z << ' ' << A::fgFractionalThreshold << ' ' << A::fgGradientThreshold << ' '
         << A::fgRMin << ' ' << A::fgRMax << ' ' << A::fgNormalUpdateFraction << ' ' << A::fgD1 << ' '
         << A::fgD2 << '\n';
  }
  // These streams close when the function returns, so their contents are written out before the
  // peer is asked to read them.
  std::ofstream pos(path + ".bin", std::ios::binary), tri(path + ".tri", std::ios::binary),
      vol(path + ".vol", std::ios::binary);
  for (const TBETVector *p : mesh.GetPoints()) {
    const double c[3] = {p->x, p->y, p->z};
    pos.write(reinterpret_cast<const char *>(c), sizeof c);
  }
  for (const TBETTriangle *t : mesh.GetTriangles()) {
    const int32_t k[3] = {t->GetBETVertex(0)->GetId(), t->GetBETVertex(1)->GetId(),
                          t->GetBETVertex(2)->GetId()};
    tri.write(reinterpret_cast<const char *>(k), sizeof k);
  }
  const auto &voxels = TheInput().head.voxels;
  // write counts bytes and a voxel takes two, which makes 23,068,672 bytes for 256 x 256 x 176.
  vol.write(reinterpret_cast<const char *>(voxels.data()), static_cast<std::streamsize>(voxels.size() * 2));
  return path;
}

void BM_NumpySteps(benchmark::State &state) {
  // Static, so the Python process is started once even if the framework calls this function
  // several times.
  static std::unique_ptr<PythonPeer> peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, "peer"});
  if (!peer) {
    state.SkipWithError("python3 with numpy is not available");
    return;
  }
  TBETVolume &v = Measured();
  TBETMesh placed(&v);
  placed.Init();
  // Written before any step is taken, so the peer and the copy below start from the same sphere.
  const std::string path = WritePeerInput(placed, v);
  TBETMesh ours(placed);
  for (int i = 0; i < kSteps; ++i)
    ours.Step(i, 0.0);
  for (auto _ : state) {
    std::string answer;
    if (!peer->Ask(path, answer)) {
      state.SkipWithError("the numpy peer stopped");
      break;
    }
    // The peer answers with its own measured seconds, so the exchange with it is not timed.
    state.SetIterationTime(std::atof(answer.c_str()));
  }
  std::ifstream out(path + ".out", std::ios::binary);
  double deviation = 0;
  for (const TBETVector *p : ours.GetPoints()) {
    double c[3];
    out.read(reinterpret_cast<char *>(c), sizeof c);
    // This is the largest difference along a single axis, not a distance: offsets of 0.1, 0.3 and
    // 0.2 count as 0.3. It relies on the peer writing vertices in the order of GetPoints.
    deviation = std::max({deviation, std::fabs(c[0] - p->x), std::fabs(c[1] - p->y), std::fabs(c[2] - p->z)});
  }
  state.counters["max_dev_mm"] = deviation;
  state.counters["steps_per_s"] =
      benchmark::Counter(kSteps * state.iterations(), benchmark::Counter::kIsRate);
  // Also reached when the peer has stopped, so the large files do not stay behind.
  for (const char *ext : {"", ".bin", ".tri", ".vol", ".out"})
    std::remove((path + ext).c_str());
}
BENCHMARK(BM_NumpySteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char **argv) {
  // Writing to a peer that has died would otherwise end this process by signal; ignored, the write
  // fails and the benchmark can report it.
  std::signal(SIGPIPE, SIG_IGN);
  // Set before the peer starts, because a child process inherits the environment as it is at that
  // moment.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  A::ResetAllParams();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Brain extraction, 256 x 256 x 176 head at 1 mm, 2562 vertices, 1000 steps");
  const double engine = rep.Get("BM_Engine");
  if (engine > 0)
    std::printf("  whole engine  %.3f s  goal: under 1 s\n", engine);
  const double steps = rep.Get("BM_Steps");
  // The test skips the line when there is no time to show, and it protects the division: 0.5 s for
  // 1000 steps prints 2000 steps per second.
  if (steps > 0)
    std::printf("  steps  %.3f s, %.0f steps per second\n", steps, kSteps / steps);
  const double ratio =
      rep.PrintRatio("steps / numpy steps", "BM_Steps", "BM_NumpySteps", "goal: at most 0.05");
  if (ratio > 0)
    std::printf("  steps rate  %.1f x numpy's\n", 1.0 / ratio);
  benchmark::Shutdown();
  return 0;
}
