// 3D seed growing of the lesion editor on a 256 x 256 x 176 phantom (an
// ellipsoid of about 500,000 voxels, +400 over noise of sigma 20), against
// scipy.ndimage.label of the same allowed set (tolerance, radius and box),
// whose seed component must equal ours voxel for voxel; and one 3D erosion
// of the ellipsoid through TMorphology against scipy's binary_erosion with
// the same element.
#include "app/domain/WinDomain.h"
#include "benchsupport/RatioReporter.h"
#include "pixstore/TMorphology.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/multichannel/SeedGrower.h"
#include "plugins/volumetrix/multichannel/tests/LesionPhantom.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const LesionPhantom &Phantom() {
  static const LesionPhantom p;
  return p;
}

// Wraps the phantom in a one-scan series held in memory: p.nz images go into both the full and the
// active list in z order, so the list index equals the slice number. Pixels lie row by row, so
// column 3 of row 2 at width 256 lands at 3 + 256 * 2 = 515.
std::unique_ptr<WinDomain> Series(const LesionPhantom &p) {
  auto d = std::make_unique<WinDomain>();
  ImageSeries &s = d->imageSeries;
  s.allImageArray = std::make_unique<ImageList>();
  s.activeImageArray = std::make_unique<ImageList>();
  for (int z = 0; z < p.nz; ++z) {
    auto *im = new nImage(nullptr, "/bench/IM_" + std::to_string(z) + ".dcm");
    im->width = p.nx;
    im->height = p.ny;
    im->pixelCount = p.nx * p.ny;
    im->Allocate();
    for (int r = 0; r < p.ny; ++r)
      for (int c = 0; c < p.nx; ++c)
        im->pixels[c + p.nx * r] = p.at(c, r, z);
    s.allImageArray->Add(im);
    s.activeImageArray->Add(im);
  }
  s.imageCount = s.sliceCount = p.nz;
  s.dynScanCount = 1;
  s.seqSlices = true;
  // The matrices are created only where the geometry has none yet, with indices 1 to 4 instead of
  // 0 to 3. Both then become the identity, so voxel and patient axes coincide.
  if (!s.geometry.M)
    s.geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
  if (!s.geometry.baseM)
    s.geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      s.geometry.M[i][j] = s.geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  d->setCurrentImageOnly(s.activeImageArray->First());
  return d;
}

