// The header summaries of 5,000 MR files, as the file browsers read them:
// ImageRead::GetFileInfo against DCMTK's DcmFileFormat::loadFileUntilTag,
// stopping at the pixel data and reading the same attributes, on the same
// files in the same run. Prints the ratio; the goal is at most 1.0.

#include "benchsupport/RatioReporter.h"
#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "io/bench/BenchFiles.h"

#include <benchmark/benchmark.h>

#include <dcmtk/oflog/oflog.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled once by main before either pass runs; both passes read the same list, which keeps the
// comparison even.
std::vector<std::string> gFiles;

// One pass through ImageRead.
__attribute__((noinline)) bool InfoOurs() {
  for (const std::string &f : gFiles) {
    ShortFileInfo info;
    // The last argument is tag (0008,0050), Accession Number, the attribute the DCMTK pass reads
    // into userDefinedValue.
    if (!ImageRead::GetFileInfo(f, &info, 0x00080050))
      return false;
    // Keeps the compiler from dropping work whose result is otherwise unused.
    benchmark::DoNotOptimize(info);
  }
  return true;
}

// Takes the first value only and leaves the field unset when the lookup fails.
void Text(DcmDataset *ds, const DcmTagKey &key, std::optional<std::string> &field) {
  OFString s;
  if (ds->findAndGetOFString(key, s).good())
    field = s.c_str();
}

// Takes all values joined by backslashes. For the image type of these files that is the full
// "ORIGINAL\PRIMARY\M\ND", where Text would give just "ORIGINAL".
void Joined(DcmDataset *ds, const DcmTagKey &key, std::optional<std::string> &field) {
  OFString s;
  if (ds->findAndGetOFStringArray(key, s).good())
    field = s.c_str();
}

// The same record filled with DCMTK used directly.
__attribute__((noinline)) bool InfoDcmtk() {
  for (const std::string &f : gFiles) {
    DcmFileFormat ff;
    if (ff.loadFileUntilTag(f.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_autoDetect,
                            DCM_PixelData)
            .bad())
      return false;
    DcmDataset *ds = ff.getDataset();
    ShortFileInfo info;
    Joined(ds, DCM_ImageType, info.imageType);
    Text(ds, DCM_StudyDate, info.studyDate);
    Text(ds, DCM_AcquisitionTime, info.acquisitionTime);
    Text(ds, DCM_ContentTime, info.contentTime);
    Text(ds, DCM_TriggerTime, info.triggerTime);
    Text(ds, DCM_SeriesDescription, info.seriesDescription);
    Text(ds, DCM_PatientName, info.patientName);
    Text(ds, DCM_ScanningSequence, info.scanningSequence);
    Text(ds, DCM_SequenceName, info.sequenceName);
    // Has no initial value, so it may be read only after a lookup that reported success; the same
    // holds for n below.
    Float64 v;
    if (ds->findAndGetFloat64(DCM_RepetitionTime, v).good())
      info.repetitionTime = float(v);
    if (ds->findAndGetFloat64(DCM_EchoTime, v).good())
      info.echoTime = float(v);
    if (ds->findAndGetFloat64(DCM_FlipAngle, v).good())
      info.flipAngle = float(v);
    Sint32 n;
    if (ds->findAndGetSint32(DCM_EchoNumbers, n).good())
      info.echoNumber = n;
    if (ds->findAndGetSint32(DCM_SeriesNumber, n).good())
      info.seriesNumber = n;
    if (ds->findAndGetSint32(DCM_AcquisitionNumber, n).good())
      info.acquisitionNumber = n;
    if (ds->findAndGetSint32(DCM_InstanceNumber, n).good())
      info.imageNumber = n;
    Text(ds, DCM_StudyID, info.studyId);
    Text(ds, DCM_StudyDescription, info.studyDescription);
    Text(ds, DCM_AcquisitionProtocolName, info.protocolName);
    // A second lookup of the same attribute, because the record keeps the name in two fields.
    Text(ds, DCM_PatientName, info.storedPatientName);
    Joined(ds, DCM_ImagePositionPatient, info.imagePosition);
    Text(ds, DCM_ImageComments, info.imageComments);
    Text(ds, DCM_AccessionNumber, info.userDefinedValue);
    benchmark::DoNotOptimize(info);
  }
  return true;
}

// One iteration covers the whole file list, so a reported 500 ms for 5,000 files means 0.1 ms per
// file.
void BM_GetFileInfo(benchmark::State &state) {
  for (auto _ : state)
    if (!InfoOurs())
      state.SkipWithError("GetFileInfo failed");
}

void BM_DcmtkLoadFileUntilTag(benchmark::State &state) {
  for (auto _ : state)
    if (!InfoDcmtk())
      state.SkipWithError("loadFileUntilTag failed");
}

// Real time counts waiting for the disk as well as processor time. PrintRatio in main refers to
// both benchmarks by name, so a rename has to be made there too.
BENCHMARK(BM_GetFileInfo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DcmtkLoadFileUntilTag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
  // Keeps DCMTK's warnings out of the printed results and their cost out of the timing.
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  // Runs before the first ImageRead call, since it sets the environment the product's folders come
  // from.
  const std::string folder = velm_bench::ScratchFolder("io-bench");
  gFiles = velm_bench::MakeSeries(folder, 5000, 128);
  // Tested before benchmark::Initialize, so this mode bypasses the benchmark library, whose
  // repeated iterations would blur an instruction count.
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
    // One pass of each side, for instruction counts under callgrind.
    InfoOurs();
    InfoDcmtk();
  } else {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.PrintTitle("GetFileInfo time / DCMTK time, 5000 file headers");
    rep.PrintRatio("GetFileInfo vs loadFileUntilTag(PixelData)", "BM_GetFileInfo", "BM_DcmtkLoadFileUntilTag",
                   "goal: at most 1.00");
    benchmark::Shutdown();
  }
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
