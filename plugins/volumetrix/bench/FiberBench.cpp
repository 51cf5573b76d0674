// The fibre model's load and box selection against Python peers on the same
// streamlines: 100,000 fibres of 40 points (random walks in a 128 x 128 x 60
// volume, one set, FA and ADC, colour mode 1). Loading runs BuildFibers from
// memory; the peer is nibabel loading the same streamlines from a .tck file.
// The box selection of 20 x 20 x 10 voxels runs up to the selected fibres'
// poly data; the peer is DIPY's target() with the same box mask, and both
// must keep the same fibres. The memory per loaded point is printed too.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"
#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "plugins/volumetrix/fibres/FiberRenderer.h"
#include "plugins/volumetrix/fibres/FiberSubset.h"

#include <benchmark/benchmark.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace {

constexpr int kFibres = 100000, kPoints = 40, kCols = 128, kRows = 128, kSlices = 60;
constexpr float kSize[3] = {0.9f, 0.8f, 3.0f}; // the test series' voxel size
// Lower and upper voxel bounds for x, y and z in turn. The peer uses them as numpy slices, so the
// upper bound is left out: 50 to 70 is the 20 voxels 50..69, and 25 to 35 is 10 slices.
const int kBox[6] = {50, 70, 50, 70, 25, 35};

// Inputs and objects shared by the benchmarks. The handler is given a raw pointer to the domain
// and the renderer one to the handler, so the members stand in that order: destruction runs
// backwards and takes the renderer first.
struct Fixture {
  std::vector<uint8_t> stream;
  std::vector<float> world; // x, y, z of every point as loaded
  std::string dir;
  std::unique_ptr<SeriesDomain> domain;
  std::unique_ptr<ImageVolumeHandler> handler;
  std::unique_ptr<FiberRenderer> renderer;
};

// Appends the raw bytes of v in the machine's own byte order, with no padding between values. T
// must be trivially copyable, and callers name it so that the field width in the stream is plain.
template <class T> void Put(std::vector<uint8_t> &b, T v) {
  uint8_t tmp[sizeof(T)];
  std::memcpy(tmp, &v, sizeof(T));
  b.insert(b.end(), tmp, tmp + sizeof(T));
}

