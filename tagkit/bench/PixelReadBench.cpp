// Reading the pixels of a file: DicomIO (open, ReadPixels into the image
// model's centred squares with each frame's rescale applied) against DCMTK
// loading the same file and copying out each frame's pixels. The files: a
// generated 200-frame enhanced MR image whose per-frame functional groups
// carry each frame's rescale (the same in every group, and once a different
// one in each), and one 1368 x 1350 16-bit frame. Prints the ratios; the
// goals are 1.5 for the multi-frame file and 2.0 for the frame.
//
// Beside them the kernel alone: a 256 x 256 frame of stored values rescaled
// row by row, the new way (RowRescale: integer rows for a slope and an
// intercept in multiples of a power of two, vector rows for others) against
// the reader's former per-sample gather from a table of every stored value.

#include "benchsupport/RatioReporter.h"
#include "tagkit/DicomIO.h"
#include "tagkit/PixelRows.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string gFolder, gMultiFrame, gDistinct, gLargeFrame;

void PutCommon(DcmDataset *ds, const char *sopClass, int rows, int columns) {
  ds->putAndInsertString(DCM_SOPClassUID, sopClass);
  ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.3.1");
  ds->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.3.2");
  ds->putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.3.3");
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_PatientName, "Doe^Jane");
  ds->putAndInsertString(DCM_PatientID, "PAT0001");
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  ds->putAndInsertUint16(DCM_Rows, Uint16(rows));
  ds->putAndInsertUint16(DCM_Columns, Uint16(columns));
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 12);
  ds->putAndInsertUint16(DCM_HighBit, 11);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
}

std::vector<Uint16> Ramp(size_t n) {
  std::vector<Uint16> pixels(n);
  for (size_t i = 0; i < n; ++i)
    pixels[i] = Uint16((i * 7) % 4096);
  return pixels;
}

// 200 frames of 256 x 256, each frame's rescale in its functional group
// item: the same in every item, as scanners mostly write it, or a different
// one in each.
std::string MakeMultiFrame(bool distinct) {
  const int frames = 200, rows = 256, columns = 256;
  DcmFileFormat ff;
  DcmDataset *ds = ff.getDataset();
  PutCommon(ds, UID_EnhancedMRImageStorage, rows, columns);
  ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
  for (int f = 0; f < frames; ++f) {
    DcmItem *item = nullptr;
    ds->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, item, f);
    DcmItem *sub = nullptr;
    item->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, sub, 0);
    sub->putAndInsertString(DCM_RescaleIntercept, distinct ? std::to_string(-f).c_str() : "-12");
    sub->putAndInsertString(DCM_RescaleSlope, distinct ? (f % 2 ? "0.5" : "2") : "1.5");
    sub->putAndInsertString(DCM_RescaleType, "US");
    item->findOrCreateSequenceItem(DCM_PlanePositionSequence, sub, 0);
    sub->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(f)).c_str());
    item->findOrCreateSequenceItem(DCM_FrameContentSequence, sub, 0);
    sub->putAndInsertUint32(DCM_StackID, 1);
  }
  const std::vector<Uint16> pixels = Ramp(size_t(frames) * rows * columns);
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
  const std::string name = gFolder + (distinct ? "/multiframe-distinct.dcm" : "/multiframe.dcm");
  return ff.saveFile(name.c_str(), EXS_LittleEndianExplicit).good() ? name : "";
}

// One wide frame of 1368 x 1350 with a rescale of its own.
std::string MakeLargeFrame() {
  const int rows = 1350, columns = 1368;
  DcmFileFormat ff;
  DcmDataset *ds = ff.getDataset();
  PutCommon(ds, UID_MRImageStorage, rows, columns);
  ds->putAndInsertString(DCM_RescaleIntercept, "-1024");
  ds->putAndInsertString(DCM_RescaleSlope, "1");
  const std::vector<Uint16> pixels = Ramp(size_t(rows) * columns);
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
  const std::string name = gFolder + "/largeframe.dcm";
  return ff.saveFile(name.c_str(), EXS_LittleEndianExplicit).good() ? name : "";
}

void MakeFiles() {
  std::string tmpl = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/tagkit-pixbench-XXXXXX";
  gFolder = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
  for (const char *sub : {"/common", "/config"})
    mkdir((gFolder + sub).c_str(), 0700);
  // the product's folders point into the scratch folder, never at the user's
  setenv("VELM_COMMON_DIR", (gFolder + "/common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gFolder + "/config").c_str(), 1);
  gMultiFrame = MakeMultiFrame(false);
  gDistinct = MakeMultiFrame(true);
  gLargeFrame = MakeLargeFrame();
}

// One read of every frame through DicomIO; the frame count, 0 on failure.
__attribute__((noinline)) int ReadDicomIO(const std::string &file) {
  DicomIO io;
  FRAMEDATA *frames = nullptr;
  const int n = io.ReadPixels(file, &frames);
  benchmark::DoNotOptimize(frames);
  DicomIO::DeleteFrameData(frames, true);
  return n;
}

// The same with DCMTK, as OpenFilesBench reads the pixels: the file loaded,
// its pixel data taken (which loads the value), each frame copied into a
// buffer of its own, as DicomIO hands its caller buffers of its own.
__attribute__((noinline)) int ReadDcmtk(const std::string &file) {
  DcmFileFormat ff;
  if (ff.loadFile(file.c_str()).bad())
    return 0;
  DcmDataset *ds = ff.getDataset();
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
  const Uint16 *pixels = nullptr;
  unsigned long count = 0;
  if (ds->findAndGetUint16Array(DCM_PixelData, pixels, &count).bad() || count % unsigned(frames))
    return 0;
  const size_t perFrame = count / unsigned(frames);
  for (Sint32 f = 0; f < frames; ++f) {
    const std::unique_ptr<Uint16[]> copy(new Uint16[perFrame]);
    std::memcpy(copy.get(), pixels + size_t(f) * perFrame, perFrame * 2);
    benchmark::DoNotOptimize(copy.get());
  }
  return int(frames);
}

void Run(benchmark::State &state, int (*read)(const std::string &), const std::string &file) {
  for (auto _ : state)
    if (read(file) <= 0) {
      state.SkipWithError("the read failed");
      return;
    }
}

void BM_MultiFrameDicomIO(benchmark::State &s) { Run(s, ReadDicomIO, gMultiFrame); }
void BM_MultiFrameDcmtk(benchmark::State &s) { Run(s, ReadDcmtk, gMultiFrame); }
void BM_DistinctDicomIO(benchmark::State &s) { Run(s, ReadDicomIO, gDistinct); }
void BM_DistinctDcmtk(benchmark::State &s) { Run(s, ReadDcmtk, gDistinct); }
void BM_LargeFrameDicomIO(benchmark::State &s) { Run(s, ReadDicomIO, gLargeFrame); }
void BM_LargeFrameDcmtk(benchmark::State &s) { Run(s, ReadDcmtk, gLargeFrame); }

BENCHMARK(BM_MultiFrameDicomIO)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MultiFrameDcmtk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DistinctDicomIO)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DistinctDcmtk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LargeFrameDicomIO)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LargeFrameDcmtk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// ---- the row kernel

