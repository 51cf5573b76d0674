// Export of 1,000 stored MR images 256 x 256 with "JPEG - Lossless" and full
// anonymisation, against DCMTK doing the same on the same files (load, the
// same attribute changes, new UIDs, JPEG lossless first-order, save), and
// the resident memory of a long run against a short one.

#include "benchsupport/RatioReporter.h"
#include "plugins/studybase/export/DBExporter.h"
#include "plugins/studybase/export/tests/ExportFixture.h"
#include "tagkit/ReceptorAttrib.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djrplol.h>

#include <sys/resource.h>

namespace {

using namespace export_test;

// Also the count ExportImages must return, and the title in main spells it out as text; change
// them together.
constexpr int kImages = 1000;

// Stores the images in one series, with the running number as the last part of each SOP UID, so
// the UIDs differ. The database member is initialised before the constructor body stores into it.
struct Corpus {
  std::string db = studybase_test::FreshDatabase();
  std::vector<std::string> uids;
  Corpus() {
    for (int i = 1; i <= kImages; ++i) {
      Image m;
      m.side = 256;
      m.instance = i;
      m.sop = m.seriesUid + "." + std::to_string(i);
      Store(db, m);
      uids.push_back(m.sop);
    }
  }
};

Corpus &TheCorpus() {
  static Corpus c;
  return c;
}

void BM_ExportImages(benchmark::State &state) {
  Corpus &c = TheCorpus();
  const studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  auto lease = studydb::DicomDatabase::Acquire(c.db);
  plat::TIBTransaction tr(lease->Database());
  plat::TIBQuery query(lease->Database(), tr);
  for (auto _ : state) {
    const std::string out = Target("bench-ours");
    studybase::DBExporter e(nullptr, true, true, 1, true);
    // The returned count is checked, so a partial export is reported as an error and does not pass
    // for a fast one. The benchmark argument goes in as the compression.
    if (e.ExportImages(c.uids, nullptr, query, out, "", &info, studybase_test::Store(),
                       int(state.range(0))) != kImages)
      state.SkipWithError(e.errorText().c_str());
  }
  tr.Commit();
  // The library multiplies this by the iterations and divides by the time: 3 passes of 1,000
  // images in 6 s give 500 per second.
  state.counters["images_per_s"] =
      benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Dcmtk(benchmark::State &state) {
  Corpus &c = TheCorpus();
  // Without the registered encoders chooseRepresentation could not produce JPEG.
  DJEncoderRegistration::registerCodecs();
  const studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  for (auto _ : state) {
    const std::string out = Target("bench-dcmtk");
    const std::string folder = out + "/Anonymous/4711/3/";
    fs::create_directories(folder);
    int n = 0;
    for (const std::string &uid : c.uids) {
      DcmFileFormat ff;
      if (!ff.loadFile((studybase_test::Store() + "src/" + uid + ".dcm").c_str()).good()) {
        state.SkipWithError("load");
        break;
      }
      DcmDataset *d = ff.getDataset();
      // One buffer serves all three UIDs: the generator writes into it and returns it, and
      // putAndInsertString copies the text before the next call overwrites it.
      char u[100];
      d->putAndInsertString(DCM_PatientName, info.PatNam.c_str());
      d->putAndInsertString(DCM_PatientID, info.PatID.c_str());
      d->putAndInsertString(DCM_PatientBirthDate, info.BirthDate.c_str());
      d->putAndInsertString(DCM_AccessionNumber, info.AccNo.c_str());
      d->putAndInsertString(DCM_SeriesDescription, "");
      d->putAndInsertString(DCM_StudyDescription, "");
      d->putAndInsertString(DCM_ProtocolName, "");
      d->putAndInsertString(DCM_ImageComments, "");
      d->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(u));
      d->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(u));
      d->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(u));
      DJ_RPLossless lossless;
      // Argument 1 selects lossless JPEG with first-order prediction, 0 uncompressed explicit
      // little endian, matching the two cases of the export benchmark.
      const E_TransferSyntax to = state.range(0) ? EXS_JPEGProcess14SV1 : EXS_LittleEndianExplicit;
      // The dataset must hold the target representation before saveFile can write it in that
      // syntax, so the conversion comes first and a failure skips the save.
      if (!d->chooseRepresentation(to, &lossless).good() ||
          !ff.saveFile((folder + std::to_string(++n) + ".dcm").c_str(), to).good()) {
        state.SkipWithError("save");
        break;
      }
    }
  }
  state.counters["images_per_s"] =
      benchmark::Counter(double(kImages), benchmark::Counter::kIsIterationInvariantRate);
}

// Peak resident memory after exporting n images (the corpus over again): one
// file object at a time keeps it flat.
void BM_ExportRss(benchmark::State &state) {
  Corpus &c = TheCorpus();
  std::vector<std::string> uids;
  // Wraps round the corpus: index 1,000 takes image 0 again, so a run of 2,000 exports each image
  // twice.
  for (int i = 0; i < state.range(0); ++i)
    uids.push_back(c.uids[size_t(i % kImages)]);
  const studybase::AnonymizeInfo info = studybase::DefaultAnonymizeInfo();
  auto lease = studydb::DicomDatabase::Acquire(c.db);
  plat::TIBTransaction tr(lease->Database());
  plat::TIBQuery query(lease->Database(), tr);
  for (auto _ : state) {
    const std::string out = Target("bench-rss");
    studybase::DBExporter e(nullptr, false, false, 0, true);
    e.ExportImages(uids, nullptr, query, out, "", &info, studybase_test::Store(), studybase::ecJpegLossless);
    fs::remove_all(out);
  }
  tr.Commit();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes, so dividing by 1,024 yields megabytes.
  state.counters["peak_mb"] = double(usage.ru_maxrss) / 1024.0;
}

// Argument: 1 "JPEG - Lossless", 0 "None" (the anonymisation and file work alone).
BENCHMARK(BM_ExportImages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Dcmtk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// The peak belongs to the whole process and never falls, so 200 has to run before 2,000. The other
// way round, the short run would report the long run's peak and the ratio would hide any growth.
BENCHMARK(BM_ExportRss)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the corpus up front, so that storing the images falls outside the first benchmark.
  TheCorpus();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("ExportImages of 1,000 MR images 256 x 256, JPEG lossless, anonymised");
  rep.PrintRatio("export against DCMTK", "BM_ExportImages/1", "BM_Dcmtk/1", "goal: within 1.3");
  rep.PrintRatio("the same without re-encoding", "BM_ExportImages/0", "BM_Dcmtk/0");
  const double ours = rep.Get("BM_ExportImages/1"), peer = rep.Get("BM_Dcmtk/1");
  if (ours > 0 && peer > 0)
    std::printf("  images/s: ours %.0f, DCMTK %.0f\n", kImages / ours, kImages / peer);
  const double small = rep.Get("BM_ExportRss/200:peak_mb"), large = rep.Get("BM_ExportRss/2000:peak_mb");
  // Both figures must be there before dividing. A ratio near 1 means memory does not grow with the
  // number of images; 220 MB against 200 MB would give 1.10.
  if (small > 0 && large > 0)
    std::printf("  peak resident memory, 2,000 images against 200  %.2f  goal: within 1.10\n", large / small);
  return 0;
}
