// Opening, parsing and reading every attribute of 1000 single-frame MR files:
// DicomIO against DCMTK's own DcmFileFormat::loadFile on the same files.
// Prints the ratio; the goal is a layer that adds under 20%.

#include "benchsupport/RatioReporter.h"
#include "tagkit/DicomIO.h"

#include <benchmark/benchmark.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes a set of images that differ only in their instance UID, then times two passes that fetch
// the same attributes and pixels from them. One tag table drives both the writing and the reading,
// so each pass asks for exactly what the files were given. MakeFiles has to come first: it fills
// the path list both passes walk and sets the folder variables before a DicomIO exists. The
// benchmark functions only add up the time of whole passes, and main either reports their ratio or
// runs the passes once, then removes the files.
const int kFiles = 1000;
// Has to agree with the Rows and Columns texts in the tag table: 256 x 256 gives 65536 samples,
// 131072 bytes of pixel data.
const int kSize = 256;

// The value is the text written to the file, with a backslash between the parts of a multiple
// value; the kind picks the read call each pass makes for it.
struct Tag {
  DcmTagKey key;
  enum { Text, Short, Real, Reals } kind;
  const char *value;
};

// Built on the first call, which MakeFiles makes, so building the table falls outside the timed
// passes.
const std::vector<Tag> &Tags() {
  static const std::vector<Tag> tags = {
      {DCM_SOPClassUID, Tag::Text, UID_MRImageStorage},
      {DCM_StudyDate, Tag::Text, "20240131"},
      {DCM_SeriesDate, Tag::Text, "20240131"},
      {DCM_StudyTime, Tag::Text, "101500"},
      {DCM_Modality, Tag::Text, "MR"},
      {DCM_Manufacturer, Tag::Text, "SOMEVENDOR"},
      {DCM_InstitutionName, Tag::Text, "HOSPITAL"},
      {DCM_StudyDescription, Tag::Text, "BRAIN"},
      {DCM_SeriesDescription, Tag::Text, "T2 TSE AX"},
      {DCM_PatientName, Tag::Text, "Doe^Jane"},
      {DCM_PatientID, Tag::Text, "PAT0001"},
      {DCM_PatientBirthDate, Tag::Text, "19700101"},
      {DCM_PatientSex, Tag::Text, "F"},
      {DCM_ScanningSequence, Tag::Text, "SE"},
      {DCM_SequenceVariant, Tag::Text, "SK\\SP"},
      {DCM_MRAcquisitionType, Tag::Text, "2D"},
      {DCM_SliceThickness, Tag::Real, "5"},
      {DCM_RepetitionTime, Tag::Real, "4000"},
      {DCM_EchoTime, Tag::Real, "98"},
      {DCM_MagneticFieldStrength, Tag::Real, "3"},
      {DCM_SpacingBetweenSlices, Tag::Real, "6"},
      {DCM_FlipAngle, Tag::Real, "150"},
      {DCM_EchoNumbers, Tag::Real, "1"},
      {DCM_StudyInstanceUID, Tag::Text, "1.2.826.0.1.3680043.9.1.1"},
      {DCM_SeriesInstanceUID, Tag::Text, "1.2.826.0.1.3680043.9.1.2"},
      {DCM_SeriesNumber, Tag::Real, "3"},
      {DCM_AcquisitionNumber, Tag::Real, "1"},
      {DCM_InstanceNumber, Tag::Real, "7"},
      {DCM_ImagePositionPatient, Tag::Reals, "-120\\-110.5\\42"},
      {DCM_ImageOrientationPatient, Tag::Reals, "1\\0\\0\\0\\1\\0"},
      {DCM_FrameOfReferenceUID, Tag::Text, "1.2.826.0.1.3680043.9.1.3"},
      {DCM_SliceLocation, Tag::Real, "42"},
      {DCM_SamplesPerPixel, Tag::Short, "1"},
      {DCM_PhotometricInterpretation, Tag::Text, "MONOCHROME2"},
      {DCM_Rows, Tag::Short, "256"},
      {DCM_Columns, Tag::Short, "256"},
      {DCM_PixelSpacing, Tag::Reals, "0.9\\0.9"},
      {DCM_BitsAllocated, Tag::Short, "16"},
      {DCM_BitsStored, Tag::Short, "12"},
      {DCM_HighBit, Tag::Short, "11"},
      {DCM_PixelRepresentation, Tag::Short, "0"},
      {DCM_WindowCenter, Tag::Real, "600"},
      {DCM_WindowWidth, Tag::Real, "1200"},
      {DCM_RescaleIntercept, Tag::Real, "0"},
      {DCM_RescaleSlope, Tag::Real, "1"},
  };
  return tags;
}