// ru_maxrss is a high-water mark, in kilobytes on Linux, and never falls while the process lives.
// A difference of two readings therefore shows only growth beyond the earlier peak; a later
// repetition that fits into memory already reached can report 0.
long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The process id keeps parallel runs apart. The path is fixed at the first call, but the directory
// is created again on every call if it has gone.
std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("seedgrow_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// The editor's defaults: threshold 50, sensitivity 100, seed range 50, brush 5.
constexpr int kRange = 50, kThres = 50, kSens = 100;
// These carry the result of BM_SeedGrow3D to BM_ScipyLabel, which needs the same reference,
// tolerance and radius to build the same allowed set. Each run of the first case replaces them, so
// the last run is the one compared.
std::unique_ptr<bool[]> ourRegion;
float ourReference = 0;
double ourTolerance = 0, ourRadius = 0;

void BM_SeedGrow3D(benchmark::State &state) {
  const LesionPhantom &p = Phantom();
  auto series = Series(p);
  SeedGrower grower(series.get(), series->getActiveImageArray());
  // The slice comes first, then column and row; the last argument is 2, the half width of a brush
  // of 5.
  grower.setRef(p.cz, p.cx, p.cy, (5 - 1) / 2);
  const size_t n = p.voxels.size();
  ourRegion = std::make_unique<bool[]>(n);
  // Lower and upper bounds per axis, here 0 to 255, 0 to 255 and 0 to 175. The box covers the
  // whole volume, which is why the scipy script needs no box test.
  const int voi[6] = {0, p.nx - 1, 0, p.ny - 1, 0, p.nz - 1};
  const long before = PeakRssKb();
  for (auto _ : state)
    grower.seed_growing(ourRegion.get(), kRange, kThres, true, kSens, voi);
  state.counters["region_voxels"] = grower.getRegionSize();
  // One visit byte per voxel plus the seed list (a vector of ints).
  state.counters["peak_rss_growth_MB"] = (PeakRssKb() - before) / 1024.0;
  ourReference = grower.getReference();
  ourTolerance = grower.getTolerance();
  ourRadius = grower.getRadius();
}
BENCHMARK(BM_SeedGrow3D)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Labels every component of the allowed set with 26-connectivity, then keeps the one holding the
// centre voxel (88, 128, 128 in z, y, x). Only the label call is timed, and the middle of three
// times is written. The shape is fixed in the script and must match the phantom, or reshape fails.
const char *kScipyLabel = R"(
import sys, time
import numpy as np
from scipy import ndimage
nz, ny, nx = 176, 256, 256
v = np.fromfile(sys.argv[1], dtype=np.int16).reshape(nz, ny, nx).astype(np.float64)
ref, tol, r2 = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
sz, sy, sx = nz // 2, ny // 2, nx // 2
z, y, x = np.ogrid[0:nz, 0:ny, 0:nx]
allowed = (np.abs(ref - v) <= tol) & ((x - sx) ** 2 + (y - sy) ** 2 + (z - sz) ** 2 <= r2)
times = []
for _ in range(3):
    start = time.perf_counter()
    labels, _ = ndimage.label(allowed, structure=np.ones((3, 3, 3), bool))
    times.append(time.perf_counter() - start)
times.sort()
(labels == labels[sz, sy, sx]).astype(np.uint8).tofile(sys.argv[5])
open(sys.argv[6], "w").write("%.9f" % times[1])
)";

// The temporary stream closes at the end of its statement, so the script is complete on disk
// before Python starts. The shell splits the arguments at spaces. A missing interpreter, a missing
// module and a script error all give false.
bool RunPython(const std::string &script, const std::string &arguments) {
  const std::filesystem::path file = ScratchDir() / "script.py";
  std::ofstream(file) << script;
  return std::system((std::string(VELM_PEER_PYTHON) + " " + file.string() + " " + arguments).c_str()) == 0;
}