// Builds the fixture on the first call and hands out the same object afterwards. `stream` and
// `world` are filled from the same walk, so our loader and the Python peer see the same fibres in
// the same order.
Fixture &Data() {
  static Fixture f = [] {
    Fixture x;
    x.dir =
        (std::filesystem::temp_directory_path() / ("velm_fibre_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(x.dir);
    x.domain = std::make_unique<SeriesDomain>(kCols, kRows, kSlices, [](int, int, int) { return 0; });
    x.handler = std::make_unique<ImageVolumeHandler>(nullptr);
    x.handler->init(x.domain.get());
    x.renderer = std::make_unique<FiberRenderer>(nullptr, x.handler.get());
    std::vector<uint8_t> &b = x.stream;
    const std::string magic = "Velmorane-Fibers", uid = "1.2.3";
    b.insert(b.end(), magic.begin(), magic.end());
    Put<uint8_t>(b, 1);
    // The length counts the closing zero byte: "1.2.3" has 5 characters, so 6 is written, then the
    // text, then the zero.
    Put<int32_t>(b, static_cast<int32_t>(uid.size() + 1));
    b.insert(b.end(), uid.begin(), uid.end());
    Put<uint8_t>(b, 0);
    for (int32_t v : {kCols, kSlices, 1, 1})
      Put<int32_t>(b, v);
    // Indices 0, 5, 10 and 15 are the diagonal, so this writes a 4 x 4 identity matrix.
    for (int i = 0; i < 16; ++i)
      Put<float>(b, i % 5 == 0 ? 1.0f : 0.0f);
    Put<int32_t>(b, 1 | 4);
    Put<int32_t>(b, 1);
    Put<int32_t>(b, kFibres);
    // The total over all fibres, 100,000 x 40 = 4,000,000; it must agree with the per-fibre point
    // counts written below.
    Put<int32_t>(b, kFibres * kPoints);
    Put<int32_t>(b, 0);
    for (float v : {0.2f, 0.7f, 10.0f, 1.0f})
      Put<float>(b, v);
    // A fixed seed gives the same walks on each run of a build, so timings and selected sets can
    // be compared between runs.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // Upper limit of the walk in voxels: 126.5, 126.5 and 58.5, which keeps points inside the
    // volume.
    const float top[3] = {kCols - 1.5f, kRows - 1.5f, kSlices - 1.5f};
    for (int f = 0; f < kFibres; ++f) {
      Put<int32_t>(b, kPoints);
      float p[3] = {1 + (top[0] - 1) * u(random), 1 + (top[1] - 1) * u(random), 1 + (top[2] - 1) * u(random)};
      for (int k = 0; k < kPoints; ++k) {
        // Stream rows and slices run the other way.
        Put<float>(b, p[0]);
        // For example, row position 1 is stored as 126 and slice position 1 as 58, while `world`
        // below keeps the unflipped position.
        Put<float>(b, kRows - 1 - p[1]);
        Put<float>(b, kSlices - 1 - p[2]);
        for (int a = 0; a < 3; ++a)
          x.world.push_back(p[a] * kSize[a]);
        // Each step moves an axis by at most 0.75 voxel either way, then clamps it to 0.5..top.
        // The point was stored before the step, so the step after the last point only advances the
        // random sequence.
        for (int a = 0; a < 3; ++a)
          p[a] = std::clamp(p[a] + (u(random) - 0.5f) * 1.5f, 0.5f, top[a]);
      }
      for (float v : {20.0f, 10.5f, 30.0f, 25.0f})
        Put<float>(b, v);
      for (int k = 0; k < kPoints; ++k)
        Put<uint8_t>(b, static_cast<uint8_t>(k % 216));
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Peer() can start the script that reads it.
    std::ofstream(x.dir + "/points.f32", std::ios::binary)
        .write(reinterpret_cast<const char *>(x.world.data()),
               static_cast<std::streamsize>(x.world.size() * sizeof(float)));
    return x;
  }();
  return f;
}

// The peer answers one line per request. "tck" gives the median of three loads and the streamline
// count; the other request gives seconds, the number of kept fibres and the sum of their indices.
// Writing the .tck file and converting to float64 stay outside the timings. The affine puts voxel
// centres at (i + 0.5) * size, so x voxel 50 covers 45.0 to 45.9, matching points stored as
// position times size. Kept fibres are recognised by object identity, since target() yields the
// objects it was given.
const char *const kPeerScript = R"(
import sys, time
import numpy as np
import nibabel as nib
from dipy.tracking.utils import target
d = sys.argv[1]
n, m = int(sys.argv[2]), int(sys.argv[3])
pts = np.fromfile(d + "/points.f32", dtype=np.float32).reshape(n, m, 3)
tractogram = nib.streamlines.Tractogram([p for p in pts], affine_to_rasmm=np.eye(4))
nib.streamlines.save(tractogram, d + "/fibres.tck")
print("ready", flush=True)
for line in sys.stdin:
    w = line.split()
    if w[0] == "tck":
        times = []
        for _ in range(3):
            t = time.perf_counter()
            sl = nib.streamlines.load(d + "/fibres.tck").streamlines
            times.append(time.perf_counter() - t)
        print("%.9f %d" % (sorted(times)[1], len(sl)), flush=True)
    else:
        box = [int(v) for v in w[1:7]]
        size = [float(v) for v in w[7:10]]
        mask = np.zeros((int(w[10]), int(w[11]), int(w[12])), dtype=bool)
        mask[box[0]:box[1], box[2]:box[3], box[4]:box[5]] = True
        affine = np.diag(size + [1.0])
        affine[:3, 3] = 0.5 * np.array(size)
        fibres = [p.astype(np.float64) for p in pts]
        t = time.perf_counter()
        kept = {id(f) for f in target(fibres, affine, mask, include=True)}
        s = time.perf_counter() - t
        idx = [i for i, f in enumerate(fibres) if id(f) in kept]
        print("%.9f %d %d" % (s, len(idx), sum(idx)), flush=True)
)";

// Starts the script on first use; evaluating Data().dir first makes sure points.f32 exists. The
// pointer is returned by reference so that main can end the peer, and callers test it for null
// before asking.
std::unique_ptr<PythonPeer> &Peer() {
  static std::unique_ptr<PythonPeer> peer = PythonPeer::StartScript(
      VELM_PEER_PYTHON, kPeerScript, {Data().dir, std::to_string(kFibres), std::to_string(kPoints)}, true);
  return peer;
}

void BM_BuildFibers(benchmark::State &state) {
  Fixture &f = Data();
  for (auto _ : state) {
    // Clearing happens before the clock starts, so each iteration times a load into an empty
    // renderer. The last load stays in place for BM_BoxSelection.
    f.renderer->ClearFibers();
    const auto t = std::chrono::steady_clock::now();
    const int sets = f.renderer->BuildFibers(f.stream.data(), f.stream.size());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    if (sets != 1)
      state.SkipWithError("the stream did not load");
  }
}
BENCHMARK(BM_BuildFibers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_NibabelTck(benchmark::State &state) {
  std::string answer;
  if (!Peer() || !Peer()->Ask("tck", answer)) {
    state.SkipWithError("python3 with nibabel and dipy is not available");
    return;
  }
  // The answer is "seconds count"; stod stops at the space and takes the time alone. It is already
  // a median, so one iteration reports it.
  const double seconds = std::stod(answer);
  for (auto _ : state)
    state.SetIterationTime(seconds);
}
BENCHMARK(BM_NibabelTck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Starts at -1 where dipyCount starts at -2, so the two cannot compare equal when neither
// selection has run.
int64_t ourCount = -1, ourSum = 0;

void BM_BoxSelection(benchmark::State &state) {
  Fixture &f = Data();
  // Needed when a benchmark filter leaves out BM_BuildFibers; the load is not timed here.
  if (!f.renderer->HasFibers())
    f.renderer->BuildFibers(f.stream.data(), f.stream.size());
  for (auto _ : state) {
    const auto t = std::chrono::steady_clock::now();
    f.renderer->SelectFibers(kBox);
    // Fetching the poly data is inside the timed part, so the cost covers the selection through to
    // its output.
    vtkPolyData *shown = f.renderer->GetDisplayedFibers(0);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    auto *ids = vtkIntArray::SafeDownCast(shown->GetCellData()->GetArray("cellIDs"));
    ourCount = shown->GetLines()->GetNumberOfCells();
    // Reset in each iteration, so the sum describes one selection and not all five added up.
    ourSum = 0;
    for (vtkIdType c = 0; c < ourCount; ++c)
      ourSum += ids->GetValue(c);
  }
}
BENCHMARK(BM_BoxSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int64_t dipyCount = -2, dipySum = 0;

void BM_DipyTarget(benchmark::State &state) {
  std::ostringstream request;
  // The script reads the words by position: 1 to 6 the box, 7 to 9 the voxel size, 10 to 12 the
  // mask's shape. The order written here must match it.
  request << "target";
  for (int v : kBox)
    request << ' ' << v;
  request << ' ' << kSize[0] << ' ' << kSize[1] << ' ' << kSize[2] << ' ' << kCols << ' ' << kRows << ' '
          << kSlices;
  std::string answer;
  if (!Peer() || !Peer()->Ask(request.str(), answer)) {
    state.SkipWithError("python3 with nibabel and dipy is not available");
    return;
  }
  std::istringstream in(answer);
  double seconds = 0;
  in >> seconds >> dipyCount >> dipySum;
  for (auto _ : state)
    state.SetIterationTime(seconds);
}
BENCHMARK(BM_DipyTarget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Fibre model against nibabel and DIPY, 100,000 fibres of 40 points");
  rep.PrintRatio("load from memory vs nibabel .tck load", "BM_BuildFibers", "BM_NibabelTck",
                 "goal: at most 2.5");
  rep.PrintRatio("20 x 20 x 10 box selection vs DIPY target()", "BM_BoxSelection", "BM_DipyTarget",
                 "goal: at most 0.25 (4 x faster)");
  // The sets are compared by count and id sum, which needs our cellIDs to number the fibres from 0
  // in stream order, as the peer's indices do.
  std::printf("  selected sets: ours %lld fibres (id sum %lld), DIPY %lld (id sum %lld): %s\n",
              static_cast<long long>(ourCount), static_cast<long long>(ourSum),
              static_cast<long long>(dipyCount), static_cast<long long>(dipySum),
              ourCount == dipyCount && ourSum == dipySum ? "identical" : "DIFFERENT");
  Fixture &f = Data();
  if (vtkPolyData *set = f.renderer->GetFiberSet(0)) {
    const double points = static_cast<double>(set->GetNumberOfPoints());
    // VTK reports memory in kibibytes, hence the factor 1024 to get bytes like those of the index.
    const double vtkBytes = static_cast<double>(set->GetPoints()->GetData()->GetActualMemorySize() +
                                                set->GetPointData()->GetActualMemorySize() +
                                                set->GetCellData()->GetActualMemorySize() +
                                                set->GetLines()->GetActualMemorySize()) *
                            1024.0;
    const double index = static_cast<double>(f.renderer->GetIndexBytes());
    std::printf(
        "  memory per loaded point: %.1f bytes (poly data %.1f, voxel index %.1f); goal: at most 92\n",
        (vtkBytes + index) / points, vtkBytes / points, index / points);
  }
  // The peer ends before its folder is removed, and the renderer goes while its handler still
  // exists and before the shared lookup table is cleared.
  Peer().reset();
  f.renderer.reset();
  DTILookupTable::clearInstance();
  // With an error code, a failed removal does not throw and the benchmark still ends with 0.
  std::error_code ec;
  std::filesystem::remove_all(f.dir, ec);
  benchmark::Shutdown();
  return 0;
}