// The group goes in the upper 16 bits and the element in the lower: (0028,0010) becomes
// 0x00280010. The cast comes before the shift because a group of 0x8000 or more would not fit a
// signed int once shifted.
unsigned long TagOf(const DcmTagKey &k) { return (unsigned long)k.getGroup() << 16 | k.getElement(); }

std::vector<std::string> &Files() {
  static std::vector<std::string> files;
  return files;
}

std::string gFolder;

// The table's texts go in unchanged for every file; the instance UID and the pixels are added
// apart from it.
void MakeFiles() {
  // mkdtemp replaces the X's in place, so it needs a writable string, and tmpl holds the real
  // folder name afterwards.
  std::string tmpl = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/tagkit-bench-XXXXXX";
  gFolder = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
  for (const char *sub : {"/common", "/config"})
    mkdir((gFolder + sub).c_str(), 0700);
  // the product's folders point into the scratch folder, never at the user's
  setenv("VELM_COMMON_DIR", (gFolder + "/common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gFolder + "/config").c_str(), 1);
  std::vector<Uint16> pixels(size_t(kSize) * kSize);
  // Keeps samples within the 12 bits stored that the table declares: i = 585 gives 4095, i = 586
  // wraps from 4102 to 6.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = Uint16((i * 7) % 4096);
  for (int n = 0; n < kFiles; ++n) {
    DcmFileFormat ff;
    DcmDataset *ds = ff.getDataset();
    for (const Tag &t : Tags())
      ds->putAndInsertString(t.key, t.value);
    ds->putAndInsertString(DCM_SOPInstanceUID, ("1.2.826.0.1.3680043.9.2." + std::to_string(n)).c_str());
    ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    std::string name = gFolder + "/img" + std::to_string(n) + ".dcm";
    // Uncompressed, so neither side spends time on decoding; only a file that was saved joins the
    // list.
    if (ff.saveFile(name.c_str(), EXS_LittleEndianExplicit).good())
      Files().push_back(name);
  }
}

// The time per file of a run. On a shared machine, run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true: the
// ratio takes each side's median run.
void ShowPerFile(benchmark::State &state, double seconds) {
  // For example, 2 s over 4 iterations is 0.5 s a pass, and over 1000 files 500 microseconds each.
  state.counters["us_per_file"] = seconds / double(state.iterations()) / kFiles * 1e6;
}

// One pass over every file through DicomIO; false (with the reason) on a failed open.
__attribute__((noinline)) bool ReadAllDicomIO(DicomIO &io, std::string &error) {
  for (const std::string &file : Files()) {
    int id = io.OpenFile(file);
    if (id < 0) {
      error = io.GetfLastError();
      return false;
    }
    for (const Tag &t : Tags()) {
      const unsigned long tag = TagOf(t.key);
      if (t.kind == Tag::Text) {
        std::string s;
        io.ReadAttribute(id, tag, s);
        // Makes the value count as used, so that the compiler can't drop the work of reading it.
        benchmark::DoNotOptimize(s);
      } else if (t.kind == Tag::Short) {
        short v;
        io.ReadAttribute(id, tag, v);
        benchmark::DoNotOptimize(v);
      } else if (t.kind == Tag::Real) {
        double v;
        io.ReadAttribute(id, tag, v);
        benchmark::DoNotOptimize(v);
      } else {
        double *v = nullptr;
        // A count above 0 comes with an array that is the caller's to free.
        if (io.ReadAttribute(id, tag, &v) > 0)
          delete[] v;
      }
    }
    unsigned char *pixels = nullptr;
    int length = 0;
    if (io.ReadByteAttribute(id, 0x7FE00010, &pixels, length))
      delete[] pixels;
    // Closing is part of the timed work, as the other pass destroys its DcmFileFormat at the end
    // of each turn.
    io.CloseFile(id);
  }
  return true;
}

// The same pass with DCMTK used directly.
__attribute__((noinline)) bool ReadAllDcmtk(std::string &error) {
  for (const std::string &file : Files()) {
    DcmFileFormat ff;
    if (ff.loadFile(file.c_str()).bad()) {
      error = "loadFile failed";
      return false;
    }
    DcmDataset *ds = ff.getDataset();
    for (const Tag &t : Tags()) {
      if (t.kind == Tag::Text) {
        OFString s;
        ds->findAndGetOFString(t.key, s);
        benchmark::DoNotOptimize(s);
      } else if (t.kind == Tag::Short) {
        Uint16 v;
        ds->findAndGetUint16(t.key, v);
        benchmark::DoNotOptimize(v);
      } else if (t.kind == Tag::Real) {
        Float64 v;
        ds->findAndGetFloat64(t.key, v);
        benchmark::DoNotOptimize(v);
      } else {
        std::vector<Float64> v;
        Float64 x;
        // Asks for one value after another until the index passes the last: an image position
        // gives three, and the call with i = 3 ends the loop.
        for (unsigned long i = 0; ds->findAndGetFloat64(t.key, x, i).good(); ++i)
          v.push_back(x);
        benchmark::DoNotOptimize(v.data());
      }
    }
    // DicomIO hands its caller a buffer of its own; so does this side.
    const Uint16 *pixels = nullptr;
    unsigned long count = 0;
    // The pointer received belongs to the dataset, so it is not freed here.
    if (ds->findAndGetUint16Array(DCM_PixelData, pixels, &count).good()) {
      // The count is in 16-bit samples: 65536 of them take 131072 bytes, plus one for the closing
      // zero.
      auto *copy = new unsigned char[count * 2 + 1];
      memcpy(copy, pixels, count * 2);
      copy[count * 2] = 0;
      benchmark::DoNotOptimize(copy);
      delete[] copy;
    }
  }
  return true;
}

void BM_DicomIO(benchmark::State &state) {
  // One object serves every iteration, and its construction is not timed.
  DicomIO io;
  double total = 0;
  std::string error;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!ReadAllDicomIO(io, error)) {
      // The loop is left at once, so a failed pass adds nothing to the total and no per-file
      // figure is shown.
      state.SkipWithError(error.c_str());
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ShowPerFile(state, total);
}

void BM_DcmtkLoadFile(benchmark::State &state) {
  double total = 0;
  std::string error;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!ReadAllDcmtk(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ShowPerFile(state, total);
}

// The function names double as the benchmark names that main hands to PrintRatio; renaming one
// means changing it there too.
BENCHMARK(BM_DicomIO)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DcmtkLoadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
  // Keeps DCMTK's messages below fatal off the console, where writing them would count in the
  // timings.
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  MakeFiles();
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
    // One pass of each side (or of the side named) and nothing else, for
    // instruction counts: valgrind --tool=callgrind --toggle-collect='*ReadAll*'.
    const std::string side = argc > 2 ? argv[2] : "";
    DicomIO io;
    std::string error;
    // With no side named both run, and a failure of the first skips the second, so the error
    // printed is that of the pass that failed. "dicomio" or "dcmtk" leaves out the other.
    if ((side != "dcmtk" && !ReadAllDicomIO(io, error)) || (side != "dicomio" && !ReadAllDcmtk(error)))
      std::fprintf(stderr, "%s\n", error.c_str());
  } else {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.PrintTitle("DicomIO time / DCMTK time, 1000 files opened and read");
    rep.PrintRatio("DicomIO vs DcmFileFormat::loadFile", "BM_DicomIO", "BM_DcmtkLoadFile",
                   "goal: under 1.20");
    benchmark::Shutdown();
  }
  for (const std::string &f : Files())
    std::remove(f.c_str());
  std::system(("rm -rf '" + gFolder + "'").c_str());
  return 0;
}
