// Reading and writing NIfTI files through the program's handler against
// nibabel on the same files in the same run: a 256 x 256 x 176 volume and a
// 64 x 64 x 36 x 300 time series, signed 16 bits. nibabel runs in one python3
// process started by this program and times itself, so process start and
// pipe traffic stay out of its figures.

#include "app/domain/WinDomain.h"
#include "app/fileio/AnalyzeFileIO.h"
#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/Classes.h"

#include <benchmark/benchmark.h>
#include <nifti1_io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Shape {
  int nx, ny, nz, nt;
  const char *name;
};
// The benchmark arguments 0 and 1 index this table, and name becomes part of the file names, so it
// has to differ between shapes.
const Shape kShapes[] = {{256, 256, 176, 1, "volume"}, {64, 64, 36, 300, "series"}};

std::string Folder() {
  static const std::string dir = [] {
    const char *tmp = std::getenv("TMPDIR");
    // The process id keeps two runs at the same time apart; an empty TMPDIR counts as unset.
    const std::string d =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_nifti_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The input file of a shape, written once.
std::string Input(const Shape &s) {
  const std::string path = Folder() + "/" + s.name + ".nii";
  if (std::filesystem::exists(path))
    return path;
  // The first number is the count of dimensions in use: the series gives {4, 64, 64, 36, 300, 1,
  // 1, 1}, the volume starts with 3.
  int dims[8] = {s.nt > 1 ? 4 : 3, s.nx, s.ny, s.nz, s.nt, 1, 1, 1};
  nifti_image *nim = nifti_make_new_nim(dims, DT_INT16, 1);
  nim->qform_code = nim->sform_code = 1;
  nim->sto_xyz = nifti_quatern_to_mat44(0, 0, 0, -100, -120, -80, 1, 1, 1.2f, 1);
  nim->qto_xyz = nim->sto_xyz;
  // The library writes the qform offsets from these fields, not from qto_xyz, so they repeat the
  // offsets given to the matrix.
  nim->qoffset_x = -100;
  nim->qoffset_y = -120;
  nim->qoffset_z = -80;
  auto *v = static_cast<int16_t *>(nim->data);
  // A repeating pattern from 0 to 2999, well inside the signed 16 bit range: index 100 gives 3700
  // % 3000 = 700.
  for (size_t i = 0; i < nim->nvox; ++i)
    v[i] = int16_t((i * 37) % 3000);
  nifti_set_filenames(nim, path.c_str(), 0, 1);
  nifti_image_write(nim);
  nifti_image_free(nim);
  return path;
}

void Load(WinDomain &d, const std::string &file) {
  plat::TStringList files;
  files.Add(file);
  ImageAnalyzeFileIO io;
  io.loadImageSeries(&files, &d, 1, 1, 1, nullptr, nullptr);
}

void BM_Read(benchmark::State &state) {
  const Shape &s = kShapes[state.range(0)];
  // Writes the file before the timed loop. The loop itself uses a new domain each time, so
  // building and destroying it counts in the figure.
  const std::string file = Input(s);
  for (auto _ : state) {
    WinDomain d;
    Load(d, file);
    benchmark::DoNotOptimize(d.getImageCount());
  }
}
// Wall time, to match the perf_counter figures of the peer.
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Write(benchmark::State &state) {
  const Shape &s = kShapes[state.range(0)];
  GeneralSettings::GetInstance()->SPMSavedPixelFormat = 4;
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  WinDomain d;
  Load(d, Input(s));
  const std::string out = Folder() + "/ours_" + s.name;
  for (auto _ : state) {
    // Both sides write a new file: truncating the last one would wait for
    // its pages still on their way to the disk.
    state.PauseTiming();
    // Does nothing on the first pass, when no output exists yet; out has no suffix because
    // saveAllImages gets it separately.
    std::filesystem::remove(out + ".nii");
    state.ResumeTiming();
    ImageAnalyzeFileIO io;
    io.saveAllImages(out, ".nii", nullptr, &d);
  }
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the nibabel peer

const char *const kPeerScript = R"PY(
import os, sys, time
import numpy as np
import nibabel as nib
sys.stdout.write('ready\n')
sys.stdout.flush()
for line in sys.stdin:
    what, src, dst = line.split()
    start = time.perf_counter()
    img = nib.load(src, mmap=False)
    data = np.asanyarray(img.dataobj)
    if what == 'write':
        # the load is not part of the write figure, and the file is new
        if os.path.exists(dst):
            os.remove(dst)
        start = time.perf_counter()
        nib.save(nib.Nifti1Image(data, img.affine, img.header), dst)
    elapsed = time.perf_counter() - start
    sys.stdout.write('%.9f\n' % elapsed)
    sys.stdout.flush()
)PY";

// python3 with nibabel behind two pipes; null when it cannot start.
class NibabelPeer {
public:
  // Starts the process on the first call and shares it between both nibabel benchmarks; a failed
  // start is remembered as null and not tried again.
  static NibabelPeer *Get() {
    static std::unique_ptr<NibabelPeer> peer = Start();
    return peer.get();
  }
  // Sends one line and reads back one number. The script splits the line at blanks into three
  // words, so the paths must hold no spaces and dst goes along even for a read. A result of -1
  // cannot be a real duration and marks a lost peer.
  double Run(const std::string &what, const std::string &src, const std::string &dst) {
    std::string answer;
    return python->Ask(what + " " + src + " " + dst, answer) ? std::atof(answer.c_str()) : -1;
  }

private:
  static std::unique_ptr<NibabelPeer> Start() {
    // make_unique cannot reach the private constructor.
    auto peer = std::unique_ptr<NibabelPeer>(new NibabelPeer());
    peer->python = PythonPeer::StartScript(VELM_PEER_PYTHON, kPeerScript);
    if (!peer->python)
      return nullptr; // no nibabel: the script stopped at its import
    return peer;
  }
  NibabelPeer() = default;

  std::unique_ptr<PythonPeer> python;
};

void Peer(benchmark::State &state, const char *what) {
  NibabelPeer *peer = NibabelPeer::Get();
  if (!peer) {
    state.SkipWithError("python3 with nibabel is not available");
    return;
  }
  const Shape &s = kShapes[state.range(0)];
  const std::string src = Input(s), dst = Folder() + "/nib_" + s.name + ".nii";
  for (auto _ : state) {
    const double seconds = peer->Run(what, src, dst);
    if (seconds < 0) {
      state.SkipWithError("the nibabel peer stopped");
      return;
    }
    // Reports the script's own figure; it counts only because the registrations below use
    // UseManualTime.
    state.SetIterationTime(seconds);
  }
}
void BM_NibabelRead(benchmark::State &state) { Peer(state, "read"); }
void BM_NibabelWrite(benchmark::State &state) { Peer(state, "write"); }
BENCHMARK(BM_NibabelRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_NibabelWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv) {
  // If python3 dies, a write to its pipe then fails with an error instead of ending this program,
  // so Peer can report the loss.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("NIfTI file time / nibabel time (signed 16 bits)");
  rep.PrintRatio("read 256 x 256 x 176", "BM_Read/0", "BM_NibabelRead/0", "goal: at most 2.5");
  rep.PrintRatio("read 64 x 64 x 36 x 300", "BM_Read/1", "BM_NibabelRead/1", "goal: at most 2.5");
  rep.PrintRatio("write 256 x 256 x 176", "BM_Write/0", "BM_NibabelWrite/0", "goal: at most 1.5");
  rep.PrintRatio("write 64 x 64 x 36 x 300", "BM_Write/1", "BM_NibabelWrite/1", "goal: at most 1.5");
  benchmark::Shutdown();
  // Folder creates the directory if no benchmark has asked for it, so this works after a run that
  // matched none as well.
  std::filesystem::remove_all(Folder());
  return 0;
}