void BM_ScipyLabel(benchmark::State &state) {
  const LesionPhantom &p = Phantom();
  if (!ourRegion) {
    state.SkipWithError("the seed growing case did not run");
    return;
  }
  const std::filesystem::path dir = ScratchDir();
  std::ofstream(dir / "v.i16", std::ios::binary)
      .write(reinterpret_cast<const char *>(p.voxels.data()),
             static_cast<std::streamsize>(p.voxels.size() * sizeof(int16_t)));
  char numbers[96];
  // The spaces at both ends separate the numbers from the paths around them. Nine significant
  // digits reproduce a float exactly. The squared radius is rounded because the script compares it
  // with whole squared distances: 7.0711 gives 50.
  std::snprintf(numbers, sizeof numbers, " %.9g %.9g %lld ", static_cast<double>(ourReference),
                static_cast<double>(static_cast<float>(ourTolerance)), std::llround(ourRadius * ourRadius));
  if (!RunPython(kScipyLabel, (dir / "v.i16").string() + numbers + (dir / "ref.u8").string() + " " +
                                  (dir / "t.txt").string())) {
    state.SkipWithError("python3 with scipy is not available");
    return;
  }
  double seconds = 0;
  std::ifstream(dir / "t.txt") >> seconds;
  // The buffer starts at zero, so voxels missing from a short file count as outside the region and
  // show up as differences.
  std::vector<unsigned char> ref(p.voxels.size());
  std::ifstream(dir / "ref.u8", std::ios::binary)
      .read(reinterpret_cast<char *>(ref.data()), static_cast<std::streamsize>(ref.size()));
  size_t differ = 0;
  for (size_t i = 0; i < ref.size(); ++i)
    differ += (ref[i] != 0) != ourRegion[i];
  // Reports the time measured inside Python, which leaves out interpreter start and file traffic.
  for (auto _ : state)
    state.SetIterationTime(seconds);
  state.counters["voxels_differing"] = static_cast<double>(differ);
  if (differ)
    state.SkipWithError("the masks differ");
}
BENCHMARK(BM_ScipyLabel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

std::unique_ptr<TPixelVol> EllipsoidMask() {
  const LesionPhantom &p = Phantom();
  auto vol = std::make_unique<TPixelVol>(p.nx, p.ny, p.nz);
  for (int s = 0; s < p.nz; ++s)
    for (int r = 0; r < p.ny; ++r)
      for (int c = 0; c < p.nx; ++c)
        vol->setPx(c, r, s, p.inside(c, r, s) ? 1.0f : 0.0f);
  return vol;
}

// A new TMorphology is built for each iteration with the clock stopped, so its construction is not
// charged to the erosion.
void BM_Erode3D(benchmark::State &state) {
  auto vol = EllipsoidMask();
  for (auto _ : state) {
    state.PauseTiming();
    TMorphology m(vol.get(), 0);
    state.ResumeTiming();
    m.erode(true);
    benchmark::DoNotOptimize(m.mask.get());
  }
}
BENCHMARK(BM_Erode3D)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The element has 13 voxels: the centre, its eight neighbours in the slice, the two along z, and
// two edge neighbours in slice z - 1 only. It is not symmetric in z, so flipping the axis would
// change the result. The eroded mask is discarded; only the time is returned.
const char *kScipyErosion = R"(
import sys, time
import numpy as np
from scipy import ndimage
nz, ny, nx = 176, 256, 256
m = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(nz, ny, nx).astype(bool)
s = np.zeros((3, 3, 3), bool)
s[1, 1, 1] = True
for dz, dy, dx in [(0, 0, -1), (0, 0, 1), (0, -1, 0), (0, 1, 0), (-1, 0, 0), (1, 0, 0), (0, -1, -1),
                   (0, -1, 1), (0, 1, -1), (0, 1, 1), (-1, -1, 0), (-1, 0, -1)]:
    s[1 + dz, 1 + dy, 1 + dx] = True
times = []
for _ in range(3):
    start = time.perf_counter()
    ndimage.binary_erosion(m, structure=s)
    times.append(time.perf_counter() - start)
times.sort()
open(sys.argv[2], "w").write("%.9f" % times[1])
)";

void BM_ScipyErosion(benchmark::State &state) {
  auto vol = EllipsoidMask();
  const std::filesystem::path dir = ScratchDir();
  {
    // The enclosing block closes the stream before Python reads the file. Each voxel becomes one
    // byte, 0 or 1, as the script's uint8 read expects.
    std::ofstream out(dir / "m.u8", std::ios::binary);
    for (int i = 0; i < vol->volSize(); ++i)
      out.put(vol->getPxPtr()[i] != 0 ? 1 : 0);
  }
  if (!RunPython(kScipyErosion, (dir / "m.u8").string() + " " + (dir / "e.txt").string())) {
    state.SkipWithError("python3 with scipy is not available");
    return;
  }
  double seconds = 0;
  std::ifstream(dir / "e.txt") >> seconds;
  for (auto _ : state)
    state.SetIterationTime(seconds);
}
BENCHMARK(BM_ScipyErosion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

// Cases run in the order they are registered, so seed growing precedes the scipy case that depends
// on it. The scratch files go only after all cases have finished, and the names given to
// PrintRatio must match the registered functions.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::filesystem::remove_all(ScratchDir());
  rep.PrintTitle("Lesion seed growing and erosion, 256 x 256 x 176 phantom");
  rep.PrintRatio("3D seed growing / scipy.ndimage.label (identical masks)", "BM_SeedGrow3D", "BM_ScipyLabel",
                 "goal: at most 0.5");
  rep.PrintRatio("3D erosion (TMorphology) / scipy binary_erosion", "BM_Erode3D", "BM_ScipyErosion");
  benchmark::Shutdown();
  return 0;
}
