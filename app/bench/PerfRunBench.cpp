// The unattended perfusion run of the program (velmorane -perf -ipath) on
// 1,000 generated 128 x 128 MR files, 50 slices by 20 dynamic scans, against
// dcm2niix converting the same folder: wall time of both processes.

#include "benchsupport/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Slices times dynamics gives the 1,000 files that the titles in main state as fixed text, so the
// numbers have to change together.
const int kSlices = 50;
const int kDynamics = 20;
const int kSide = 128;

std::string Scratch() {
  static const std::string dir = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/velm-perfrun-XXXXXX";
    // mkdtemp fills in the X characters of base in place, so base holds the real name by the time
    // it is returned. The fixed name is the fallback; MakeFiles creates it if needed.
    return std::string(mkdtemp(base.data()) ? base : "/tmp/velm-perfrun");
  }();
  return dir;
}

std::string Input() { return Scratch() + "/case/series"; }

void MakeFiles() {
  fs::create_directories(Input());
  std::vector<Uint16> pixels(kSide * kSide);
  char uid[100];
  // Copied into a string because uid is reused below for the instance identifiers.
  const std::string series = dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
  for (int n = 0; n < kSlices * kDynamics; ++n) {
    // The slices of one scan come first: file 57 is slice 7 of dynamic 1.
    const int slice = n % kSlices, dynamic = n / kSlices;
    // Values stay below 4000 and so fit the 12 stored bits declared below; pixel 1000 of file 1
    // gets 7013 % 4000 = 3013.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<Uint16>((i * 7 + static_cast<size_t>(n) * 13) % 4000);
    DcmFileFormat file;
    DcmDataset *ds = file.getDataset();
    ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds->putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
    ds->putAndInsertString(DCM_StudyInstanceUID, series.c_str());
    ds->putAndInsertString(DCM_Modality, "MR");
    ds->putAndInsertString(DCM_PatientName, "Bench^Perfusion");
    ds->putAndInsertString(DCM_SeriesDescription, "ep2d_perf");
    ds->putAndInsertString(DCM_InstanceNumber, std::to_string(n + 1).c_str());
    // Two seconds per scan in HHMMSS form, from 100000 to 100038. Beyond 30 scans this sum would
    // pass second 59 without carrying into the minutes.
    ds->putAndInsertString(DCM_AcquisitionTime, std::to_string(100000 + dynamic * 2).c_str());
    // Slice 7 lies at z = 21; the step of 3 equals the slice thickness, so the slices touch
    // without gaps.
    ds->putAndInsertString(DCM_ImagePositionPatient, ("-120\\-120\\" + std::to_string(slice * 3)).c_str());
    ds->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    ds->putAndInsertString(DCM_PixelSpacing, "1.875\\1.875");
    ds->putAndInsertString(DCM_SliceThickness, "3");
    ds->putAndInsertString(DCM_RepetitionTime, "1500");
    ds->putAndInsertString(DCM_EchoTime, "30");
    ds->putAndInsertUint16(DCM_Rows, kSide);
    ds->putAndInsertUint16(DCM_Columns, kSide);
    ds->putAndInsertUint16(DCM_BitsAllocated, 16);
    ds->putAndInsertUint16(DCM_BitsStored, 12);
    ds->putAndInsertUint16(DCM_HighBit, 11);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
    char name[32];
    std::snprintf(name, sizeof name, "/IM%05d.dcm", n);
    file.saveFile((Input() + name).c_str(), EXS_LittleEndianExplicit);
  }
}

// Runs a shell command; false when it could not run at all.
bool Run(const std::string &command) { return std::system(command.c_str()) != -1; }

void BM_VelmoranePerfRun(benchmark::State &state) {
  const std::string home = Scratch() + "/home";
  for (const char *sub : {"/common", "/config", "/runtime", "/maps", "/tmp"})
    fs::create_directories(home + sub);
  fs::permissions(home + "/runtime", fs::perms::owner_all);
  // Unsets the display variables and points the configuration, runtime and temporary folders into
  // the scratch directory. VELM_PROGRAM has to be a string literal, as it is joined to its
  // neighbours at compile time.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VELM_COMMON_DIR=" + home +
                              "/common XDG_CONFIG_HOME=" + home + "/config XDG_RUNTIME_DIR=" + home +
                              "/runtime TMPDIR=" + home + "/tmp " VELM_PROGRAM " -perf -ipath " + Input() +
                              " -opath " + home + "/maps >/dev/null 2>&1";
  for (auto _ : state)
    if (!Run(command))
      state.SkipWithError("the program did not start");
}

void BM_Dcm2niix(benchmark::State &state) {
  const std::string tool = VELM_DCM2NIIX;
  if (tool.empty()) {
    state.SkipWithError("dcm2niix is not installed");
    return;
  }
  const std::string out = Scratch() + "/nifti";
  fs::create_directories(out);
  // -z n turns compression off, so its cost stays out of the comparison.
  const std::string command = tool + " -z n -o " + out + " " + Input() + " >/dev/null 2>&1";
  for (auto _ : state)
    if (!Run(command))
      state.SkipWithError("dcm2niix did not start");
}

// One iteration is one whole process run, repeated three times. Wall time is needed because the
// work happens in a child process, whose CPU time is not this process's.
BENCHMARK(BM_VelmoranePerfRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Dcm2niix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  // Runs before the benchmarks, so generating the files is not timed and both programs find the
  // same input.
  MakeFiles();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("velmorane -perf time / dcm2niix time, 1000 files of 128 x 128");
  rep.PrintRatio("unattended perfusion run vs dcm2niix", "BM_VelmoranePerfRun", "BM_Dcm2niix",
                 "goal: at most 3.0");
  benchmark::Shutdown();
  // What the run achieved, from its log.
  std::FILE *log = std::fopen((Scratch() + "/case/Velmorane_log.txt").c_str(), "rb");
  if (log) {
    std::string text(1 << 16, '\0');
    // Shrinks the buffer to what was read; phrases after the first 65536 bytes are not found.
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    for (const char *line :
         {"Successfully generated", "Failed to generate", "No (or too few)", "Cannot determine"})
      if (text.find(line) != std::string::npos)
        std::printf("  the run's log: %s...\n", line);
  }
  std::error_code ec;
  // Comes after the log is read, since the log lies in this folder; with ec a failed removal does
  // not throw.
  fs::remove_all(Scratch(), ec);
  return 0;
}