const int kSide = 256;

std::vector<unsigned short> KernelInput() {
  std::vector<unsigned short> in(size_t(kSide) * kSide);
  for (size_t k = 0; k < in.size(); ++k)
    in[k] = static_cast<unsigned short>((k * 7) % 4096);
  return in;
}

// The former way: every stored value's rescale in a table, made once, then
// each sample gathered from it and the row's extremes in a second loop.
void BM_RowsByTable(benchmark::State &state) {
  const double slope = state.range(0) ? 1.2345 : 1.5, intercept = -12;
  const std::vector<unsigned short> in = KernelInput();
  std::vector<short> out(in.size()), table(65536);
  for (size_t v = 0; v < table.size(); ++v)
    table[v] = tagkit::detail::Rescaled(double(v) * slope + intercept);
  for (auto _ : state) {
    short lo = 32767, hi = -32768;
    for (int r = 0; r < kSide; ++r) {
      const unsigned short *row = in.data() + size_t(r) * kSide;
      short *to = out.data() + size_t(r) * kSide;
      for (int c = 0; c < kSide; ++c)
        to[c] = table[row[c]];
      for (int c = 0; c < kSide; ++c) {
        lo = std::min(lo, to[c]);
        hi = std::max(hi, to[c]);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(lo + hi);
  }
}

void BM_RowsByKernel(benchmark::State &state) {
  const double slope = state.range(0) ? 1.2345 : 1.5, intercept = -12;
  const std::vector<unsigned short> in = KernelInput();
  std::vector<short> out(in.size());
  const tagkit::detail::RowRescale rescale(slope, intercept, false);
  if (!rescale.Serves()) {
    state.SkipWithError("no row kernel for this rescale here");
    return;
  }
  for (auto _ : state) {
    short lo = 32767, hi = -32768;
    for (int r = 0; r < kSide; ++r)
      rescale(in.data() + size_t(r) * kSide, out.data() + size_t(r) * kSide, kSide, lo, hi);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(lo + hi);
  }
}

BENCHMARK(BM_RowsByTable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_RowsByKernel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char **argv) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  MakeFiles();
  if (gMultiFrame.empty() || gDistinct.empty() || gLargeFrame.empty()) {
    std::fprintf(stderr, "the benchmark files could not be written\n");
    return 1;
  }
  if (argc > 2 && std::strcmp(argv[1], "--once") == 0) {
    // One read of one side and nothing else, for profiles:
    // valgrind --tool=callgrind --toggle-collect='*Read*' ... --once dicomio|dcmtk [large|distinct]
    const std::string which = argc > 3 ? argv[3] : "";
    const std::string &file = which == "large" ? gLargeFrame : which == "distinct" ? gDistinct : gMultiFrame;
    std::printf("%d frames\n", std::strcmp(argv[2], "dcmtk") == 0 ? ReadDcmtk(file) : ReadDicomIO(file));
  } else {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.PrintTitle("DicomIO time / DCMTK time, pixels of a file read");
    rep.PrintRatio("200 frames, per-frame rescale", "BM_MultiFrameDicomIO", "BM_MultiFrameDcmtk",
                   "goal: at most 1.50");
    rep.PrintRatio("200 frames, a different rescale each", "BM_DistinctDicomIO", "BM_DistinctDcmtk",
                   "goal: at most 1.50");
    rep.PrintRatio("one 1368 x 1350 frame", "BM_LargeFrameDicomIO", "BM_LargeFrameDcmtk",
                   "goal: at most 2.00");
    rep.PrintTitle("row kernel time / former table gather time, a 256 x 256 frame rescaled");
    rep.PrintRatio("slope 1.5 (integer rows)", "BM_RowsByKernel/0", "BM_RowsByTable/0");
    rep.PrintRatio("slope 1.2345 (vector rows)", "BM_RowsByKernel/1", "BM_RowsByTable/1");
    benchmark::Shutdown();
  }
  std::remove(gMultiFrame.c_str());
  std::remove(gDistinct.c_str());
  std::remove(gLargeFrame.c_str());
  std::system(("rm -rf '" + gFolder + "'").c_str());
  return 0;
}
